#pragma once

#include <filesystem>
#include <string>

namespace vardelo::testing {

// What independent ZIP readers make of an archive: "" when Info-ZIP's `unzip -t` and Python's
// zipfile both read every entry with a good CRC, otherwise which reader refused it.
std::string outsideReadersComplaint(const std::filesystem::path& archive, bool withPython = true);

} // namespace vardelo::testing
