/*
 * Carries passwords between their plain form in memory and the protected form kept in the settings
 * file, leaving the conversion itself to SecretBox.
 */
#include "settings/protected_keys.h"

namespace vardelo::settings {

std::string readProtected(const IniFile& ini, std::string_view section, std::string_view key,
                          const platform::SecretBox& secrets, std::vector<std::string>& warnings) {
    platform::SecretBox::Opened opened = secrets.open(ini.readString(section, key, ""));
    if (!opened.ok()) {
        // Callers such as readSettings notice the failure by this added entry, since the empty
        // result alone looks like a missing password.
        warnings.push_back("A senha de [" + std::string(section) + "] " + std::string(key) +
                           " em " + ini.path().string() +
                           " foi ignorada e precisa ser digitada de novo: " + opened.error);
        return {};
    }
    return std::move(opened.plain);
}

std::string protectForFile(std::string_view plain, const platform::SecretBox& secrets) {
    return plain.empty() ? std::string() : secrets.protect(plain);
}

void writeProtected(IniFile& ini, std::string_view section, std::string_view key,
                    std::string_view plain, const platform::SecretBox& secrets) {
    // protectForFile runs before writeString, so when it throws the file has not been touched.
    ini.writeString(section, key, protectForFile(plain, secrets));
}

} // namespace vardelo::settings
