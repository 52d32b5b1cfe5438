#pragma once

// A loopback FTP peer that misbehaves on purpose: for each connection it runs a script on a
// thread of its own and records every command line it receives. It listens on 127.0.0.1 on a
// free port, and stops (closing everything) when it goes.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vardelo::testing {

class ScriptedPeer;

// One accepted control connection, as a script sees it.
class PeerConnection {
public:
    PeerConnection(int fd, ScriptedPeer& peer) : fd_(fd), peer_(peer) {}
    ~PeerConnection() { close(); }
    PeerConnection(const PeerConnection&) = delete;
    PeerConnection& operator=(const PeerConnection&) = delete;

    void send(std::string_view bytes) {
        while (fd_ >= 0 && !bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    // The next command line without its line end; nothing once the client has gone or the peer
    // is stopping.
    std::optional<std::string> readLine();

    // Holds the connection open, saying nothing, until the client goes or the peer stops.
    void stayOpen() {
        while (readLine()) {
        }
    }

    // Waits a slice of time unless the peer stops first; false when it does.
    bool pause(std::chrono::milliseconds time);

    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    ScriptedPeer& peer_;
    std::string buffered_;
};

class ScriptedPeer {
public:
    using Script = std::function<void(PeerConnection&)>;

    explicit ScriptedPeer(Script script) : script_(std::move(script)) {
        listener_ = listenOnLoopback(port_);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~ScriptedPeer() {
        stopping_ = true;
        acceptor_.join();
        for (std::thread& t : connections_)
            t.join();
        ::close(listener_);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int port() const { return port_; }
    bool stopping() const { return stopping_; }

    std::vector<std::string> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    // Waits (bounded) until a command line beginning with `prefix` has arrived.
    bool awaitCommand(const std::string& prefix,
                      std::chrono::milliseconds within = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, within, [&] {
            for (const std::string& line : commands_)
                if (line.starts_with(prefix))
                    return true;
            return false;
        });
    }
    void record(std::string line) {
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(std::move(line));
        }
        arrived_.notify_all();
    }

    // A socket listening on 127.0.0.1; `port` gets its number.
    static int listenOnLoopback(int& port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 8);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        return fd;
    }

    // Whether a client connected to a listener within `within`.
    static bool connectionArrives(int listener, std::chrono::milliseconds within) {
        pollfd waiting{listener, POLLIN, 0};
        return ::poll(&waiting, 1, static_cast<int>(within.count())) > 0;
    }

private:
    void acceptLoop() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            connections_.emplace_back([this, fd] {
                PeerConnection connection(fd, *this);
                script_(connection);
            });
        }
    }

    Script script_;
    int port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_; // only the acceptor touches it until it has ended
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> commands_;
};

inline std::optional<std::string> PeerConnection::readLine() {
    for (;;) {
        if (const auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            peer_.record(line);
            return line;
        }
        if (fd_ < 0 || peer_.stopping())
            return std::nullopt;
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0)
            return std::nullopt;
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

inline bool PeerConnection::pause(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
        if (peer_.stopping())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !peer_.stopping();
}

// A script that greets, logs anyone in and answers each command from `replies` (by its name;
// "502 Not implemented." for the rest), until the client goes.
inline ScriptedPeer::Script answering(std::map<std::string, std::string> replies) {
    replies.try_emplace("USER", "331 Password required.\r\n");
    replies.try_emplace("PASS", "230 Logged in.\r\n");
    replies.try_emplace("PWD", "257 \"/\" is the current directory.\r\n");
    replies.try_emplace("CWD", "250 OK.\r\n");
    replies.try_emplace("TYPE", "200 OK.\r\n");
    replies.try_emplace("QUIT", "221 Bye.\r\n");
    return [replies](PeerConnection& connection) {
        connection.send("220 Scripted peer.\r\n");
        while (const auto line = connection.readLine()) {
            const auto found = replies.find(line->substr(0, line->find(' ')));
            connection.send(found == replies.end() ? "502 Not implemented.\r\n" : found->second);
        }
    };
}

} // namespace vardelo::testing
