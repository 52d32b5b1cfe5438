#include "platform/child_process.h"
#include "support/temp_dir.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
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
    ChildOutcome outcome = runShell("cat; echo to-out; echo to-err >&2; exit 3", dir);
    EXPECT_EQ(outcome.kind, Kind::Exited);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(readFile(dir / "out.txt"), "to-out\n");
    EXPECT_EQ(readFile(dir / "err.txt"), "to-err\n");
    // One name for both is one file, both streams in their order.
    ASSERT_TRUE(
        runChildProcess(
            {"sh", {"-c", "echo a; echo b >&2; echo c"}, {}, dir / "ambos.txt", dir / "ambos.txt"})
            .succeeded());
    EXPECT_EQ(readFile(dir / "ambos.txt"), "a\nb\nc\n");
}

// Outputs are always new files: a name already taken (an old file, a link planted at it, to a
// file or to nothing) keeps the program from starting, and nothing is written through it.
TEST(ChildProcess, AnOutputNameAlreadyTakenIsNeverWrittenThrough) {
    TempDir dir;
    testing::writeFile(dir / "alheio.txt", "de outro\n");
    std::filesystem::create_symlink(dir / "alheio.txt", dir / "link.txt");
    std::filesystem::create_symlink(dir / "nada.txt", dir / "solto.txt");
    testing::writeFile(dir / "velho.txt", "antigo\n");
    for (const char* name : {"link.txt", "solto.txt", "velho.txt"}) {
        SCOPED_TRACE(name);
        for (const bool asError : {false, true}) {
            ChildProcessRequest launch{"sh", {"-c", "echo x; echo y >&2"}, {}, {}, {}};
            (asError ? launch.standardError : launch.standardOutput) = dir / name;
            const ChildOutcome outcome = runChildProcess(launch);
            EXPECT_EQ(outcome.kind, Kind::NotStarted);
            EXPECT_NE(outcome.startError.find(name), std::string::npos) << outcome.startError;
        }
    }
    EXPECT_EQ(readFile(dir / "alheio.txt"), "de outro\n");
    EXPECT_EQ(readFile(dir / "velho.txt"), "antigo\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "nada.txt"));
}

// A file given as standard input is read whole (the restore drill feeds a dump this way); one
// that cannot be opened is a start error, not an empty input.
TEST(ChildProcess, StandardInputComesFromTheGivenFile) {
    TempDir dir;
    testing::writeFile(dir / "in.sql", "linha 1\nlinha 2\n");
    ChildProcessRequest launch{"cat", {}, {}, dir / "out.txt", {}};
    launch.standardInput = dir / "in.sql";
    ASSERT_TRUE(runChildProcess(launch).succeeded());
    EXPECT_EQ(readFile(dir / "out.txt"), "linha 1\nlinha 2\n");
    launch.standardInput = dir / "ausente.sql";
    const ChildOutcome missing = runChildProcess(launch);
    EXPECT_EQ(missing.kind, Kind::NotStarted);
    EXPECT_NE(missing.startError.find("ausente.sql"), std::string::npos) << missing.startError;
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

// A stop ends the tool and everything it started, politely first and by force when it will not
// go; the wait returns only once the group is gone.
// Standard error through the pipe: the whole of it in the file, its end in memory, and a tool
// that writes far more than a pipe holds is never held up.
TEST(ChildProcess, ErrorTailKeepsTheEndOfStandardErrorAndTheFileAllOfIt) {
    TempDir dir;
    ChildProcessRequest launch{
        "sh",
        {"-c", "head -c 300000 /dev/zero | tr '\\0' a >&2; echo ' fim' >&2; exit 5"},
        dir.path(),
        {},
        dir / "err.txt"};
    launch.errorTailBytes = 100;
    const ChildOutcome outcome = runChildProcess(launch);
    EXPECT_EQ(outcome.exitCode, 5);
    EXPECT_EQ(outcome.errorTail, std::string(95, 'a') + " fim\n");
    EXPECT_EQ(readFile(dir / "err.txt"), std::string(300000, 'a') + " fim\n");

    launch.standardError.clear(); // nowhere but memory
    EXPECT_EQ(runChildProcess(launch).errorTail, std::string(95, 'a') + " fim\n");
}

TEST(ChildProcess, TimeLimitStopsTheTool) {
    TempDir dir;
    ChildProcessRequest launch{"sh", {"-c", "exec sleep 60"}, dir.path(), {}, {}};
    launch.timeLimit = std::chrono::milliseconds(200);
    const ChildOutcome outcome = runChildProcess(launch);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.kind, Kind::Signalled);
}

TEST(ChildProcess, StopEndsTheToolAndItsHelpers) {
    struct Case {
        const char* name;
        std::string script;
        int signal;
    };
    const Case cases[] = {
        {"ends on SIGTERM", "sleep 60 & echo $! > helper.pid; wait", SIGTERM},
        {"ignores SIGTERM", "trap '' TERM; sleep 60 & echo $! > helper.pid; wait; sleep 60",
         SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::stop_source stop;
        ChildProcessRequest launch{"sh", {"-c", c.script}, dir.path(), {}, {}};
        launch.stop = stop.get_token();
        launch.stopGrace = std::chrono::milliseconds(200);
        std::thread stopper([&] {
            while (!std::filesystem::exists(dir / "helper.pid") ||
                   readFile(dir / "helper.pid").empty())
                std::this_thread::yield();
            stop.request_stop();
        });
        ChildOutcome outcome = runChildProcess(launch);
        stopper.join();
        EXPECT_EQ(outcome.kind, Kind::Signalled);
        EXPECT_EQ(outcome.signal, c.signal);
        EXPECT_TRUE(outcome.stopped);
        const pid_t helper = std::stoi(readFile(dir / "helper.pid"));
        // The helper got the same signal (a zombie waiting for its new parent counts as gone).
        auto running = [helper] {
            std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
            std::string pid, name, state;
            return stat >> pid >> name >> state && state != "Z";
        };
        for (int i = 0; i < 2000 && running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(running()) << "helper " << helper << " still runs";
    }
}

TEST(ChildProcess, NoStopMeansAnOrdinaryEnd) {
    TempDir dir;
    std::stop_source stop;
    ChildProcessRequest launch{"sh", {"-c", "exit 3"}, dir.path(), {}, {}};
    launch.stop = stop.get_token();
    ChildOutcome outcome = runChildProcess(launch);
    EXPECT_EQ(outcome.kind, Kind::Exited);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_FALSE(outcome.stopped);
}

// The password reaches the tool as a file it reads by name, and lives in memory only: nothing
// in any folder holds it, and it is the owner's alone (MariaDB's client skips a file others
// could write).
TEST(ChildProcess, SecretFileIsReadByNameAndRestsInNoFolder) {
    TempDir dir;
    const std::string script =
        std::string("cat ") + kSecretFilePath + "; echo; stat -L -c %a " + kSecretFilePath;
    ChildProcessRequest launch{"sh", {"-c", script}, dir.path(), dir / "out.txt", dir / "err.txt"};
    launch.secretFile = "s3nha secreta\n[client]";
    ASSERT_TRUE(runChildProcess(launch).succeeded()) << readFile(dir / "err.txt");
    EXPECT_EQ(readFile(dir / "out.txt"), "s3nha secreta\n[client]\n600\n");
    EXPECT_EQ(testing::filesUnder(dir.path()), (std::set<std::string>{"err.txt", "out.txt"}));
}

// The tool dies with the program however the program ends (here SIGKILL, which nothing can
// catch): no dump tool runs on as an orphan.
TEST(ChildProcess, TheToolDiesWithTheProgram) {
    TempDir dir;
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        runChildProcess({"sh", {"-c", "echo $$ > tool.pid; exec sleep 60"}, dir.path(), {}, {}});
        ::_exit(0);
    }
    auto toolPid = [&dir] { return readFile(dir / "tool.pid"); };
    for (int i = 0; i < 10000 && !toolPid().ends_with("\n"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t tool = std::atoi(toolPid().c_str());
    ASSERT_GT(tool, 0);
    const int toolEnd = static_cast<int>(::syscall(SYS_pidfd_open, tool, 0));
    ASSERT_GE(toolEnd, 0);
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    pollfd ended{toolEnd, POLLIN, 0};
    const bool gone = ::poll(&ended, 1, 10000) == 1;
    EXPECT_TRUE(gone) << "the tool " << tool << " still runs";
    if (!gone)
        ::syscall(SYS_pidfd_send_signal, toolEnd, SIGKILL, nullptr, 0);
    ::close(toolEnd);
}

} // namespace
} // namespace vardelo::platform
