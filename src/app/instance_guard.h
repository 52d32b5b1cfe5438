#pragma once

#include "platform/process_list.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace vardelo::app {

// How many of the listed executables are the given file name: the file-name
// part or the whole name, ASCII letters upper-cased, each entry counted once.
int ContaProcessos(const std::string& nomeExe, const std::vector<std::string>& executables);

// True when the command line asks for one unattended backup (EXECBKP with
// BDPARANS, read as the start reads them): such a copy opens no window and
// starts no scheduler, so it is nobody's second copy.
bool execucaoAutonoma(const std::vector<std::string>& arguments);

// The interactive copies of the program among the user's processes, by the
// name rule above; unattended copies and other users' processes do not count.
int ContaCopiasInterativas(const std::string& nomeExe, uid_t user,
                           const std::vector<platform::RunningProcess>& processes);

// The interactive copies of this user running now, the calling process included.
int ContaProcessos(const std::string& nomeExe);

// 2 when the word part of any argument after the program path holds "EXECBKP"
// in any case, else 1.
int limiteDeInstancias(const std::vector<std::string>& arguments);

// True when this start must be refused: it is interactive and more
// interactive copies of this user run than the limit allows (the calling
// process counts itself). An unattended start is never refused.
bool instanciaRecusada(const std::string& nomeExe, const std::vector<std::string>& arguments,
                       uid_t user, const std::vector<platform::RunningProcess>& processes);

// The same for this user over the processes running now.
bool instanciaRecusada(const std::string& nomeExe, const std::vector<std::string>& arguments);

} // namespace vardelo::app
