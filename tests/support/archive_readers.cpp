/*
 * Runs a finished archive through several unrelated ZIP tools, one child process at a time, and
 * returns the first complaint. Later readers are not started once one has failed.
 */
#include "support/archive_readers.h"

#include "platform/child_process.h"

namespace vardelo::testing {

namespace {

// An empty string means acceptance. A tool that could not be started is reported separately from
// one that ran and failed, so a missing program is not mistaken for a bad archive.
std::string complaint(const char* reader, const platform::ChildOutcome& outcome) {
    if (outcome.kind == platform::ChildOutcome::Kind::NotStarted)
        return std::string(reader) + " did not start: " + outcome.startError;
    return outcome.succeeded() ? "" : std::string(reader) + " refused the archive";
}

} // namespace

std::string outsideReadersComplaint(const std::filesystem::path& archive, bool withPython) {
    const std::pair<const char*, platform::ChildProcessRequest> readers[] = {
        {"unzip -t", {"unzip", {"-tq", archive.string()}, {}, {}, {}}},
        {"7z t", {"7z", {"t", "-bd", "-bso0", "-bsp0", archive.string()}, {}, {}, {}}},
        {"bsdtar", {"bsdtar", {"-xOf", archive.string()}, {}, {}, {}}},
    };
    for (const auto& [reader, request] : readers) {
        std::string refused = complaint(reader, platform::runChildProcess(request));
        if (!refused.empty())
            return refused;
    }
    if (!withPython)
        return "";
    // testzip() returns None when every entry is good, so the exit code is 0 then and 1 otherwise.
    const char* script = "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                         "    sys.exit(z.testzip() is not None)\n";
    return complaint("python3 zipfile",
                     platform::runChildProcess(
                         {"/usr/bin/python3", {"-c", script, archive.string()}, {}, {}, {}}));
}

} // namespace vardelo::testing
