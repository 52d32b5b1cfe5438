#pragma once

namespace vardelo::app {

// Overwrites every "#PASS=<value>" value (key in any case) in the process's
// own argument memory, after the arguments have been copied, so the password
// given on the command line no longer shows in the process list.
void escondeSenhas(int argc, char** argv);

} // namespace vardelo::app
