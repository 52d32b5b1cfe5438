#pragma once

#include <chrono>
#include <string>

namespace vardelo::platform {

struct TcpConnectResult {
    enum class Outcome {
        Connected, // the port accepted the connection
        Refused,   // the host answered that nothing listens there
        NoAnswer,  // nothing within the time, no route, or a name that does not resolve
    };
    Outcome outcome = Outcome::NoAnswer;
    std::string reason; // empty when connected; "host:port: why" otherwise
};

// One TCP connection to the host's port (a name's addresses tried in order, all within the one
// time-out), closed again at once.
TcpConnectResult tcpConnect(const std::string& host, int port, std::chrono::milliseconds timeout);

} // namespace vardelo::platform
