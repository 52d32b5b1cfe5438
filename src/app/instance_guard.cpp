#include "app/instance_guard.h"

#include "core/text_rules.h"
#include "platform/process_list.h"

namespace vardelo::app {

using core::containsWord;
using core::upperAscii;

namespace {
std::string fileNamePart(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

int ContaProcessos(const std::string& nomeExe, const std::vector<std::string>& executables) {
    const std::string wanted = upperAscii(nomeExe);
    int count = 0;
    for (const std::string& exe : executables) {
        if (upperAscii(fileNamePart(exe)) == wanted || upperAscii(exe) == wanted)
            ++count;
    }
    return count;
}

int ContaProcessos(const std::string& nomeExe) {
    return ContaProcessos(nomeExe, platform::runningExecutables());
}

int limiteDeInstancias(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (containsWord(arguments[i], "EXECBKP"))
            return 2;
    return 1;
}

bool instanciaRecusada(const std::string& nomeExe, const std::vector<std::string>& arguments) {
    return ContaProcessos(nomeExe) > limiteDeInstancias(arguments);
}

} // namespace vardelo::app
