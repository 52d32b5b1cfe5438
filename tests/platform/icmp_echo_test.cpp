/*
 * Exercises icmpEcho over the loopback, mostly in throwaway network namespaces where that loopback
 * can be down, silent or closed to unprivileged pings. A FreshNetwork describes the conditions;
 * echoInFreshNetwork forks, the child runs enterNetwork and then icmpEcho, and a short text
 * through a pipe comes back as a NamespacedEcho. Tests look at skipReason before the result, which
 * stays at its defaults when no namespace could be made. Throughout, a host that gave no answer
 * (unavailable empty) is kept apart from a process with no means to ask (unavailable filled).
 */
#include "platform/icmp_echo.h"
#include "support/ci_skip.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using vardelo::platform::EchoResult;
using vardelo::platform::icmpEcho;
using namespace std::chrono_literals;

namespace {

// Opening an IPv6 socket can work where ::1 is not configured, so only a successful bind counts.
// Port 0 lets the kernel choose, which avoids clashes with running services.
bool hasIpv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// A network namespace of the test's own: nothing sent in it can leave this process's sandbox,
// and its ICMP settings can be changed without touching the machine's.
struct FreshNetwork {
    // A new namespace starts with its loopback down, so false means leaving it untouched.
    bool loopbackUp = true;
    bool loopbackSilent = false;          // the loopback ignores echo requests
    const char* pingGroupRange = nullptr; // nullptr: the namespace default, nobody may ping
    bool asNobody = false;
};

bool writeSysctl(const char* file, const char* value) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, value, std::strlen(value)) == ssize_t(std::strlen(value));
    ::close(fd);
    return written;
}

bool bringLoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    // The flags were read first so that IFF_UP is added to them; writing it alone would clear the
    // others.
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0)
        ::close(fd);
    return up;
}

// The child's set-up; an empty text when it worked, else what failed.
std::string enterNetwork(const FreshNetwork& network, uid_t nobodyUid, gid_t nobodyGid) {
    // This must come first: the loopback and sysctl changes below act on the caller's current
    // network namespace, which until here is the machine's.
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    if (network.loopbackUp && !bringLoopbackUp())
        return "could not bring the namespace's loopback up";
    if (network.loopbackSilent && !(writeSysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1") &&
                                    writeSysctl("/proc/sys/net/ipv6/icmp/echo_ignore_all", "1")))
        return "could not silence the namespace's loopback";
    if (network.pingGroupRange &&
        !writeSysctl("/proc/sys/net/ipv4/ping_group_range", network.pingGroupRange))
        return "could not set ping_group_range";
    // The user id goes last, because giving up root also gives up the right to change groups.
    // Supplementary groups are emptied since they too count against ping_group_range.
    if (network.asNobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGid) != 0 || ::setuid(nobodyUid) != 0))
        return std::string("could not become nobody: ") + std::strerror(errno);
    return {};
}

struct NamespacedEcho {
    std::string skipReason; // non-empty: the namespace could not be made here
    EchoResult result;
    // Counts the fork and the set-up as well as the ping, so upper bounds in the tests need slack
    // while lower bounds hold as they are.
    std::chrono::milliseconds elapsed{};
};

// Runs icmpEcho in a forked child inside a fresh network namespace, timed from the parent.
NamespacedEcho echoInFreshNetwork(const FreshNetwork& network, const std::string& host,
                                  std::chrono::milliseconds timeout) {
    NamespacedEcho outcome;
    const passwd* nobody = ::getpwnam("nobody");
    if (network.asNobody && !nobody) {
        outcome.skipReason = "no user nobody";
        return outcome;
    }
    // The fallback 0 is never applied: a missing user has already returned above if asNobody was
    // set, and otherwise enterNetwork ignores both ids.
    const uid_t nobodyUid = nobody ? nobody->pw_uid : 0;
    const gid_t nobodyGid = nobody ? nobody->pw_gid : 0;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        outcome.skipReason = "pipe2 failed";
        return outcome;
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string message = enterNetwork(network, nobodyUid, nobodyGid);
        if (message.empty()) {
            const EchoResult r = icmpEcho(host, timeout);
            // An outcome travels as R, then 1 or 0 for answered, then the unavailable text: "R1"
            // is an answer, "R0" a silent host. A failed set-up sends S and its reason instead.
            message = std::string("R") + (r.answered ? '1' : '0') + r.unavailable;
        } else {
            message = "S" + message;
        }
        // The child leaves through _exit, which skips the exit handlers and unflushed stream
        // buffers inherited from the test program.
        [[maybe_unused]] auto written = ::write(channel[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[256];
    // Reads until end of file, which comes only when no write end is left open; that is why the
    // parent closes its own copy first. An interrupted read is retried.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        message.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    outcome.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    if (message.size() >= 2 && message[0] == 'R') {
        outcome.result.answered = message[1] == '1';
        // For a bare "R0" the text starts right at the end of the message, where substr gives an
        // empty string.
        outcome.result.unavailable = message.substr(2);
    } else {
        outcome.skipReason = message.empty() ? "the child said nothing" : message.substr(1);
    }
    return outcome;
}

// Belongs between echoInFreshNetwork and the first expectation, or the checks would judge a ping
// that never ran.
#define SKIP_WITHOUT_NAMESPACE(outcome)                                                            \
    if (!(outcome).skipReason.empty())                                                             \
    VARDELO_SKIP_OR_FAIL("no private network namespace here: " << (outcome).skipReason)

} // namespace

TEST(IcmpEcho, LoopbackAnswersByAddressAndByName) {
    std::vector<std::string> hosts{"127.0.0.1", "localhost"};
    if (hasIpv6Loopback())
        hosts.push_back("::1");
    for (const std::string& host : hosts) {
        SCOPED_TRACE(host);
        const EchoResult result = icmpEcho(host, 2000ms);
        if (!result.unavailable.empty())
            VARDELO_SKIP_OR_FAIL("this process may not send ICMP: " << result.unavailable);
        EXPECT_TRUE(result.answered);
    }
}

TEST(IcmpEcho, NameThatDoesNotResolveIsNotAnsweredAtOnce) {
    // No network in the namespace: the lookup fails on this machine, nothing is sent out.
    for (const char* host : {"nao-existe.invalid", ""}) {
        SCOPED_TRACE(host);
        const NamespacedEcho outcome = echoInFreshNetwork({.loopbackUp = false}, host, 5000ms);
        SKIP_WITHOUT_NAMESPACE(outcome);
        EXPECT_FALSE(outcome.result.answered);
        EXPECT_EQ(outcome.result.unavailable, "");
        // Well under the 5000ms timeout, so a failed lookup has to return at once instead of
        // waiting it out.
        EXPECT_LT(outcome.elapsed, 2000ms);
    }
}

// A raw socket also sees our own request go out over the loopback; it must not count as the
// answer. The unprivileged datagram socket is checked the same way.
TEST(IcmpEcho, HostThatStaysSilentIsNotAnsweredAfterTheTimeout) {
    struct Case {
        const char* host;
        bool asNobody;
    };
    const FreshNetwork silent{.loopbackSilent = true};
    // The wide group range lets nobody open the datagram socket; without it the outcome would be
    // unavailable, not silent.
    const FreshNetwork silentUnprivileged{
        .loopbackSilent = true, .pingGroupRange = "0 2147483647", .asNobody = true};
    for (const Case& c : {Case{"127.0.0.1", false}, Case{"::1", false}, Case{"127.0.0.1", true},
                          Case{"::1", true}}) {
        SCOPED_TRACE(std::string(c.host) + (c.asNobody ? " as nobody" : " as root"));
        const NamespacedEcho outcome =
            echoInFreshNetwork(c.asNobody ? silentUnprivileged : silent, c.host, 400ms);
        SKIP_WITHOUT_NAMESPACE(outcome);
        EXPECT_FALSE(outcome.result.answered);
        EXPECT_EQ(outcome.result.unavailable, "");
        // Mistaking the outgoing request for a reply would end the wait early and break this
        // bound.
        EXPECT_GE(outcome.elapsed, 400ms);
        EXPECT_LT(outcome.elapsed, 3000ms);
    }
}

TEST(IcmpEcho, RequestThatCannotBeSentIsNotAnswered) {
    const NamespacedEcho outcome = echoInFreshNetwork({.loopbackUp = false}, "127.0.0.1", 3000ms);
    SKIP_WITHOUT_NAMESPACE(outcome);
    EXPECT_FALSE(outcome.result.answered);
    EXPECT_EQ(outcome.result.unavailable, "");
    EXPECT_LT(outcome.elapsed, 2000ms);
}

TEST(IcmpEcho, UnprivilegedProcessUsesTheDatagramSocketWhereAllowed) {
    for (const char* host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        const NamespacedEcho outcome =
            echoInFreshNetwork({.pingGroupRange = "0 2147483647", .asNobody = true}, host, 2000ms);
        SKIP_WITHOUT_NAMESPACE(outcome);
        EXPECT_TRUE(outcome.result.answered);
        EXPECT_EQ(outcome.result.unavailable, "");
    }
}

TEST(IcmpEcho, NoIcmpSocketAtAllIsReportedNotTakenForASilentHost) {
    for (const char* host : {"127.0.0.1", "::1", "localhost"}) {
        SCOPED_TRACE(host);
        const NamespacedEcho outcome =
            echoInFreshNetwork({.pingGroupRange = "1 0", .asNobody = true}, host, 2000ms);
        SKIP_WITHOUT_NAMESPACE(outcome);
        EXPECT_FALSE(outcome.result.answered);
        EXPECT_NE(outcome.result.unavailable, "");
        EXPECT_LT(outcome.elapsed, 1000ms);
    }
}
