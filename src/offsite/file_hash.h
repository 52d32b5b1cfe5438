#pragma once

#include <filesystem>
#include <string>

namespace vardelo::offsite {

// The SHA-256 of a file's bytes in lower-case hex; empty when it cannot be read.
std::string sha256OfFile(const std::filesystem::path& file);

} // namespace vardelo::offsite
