#pragma once

#include "model/progress.h"

#include <filesystem>
#include <functional>
#include <stop_token>

namespace vardelo::backup {

class DefinerFilter;

// Writes the archive's dump entry (the one whose name ends in ".bck") to target (created, mode
// 0600), reporting the bytes written through report. Throws BackupError when the archive cannot
// be read, holds no dump, or a stop is asked for. With a filter, what is written is the filter's
// rewrite of the dump (the archive is only read); the bytes reported are the dump's.
void extractDump(const std::filesystem::path& archive, const std::filesystem::path& target,
                 std::stop_token stop,
                 const std::function<void(std::uint64_t done, std::uint64_t total)>& report,
                 DefinerFilter* filter = nullptr);

} // namespace vardelo::backup
