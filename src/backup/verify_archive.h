#pragma once

#include "backup/zip_packer.h"

#include <filesystem>
#include <stop_token>
#include <vector>

namespace vardelo::backup {

// Reads a freshly packed archive back as a restore would, without trusting the packer: the
// central directory must list exactly the expected entries, in order, each as large as its
// source file is now; every entry is inflated (streaming, a second deflate implementation) and
// must yield that many bytes with the CRC the directory records. An entry packed ahead (its
// packed stream given) was inflated while it was packed: its raw bytes in the archive must then
// be that stream, and what inflating it gave back must match the directory and the size the
// file had when it was packed (the file itself is not read). Throws BackupError
// naming the entry and what differs, or when stop is requested. Reports the bytes checked so far
// (Step::Verify) out of the entries' sizes together.
void verifyArchive(const std::filesystem::path& archive,
                   const std::vector<ArchiveEntry>& expectedEntries, std::stop_token stop = {},
                   model::ProgressSink& progress = model::noProgress());

} // namespace vardelo::backup
