/*
 * Reads the program's command line into run-mode flags, a job number and database settings.
 * LeParametros looks for a mode word in each argument; for the two words that carry values,
 * forEachValue walks the pairs argumentValues cuts out and offers each one to the word's own
 * reader. Database values are written into the caller's job, while flags and warnings come back in
 * the returned struct.
 */
#include "core/command_line.h"

#include "core/text_rules.h"
#include "model/strict_int.h"

#include <functional>

namespace vardelo::core {

// The split is at the first separator, so "a=b=c" cut at "=" gives "a" for side "A" and "b=c" for
// any other side. An empty result can mean a missing separator or an empty part.
std::string PegaParte(std::string_view text, std::string_view separator, std::string_view side) {
    auto at = text.find(separator);
    if (at == std::string_view::npos)
        return {};
    if (side == "A")
        return std::string(text.substr(0, at));
    return std::string(text.substr(at + separator.size()));
}

// For "BDPARANS#BASE=erp#PORT=3306#" the first "#" is at 8, so BASE's value is [14, 17) and PORT's
// is [23, 27). The positions count from the start of the whole argument, not of the segment, so a
// caller can cut or mask the value in place.
std::vector<ArgumentValue> argumentValues(std::string_view argument) {
    std::vector<ArgumentValue> values;
    const std::size_t firstHash = argument.find('#');
    if (firstHash == std::string_view::npos)
        return values;
    // A closing "#" at the very end leaves begin equal to the size, so no empty last segment is
    // read.
    for (std::size_t begin = firstHash + 1; begin < argument.size();) {
        std::size_t end = argument.find('#', begin);
        const bool closed = end != std::string_view::npos;
        if (!closed)
            end = argument.size();
        const std::string_view segment = argument.substr(begin, end - begin);
        // Only the first "=" splits the pair: a value may hold "=" itself, but never "#".
        const std::size_t equals = segment.find('=');
        if (equals != std::string_view::npos && equals > 0)
            values.push_back(
                {upperAscii(segment.substr(0, equals)), begin + equals + 1, end, closed});
        begin = end + 1;
    }
    return values;
}

namespace {

// Takes each pair of the argument that the word reads. A last value written without its
// closing "#" is taken all the same (dropping it would send the backup somewhere else in
// silence), and the warning says which key it was.
void forEachValue(const std::string& argument, ParametrosLinha& p,
                  const std::function<bool(const std::string&, const std::string&)>& take) {
    for (const ArgumentValue& value : argumentValues(argument)) {
        // The reader returns false for a key it does not know, so an unclosed unknown pair raises
        // no warning.
        const bool taken = take(value.key, argument.substr(value.begin, value.end - value.begin));
        if (taken && !value.closed)
            p.avisos.push_back("Aviso: o valor de " + value.key +
                               " na linha de comando não termina com \"#\"; foi usado assim "
                               "mesmo");
    }
}

// A key that is absent leaves its field as it was, an empty value such as "PASS=#" clears it, and
// a repeated key keeps the last value.
bool takeDatabaseValue(model::Job& job, const std::string& key, const std::string& value) {
    if (key == "PROT")
        job.PROTOCOLO = value;
    else if (key == "BASE")
        job.BASEDADOS = value;
    else if (key == "HOST")
        job.IP = value;
    else if (key == "USER")
        job.USUARIO = value;
    else if (key == "PASS")
        job.SENHA = value;
    else if (key == "PORT")
        job.PORTA = value;
    else if (key == "ARQU")
        job.ARQUIVOSALVO = value;
    else if (key == "FTP")
        // "S" asks for the off-site copy, which a described database otherwise never gets.
        job.FTPENVIAR = value;
    else
        return false;
    return true;
}

} // namespace

ParametrosLinha LeParametros(const std::vector<std::string>& arguments, model::Job& jobAtual) {
    ParametrosLinha p;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (containsWord(argument, "INICIAREXEC")) {
            p.ParamIniciarExec = true;
            // Cleared so that a second INICIAREXEC without ID does not inherit the number of the
            // first.
            p.ParamIdJob = 0;
            forEachValue(argument, p, [&](const std::string& key, const std::string& value) {
                if (key != "ID")
                    return false;
                // Text that is no number falls back to 0, which jobDoInicioDoDia treats as no
                // stored job, since it looks up numbers from 1.
                p.ParamIdJob = model::StrToIntDef(value, 0);
                return true;
            });
        } else if (containsWord(argument, "INICARDEF")) {
            p.ParamIniciarDef = true;
        } else if (containsWord(argument, "EXECBKP")) {
            p.ParamExecBkp = true;
        } else if (containsWord(argument, "BDPARANS")) {
            p.ParamBdParans = true;
            forEachValue(argument, p, [&](const std::string& key, const std::string& value) {
                return takeDatabaseValue(jobAtual, key, value);
            });
        }
    }
    return p;
}

} // namespace vardelo::core
