#pragma once

#include <string_view>

namespace vardelo::backup {

// How hard the packer works. Normal gives archives the size of zlib's level 6 (those of every
// earlier version) for less than half its CPU; Rapida trades a larger archive for several times the
// speed, so packing no longer takes longer than the dump tool itself.
enum class Compression { Normal, Rapida };

// The settings value: "rapida" in any ASCII letter case, blanks around it ignored, is Rapida;
// anything else, an empty or missing value included, is Normal.
Compression compressionFromSetting(std::string_view value);

} // namespace vardelo::backup
