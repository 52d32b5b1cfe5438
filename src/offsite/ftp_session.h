#pragma once

#include "model/progress.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace vardelo::offsite {

struct FtpReply {
    int code = 0;
    std::string text; // the whole reply, lines joined by "\n"

    bool positive() const { return code >= 200 && code < 300; }
    bool preliminary() const { return code >= 100 && code < 200; }
};

struct StoreOutcome {
    bool stored = false;  // the server confirmed the transfer (226/250)
    bool started = false; // the server accepted the STOR, so a file may exist under the name
    bool stopped = false; // the program asked to stop during the transfer
    std::uint64_t sent = 0;
    std::string error; // why not stored
};

enum class ListMode { Active, Passive };

// One plain FTP control connection with its data connections. Every reply is awaited at most
// `replyTimeout`. A stop request shuts the sockets down at once: during a transfer only the data
// connection, so the control connection stays usable for the clean-up that follows (see
// useCleanupTimeout); otherwise the control connection too, which makes every later command
// fail at once. Failures throw FtpError.
class FtpSession {
public:
    FtpSession(std::chrono::milliseconds replyTimeout, std::stop_token stop);
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    void connect(const std::string& host, int port); // up to the server's greeting
    void login(const std::string& user, const std::string& password);
    bool connected() const;
    bool stopRequested() const;

    // Sends one command line (without CR LF) and returns the server's reply.
    FtpReply command(const std::string& line);
    // The current folder from PWD; empty when the server gives none.
    std::string currentFolder();
    // STOR of a local file in binary type over a passive data connection, written in blocks of
    // `blockSize` bytes; the bytes sent are reported (Step::Send) after every block.
    StoreOutcome store(const std::filesystem::path& local, const std::string& remoteName,
                       std::size_t blockSize = 256 * 1024,
                       model::ProgressSink& progress = model::noProgress());
    // The raw text of LIST for the current folder. In active mode the server must answer PORT
    // and open the data connection within `activeWait`: a refusal throws ActiveModeRefused, and
    // silence ActiveModeSilent (the session is then unusable, see drop).
    static constexpr std::chrono::milliseconds defaultActiveWait{10'000};
    std::string list(ListMode mode, std::chrono::milliseconds activeWait = defaultActiveWait);

    // After a stop, the short bound for the replies of the clean-up commands.
    void useCleanupTimeout();
    // QUIT, best effort, then both connections closed.
    void quit();
    // Both connections closed without a word, for a session whose replies are out of step.
    void drop();

private:
    void send(const std::string& line); // one command line, no reply awaited
    struct Sockets;
    std::chrono::milliseconds replyTimeout_;
    std::unique_ptr<Sockets> sockets_;
};

} // namespace vardelo::offsite
