#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vardelo::platform {

// Secrets shorter than this are left as they are: masking a one- or two-letter password in a
// message ("Acc****ss d****ni****d") would spell out the password instead of hiding it.
constexpr std::size_t kShortestMaskedSecret = 4;

// The text with every whole occurrence of each secret of kShortestMaskedSecret characters or
// more replaced by "****". Occurrences are found in the text as given, never inside a
// replacement, so the result is reached in one pass whatever the secrets hold. An occurrence
// that overlaps one of the names (a user name the message shows anyway) stays as it is: masking
// it would tell that the password is, or is part of, that name.
std::string maskSecrets(std::string_view text, std::span<const std::string> secrets,
                        std::span<const std::string> names = {});

} // namespace vardelo::platform
