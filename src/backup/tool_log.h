#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace vardelo::backup {

// At most `limit` bytes from the start of the file; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& file, std::size_t limit = 1 << 20);

// The last lines of a dump tool's log, for the run log after the failure's reason: empty when
// the log is missing or blank, else a line break, a heading and up to kToolLogLines lines (CR LF
// between them), each cut to kToolLogLineWidth bytes. The secret is masked as maskSecrets does
// (the user name, which such logs show, left as it is), so a password never reaches the run log
// even when a tool echoes it.
std::string toolLogTail(const std::filesystem::path& log, const std::string& secret,
                        const std::string& userName);

// The same, out of text the tool wrote that was kept in memory (its standard error on a disk
// that could not take it).
std::string toolTextTail(const std::string& text, const std::string& secret,
                         const std::string& userName);

constexpr std::size_t kToolLogLines = 5;
constexpr std::size_t kToolLogLineWidth = 300;

} // namespace vardelo::backup
