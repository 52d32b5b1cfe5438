/*
 * Tests whether a TCP port accepts connections by starting a non-blocking connect to each resolved
 * address in turn and waiting for it with poll. One deadline covers the whole call. A connection
 * or a refusal settles the outcome at once and running out of time ends the loop, while other
 * errors move on to the next address. The reason is overwritten on each failure, so the last one
 * is reported.
 */
#include "platform/tcp_connect.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

namespace vardelo::platform {

TcpConnectResult tcpConnect(const std::string& host, int port, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // Set before the name is resolved, so time spent resolving is taken from what the connections
    // may use.
    const auto deadline = Clock::now() + timeout;
    const std::string service = std::to_string(port);
    TcpConnectResult result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo would list each address once per type, and the loop would
    // try it again.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        result.reason = host + ": " + ::gai_strerror(rc);
        return result;
    }
    // Frees the list on every return below.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    result.reason = host + ":" + service + ": sem endereço";
    for (addrinfo* a = found; a; a = a->ai_next) {
        UniqueFd fd(
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (fd.get() < 0) {
            result.reason = std::string("socket: ") + std::strerror(errno);
            continue;
        }
        int error = 0;
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                // Rounded up, so a remaining 0.4 ms becomes 1 ms and not a poll that returns at
                // once.
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
                pollfd waiting{fd.get(), POLLOUT, 0};
                int ready = 0;
                if (left.count() > 0) {
                    do
                        ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
                    while (ready < 0 && errno == EINTR);
                }
                // ready is still 0 when no time was left to poll, so that case counts as a
                // time-out too.
                if (ready <= 0) {
                    result.reason = host + ":" + service + ": sem resposta em " +
                                    std::to_string(timeout.count()) + " ms";
                    break; // the time is up for every other address too
                }
                // POLLOUT only says that the attempt ended. SO_ERROR tells how and replaces
                // EINPROGRESS: 0 means connected.
                socklen_t length = sizeof error;
                ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
            }
        }
        if (error == 0) {
            result.outcome = TcpConnectResult::Outcome::Connected;
            result.reason.clear();
            return result;
        }
        result.reason = host + ":" + service + ": " + std::strerror(error);
        if (error == ECONNREFUSED) {
            result.outcome = TcpConnectResult::Outcome::Refused;
            return result;
        }
    }
    return result;
}

} // namespace vardelo::platform
