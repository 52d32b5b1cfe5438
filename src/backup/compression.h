#pragma once

#include <string_view>

namespace vardelo::backup {

// How hard the packer works. Normal is zlib's level 6 (the archives of every earlier version);
// Rapida trades a slightly larger archive for several times the speed, so packing no longer
// takes longer than the dump tool itself.
enum class Compression { Normal, Rapida };

// The settings value: "rapida" in any ASCII letter case, blanks around it ignored, is Rapida;
// anything else, an empty or missing value included, is Normal.
Compression compressionFromSetting(std::string_view value);

} // namespace vardelo::backup
