#include "core/command_line.h"

#include "core/text_rules.h"
#include "model/strict_int.h"

#include <functional>

namespace vardelo::core {

std::string PegaParte(std::string_view text, std::string_view separator, std::string_view side) {
    auto at = text.find(separator);
    if (at == std::string_view::npos)
        return {};
    if (side == "A")
        return std::string(text.substr(0, at));
    return std::string(text.substr(at + separator.size()));
}

namespace {

// Walks the "#KEY=VALUE#" segments of one argument, letters as written. A last
// segment that is not closed by "#" is dropped, and so is the word itself,
// which has no "=".
void forEachValue(const std::string& argument,
                  const std::function<void(const std::string&, const std::string&)>& take) {
    if (argument.find('#') == std::string::npos)
        return;
    std::string rest = argument;
    while (!rest.empty()) {
        std::string segment = PegaParte(rest, "#", "A");
        rest = PegaParte(rest, "#", "D");
        std::string key = PegaParte(segment, "=", "A");
        if (key.empty())
            continue;
        take(upperAscii(key), PegaParte(segment, "=", "D"));
    }
}

void takeDatabaseValue(model::Job& job, const std::string& key, const std::string& value) {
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
}

} // namespace

ParametrosLinha LeParametros(const std::vector<std::string>& arguments, model::Job& jobAtual) {
    ParametrosLinha p;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (containsWord(argument, "INICIAREXEC")) {
            p.ParamIniciarExec = true;
            p.ParamIdJob = 0;
            forEachValue(argument, [&](const std::string& key, const std::string& value) {
                if (key == "ID")
                    p.ParamIdJob = model::StrToIntDef(value, 0);
            });
        } else if (containsWord(argument, "INICARDEF")) {
            p.ParamIniciarDef = true;
        } else if (containsWord(argument, "EXECBKP")) {
            p.ParamExecBkp = true;
        } else if (containsWord(argument, "BDPARANS")) {
            p.ParamBdParans = true;
            forEachValue(argument, [&](const std::string& key, const std::string& value) {
                takeDatabaseValue(jobAtual, key, value);
            });
        }
    }
    return p;
}

} // namespace vardelo::core
