#include "model/job.h"
#include "model/strict_int.h"

#include <gtest/gtest.h>

namespace vardelo::model {
namespace {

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
        EXPECT_EQ(problem ? std::optional(problem->message) : std::nullopt, c.problem);
    }
    EXPECT_EQ(saved().numero(), 4);
    EXPECT_EQ(saved().codigoProtocolo(), 1);
    Job bad = saved();
    bad.PROTOCOLO = "x";
    EXPECT_THROW(bad.codigoProtocolo(), ConversionError);
}

TEST(Job, ASaveNeedsTheRequiredFieldsInTheEditorsOrderAndWholeNumbers) {
    struct Case {
        std::string Job::*field;
        const char* value;
        const char* column;
        const char* message;
    };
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
    EXPECT_EQ(empty.problemaParaGravar()->field, "DESCRICAO");
}

} // namespace
} // namespace vardelo::model
