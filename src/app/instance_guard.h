#pragma once

#include <string>
#include <vector>

namespace vardelo::app {

// How many of the listed executables are the given file name: the file-name
// part or the whole name, ASCII letters upper-cased, each entry counted once.
int ContaProcessos(const std::string& nomeExe, const std::vector<std::string>& executables);

// The same over the processes running now.
int ContaProcessos(const std::string& nomeExe);

// 2 when any argument after the program path holds "EXECBKP" in any case, else 1.
int limiteDeInstancias(const std::vector<std::string>& arguments);

// True when this start must be refused: more copies run than the limit allows
// (the calling process counts itself).
bool instanciaRecusada(const std::string& nomeExe, const std::vector<std::string>& arguments);

} // namespace vardelo::app
