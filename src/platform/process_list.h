#pragma once

#include <string>
#include <vector>

namespace vardelo::platform {

// The executable of every process now running, one entry per process: its full
// path where the system tells it, else the first word of its command line.
// A process that vanishes while the list is read is simply left out.
std::vector<std::string> runningExecutables();

} // namespace vardelo::platform
