#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vardelo::platform {

// The room an unprivileged writer has on the file system that holds a folder.
struct FileSystemRoom {
    std::uint64_t livre = 0;       // bytes a non-root writer may still use
    std::uint64_t dispositivo = 0; // the file system's device, to tell two folders on one apart
};

// For a folder not made yet, its nearest existing parent's file system; none when not even the
// root answers.
std::optional<FileSystemRoom> roomAt(const std::filesystem::path& folder);

} // namespace vardelo::platform
