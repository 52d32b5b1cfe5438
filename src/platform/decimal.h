#pragma once

#include <optional>
#include <string_view>

namespace vardelo::platform {

// The one rule for whole numbers read from outside (settings, job fields, the command line):
// an optional single sign ("+" or "-"), then decimal digits only, nothing before or after
// them, within int range. Anything else, the empty text and "+-1" included, is no number.
std::optional<int> parseInt(std::string_view text);

} // namespace vardelo::platform
