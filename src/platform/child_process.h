#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vardelo::platform {

// One program started directly (never through a shell), so no argument can be reinterpreted.
struct ChildProcessRequest {
    std::string program;                 // a name without "/" is looked up on PATH
    std::vector<std::string> arguments;  // each one reaches the program as one argument
    std::filesystem::path workingFolder; // empty: the parent's current folder
    // Output files are created (mode 0600) or truncated (relative names: the parent's folder);
    // empty: /dev/null.
    std::filesystem::path standardOutput;
    std::filesystem::path standardError;
};

struct ChildOutcome {
    enum class Kind { NotStarted, Exited, Signalled };
    Kind kind = Kind::NotStarted;
    int exitCode = -1;      // Exited
    int signal = 0;         // Signalled
    std::string startError; // NotStarted: why the program could not be started

    bool succeeded() const { return kind == Kind::Exited && exitCode == 0; }
};

// Starts the program with standard input from /dev/null and only the three standard
// descriptors, then waits for it without a time-out. A program that cannot be started (missing,
// not executable, an output file that cannot be opened) is reported, not thrown.
ChildOutcome runChildProcess(const ChildProcessRequest& launch);

} // namespace vardelo::platform
