#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vardelo::testing {

struct ArchiveEntryRead {
    std::string name;
    std::string contents;
    std::uint16_t method = 0; // libzip's compression method code
    bool operator==(const ArchiveEntryRead&) const = default;
};

// Every entry of a ZIP archive in order, after libzip's consistency check;
// empty when the archive cannot be opened, std::runtime_error when an entry is
// short or fails its CRC.
std::vector<ArchiveEntryRead> readArchive(const std::filesystem::path& archive);

} // namespace vardelo::testing
