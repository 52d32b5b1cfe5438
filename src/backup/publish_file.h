#pragma once

#include <filesystem>

namespace vardelo::backup {

// Moves a finished file to its final name so that nobody ever finds a partial file there: a
// rename where both names share a file system, otherwise a copy into a temporary name beside the
// destination (mode 0600), flushed to disk, then renamed over it. An existing destination is
// replaced only at that last step, so it stays whole when anything fails; on failure the source is
// kept and no temporary file is left. Throws BackupError.
void publishFile(const std::filesystem::path& source, const std::filesystem::path& destination);

} // namespace vardelo::backup
