#pragma once

namespace vardelo::app {

// Overwrites every PASS value (key in any case) in the process's own argument
// memory, after the arguments have been copied, so the password given on the
// command line no longer shows in the process list. The values are found as
// the command line's reader finds them (core::argumentValues), in every
// argument, so each password the reader can apply is covered; the word part
// before the first "#" is never touched (the instance guard reads it).
void escondeSenhas(int argc, char** argv);

} // namespace vardelo::app
