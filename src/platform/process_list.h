#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace vardelo::platform {

struct RunningProcess {
    uid_t owner = 0;                    // the real user id
    std::string executable;             // full path where the system tells it, else argv[0]
    std::vector<std::string> arguments; // the command line as the process shows it now
};

// Every process now running. Another user's executable path cannot be read without privileges,
// and a kernel thread has none: the command line's first word stands in for it. A process that
// vanishes while the list is read is simply left out.
std::vector<RunningProcess> runningProcesses();

} // namespace vardelo::platform
