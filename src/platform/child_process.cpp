#include "platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace vardelo::platform {

namespace {

std::string errorText(int error) {
    return std::system_category().message(error);
}

// A descriptor kept above 2, so duplicating it onto 0..2 in the child can never clobber
// another one of ours when the parent runs with a standard descriptor closed.
class ChildFile {
public:
    ChildFile() = default;
    ChildFile(const ChildFile&) = delete;
    ChildFile& operator=(const ChildFile&) = delete;
    ~ChildFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Empty path: /dev/null. Returns 0 or the errno of the failure.
    int open(const std::filesystem::path& path, int flags) {
        const char* name = path.empty() ? "/dev/null" : path.c_str();
        // What a child writes for us (a database dump, a tool's log) is its owner's alone.
        int opened = ::open(name, flags | O_CLOEXEC, 0600);
        if (opened < 0)
            return errno;
        fd_ = ::fcntl(opened, F_DUPFD_CLOEXEC, 3);
        int error = fd_ < 0 ? errno : 0;
        ::close(opened);
        return error;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

ChildOutcome notStarted(const std::string& why) {
    ChildOutcome outcome;
    outcome.startError = why;
    return outcome;
}

ChildOutcome outcomeOf(int status) {
    ChildOutcome outcome;
    if (WIFEXITED(status)) {
        outcome.kind = ChildOutcome::Kind::Exited;
        outcome.exitCode = WEXITSTATUS(status);
    } else {
        outcome.kind = ChildOutcome::Kind::Signalled;
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

// A descriptor that becomes readable when the child ends, so the wait below wakes at once
// instead of on its next poll; -1 where the kernel has none.
class ExitNotice {
public:
    explicit ExitNotice(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~ExitNotice() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ExitNotice(const ExitNotice&) = delete;
    ExitNotice& operator=(const ExitNotice&) = delete;

    void waitUpTo(std::chrono::milliseconds limit) const {
        pollfd entry{fd_, POLLIN, 0};
        ::poll(&entry, fd_ >= 0 ? 1 : 0, static_cast<int>(limit.count()));
    }

private:
    int fd_;
};

ChildOutcome waitFor(pid_t pid, const ChildProcessRequest& launch) {
    using Clock = std::chrono::steady_clock;
    const ExitNotice notice(pid);
    bool terminateSent = false;
    bool killSent = false;
    Clock::time_point terminateAt;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            ChildOutcome outcome = outcomeOf(status);
            outcome.stopped = terminateSent;
            return outcome;
        }
        if (ended < 0 && errno != EINTR)
            return notStarted("waitpid: " + errorText(errno));
        if (launch.stop.stop_requested()) {
            // The whole group: a tool that started helpers of its own takes them along.
            if (!terminateSent) {
                ::kill(-pid, SIGTERM);
                terminateSent = true;
                terminateAt = Clock::now();
            } else if (!killSent && Clock::now() - terminateAt >= launch.stopGrace) {
                ::kill(-pid, SIGKILL);
                killSent = true;
            }
        }
        notice.waitUpTo(std::chrono::milliseconds(50));
    }
}

class SpawnAttributes {
public:
    SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

} // namespace

ChildOutcome runChildProcess(const ChildProcessRequest& launch) {
    if (launch.program.empty())
        return notStarted("no program given");

    ChildFile input, output, error;
    if (int e = input.open({}, O_RDONLY))
        return notStarted("/dev/null: " + errorText(e));
    if (int e = output.open(launch.standardOutput, O_WRONLY | O_CREAT | O_TRUNC))
        return notStarted(launch.standardOutput.string() + ": " + errorText(e));
    if (int e = error.open(launch.standardError, O_WRONLY | O_CREAT | O_TRUNC))
        return notStarted(launch.standardError.string() + ": " + errorText(e));

    SpawnActions actions;
    int failed = ::posix_spawn_file_actions_adddup2(actions.get(), input.fd(), 0) ||
                 ::posix_spawn_file_actions_adddup2(actions.get(), output.fd(), 1) ||
                 ::posix_spawn_file_actions_adddup2(actions.get(), error.fd(), 2);
    if (!failed && !launch.workingFolder.empty())
        failed =
            ::posix_spawn_file_actions_addchdir_np(actions.get(), launch.workingFolder.c_str());
    // Descriptors opened elsewhere in the program without O_CLOEXEC must not reach the tool.
    if (!failed)
        failed = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    if (failed)
        return notStarted("posix_spawn_file_actions: " + errorText(failed));

    std::vector<char*> argv;
    argv.reserve(launch.arguments.size() + 2);
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const std::string& argument : launch.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // A group of its own: a stop reaches the tool and whatever it started, and a Ctrl-C in the
    // program's terminal is the program's to handle, not the tool's.
    SpawnAttributes attributes;
    failed = ::posix_spawnattr_setpgroup(attributes.get(), 0) ||
             ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP);
    if (failed)
        return notStarted("posix_spawnattr: " + errorText(failed));

    pid_t pid = 0;
    bool searchPath = launch.program.find('/') == std::string::npos;
    int spawnError = searchPath ? ::posix_spawnp(&pid, argv[0], actions.get(), attributes.get(),
                                                 argv.data(), environ)
                                : ::posix_spawn(&pid, argv[0], actions.get(), attributes.get(),
                                                argv.data(), environ);
    if (spawnError != 0)
        return notStarted(launch.program + ": " + errorText(spawnError));
    return waitFor(pid, launch);
}

} // namespace vardelo::platform
