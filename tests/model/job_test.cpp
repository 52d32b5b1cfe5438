/*
 * Checks what a job's text fields may hold, which differs by use: a run needs only convertible
 * numbers, a save needs complete and valid fields, and the clock needs a day and time it can meet.
 * The tests start from one valid job, spoil a field at a time and compare the problem reported
 * with the expected column or message. The same text can therefore pass one check and fail
 * another, as an empty port or an accented day does.
 */
#include "model/day_list.h"
#include "model/job.h"
#include "model/strict_int.h"

#include <gtest/gtest.h>

namespace vardelo::model {
namespace {

// The valid starting point: it passes the run, save and clock checks, so a problem found after
// changing one field comes from that field. The ID 4 and protocol 1 are also expected as numbers
// below.
Job saved() {
    Job job;
    job.ID = "4";
    job.DIA = "Diariamente";
    job.PROTOCOLO = "1";
    job.BASEDADOS = "vendas";
    job.ARQUIVOSALVO = "/srv/backup/vendas";
    job.IP = "127.0.0.1";
    job.PORTA = "3306";
    job.HORARIO = "22:15";
    job.DESCRICAO = "Vendas";
    return job;
}

TEST(Job, WhatARunCannotConvertIsNamedByItsColumn) {
    struct Case {
        // A pointer to member lets each row choose the column it spoils, applied as job.*c.field.
        std::string Job::*field;
        const char* value;
        std::optional<std::string> problem;
    };
    const Case cases[] = {
        {&Job::PORTA, "", std::nullopt}, // the tool's default port
        {&Job::ID, "x", "ID: \"x\" não é um número inteiro válido"},
        {&Job::PROTOCOLO, "", "PROTOCOLO: \"\" não é um número inteiro válido"},
        {&Job::PROTOCOLO, "mysql", "PROTOCOLO: \"mysql\" não é um número inteiro válido"},
        {&Job::PORTA, "33 06", "PORTA: \"33 06\" não é um número inteiro válido"},
        // Day and time are the scheduler's business: such a job simply never falls due.
        {&Job::DIA, "Segunda", std::nullopt},
        {&Job::HORARIO, "8:30", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Job job = saved();
        job.*c.field = c.value;
        const auto problem = job.problemaParaExecutar();
        // The problem is reduced to its message, so a job without one compares equal to nullopt.
        EXPECT_EQ(problem ? std::optional(problem->message) : std::nullopt, c.problem);
    }
    EXPECT_EQ(saved().numero(), 4);
    EXPECT_EQ(saved().codigoProtocolo(), 1);
    Job bad = saved();
    // The same bad text that problemaParaExecutar reports as a value makes the conversion itself
    // throw, so callers of codigoProtocolo need the check first or a handler.
    bad.PROTOCOLO = "x";
    EXPECT_THROW(bad.codigoProtocolo(), ConversionError);
}

// The stored codes are the store's and the command line's: they never move.
TEST(Job, TheProtocolCodeNamesTheDatabaseKind) {
    // 3 and -1 are whole numbers that name no kind and give nullopt, whereas text that is no
    // number throws. Callers have both outcomes to handle.
    const std::pair<const char*, std::optional<DatabaseKind>> cases[] = {
        {"0", DatabaseKind::Firebird}, {"1", DatabaseKind::MySql}, {"2", DatabaseKind::PostgreSql},
        {"3", std::nullopt},           {"-1", std::nullopt},
    };
    for (auto [code, kind] : cases) {
        Job job = saved();
        job.PROTOCOLO = code;
        EXPECT_EQ(job.databaseKind(), kind) << code;
    }
    Job bad = saved();
    bad.PROTOCOLO = "mysql";
    EXPECT_THROW(bad.databaseKind(), ConversionError);
}

TEST(Job, ASaveNeedsTheRequiredFieldsInTheEditorsOrderAndWholeNumbers) {
    struct Case {
        std::string Job::*field;
        const char* value;
        const char* column;
        const char* message;
    };
    // A time of only blanks and a colon counts as missing, not as invalid. The empty port is
    // refused here although a run accepts it.
    const Case cases[] = {
        {&Job::DESCRICAO, "", "DESCRICAO", "Descrição é obrigatório"},
        {&Job::DIA, "", "DIA", "Agendamento é obrigatório"},
        {&Job::HORARIO, "  :  ", "HORARIO", "Horário é obrigatório"},
        {&Job::IP, "", "IP", "IP é obrigatório"},
        {&Job::BASEDADOS, "", "BASEDADOS", "Base é obrigatório"},
        {&Job::ARQUIVOSALVO, "", "ARQUIVOSALVO", "Nome para arquivo gerado é obrigatório"},
        {&Job::PORTA, "", "PORTA", "PORTA: \"\" não é um número inteiro válido"},
    };
    EXPECT_EQ(saved().problemaParaGravar(), std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        Job job = saved();
        job.*c.field = c.value;
        EXPECT_EQ(job.problemaParaGravar(), (JobProblem{c.column, c.message}));
    }
    // The first missing field is the one named.
    Job empty;
    // A default job lacks several required fields at once, so this fixes which check comes first.
    EXPECT_EQ(empty.problemaParaGravar()->field, "DESCRICAO");
}

TEST(Job, TheDayMustNameAListItemAndTheTimeAMinuteOfTheDay) {
    struct Case {
        const char* dia;
        std::optional<std::string> item; // what the save stores
    };
    // Case, accents and outer blanks are forgiven, but the whole name must be there: "  Sábado "
    // gives "Sabado", while "Terca" gives nothing. Broken UTF-8 is refused, not repaired.
    const Case dias[] = {
        {"Terca-feira", "Terca-feira"},
        {"Terça-feira", "Terca-feira"},
        {"TERÇA-FEIRA", "Terca-feira"},
        {"terca-feira", "Terca-feira"},
        {"  Sábado ", "Sabado"},
        {"diariamente", "Diariamente"},
        {"ter", std::nullopt},
        {"seg", std::nullopt},
        {"todo dia", std::nullopt},
        {"Terca", std::nullopt},
        {"Terca-feira\xC3", std::nullopt}, // cut in the middle of a letter
        {"Terc\xE7"
         "a-feira",
         std::nullopt}, // Latin-1, not UTF-8
    };
    for (const Case& c : dias) {
        SCOPED_TRACE(c.dia);
        EXPECT_EQ(diaDaLista(c.dia), c.item);
        Job job = saved();
        job.DIA = c.dia;
        // The same text goes through the save check, which must agree with diaDaLista on every
        // row.
        const auto problem = job.problemaParaGravar();
        if (c.item)
            EXPECT_EQ(problem, std::nullopt);
        else
            EXPECT_EQ(problem,
                      (JobProblem{"DIA", "Agendamento inválido: escolha um dia da lista"}));
    }
    // Two digits, a colon and two digits are required, from 00:00 to 23:59. A blank cannot stand
    // in for a zero, so " 8:30" fails despite its five characters.
    const std::pair<const char*, bool> horarios[] = {
        {"00:00", true}, {"23:59", true},  {"24:00", false}, {"25:99", false}, {"12:60", false},
        {"8:30", false}, {" 8:30", false}, {"08:3 ", false}, {"0830", false},
    };
    for (const auto& [horario, valido] : horarios) {
        SCOPED_TRACE(horario);
        Job job = saved();
        job.HORARIO = horario;
        EXPECT_EQ(job.problemaParaGravar(),
                  valido ? std::nullopt : std::optional(JobProblem{"HORARIO", "Horário inválido"}));
    }
}

TEST(Job, AStoredDayOrTimeTheClockNeverMeetsIsSaid) {
    Job job = saved();
    EXPECT_EQ(job.porQueNuncaExecuta(), std::nullopt);
    job.DIA = "ter";
    EXPECT_EQ(job.porQueNuncaExecuta(), "nunca será executado: dia ‘ter’ desconhecido");
    // The clock compares the stored text as it is: an accented day never matches.
    job.DIA = "Terça-feira";
    EXPECT_EQ(job.porQueNuncaExecuta(), "nunca será executado: dia ‘Terça-feira’ desconhecido");
    // The day is made valid again first, since an unknown day would be reported before the time is
    // looked at.
    job.DIA = "Sabado";
    job.HORARIO = "25:99";
    EXPECT_EQ(job.porQueNuncaExecuta(), "nunca será executado: horário ‘25:99’ inválido");
}

} // namespace
} // namespace vardelo::model
