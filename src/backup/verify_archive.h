#pragma once

#include "backup/zip_packer.h"

#include <filesystem>
#include <stop_token>
#include <vector>

namespace vardelo::backup {

// Reads a freshly packed archive back as a restore would, without trusting the packer: the
// central directory must list exactly the expected entries, in order, each as large as its
// source file is now; every entry is inflated (streaming, a second deflate implementation) and
// must yield that many bytes with the CRC the directory records. Throws BackupError naming
// the entry and what differs, or when stop is requested. Reports the bytes inflated so far
// (Step::Verify) out of the entries' sizes together.
void verifyArchive(const std::filesystem::path& archive,
                   const std::vector<ArchiveEntry>& expectedEntries, std::stop_token stop = {},
                   model::ProgressSink& progress = model::noProgress());

} // namespace vardelo::backup
