// The run's host test where ICMP cannot be used: run as an unprivileged user (nobody) in a
// network namespace of its own, whose net.ipv4.ping_group_range is the kernel's default "1 0",
// so neither a raw nor a datagram ICMP socket can be opened, as on many servers.
#include "core/host_test.h"
#include "support/ci_skip.h"
#include "support/silent_port.h"

#include <cstring>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vardelo::core {
namespace {

using namespace std::chrono_literals;

bool loopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    ::close(fd);
    return up;
}

// A listener that accepts (the kernel completes the handshake).
int listeningPort(int& fd) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 8);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Runs the checks in a child process: a fresh network namespace, then the user nobody. The
// child's exit code is the number of failed checks; 77: it could not be set up.
int inAnUnprivilegedChild(const std::function<int()>& checks) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNET) != 0 || !loopbackUp())
            ::_exit(77);
        ::_exit(checks());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

bool dropToNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
           ::setresuid(65534, 65534, 65534) == 0;
}

// Where ICMP cannot be used the host test falls back to the database port within the same
// bound: a connection made or refused means the host is there, silence means "Não localizado.";
// the note says which test was made.
TEST(HostTest, WithoutIcmpTheDatabasePortIsTried) {
    const int failed = inAnUnprivilegedChild([] {
        int listener = -1;
        const int open = listeningPort(listener);
        testing::SilentPort silent;
        const int refused = open == 65535 ? 1 : open + 1;
        if (!dropToNobody())
            return 77;
        struct Case {
            int port;
            bool answered;
            const char* noteHas;
        };
        const Case cases[] = {
            {open, true, "conectado"},
            {refused, true, "Connection refused"},
            {silent.port(), false, "sem resposta em"},
        };
        int failures = 0;
        for (const Case& c : cases) {
            std::string note;
            const auto start = std::chrono::steady_clock::now();
            const bool answered = testaServidor("127.0.0.1", c.port, note, 700ms);
            const bool inTime = std::chrono::steady_clock::now() - start < 5s;
            const bool ok = answered == c.answered && inTime &&
                            note.starts_with("Teste de ICMP indisponível (") &&
                            note.find("; servidor testado por conexão TCP à porta " +
                                      std::to_string(c.port) + ": ") != std::string::npos &&
                            note.find(c.noteHas) != std::string::npos;
            if (!ok)
                std::fprintf(stderr, "port %d: answered %d, note \"%s\"\n", c.port, answered,
                             note.c_str());
            failures += ok ? 0 : 1;
        }
        return failures;
    });
    if (failed == 77)
        VARDELO_SKIP_OR_FAIL("needs root to make a network namespace and become nobody");
    EXPECT_EQ(failed, 0);
}

} // namespace
} // namespace vardelo::core
