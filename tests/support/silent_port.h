/*
 * Provides a local port on which connection attempts hang instead of being accepted or refused,
 * for exercising connect timeouts. The constructor does all the work, and the port stays silent
 * only while the object lives, because the destructor closes the sockets that fill the queue.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vardelo::testing {

// A loopback port whose accept queue is full and never drained: the kernel
// drops every further connection attempt, as an unreachable host would.
class SilentPort {
public:
    SilentPort() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 0);
        // Binding to port 0 let the kernel choose a free port, so the number is read back here.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Linux still queues one connection with a backlog of 0, so several are attempted. They
        // are non-blocking because a connect to the full queue would otherwise stall the
        // constructor.
        for (int i = 0; i < 3; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(filler);
        }
    }
    ~SilentPort() {
        for (int fd : fillers_)
            ::close(fd);
        ::close(listener_);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

} // namespace vardelo::testing
