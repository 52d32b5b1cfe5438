#include "model/job.h"

#include "model/strict_int.h"

#include <algorithm>

namespace vardelo::model {

namespace {

std::optional<JobProblem> inteiro(const char* field, const std::string& value) {
    if (TryStrToInt(value))
        return std::nullopt;
    return JobProblem{field,
                      std::string(field) + ": \"" + value + "\" não é um número inteiro válido"};
}

int converte(const char* field, const std::string& value) {
    if (const auto number = TryStrToInt(value))
        return *number;
    throw ConversionError(inteiro(field, value)->message);
}

bool temDigito(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<JobProblem> Job::problemaParaExecutar() const {
    if (auto problem = inteiro("ID", ID))
        return problem;
    if (auto problem = inteiro("PROTOCOLO", PROTOCOLO))
        return problem;
    // An empty port lets the tool use its own default.
    if (PORTA.empty())
        return std::nullopt;
    return inteiro("PORTA", PORTA);
}

std::optional<JobProblem> Job::problemaParaGravar() const {
    struct Obrigatorio {
        const char* field;
        bool vazio;
        const char* message;
    };
    const Obrigatorio campos[] = {
        {"DESCRICAO", DESCRICAO.empty(), "Descrição é obrigatório"},
        {"DIA", DIA.empty(), "Agendamento é obrigatório"},
        {"HORARIO", !temDigito(HORARIO), "Horário é obrigatório"},
        {"IP", IP.empty(), "IP é obrigatório"},
        {"BASEDADOS", BASEDADOS.empty(), "Base é obrigatório"},
        {"ARQUIVOSALVO", ARQUIVOSALVO.empty(), "Nome para arquivo gerado é obrigatório"},
    };
    for (const Obrigatorio& campo : campos)
        if (campo.vazio)
            return JobProblem{campo.field, campo.message};
    if (auto problem = inteiro("PORTA", PORTA))
        return problem;
    return inteiro("PROTOCOLO", PROTOCOLO);
}

int Job::numero() const {
    return converte("ID", ID);
}

int Job::codigoProtocolo() const {
    return converte("PROTOCOLO", PROTOCOLO);
}

int Job::numeroPorta() const {
    return converte("PORTA", PORTA);
}

} // namespace vardelo::model
