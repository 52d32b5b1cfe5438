/*
 * Checks when a job is due at a given minute, how weekdays are spelled for that match, and which
 * run comes next. The times are fixed values built around one Tuesday, so the real clock is never
 * read. The same job fields, DIA, HORARIO and DATA_EXECUCAO, feed both the due decision and the
 * tooltip, and the cases show the two agreeing on a minute whose run is already stamped.
 */
#include "core/due_rule.h"

#include <gtest/gtest.h>

namespace vardelo::core {
namespace {

using platform::LocalTime;

// Tuesday 5 March 2024.
constexpr LocalTime kTuesday{2024, 3, 5, 14, 7, 9, 2};

// One row of the table: the job's day, time and last run stamp, then the state passed beside the
// job, then the hour and minute that replace those of kTuesday.
struct DueCase {
    const char* name;
    const char* dia;
    const char* horario;
    const char* dataExecucao;
    const char* situacao;
    bool emCurso;
    int hour, minute;
    bool due;
};

// The stamp is weighed against the scheduled time, not just the day: for 14:07 a run at 09:00
// today leaves the job due, while one at 14:07:02 or 14:30 does not. A stamp without a time, such
// as "05/03/2024", blocks nothing. Day and time must also be spelled exactly, so "8:30" does not
// match at 8:30.
const DueCase kCases[] = {
    {"daily, never ran", "Diariamente", "14:07", "", "N", false, 14, 7, true},
    {"daily, ran yesterday", "Diariamente", "14:07", "04/03/2024 14:07:12", "N", false, 14, 7,
     true},
    {"daily, ran at its time today", "Diariamente", "14:07", "05/03/2024 14:07:02", "N", false, 14,
     7, false},
    {"daily, run by hand this morning", "Diariamente", "14:07", "05/03/2024 09:00:00", "N", false,
     14, 7, true},
    {"daily, ran later today", "Diariamente", "14:07", "05/03/2024 14:30:00", "N", false, 14, 7,
     false},
    {"daily, other minute", "Diariamente", "14:08", "", "N", false, 14, 7, false},
    {"daily at midnight", "Diariamente", "00:00", "04/03/2024 00:00:03", "N", false, 0, 0, true},
    {"weekday name", "Terca-feira", "14:07", "", "N", false, 14, 7, true},
    {"weekday, already ran in its minute", "Terca-feira", "14:07", "05/03/2024 14:07:01", "N",
     false, 14, 7, false},
    {"weekday, ran last week", "Terca-feira", "14:07", "27/02/2024 14:07:01", "N", false, 14, 7,
     true},
    {"accented weekday", "Terça-feira", "14:07", "", "N", false, 14, 7, false},
    {"other weekday", "Quarta-feira", "14:07", "", "N", false, 14, 7, false},
    {"free text day", "Segunda", "14:07", "", "N", false, 14, 7, false},
    {"8:30 never due", "Diariamente", "8:30", "", "N", false, 8, 30, false},
    {"run reported S", "Terca-feira", "14:07", "", "S", false, 14, 7, false},
    {"first seconds of a run", "Terca-feira", "14:07", "", "N", true, 14, 7, false},
    // The host did not answer: nothing was stamped, so the minute may try again.
    {"failed before reaching the database", "Diariamente", "14:07", "04/03/2024 14:07:40", "N",
     false, 14, 7, true},
    {"stamp of another form", "Diariamente", "14:07", "05/03/2024", "N", false, 14, 7, true},
};

TEST(DueRule, Table) {
    for (const DueCase& c : kCases) {
        SCOPED_TRACE(c.name);
        model::Job job;
        job.DIA = c.dia;
        job.HORARIO = c.horario;
        job.DATA_EXECUCAO = c.dataExecucao;
        LocalTime now = kTuesday;
        now.hour = c.hour;
        now.minute = c.minute;
        // Either the situation "S" or emCurso alone holds a job back; the row with "N" and true
        // covers a run whose situation does not show it yet.
        EXPECT_EQ(jobDevido(job, c.situacao, momentoDoTique(now), c.emCurso), c.due);
    }
}

TEST(DueRule, WeekdayNames) {
    const char* expected[] = {"Domingo",      "Segunda-feira", "Terca-feira", "Quarta-feira",
                              "Quinta-feira", "Sexta-feira",   "Sabado"};
    for (int day = 0; day < 7; ++day) {
        LocalTime t = kTuesday;
        // Only the weekday changes while the date stays 5 March, so the name has to come from this
        // field, where 0 is Sunday. The unaccented spelling is the one DIA must hold to match.
        t.weekday = day;
        EXPECT_EQ(mostradata(t), expected[day]);
    }
}

TEST(DueRule, NextRun) {
    struct Case {
        const char* name;
        const char* dia;
        const char* horario;
        const char* dataExecucao;
        const char* tooltip;
    };
    // Now is Tuesday 5 March 2024, 14:07.
    const Case cases[] = {
        {"later today", "Terca-feira", "23:50", "", "Próxima execução: terça-feira 05/03 23:50"},
        {"this minute, not run yet", "Diariamente", "14:07", "",
         "Próxima execução: terça-feira 05/03 14:07"},
        {"this minute, already run", "Diariamente", "14:07", "05/03/2024 14:07:30",
         "Próxima execução: quarta-feira 06/03 14:07"},
        {"passed today", "Terca-feira", "09:00", "", "Próxima execução: terça-feira 12/03 09:00"},
        {"over the month's end", "Sexta-feira", "08:00", "",
         "Próxima execução: sexta-feira 08/03 08:00"},
        {"Saturday", "Sabado", "00:00", "", "Próxima execução: sábado 09/03 00:00"},
        {"unknown day", "ter", "23:50", "", "nunca será executado: dia ‘ter’ desconhecido"},
        {"bad time", "Diariamente", "25:99", "", "nunca será executado: horário ‘25:99’ inválido"},
    };
    // Today still counts during the scheduled minute: at 14:07:09 a 14:07 job shows 05/03, and
    // moves to 06/03 once its stamp is 14:07:30. A weekly job at 09:00 has passed and goes seven
    // days on, to 12/03. The tooltip shows accented names, so "Sabado" reads "sábado".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::Job job;
        job.DIA = c.dia;
        job.HORARIO = c.horario;
        job.DATA_EXECUCAO = c.dataExecucao;
        EXPECT_EQ(dicaDaAgenda(job, kTuesday), c.tooltip);
    }
    // Across a month and a year.
    model::Job job;
    job.DIA = "Quinta-feira";
    job.HORARIO = "10:00";
    // This is a Thursday at 11:00, an hour after the job's time, so the next run is seven days
    // later: 31/12/2026 becomes 07/01/2027, again weekday 4.
    const auto quando = proximaExecucao(job, LocalTime{2026, 12, 31, 11, 0, 0, 4});
    // ASSERT ends the test here when there is no next run, before the optional is dereferenced
    // below.
    ASSERT_TRUE(quando);
    EXPECT_EQ(platform::formatDateTime(*quando), "07/01/2027 10:00:00");
    EXPECT_EQ(quando->weekday, 4);
}

} // namespace
} // namespace vardelo::core
