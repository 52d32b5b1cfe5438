#pragma once

#include "platform/secret_box.h"
#include "settings/config_values.h"
#include "settings/settings_table.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vardelo::settings {

// The settings file's name: the executable's base name and ".ini", with no
// folder, so it resolves against the current working directory when used.
std::filesystem::path settingsFileName(const std::string& nomeBaseExe);

struct ConfigLoad {
    ConfigValues values;
    std::vector<std::string> warnings; // for the user; a load with warnings still succeeded
};

// A run's values from the keys as text: each field converted by its row's kind.
ConfigValues configValues(const SettingsText& text);

// Reads the values runs need. A missing file gives the defaults and is not
// created; a file that cannot be read throws SettingsError, and then the
// caller keeps its previous values whole.
ConfigLoad CarregaConfig(const std::filesystem::path& iniFile, const platform::SecretBox& secrets);

} // namespace vardelo::settings
