/*
 * Reads free space and device number with statvfs and stat, climbing to the parent folder when
 * either call fails.
 */
#include "platform/free_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace vardelo::platform {

std::optional<FileSystemRoom> roomAt(const std::filesystem::path& folder) {
    std::filesystem::path at = folder.empty() ? std::filesystem::path(".") : folder;
    for (;;) {
        struct stat info {};
        struct statvfs room {};
        // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 make 4096000 bytes,
        // multiplied in 64 bits.
        if (::stat(at.c_str(), &info) == 0 && ::statvfs(at.c_str(), &room) == 0)
            return FileSystemRoom{static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize,
                                  static_cast<std::uint64_t>(info.st_dev)};
        if (!at.has_relative_path() || at.parent_path() == at)
            return std::nullopt;
        at = at.parent_path();
    }
}

} // namespace vardelo::platform
