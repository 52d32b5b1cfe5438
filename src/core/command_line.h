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
    // One text per value that was taken although its closing "#" is missing, naming its key
    // (never the value, which may be a password).
    std::vector<std::string> avisos;
};

// One "KEY=VALUE" pair of an argument, and where its value lies in the argument.
struct ArgumentValue {
    std::string key;       // upper-cased (ASCII)
    std::size_t begin = 0; // the value is argument[begin, end)
    std::size_t end = 0;
    bool closed = true; // false: the argument's last pair, written without its closing "#"
};

// The pairs of an argument, in order: its value part, after the first "#" (the part before it
// holds the word), split at every "#"; a segment without "=", or with nothing before it, is no
// pair. The reader and the scrubbing of passwords both walk an argument this way.
std::vector<ArgumentValue> argumentValues(std::string_view argument);

// The text before the first separator when side is exactly "A", else the text
// after it; empty when the separator does not occur.
std::string PegaParte(std::string_view text, std::string_view separator, std::string_view side);

// Reads arguments[1..] (arguments[0] is the program path). Words are looked
// for only before an argument's first "#", and values only after it; only the
// first word an argument holds applies to it; BDPARANS values go straight
// into jobAtual. A last value without its closing "#" is taken, with a warning.
ParametrosLinha LeParametros(const std::vector<std::string>& arguments, model::Job& jobAtual);

} // namespace vardelo::core
