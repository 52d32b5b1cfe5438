/*
 * Gives the settings window its reading and writing of the settings file, as a thin layer over
 * readSettings and writeSettings.
 */
#include "settings/settings_file.h"

#include <vector>

namespace vardelo::settings {

SettingsFileLoad readSettingsFile(const std::filesystem::path& iniFile,
                                  const platform::SecretBox& secrets) {
    return readSettings(iniFile, secrets);
}

void writeSettingsFile(const std::filesystem::path& iniFile, const SettingsText& values,
                       const platform::SecretBox& secrets, const std::set<Setting>& keepStored) {
    // writeSettings sets only the keys listed here, so leaving one out preserves its stored line.
    std::vector<Setting> keys;
    for (Setting key : settingsReadBy(SettingConsumers::Window))
        if (!keepStored.contains(key))
            keys.push_back(key);
    writeSettings(iniFile, values, keys, secrets);
}

} // namespace vardelo::settings
