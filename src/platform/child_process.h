#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::platform {

// One program started directly (never through a shell), so no argument can be reinterpreted.
struct ChildProcessRequest {
    std::string program;                 // a name without "/" is looked up on PATH
    std::vector<std::string> arguments;  // each one reaches the program as one argument
    std::filesystem::path workingFolder; // empty: the parent's current folder
    // Output files are made new (mode 0600; relative names: the parent's folder): a name that
    // is taken, a link included, keeps the program from starting. The same name for both is
    // one file. Empty: /dev/null.
    std::filesystem::path standardOutput;
    std::filesystem::path standardError;
    // A stop asks the program to end (SIGTERM), then forces it (SIGKILL) once the grace has
    // passed; the wait ends only when the program is gone, so no orphan is left running.
    std::stop_token stop{};
    std::chrono::milliseconds stopGrace{3000};
    // The contents of a file the program reads at kSecretFilePath (a password file): held in
    // memory only (an anonymous file owned by the program and its child, mode 0600), never in
    // a folder, so nothing of it outlives the two processes whatever way they end.
    std::optional<std::string> secretFile{};
    // A file the program reads as its standard input; empty: /dev/null.
    std::filesystem::path standardInput{};
    // The standard output file must exist already and is added to, not truncated.
    bool appendOutput = false;
    // Above zero: standard error passes through a pipe, its last errorTailBytes kept in memory
    // (ChildOutcome::errorTail) and the whole of it copied to standardError where that file takes
    // it. A tool's complaint about a full disk survives the disk it could not be written to.
    std::size_t errorTailBytes = 0;
    // Above zero: the program is stopped as by `stop` once it has run this long.
    std::chrono::milliseconds timeLimit{0};
};

// Where the program finds secretFile: the descriptor it is given as, read like a file.
inline constexpr const char* kSecretFilePath = "/dev/fd/3";

struct ChildOutcome {
    enum class Kind { NotStarted, Exited, Signalled };
    Kind kind = Kind::NotStarted;
    int exitCode = -1;      // Exited
    int signal = 0;         // Signalled
    std::string startError; // NotStarted: why the program could not be started
    bool stopped = false;   // ended because a stop was asked for
    bool timedOut = false;  // stopped because timeLimit had passed
    std::string errorTail;  // with errorTailBytes: the end of what it wrote on standard error

    bool succeeded() const { return kind == Kind::Exited && exitCode == 0; }
};

// Starts the program with standard input from standardInput (or /dev/null) and only the three
// standard descriptors (and the secret file's), in a process group of its own, then waits for it
// without a time-out unless a stop is asked for or timeLimit is given. The program dies with the
// calling thread's process: killed when the program ends in any way (a crash, SIGKILL), so no tool
// runs on as an orphan. A program that cannot be started (missing, not executable, an output file
// that cannot be opened) is reported, not thrown.
ChildOutcome runChildProcess(const ChildProcessRequest& launch);

} // namespace vardelo::platform
