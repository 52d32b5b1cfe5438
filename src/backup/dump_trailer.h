#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace vardelo::backup {

// What a dump tool writes last when it got to its end: mysqldump's closing comment at the end of
// the dump, gbak's closing line in its verbose log. A tool that printed an error and still
// exited 0, or was cut short, lacks it (each engine's dumpTrailerProblem looks for its own).
inline constexpr const char* kMysqldumpTrailer = "-- Dump completed";
inline constexpr const char* kGbakTrailer = "closing file, committing, and finishing";

// The last bytes of a file (empty when it cannot be read): the closing line sits there, so a
// dump of any size costs one seek.
std::string fileTail(const std::filesystem::path& file, std::size_t bytes);

} // namespace vardelo::backup
