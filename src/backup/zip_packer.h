#pragma once

#include "backup/compression.h"
#include "backup/packed_stream.h"
#include "model/progress.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::backup {

struct ArchiveEntry {
    std::filesystem::path file; // read while the archive is written, never held in memory
    std::string name;           // the entry's name, without folder
    // The file's deflate stream made beforehand: the entry is written from it alone (the file
    // need not exist any more); nullptr: the file is packed now.
    const PackedStream* packed = nullptr;
};

// Writes a new deflate ZIP archive holding the entries in their order (ZIP64 where sizes need
// it), deflating each entry on every usable processor. Throws BackupError when an entry's file is
// missing, the archive cannot be written or stop is requested (then within about a second, its
// threads ended); no archive is left behind then. The one place that knows the compressor. Reports
// the bytes of the entries packed so far (Step::Pack) out of their sizes together.
void packArchive(const std::filesystem::path& archive, const std::vector<ArchiveEntry>& entries,
                 Compression compression = Compression::Normal, std::stop_token stop = {},
                 model::ProgressSink& progress = model::noProgress());

} // namespace vardelo::backup
