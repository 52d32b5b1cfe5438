/*
 * Pings a host: sends an ICMP or ICMPv6 echo request to its addresses in turn until one answers or
 * the time is up. icmpEcho resolves the name, opens a socket for the address family, builds a
 * probe and its packet, sends it and waits. The probe's identifier, sequence and data are what
 * waitForReply matches against incoming packets, so the same Probe must serve both steps. Whether
 * the socket is raw or datagram travels with it in EchoSocket, because that changes what a
 * received packet looks like and who filters it.
 */
#include "platform/icmp_echo.h"

#include "platform/unique_fd.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vardelo::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kDataBytes = 32;
constexpr int kHopLimit = 128;
constexpr std::size_t kEchoHeaderBytes = 8; // type, code, checksum, identifier, sequence

struct EchoSocket {
    UniqueFd fd;
    bool raw; // raw: we see every ICMP packet and pick ours; datagram: the kernel does
};

struct Target {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family() const { return address.ss_family; }
};

// Raw where allowed (root, CAP_NET_RAW), else the unprivileged datagram kind; on failure the
// reason names both attempts.
std::optional<EchoSocket> openEchoSocket(int family, std::string& reason) {
    const int protocol = family == AF_INET6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP};
    int fd = ::socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
    if (fd >= 0)
        return EchoSocket{UniqueFd(fd), true};
    // Taken before the second socket call, which may overwrite errno.
    const std::string rawError = std::system_category().message(errno);
    fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    if (fd >= 0)
        return EchoSocket{UniqueFd(fd), false};
    const std::string datagramError = std::system_category().message(errno);
    const std::string kind = family == AF_INET6 ? "ICMPv6" : "ICMP";
    reason = "socket " + kind + " raw: " + rawError + "; socket " + kind +
             " de datagrama (net.ipv4.ping_group_range): " + datagramError;
    return std::nullopt;
}

void setHopLimit(const EchoSocket& socket, int family) {
    const int hops = kHopLimit;
    if (family == AF_INET6)
        ::setsockopt(socket.fd.get(), IPPROTO_IPV6, IPV6_UNICAST_HOPS, &hops, sizeof hops);
    else
        ::setsockopt(socket.fd.get(), IPPROTO_IP, IP_TTL, &hops, sizeof hops);
    if (family == AF_INET6 && socket.raw) {
        // Only echo replies reach the socket; the rest of the host's ICMPv6 traffic stays out.
        icmp6_filter filter;
        // Block all first, then pass one type: both macros edit the same bit set, and the reverse
        // order would let nothing through.
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
        ::setsockopt(socket.fd.get(), IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    }
}

// The one's complement sum of big-endian 16-bit words, inverted. The checksum field must be zero
// while it runs, which echoRequest ensures by filling it in afterwards.
std::uint16_t internetChecksum(const std::uint8_t* data, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (length % 2)
        sum += static_cast<std::uint32_t>(data[length - 1] << 8);
    // Carries are folded back in: 0xffff + 0x0002 = 0x10001 becomes 0x0002, whose inverse is
    // 0xfffd.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

struct Probe {
    std::uint16_t identifier;
    std::uint16_t sequence;
    std::uint8_t data[kDataBytes];
};

Probe nextProbe() {
    // Shared by all threads, so probes running at once get different numbers until the count wraps
    // after 65536.
    static std::atomic<std::uint16_t> counter{0};
    const std::uint16_t n = counter.fetch_add(1);
    // Process id 0x1234 with n = 1 gives identifier 0x1334: both the process and the probe number
    // shape it.
    Probe probe{static_cast<std::uint16_t>(::getpid() ^ (n << 8)), n, {}};
    // The text shifts with n: probe 0 starts at 'a', probe 1 at 'b', and after 'z' it begins
    // again.
    for (std::size_t i = 0; i < kDataBytes; ++i)
        probe.data[i] = static_cast<std::uint8_t>('a' + (i + n) % 26);
    return probe;
}

std::vector<std::uint8_t> echoRequest(int family, const Probe& probe) {
    // 40 bytes, zeroed, so code and checksum start at 0 and only the other fields need writing.
    std::vector<std::uint8_t> packet(kEchoHeaderBytes + kDataBytes, 0);
    packet[0] = family == AF_INET6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
    packet[4] = probe.identifier >> 8;
    packet[5] = probe.identifier & 0xff;
    packet[6] = probe.sequence >> 8;
    packet[7] = probe.sequence & 0xff;
    std::memcpy(packet.data() + kEchoHeaderBytes, probe.data, kDataBytes);
    if (family == AF_INET) { // ICMPv6 checksums cover a pseudo-header: the kernel fills them
        const std::uint16_t sum = internetChecksum(packet.data(), packet.size());
        packet[2] = sum >> 8;
        packet[3] = sum & 0xff;
    }
    return packet;
}

bool sameHost(const sockaddr_storage& from, const Target& target) {
    if (from.ss_family != target.family())
        return false;
    if (from.ss_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(from).sin6_addr,
                           &reinterpret_cast<const sockaddr_in6&>(target.address).sin6_addr,
                           sizeof(in6_addr)) == 0;
    return reinterpret_cast<const sockaddr_in&>(from).sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in&>(target.address).sin_addr.s_addr;
}

// Is this packet the reply to our probe? Raw IPv4 packets still carry their IP header; a raw
// socket also sees other processes' traffic (and, on loopback, our own request).
bool isOurReply(const std::uint8_t* packet, std::size_t length, const EchoSocket& socket,
                int family, const Probe& probe) {
    if (family == AF_INET && socket.raw) {
        if (length < sizeof(ip))
            return false;
        // The low four bits count 32-bit words: 5 means 20 bytes. Both bounds are checked before
        // the pointer moves, so a false length cannot carry it past the packet.
        const std::size_t headerBytes = (packet[0] & 0x0f) * 4u;
        if (headerBytes < sizeof(ip) || headerBytes > length)
            return false;
        packet += headerBytes;
        length -= headerBytes;
    }
    // At least 40 bytes must remain, which keeps the header reads and the memcmp below within the
    // packet.
    if (length < kEchoHeaderBytes + kDataBytes)
        return false;
    const std::uint8_t replyType = family == AF_INET6 ? ICMP6_ECHO_REPLY : ICMP_ECHOREPLY;
    if (packet[0] != replyType || packet[1] != 0)
        return false;
    const auto identifier = static_cast<std::uint16_t>(packet[4] << 8 | packet[5]);
    const auto sequence = static_cast<std::uint16_t>(packet[6] << 8 | packet[7]);
    // A datagram socket's identifier is chosen by the kernel, which already filters on it.
    if ((socket.raw && identifier != probe.identifier) || sequence != probe.sequence)
        return false;
    // Identifier and sequence are short enough to coincide with another program's ping, so the
    // data must match too.
    return std::memcmp(packet + kEchoHeaderBytes, probe.data, kDataBytes) == 0;
}

bool waitForReply(const EchoSocket& socket, const Target& target, const Probe& probe,
                  Clock::time_point deadline) {
    std::uint8_t buffer[1500];
    for (;;) {
        // Worked out anew each round, so foreign packets and interrupted calls cannot stretch the
        // wait. Rounding up turns 0.3 ms into 1 ms rather than 0, which would give up early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{socket.fd.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        // A socket reported ready may have nothing to read after all, for instance when the kernel
        // drops the packet; without MSG_DONTWAIT the call could then block past the deadline.
        const ssize_t got = ::recvfrom(socket.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return false; // an ICMP error the kernel reported for our request
        }
        if (sameHost(from, target) &&
            isOurReply(buffer, static_cast<std::size_t>(got), socket, target.family(), probe))
            return true;
    }
}

// An empty or unknown name gives an empty list, which leaves icmpEcho with no address to try.
std::vector<Target> resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM; // one entry per address, not one per socket type
    addrinfo* found = nullptr;
    std::vector<Target> targets;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return targets;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) ||
            a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Target target;
        std::memcpy(&target.address, a->ai_addr, a->ai_addrlen);
        target.length = a->ai_addrlen;
        targets.push_back(target);
    }
    ::freeaddrinfo(found);
    return targets;
}

} // namespace

EchoResult icmpEcho(const std::string& host, std::chrono::milliseconds timeout) {
    // One deadline for the whole call, with the name lookup counted in: of 1000 ms, a lookup of
    // 300 leaves 700 for all addresses together.
    const Clock::time_point deadline = Clock::now() + timeout;
    EchoResult result;
    bool probed = false;
    std::string reason;
    for (const Target& target : resolve(host)) {
        std::optional<EchoSocket> socket = openEchoSocket(target.family(), reason);
        if (!socket)
            continue;
        // Set once a socket is open, so that silence is told apart from having no way to ask.
        probed = true;
        setHopLimit(*socket, target.family());
        const Probe probe = nextProbe();
        const std::vector<std::uint8_t> request = echoRequest(target.family(), probe);
        // A request the kernel refuses to send (no route, interface down) is not answered.
        if (::sendto(socket->fd.get(), request.data(), request.size(), 0,
                     reinterpret_cast<const sockaddr*>(&target.address),
                     target.length) != static_cast<ssize_t>(request.size()))
            continue;
        if (waitForReply(*socket, target, probe, deadline)) {
            result.answered = true;
            return result;
        }
        // Time is left here when the kernel reported an error early; the next address then gets
        // what remains.
        if (Clock::now() >= deadline)
            break;
    }
    // reason may be left over from one family although another could be probed, hence the test.
    if (!probed)
        result.unavailable = reason; // empty when the name did not resolve at all
    return result;
}

} // namespace vardelo::platform
