#pragma once

#include <chrono>
#include <string>

namespace vardelo::platform {

struct EchoResult {
    bool answered = false;   // an echo reply to our request came back in time
    std::string unavailable; // non-empty: no ICMP socket could be opened, with the reason
};

// One ICMP echo request ("ping") of 32 data bytes with a hop limit of 128 to the host, a name
// or an IPv4/IPv6 address; the name's addresses are tried in order within the one time-out.
// Uses a raw socket where the process may open one, else an unprivileged ICMP datagram socket
// (net.ipv4.ping_group_range). A name that does not resolve is simply not answered.
EchoResult icmpEcho(const std::string& host,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

} // namespace vardelo::platform
