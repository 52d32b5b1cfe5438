#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vardelo::backup {

struct ArchiveEntry {
    std::filesystem::path file; // read while the archive is written, never held in memory
    std::string name;           // the entry's name, without folder
};

// Writes a new deflate ZIP archive holding the entries in their order (ZIP64 where sizes need
// it). Throws BackupError when an entry's file is missing or the archive cannot be written; no
// archive is left behind then. The one place that knows the compressor.
void packArchive(const std::filesystem::path& archive, const std::vector<ArchiveEntry>& entries,
                 int level = 6);

} // namespace vardelo::backup
