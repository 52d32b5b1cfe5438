#pragma once

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vardelo::platform {

// The one way the program creates a file: always a new one (O_CREAT | O_EXCL | O_NOFOLLOW), so
// nothing planted at the name (a link, another user's file, an old file) is ever written
// through, truncated or reused. flags adds the access (O_WRONLY, O_RDWR); mode is masked by
// the umask. Returns the descriptor, or one of -1 with errno set.
UniqueFd createNewFile(const std::filesystem::path& path, int flags = O_WRONLY, mode_t mode = 0600);

// A new file under an unused name "<prefix><random>" in the folder (created as createNewFile
// does, mode 0600); the name chosen goes to path. -1 with errno set when none could be made.
UniqueFd createTemporaryFile(const std::filesystem::path& folder, const std::string& prefix,
                             std::filesystem::path& path, int flags = O_WRONLY, mode_t mode = 0600);

// Writes all of contents to fd. Returns 0 or the errno.
int writeAll(int fd, std::string_view contents);

// Why another user could change what the file or folder at path holds, so that reading it
// would let them choose what the program does: it is owned by another user (root excepted,
// which may own tool folders), or group or others may write it, or it is a link whose target
// has one of those. Empty when none, or when nothing is there.
std::string writableByOthers(const std::filesystem::path& path);

} // namespace vardelo::platform
