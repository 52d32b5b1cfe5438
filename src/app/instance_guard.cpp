/*
 * Decides whether a start is one interactive copy too many. The process list is narrowed to the
 * user's interactive copies, their executables are counted by name, and the count is compared with
 * a limit taken from the new start's arguments. The overloads without a user and a process list
 * take both from the running system.
 */
#include "app/instance_guard.h"

#include "core/command_line.h"
#include "core/text_rules.h"
#include "platform/process_list.h"

#include <unistd.h>

namespace vardelo::app {

using core::containsWord;
using core::LeParametros;
using core::ParametrosLinha;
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

bool execucaoAutonoma(const std::vector<std::string>& arguments) {
    // The parser also fills a job, which is thrown away; only the recognised words matter here.
    model::Job ignored;
    const ParametrosLinha words = LeParametros(arguments, ignored);
    return words.ParamExecBkp && words.ParamBdParans;
}

int ContaCopiasInterativas(const std::string& nomeExe, uid_t user,
                           const std::vector<platform::RunningProcess>& processes) {
    std::vector<std::string> interactive;
    for (const platform::RunningProcess& process : processes)
        if (process.owner == user && !execucaoAutonoma(process.arguments))
            interactive.push_back(process.executable);
    return ContaProcessos(nomeExe, interactive);
}

int ContaProcessos(const std::string& nomeExe) {
    return ContaCopiasInterativas(nomeExe, ::getuid(), platform::runningProcesses());
}

int limiteDeInstancias(const std::vector<std::string>& arguments) {
    // Starts after the program path, so a folder or file name holding the word cannot raise the
    // limit.
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (containsWord(arguments[i], "EXECBKP"))
            return 2;
    return 1;
}

bool instanciaRecusada(const std::string& nomeExe, const std::vector<std::string>& arguments,
                       uid_t user, const std::vector<platform::RunningProcess>& processes) {
    if (execucaoAutonoma(arguments))
        return false;
    // The calling process is in the count: with limit 1 a second copy makes 2 > 1 and is refused,
    // while with limit 2 the third is.
    return ContaCopiasInterativas(nomeExe, user, processes) > limiteDeInstancias(arguments);
}

bool instanciaRecusada(const std::string& nomeExe, const std::vector<std::string>& arguments) {
    if (execucaoAutonoma(arguments))
        return false; // no need to read the process list
    return ContaProcessos(nomeExe) > limiteDeInstancias(arguments);
}

} // namespace vardelo::app
