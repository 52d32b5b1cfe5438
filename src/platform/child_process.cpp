#include "platform/child_process.h"

#include "platform/new_file.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <linux/close_range.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
        return keep(::open(name, flags | O_CLOEXEC));
    }
    // What a child writes for us (a database dump, a tool's log) is a new file of its owner's
    // alone; the same name as other's is that one file. Empty path: /dev/null.
    int create(const std::filesystem::path& path, const ChildFile* same = nullptr) {
        if (path.empty())
            return open(path, O_WRONLY);
        if (same)
            return keep(::fcntl(same->fd_, F_DUPFD_CLOEXEC, 3));
        return keep(createNewFile(path).release());
    }
    int fd() const { return fd_; }

private:
    int keep(int opened) {
        if (opened < 0)
            return errno;
        fd_ = ::fcntl(opened, F_DUPFD_CLOEXEC, 3);
        int error = fd_ < 0 ? errno : 0;
        ::close(opened);
        return error;
    }

    int fd_ = -1;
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

    // Also wakes when `other` (-1: none) has something to read.
    void waitUpTo(std::chrono::milliseconds limit, int other = -1) const {
        pollfd entries[2] = {{fd_, POLLIN, 0}, {other, POLLIN, 0}};
        ::poll(entries, 2, static_cast<int>(limit.count()));
    }

private:
    int fd_;
};

// The parent's end of a standard error pipe: what comes through is copied to the error file
// (a write the file cannot take is dropped: the copy in memory is the one that counts) and its
// last `cap` bytes kept.
class ErrorTail {
public:
    ErrorTail(UniqueFd readEnd, int file, std::size_t cap)
        : fd_(std::move(readEnd)), file_(file), cap_(cap) {}
    // -1 once the pipe has ended, so a wait on it never wakes for nothing.
    int fd() const { return ended_ ? -1 : fd_.get(); }

    // Reads what is waiting, without blocking; a bounded amount, so a tool that floods standard
    // error is still waited for (and stopped) between two calls.
    void drain() {
        char buffer[16384];
        for (int reads = 0; !ended_ && reads < 64; ++reads) {
            const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                ended_ = true;
            if (n <= 0)
                return;
            for (ssize_t written = 0; written < n;) {
                const ssize_t w = ::write(file_, buffer + written, std::size_t(n - written));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    break;
                written += w;
            }
            tail_.append(buffer, std::size_t(n));
            if (tail_.size() > cap_)
                tail_.erase(0, tail_.size() - cap_);
        }
    }
    std::string take() { return std::move(tail_); }

private:
    UniqueFd fd_;
    int file_;
    std::size_t cap_;
    std::string tail_;
    bool ended_ = false;
};

ChildOutcome waitFor(pid_t pid, const ChildProcessRequest& launch, ErrorTail* errors) {
    using Clock = std::chrono::steady_clock;
    const ExitNotice notice(pid);
    bool terminateSent = false;
    bool killSent = false;
    bool timedOut = false;
    Clock::time_point terminateAt;
    const Clock::time_point started = Clock::now();
    for (;;) {
        if (errors)
            errors->drain();
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            ChildOutcome outcome = outcomeOf(status);
            outcome.stopped = terminateSent;
            outcome.timedOut = timedOut;
            if (errors) {
                errors->drain(); // the last lines written before it ended
                outcome.errorTail = errors->take();
            }
            return outcome;
        }
        if (ended < 0 && errno != EINTR)
            return notStarted("waitpid: " + errorText(errno));
        if (!terminateSent && launch.timeLimit.count() > 0 &&
            Clock::now() - started >= launch.timeLimit)
            timedOut = true;
        if (launch.stop.stop_requested() || timedOut) {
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
        notice.waitUpTo(std::chrono::milliseconds(50), errors ? errors->fd() : -1);
    }
}

// The secret file: an anonymous file in memory, owner-only (MariaDB's client ignores an option
// file others could write), kept above descriptor 3 so it always moves there in the child.
// Returns the descriptor, or -1 with errno set.
int openSecretFile(const std::string& contents) {
    UniqueFd created(::memfd_create("vardelo-senha", MFD_CLOEXEC));
    if (created.get() < 0 || ::fchmod(created.get(), 0600) != 0)
        return -1;
    for (std::size_t written = 0; written < contents.size();) {
        const ssize_t n =
            ::write(created.get(), contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            errno = n < 0 ? errno : EIO;
            return -1;
        }
        written += static_cast<std::size_t>(n);
    }
    return ::fcntl(created.get(), F_DUPFD_CLOEXEC, 4);
}

// A name without "/" is looked up on PATH here, before the fork, so the child needs nothing
// but async-signal-safe calls. Empty when not found (the error in `error`).
std::string programFile(const std::string& program, int& error) {
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    error = ENOENT;
    for (std::size_t begin = 0; begin <= folders.size();) {
        std::size_t end = folders.find(':', begin);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(begin, end - begin);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
            error = EACCES;
        }
        begin = end + 1;
    }
    return {};
}

[[noreturn]] void failInChild(int report) {
    const int error = errno;
    [[maybe_unused]] ssize_t ignored = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// Everything the child does between fork and exec: only async-signal-safe calls. On failure
// the errno goes to the parent through `report` and the child ends.
[[noreturn]] void becomeTheProgram(pid_t parent, const sigset_t& mask, int input, int output,
                                   int errors, int secret, const char* folder, const char* file,
                                   char* const* argv, int report, rlim_t descriptorLimit) {
    auto fail = [report] { failInChild(report); };
    // Killed with the thread that started it; a parent that died before this line was
    // reached is caught by the check after it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(127);
    // The program's own group: a stop reaches the tool and whatever it started, and a Ctrl-C in
    // the program's terminal is the program's to handle, not the tool's.
    if (::setpgid(0, 0) != 0)
        fail();
    struct sigaction initial {};
    initial.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            ::sigaction(signal, &initial, nullptr);
    }
    if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(errors, 2) < 0)
        fail();
    if (secret >= 0 && ::dup2(secret, 3) < 0)
        fail();
    if (folder && ::chdir(folder) != 0)
        fail();
    // Descriptors opened elsewhere in the program without O_CLOEXEC must not reach the tool;
    // marked rather than closed, so `report` stays open until the exec succeeds.
    const unsigned first = secret >= 0 ? 4 : 3;
    if (::syscall(SYS_close_range, first, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (rlim_t fd = first; fd < descriptorLimit; ++fd)
            ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::execve(file, argv, environ);
    failInChild(report);
}

} // namespace

ChildOutcome runChildProcess(const ChildProcessRequest& launch) {
    if (launch.program.empty())
        return notStarted("no program given");

    ChildFile input, output, error;
    if (int e = input.open(launch.standardInput, O_RDONLY))
        return notStarted((launch.standardInput.empty() ? std::string("/dev/null")
                                                        : launch.standardInput.string()) +
                          ": " + errorText(e));
    // Appending continues a file the program itself just made new (the dump's first lines).
    if (int e = launch.appendOutput
                    ? output.open(launch.standardOutput, O_WRONLY | O_APPEND | O_NOFOLLOW)
                    : output.create(launch.standardOutput))
        return notStarted(launch.standardOutput.string() + ": " + errorText(e));
    const bool together =
        !launch.standardError.empty() && launch.standardError == launch.standardOutput;
    if (int e = error.create(launch.standardError, together ? &output : nullptr))
        return notStarted(launch.standardError.string() + ": " + errorText(e));
    // The child's end kept above 2, as the files' are.
    UniqueFd errorRead(-1), errorWrite(-1);
    if (launch.errorTailBytes > 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return notStarted("pipe: " + errorText(errno));
        errorRead = UniqueFd(ends[0]);
        UniqueFd low(ends[1]);
        errorWrite = UniqueFd(::fcntl(low.get(), F_DUPFD_CLOEXEC, 3));
        if (errorWrite.get() < 0 || ::fcntl(errorRead.get(), F_SETFL, O_NONBLOCK) != 0)
            return notStarted("pipe: " + errorText(errno));
    }
    const int childErrors = launch.errorTailBytes > 0 ? errorWrite.get() : error.fd();
    const UniqueFd secret(launch.secretFile ? openSecretFile(*launch.secretFile) : -1);
    if (launch.secretFile && secret.get() < 0)
        return notStarted(std::string(kSecretFilePath) + ": " + errorText(errno));

    int lookupError = 0;
    const std::string file = programFile(launch.program, lookupError);
    if (file.empty())
        return notStarted(launch.program + ": " + errorText(lookupError));

    std::vector<char*> argv;
    argv.reserve(launch.arguments.size() + 2);
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const std::string& argument : launch.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const char* folder = launch.workingFolder.empty() ? nullptr : launch.workingFolder.c_str();
    rlimit limit{};
    const rlim_t descriptorLimit =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur
                                                                                   : 65536;

    // The child's end is kept above 3, clear of the descriptors the child moves into 0 to 3.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return notStarted("pipe: " + errorText(errno));
    UniqueFd reportRead(report[0]), reportPipeEnd(report[1]);
    UniqueFd reportWrite(::fcntl(reportPipeEnd.get(), F_DUPFD_CLOEXEC, 4));
    if (reportWrite.get() < 0)
        return notStarted("pipe: " + errorText(errno));
    reportPipeEnd.close();

    // No signal handler of the program may run in the child before the exec.
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeTheProgram(parent, previous, input.fd(), output.fd(), childErrors, secret.get(),
                         folder, file.c_str(), argv.data(), reportWrite.get(), descriptorLimit);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0)
        return notStarted("fork: " + errorText(forkError));

    reportWrite.close();
    if (errorWrite.get() >= 0)
        errorWrite.close();
    std::optional<ErrorTail> errors;
    if (launch.errorTailBytes > 0)
        errors.emplace(std::move(errorRead), error.fd(), launch.errorTailBytes);
    int childError = 0;
    ssize_t got;
    do
        got = ::read(reportRead.get(), &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    if (got > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return notStarted(launch.program + ": " + errorText(childError));
    }
    return waitFor(pid, launch, errors ? &*errors : nullptr);
}

} // namespace vardelo::platform
