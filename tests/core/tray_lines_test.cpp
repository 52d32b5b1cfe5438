/*
 * Pins the two tray texts, the next job and the last run, against one fixed moment, so that the
 * words for today, tomorrow and yesterday have known answers. Job rows start from dailyJob and
 * then get their day or stamp changed; run entries come from a local function that numbers them as
 * it is called. Both functions under test get a list and the time directly, with no core running.
 */
#include "core/core_fixture.h"
#include "core/tray_lines.h"

namespace vardelo::core::test {
namespace {

// Tuesday 5 March 2024, 14:07.
const platform::LocalTime kAgora{2024, 3, 5, 14, 7, 30, 2};

// The time is passed on as written: "8:30", without its leading zero, stays that way and is
// expected never to come due.
model::Job job(const char* descricao, const char* dia, const char* horario) {
    model::Job row = dailyJob(descricao, horario);
    row.DIA = dia;
    return row;
}

TEST(TrayLines, NextIsTheFirstMinuteTheClockStarts) {
    // Stamped 14:07:02 while the clock shows 14:07:30: today's turn is spent, so the expected
    // answer is tomorrow at 14:07.
    const model::Job ranAtItsMinute = [] {
        model::Job row = job("Feito", "Diariamente", "14:07");
        row.DATA_EXECUCAO = "05/03/2024 14:07:02";
        return row;
    }();
    struct Case {
        const char* name;
        std::vector<model::Job> jobs;
        std::string line;
    } cases[] = {
        {"none", {}, "Próximo: nenhum agendamento"},
        {"a job that never runs",
         {job("Nunca", "Diariamente", "8:30")},
         "Próximo: nenhum agendamento"},
        {"later today beats tomorrow",
         {job("Amanhã", "Diariamente", "14:00"), job("Hoje", "Diariamente", "23:50")},
         "Próximo: Hoje, hoje 23:50"},
        {"its minute is now and it has not run",
         {job("Agora", "Diariamente", "14:07")},
         "Próximo: Agora, hoje 14:07"},
        {"run at its minute: tomorrow", {ranAtItsMinute}, "Próximo: Feito, amanhã 14:07"},
        {"a weekday further on",
         {job("Semanal", "Segunda-feira", "03:00")},
         "Próximo: Semanal, segunda-feira 11/03 03:00"},
        {"the same minute: the first in the table",
         {job("Primeiro", "Diariamente", "20:00"), job("Segundo", "Diariamente", "20:00")},
         "Próximo: Primeiro, hoje 20:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linhaDoProximo(c.jobs, kAgora), c.line) << c.name;
}

// The last written: two runs that started in the same second (two jobs of one minute) are told
// apart by the one that ended last.
TEST(TrayLines, LastIsTheRunThatEndedLast) {
    // Grows with each call of run, so the order of the calls stands for the order in which the
    // runs ended.
    long long ordem = 0;
    const auto run = [&ordem](const char* descricao, const char* inicio, const char* resultado) {
        store::RunHistoryEntry execucao;
        execucao.inicio = inicio;
        execucao.resultado = resultado;
        execucao.ordem = ++ordem;
        return UltimaExecucao{descricao, execucao};
    };
    EXPECT_EQ(linhaDoUltimo({}, kAgora), "Último: nenhuma execução");
    EXPECT_EQ(linhaDoUltimo({run("Compras", "2024-03-04 23:10:00", "Falha"),
                             run("Vendas", "2024-03-05 03:00:00", "Sucesso")},
                            kAgora),
              "Último: Vendas, sucesso, hoje 03:00");
    const UltimaExecucao ended = run("Vendas", "2024-03-05 03:00:00", "Sucesso");
    const UltimaExecucao endedLater = run("Compras", "2024-03-05 03:00:00", "Falha");
    // The run that ended later comes first in the list and both starts are equal, so only ordem
    // can decide: 4 beats 3.
    EXPECT_EQ(linhaDoUltimo({endedLater, ended}, kAgora), "Último: Compras, falha, hoje 03:00");
    EXPECT_EQ(linhaDoUltimo({run("Compras", "2024-03-04 23:10:00", "Falha")}, kAgora),
              "Último: Compras, falha, ontem 23:10");
    // Older than yesterday, so the full date is expected.
    EXPECT_EQ(linhaDoUltimo({run("Vendas", "2024-02-28 03:00:00", "Atenção")}, kAgora),
              "Último: Vendas, atenção, 28/02/2024 03:00");
}

} // namespace
} // namespace vardelo::core::test
