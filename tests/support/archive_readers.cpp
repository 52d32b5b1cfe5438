#include "support/archive_readers.h"

#include "platform/child_process.h"

namespace vardelo::testing {

namespace {

std::string complaint(const char* reader, const platform::ChildOutcome& outcome) {
    if (outcome.kind == platform::ChildOutcome::Kind::NotStarted)
        return std::string(reader) + " did not start: " + outcome.startError;
    return outcome.succeeded() ? "" : std::string(reader) + " refused the archive";
}

} // namespace

std::string outsideReadersComplaint(const std::filesystem::path& archive, bool withPython) {
    std::string unzip = complaint(
        "unzip -t", platform::runChildProcess({"unzip", {"-tq", archive.string()}, {}, {}, {}}));
    if (!unzip.empty() || !withPython)
        return unzip;
    const char* script = "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                         "    sys.exit(z.testzip() is not None)\n";
    return complaint("python3 zipfile",
                     platform::runChildProcess(
                         {"/usr/bin/python3", {"-c", script, archive.string()}, {}, {}, {}}));
}

} // namespace vardelo::testing
