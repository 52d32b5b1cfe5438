#pragma once

#include "platform/secret_box.h"
#include "settings/ini_file.h"

#include <string>
#include <string_view>
#include <vector>

namespace vardelo::settings {

// A password key: missing gives the empty password; a value without the
// protection marker is the plain password (a hand-written file keeps
// working). A protected value that cannot be opened is never used as the
// password: it reads as empty and the reason is added to warnings.
std::string readProtected(const IniFile& ini, std::string_view section, std::string_view key,
                          const platform::SecretBox& secrets, std::vector<std::string>& warnings);

// The protected form of a password as it is stored in the file; the empty
// password stays empty, as there is nothing to hide. Throws SecretError when
// the key file cannot be used.
std::string protectForFile(std::string_view plain, const platform::SecretBox& secrets);

void writeProtected(IniFile& ini, std::string_view section, std::string_view key,
                    std::string_view plain, const platform::SecretBox& secrets);

} // namespace vardelo::settings
