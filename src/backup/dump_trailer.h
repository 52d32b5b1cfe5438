#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vardelo::backup {

// What a dump tool writes last when it got to its end: mysqldump's closing comment at the end of
// the dump, gbak's closing line in its verbose log. A tool that printed an error and still
// exited 0, or was cut short, lacks it.
inline constexpr const char* kMysqldumpTrailer = "-- Dump completed";
inline constexpr const char* kGbakTrailer = "closing file, committing, and finishing";

// Why the finished dump cannot be whole (protocol 0: gbak's log, 1: mysqldump's dump); none when
// the closing line is there or the protocol has none.
std::optional<std::string> dumpTrailerProblem(int protocolo, const std::filesystem::path& dump,
                                              const std::filesystem::path& toolLog);

} // namespace vardelo::backup
