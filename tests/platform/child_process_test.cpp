#include "platform/child_process.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vardelo::platform {
namespace {

using testing::readFile;
using testing::TempDir;
using Kind = ChildOutcome::Kind;

ChildOutcome runShell(const std::string& script, const TempDir& dir) {
    return runChildProcess({"sh", {"-c", script}, dir.path(), dir / "out.txt", dir / "err.txt"});
}

TEST(ChildProcess, ReportsExitStatusAndStartFailuresApart) {
    struct Case {
        std::string program;
        Kind kind;
        int exitCode;
    };
    const Case cases[] = {
        {"true", Kind::Exited, 0},
        {"false", Kind::Exited, 1},
        {"/bin/true", Kind::Exited, 0},
        {"vardelo-no-such-program", Kind::NotStarted, -1},
        {"/nonexistent/tool", Kind::NotStarted, -1},
        {"/etc/hostname", Kind::NotStarted, -1}, // exists but is not executable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ChildOutcome outcome = runChildProcess({c.program, {}, {}, {}, {}});
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.succeeded(), c.kind == Kind::Exited && c.exitCode == 0);
        EXPECT_EQ(outcome.startError.empty(), c.kind != Kind::NotStarted);
    }
}

TEST(ChildProcess, SignalIsNotAnExit) {
    ChildOutcome outcome = runChildProcess({"sh", {"-c", "kill -TERM $$"}, {}, {}, {}});
    EXPECT_EQ(outcome.kind, Kind::Signalled);
    EXPECT_EQ(outcome.signal, SIGTERM);
    EXPECT_FALSE(outcome.succeeded());
}

TEST(ChildProcess, ArgumentsArriveWholeAndUninterpreted) {
    TempDir dir;
    ChildOutcome outcome = runChildProcess({"printf",
                                            {"[%s]\\n", "two words", "a;b > c | d", "$HOME", ""},
                                            dir.path(),
                                            dir / "out.txt",
                                            {}});
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(readFile(dir / "out.txt"), "[two words]\n[a;b > c | d]\n[$HOME]\n[]\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "c"));
}

TEST(ChildProcess, OutputsGoToTheirFilesAndInputIsEmpty) {
    TempDir dir;
    testing::writeFile(dir / "out.txt", "old contents that must be replaced\n");
    ChildOutcome outcome = runShell("cat; echo to-out; echo to-err >&2; exit 3", dir);
    EXPECT_EQ(outcome.kind, Kind::Exited);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(readFile(dir / "out.txt"), "to-out\n");
    EXPECT_EQ(readFile(dir / "err.txt"), "to-err\n");
}

TEST(ChildProcess, RunsInTheGivenFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir / "inner");
    ChildOutcome outcome =
        runChildProcess({"sh", {"-c", "pwd; touch made-here"}, dir / "inner", dir / "out.txt", {}});
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(readFile(dir / "out.txt"), (dir / "inner").string() + "\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "inner" / "made-here"));
    EXPECT_EQ(runChildProcess({"true", {}, dir / "missing", {}, {}}).kind, Kind::NotStarted);
}

TEST(ChildProcess, InheritsNoOtherDescriptor) {
    TempDir dir;
    // Opened the way careless code elsewhere in the program might: without O_CLOEXEC.
    int leaked = ::open((dir / "secret.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(leaked, 0);
    ChildOutcome outcome = runShell("ls -l /proc/self/fd/", dir);
    ::close(leaked);
    ASSERT_TRUE(outcome.succeeded());
    std::string listing = readFile(dir / "out.txt");
    EXPECT_NE(listing.find("out.txt"), std::string::npos);
    EXPECT_EQ(listing.find("secret.txt"), std::string::npos) << listing;
}

TEST(ChildProcess, UnopenableOutputFileMeansNotStarted) {
    TempDir dir;
    ChildOutcome outcome =
        runChildProcess({"sh", {"-c", "touch ran"}, dir.path(), dir / "no" / "out.txt", {}});
    EXPECT_EQ(outcome.kind, Kind::NotStarted);
    EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

} // namespace
} // namespace vardelo::platform
