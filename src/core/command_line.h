#pragma once

#include "model/job.h"

#include <string>
#include <string_view>
#include <vector>

namespace vardelo::core {

// The run-mode words found on the command line, all cleared before reading.
struct ParametrosLinha {
    bool ParamIniciarExec = false;
    bool ParamIniciarDef = false;
    bool ParamExecBkp = false;
    bool ParamBdParans = false;
    int ParamIdJob = 0;
};

// The text before the first separator when side is exactly "A", else the text
// after it; empty when the separator does not occur.
std::string PegaParte(std::string_view text, std::string_view separator, std::string_view side);

// Reads arguments[1..] (arguments[0] is the program path). Words are looked
// for only before an argument's first "#", never in its values; only the
// first word an argument holds applies to it; BDPARANS values go straight
// into jobAtual.
ParametrosLinha LeParametros(const std::vector<std::string>& arguments, model::Job& jobAtual);

} // namespace vardelo::core
