#pragma once

#include <filesystem>
#include <string>

namespace vardelo::testing {

// What independent ZIP readers make of an archive: "" when Info-ZIP's `unzip -t`, 7-Zip's `7z t`,
// libarchive's bsdtar (extracting to nowhere) and Python's zipfile all read every entry with a
// good CRC, otherwise the first reader that refused it.
std::string outsideReadersComplaint(const std::filesystem::path& archive, bool withPython = true);

} // namespace vardelo::testing
