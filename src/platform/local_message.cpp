/*
 * Sends one message over a Unix domain stream socket without blocking past a deadline. The
 * caller's limit becomes a single point in time, which the connect loop and the waits for buffer
 * space share. The socket is non-blocking, so the waiting happens in poll. Success means that the
 * bytes were handed to the kernel and the socket closed; no answer is read.
 */
#include "platform/local_message.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace vardelo::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the descriptor can be written or the deadline passes.
bool waitWritable(int fd, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The difference is cut to whole milliseconds, so less than one left counts as expired.
        // This also keeps a negative value from poll, which would wait forever.
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return (entry.revents & POLLOUT) != 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

bool sendLocalMessage(const std::filesystem::path& socket, std::string_view message,
                      std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& path = socket.native();
    // The terminating zero must fit too, so a path that exactly fills sun_path is refused.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        return false;
    // A listener whose queue is full refuses with EAGAIN for now; it may drain within the limit.
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno != EAGAIN && errno != EINTR)
            return false;
        // Checked after a failed attempt, so even a limit of zero gets one try.
        if (Clock::now() >= deadline)
            return false;
        ::poll(nullptr, 0, 20);
    }
    while (!message.empty()) {
        // send may take only part of the message, and MSG_NOSIGNAL turns a vanished reader into an
        // error instead of SIGPIPE.
        const ssize_t sent = ::send(fd.get(), message.data(), message.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            message.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno == EAGAIN && waitWritable(fd.get(), deadline))
            continue;
        return false;
    }
    return fd.close() == 0;
}

} // namespace vardelo::platform
