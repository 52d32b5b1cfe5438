#pragma once

// Internal to RemoteSession: libcurl's handles for one session, the loop that drives each of its
// transfers, and what the server said during it. It brings curl.h in, so no public header may
// include it.

#include "offsite/ftp_reply.h"
#include "offsite/remote_session.h"

#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::offsite {

inline const std::string stoppedText = "interrompido: o programa está sendo encerrado";

// A line break or NUL inside a name or password would end the command early and start another.
void refuseLineBreaks(const std::string& text);

inline std::string commandName(const std::string& line) {
    return line.substr(0, line.find(' '));
}

// One command and a reply to it: a command gets one reply, or a preliminary one and then its
// final one. The greeting has no command.
struct Exchange {
    std::string command; // "PASS" without its argument
    FtpReply reply;
};

// Why a transfer was ended from here rather than by libcurl.
enum class Abort { None, Stop, Timeout, Overflow };

class CurlTransfer {
public:
    CurlTransfer(RemoteEndpoint endpoint, SessionBounds bounds, std::stop_token stop);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* easy() const { return easy_.get(); }

    // The next transfer's address and kind, every per-transfer option back at its default.
    void prepare(const std::string& address, bool noBody);
    // Runs the prepared transfer to its end, a stop request, a reply past its bound or over its
    // cap; the last three abandon the session.
    CURLcode perform();
    // Each line sent as it is in the folder (after libcurl's own CWD when it needs one), its
    // refusal not failing the others; the replies in the order of the lines.
    std::vector<FtpReply> commands(const std::vector<std::string>& lines);

    // Why the last perform failed, in words for the FTP log: the server's answer when it gave
    // one.
    std::string reasonOf(CURLcode result) const;
    // The same, after the operation's name ("STOR: …"); a reply past its bound is named by its
    // command instead ("PWD: o servidor não respondeu a tempo").
    std::string failureOf(CURLcode result, const std::string& operation) const;
    std::string lastReplyText() const;
    // The last exchange of that command in the last perform.
    const Exchange* last(const std::string& name) const;
    // scheme://host:port/, the folder one escaped level at a time ("%2F" first for an absolute
    // folder, so libcurl begins with "CWD /"), then the
    // escaped name.
    std::string url(const std::string& name = {}) const;
    // Throws FtpError unless the session is open and not abandoned.
    void mustBeUsable();
    bool stopRequested() const { return stopRequested_; }
    // QUIT, with the quit bound, when the connection is still good; then the handles go.
    void close();

    const RemoteEndpoint endpoint;
    const SessionBounds bounds;
    bool opened = false;
    bool greeted = false;
    std::string abandoned; // why the session may not be used again; empty while it may
    std::string folder;    // the folder of every operation, as enterFolder was given it

    // What the last perform saw.
    std::vector<Exchange> transcript;
    std::string pendingCommand; // the last command sent
    Abort aborted = Abort::None;

    // An upload's source, a listing's text.
    int source = -1;
    int readError = 0;
    std::uint64_t sent = 0;
    // An upload's progress: where the bytes the server took go, of how many.
    model::ProgressSink* progress = nullptr;
    std::uint64_t progressTotal = 0;
    std::uint64_t progressReported = 0;
    std::string listing;
    bool listingOverflow = false;

    // The server's identity as it presented it (FTPS: its certificate's fingerprint), and
    // whether it was refused here for not matching the pin.
    std::string presentedFingerprint;
    bool pinRefused = false;

private:
    struct MultiCleanup {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };
    struct EasyCleanup {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct Waker {
        CurlTransfer* transfer;
        void operator()() const noexcept;
    };

    void configure();
    std::string escaped(const std::string& text) const;
    void commandSent(std::string_view bytes);
    void replyBytes(std::string_view bytes);
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user);
    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static size_t onRead(char* buffer, size_t size, size_t count, void* user);
    static size_t onWrite(char* data, size_t size, size_t count, void* user);
    static CURLcode onSslContext(CURL*, void* context, void* user);
    static int onSocketOption(void* user, curl_socket_t socket, curlsocktype purpose);
    static int onCloseSocket(void* user, curl_socket_t socket);
    // The bytes the control connection has received (the kernel's count), 0 without one.
    std::uint64_t controlBytesReceived() const;
    void markControlBytes() { controlMark_ = controlBytesReceived(); }
    // The awaited reply has brought more bytes than its cap allows, whatever the reader saw.
    bool controlOverflowed() const;
    std::string pinFailure() const;

    std::unique_ptr<CURLM, MultiCleanup> multi_;
    std::unique_ptr<CURL, EasyCleanup> easy_;
    char errorText_[CURL_ERROR_SIZE] = {};
    FtpReplyReader reader_;
    // The control connection, and its received-byte count when the awaited reply began: libcurl
    // drops the middle of an over-long line before the debug feed shows it, so the cap on a
    // reply is held on the bytes that arrive, not only on those the reader sees.
    curl_socket_t controlSocket_ = CURL_SOCKET_BAD;
    std::uint64_t controlMark_ = 0;
    bool awaiting_ = false;
    std::chrono::steady_clock::time_point awaitingSince_;
    std::chrono::milliseconds awaitingBound_{0};

    std::atomic<bool> stopRequested_{false};
    std::mutex wakeMutex_;
    CURLM* wakeTarget_ = nullptr; // the multi handle while it may be woken
    // Last, so it is gone (and a running call finished) before the handles it wakes.
    std::optional<std::stop_callback<Waker>> onStop_;
};

} // namespace vardelo::offsite
