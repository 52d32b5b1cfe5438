#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace vardelo::platform {

// Connects to a local (Unix domain) stream socket, writes the message and closes, waiting at
// most the limit in all. False when nobody listens there, the path does not fit a socket
// address, or time runs out.
bool sendLocalMessage(const std::filesystem::path& socket, std::string_view message,
                      std::chrono::milliseconds limit);

} // namespace vardelo::platform
