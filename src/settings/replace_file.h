#pragma once

#include <filesystem>
#include <string_view>

namespace vardelo::settings {

// Puts contents in place of target so that a crash leaves either the old file
// or the new one, never a half-written one: the text goes to a temporary file
// in the same folder, is flushed to disk and then renamed over the target. An
// existing target keeps its mode (and owner, when the process may set it); a
// link at the name is replaced, never written through.
// Throws SettingsError naming the target.
void replaceFile(const std::filesystem::path& target, std::string_view contents);

} // namespace vardelo::settings
