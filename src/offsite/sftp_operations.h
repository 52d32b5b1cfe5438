#pragma once

// Internal to RemoteSession: its operations over SFTP, through libssh. libssh's calls block, so
// every call runs under a guard: a stop request or a step past its bound shuts the socket down
// under libssh, which then fails at once. The host key is checked against the pin before any
// word of the login goes.

#include "offsite/remote_session.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vardelo::offsite {

class SftpSession {
public:
    SftpSession(RemoteEndpoint endpoint, SessionBounds bounds, std::stop_token stop);
    ~SftpSession();
    SftpSession(const SftpSession&) = delete;
    SftpSession& operator=(const SftpSession&) = delete;

    void open();
    void enterFolder(const std::string& folder, bool createMissing);
    std::string currentFolder();
    std::optional<std::string> remove(const std::string& name);
    std::optional<long long> remoteSize(const std::string& name);
    // Replaces `to` when it exists: with no atomic rename over a file in libssh 0.10, the old
    // file goes just before the rename, and only when the plain rename was refused.
    std::optional<std::string> rename(const std::string& from, const std::string& to);
    StoreOutcome store(const std::filesystem::path& local, const std::string& name,
                       model::ProgressSink& progress);
    // The folder's entries in the `ls -l` form, "." and ".." left out.
    std::string list();
    void quit();
    bool usable() const;

    struct Connection;

private:
    enum class Cut { None, Stop, Timeout };

    // One blocking libssh call's bound: armed before it, disarmed after; past it, or on a stop
    // request, the socket is shut down.
    class Guard {
    public:
        explicit Guard(std::stop_token stop);
        ~Guard();
        void watch(int fd);
        void arm(std::chrono::milliseconds bound);
        void disarm();
        // Why the socket was shut down, if it was.
        Cut fired() const;
        bool stopRequested() const;

    private:
        void cut(Cut why);
        mutable std::mutex mutex_;
        std::condition_variable cv_;
        int fd_ = -1;
        bool armed_ = false;
        bool exit_ = false;
        bool stopRequested_ = false;
        std::chrono::steady_clock::time_point deadline_;
        Cut fired_ = Cut::None;
        std::thread thread_;
        std::optional<std::stop_callback<std::function<void()>>> onStop_;
    };

    std::string path(const std::string& name) const;
    void mustBeUsable();
    // The reason of a failed step, named "SFTP <step>"; abandons the session when the
    // connection is gone.
    std::string failure(const std::string& step);
    [[noreturn]] void fail(const std::string& step);
    bool connectionLost() const;
    void connect(const std::string& hostKeys);
    void drop();
    void login();

    const RemoteEndpoint endpoint_;
    const SessionBounds bounds_;
    Guard guard_;
    std::unique_ptr<Connection> connection_;
    std::string folder_;
    std::string abandoned_;
    bool opened_ = false;
    std::size_t writeSize_ = 32 * 1024;
};

} // namespace vardelo::offsite
