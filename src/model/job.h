#pragma once

#include "model/database_kind.h"

#include <optional>
#include <string>

namespace vardelo::model {

// A value that keeps a job from being saved or run, named by its column so the user can mend it.
struct JobProblem {
    std::string field;   // the column, e.g. "PROTOCOLO"
    std::string message; // "PROTOCOLO: \"x\" não é um número inteiro válido"

    bool operator==(const JobProblem&) const = default;
};

// One backup job: which database, how to reach it, where its files go, on which day and at what
// time it runs, and whether its archive goes off-site. Every field is the text the job store
// holds (numbers in decimal, NULL as the empty text), so a job written by hand or by an older
// program shows as it stands; the checks below say whether it can be saved or run, and the
// accessors give the values a run works with. The password is plain here: only the store
// protects it.
struct Job {
    std::string ID;
    std::string DIA;       // "Diariamente" or a weekday name without accents
    std::string PROTOCOLO; // a DatabaseKind's code: "0" Firebird, "1" MySQL, "2" PostgreSQL
    std::string BASEDADOS;
    std::string ARQUIVOSALVO; // target folder and base name of the run's files
    std::string IP;
    std::string USUARIO;
    std::string SENHA;
    std::string PORTA; // empty: the tool's default
    std::string DATA_EXECUCAO;
    std::string HORARIO; // "hh:mm"
    std::string DESCRICAO;
    std::string FTPENVIAR; // "S": send the archive off-site

    bool operator==(const Job&) const = default;

    // The first field a run cannot convert (ID, PROTOCOLO, then a PORTA that is not empty).
    // Day and time are not checked here: a job whose day or time has another form never falls
    // due.
    std::optional<JobProblem> problemaParaExecutar() const;
    // What a save needs: the required fields filled (description, day, a time with a digit,
    // server, database, target), the day one of the list's items (see diaDaLista: the job
    // service saves the item itself), a time from 00:00 to 23:59, and a whole-number port and
    // protocol code, in the order the editor shows them.
    std::optional<JobProblem> problemaParaGravar() const;
    // Why the clock will never start this job as it stands (a day not exactly a list item, a
    // time it never shows), for the user: "nunca será executado: dia ‘ter’ desconhecido".
    std::optional<std::string> porQueNuncaExecuta() const;

    // The converted values; each throws ConversionError naming its column when the text is not
    // a whole number.
    int numero() const;
    int codigoProtocolo() const;
    // The kind PROTOCOLO names; none for a number no kind has.
    std::optional<DatabaseKind> databaseKind() const;
    int numeroPorta() const;
    // Exactly "S" asks for the off-site copy.
    bool pedeEnvio() const { return FTPENVIAR == "S"; }
};

} // namespace vardelo::model
