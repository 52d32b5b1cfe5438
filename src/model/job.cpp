/*
 * Decides whether a job's text fields can be saved, run or ever fall due, and converts the numeric
 * ones. The checks return the first problem found, while the accessors throw; both parse through
 * TryStrToInt and word the error in inteiro, so they agree on what a number is.
 */
#include "model/job.h"

#include "model/day_list.h"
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
    // inteiro repeats the parse that just failed, so it holds a problem here and can be
    // dereferenced.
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
    struct Regra {
        const char* field;
        bool falha;
        const char* message;
    };
    // All the conditions are computed before the loop, and the first true one wins. An empty DIA
    // trips both of its rows and reports the missing one; HORARIO "24:00" has digits but fails the
    // range, so it is reported as invalid.
    const Regra regras[] = {
        {"DESCRICAO", DESCRICAO.empty(), "Descrição é obrigatório"},
        {"DIA", DIA.empty(), "Agendamento é obrigatório"},
        {"DIA", !diaDaLista(DIA), "Agendamento inválido: escolha um dia da lista"},
        {"HORARIO", !temDigito(HORARIO), "Horário é obrigatório"},
        {"HORARIO", !horarioValido(HORARIO), "Horário inválido"},
        {"IP", IP.empty(), "IP é obrigatório"},
        {"BASEDADOS", BASEDADOS.empty(), "Base é obrigatório"},
        {"ARQUIVOSALVO", ARQUIVOSALVO.empty(), "Nome para arquivo gerado é obrigatório"},
    };
    for (const Regra& regra : regras)
        if (regra.falha)
            return JobProblem{regra.field, regra.message};
    // Unlike in problemaParaExecutar, an empty PORTA is a problem here.
    if (auto problem = inteiro("PORTA", PORTA))
        return problem;
    return inteiro("PROTOCOLO", PROTOCOLO);
}

std::optional<std::string> Job::porQueNuncaExecuta() const {
    // A DIA of "terca-feira" passes problemaParaGravar but differs from the item "Terca-feira", so
    // it counts as unknown here.
    const bool diaDaListaExato = diaDaLista(DIA) == DIA;
    if (!diaDaListaExato)
        return "nunca será executado: dia ‘" + DIA + "’ desconhecido";
    if (!horarioValido(HORARIO))
        return "nunca será executado: horário ‘" + HORARIO + "’ inválido";
    return std::nullopt;
}

int Job::numero() const {
    return converte("ID", ID);
}

int Job::codigoProtocolo() const {
    return converte("PROTOCOLO", PROTOCOLO);
}

std::optional<DatabaseKind> Job::databaseKind() const {
    // "7" gives none, while "x" throws from codigoProtocolo.
    return databaseKindOfCode(codigoProtocolo());
}

int Job::numeroPorta() const {
    // An empty PORTA throws, even though problemaParaExecutar accepts it.
    return converte("PORTA", PORTA);
}

} // namespace vardelo::model
