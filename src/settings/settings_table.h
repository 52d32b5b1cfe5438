#pragma once

#include "platform/secret_box.h"
#include "settings/settings_rows.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vardelo::settings {

// Every key of the settings file the program knows, one per row of settings/settings_rows.h.
enum class Setting : std::size_t {
#define VARDELO_SETTING_ID(id, section, key, def, kind, mask, consumers) id,
    VARDELO_SETTINGS(VARDELO_SETTING_ID)
#undef VARDELO_SETTING_ID
        Count
};

struct SettingKey {
    Setting id;
    std::string_view section;
    std::string_view key;
    std::string_view defaultValue;
    SettingKind kind;
    SettingMask mask;
    SettingConsumers consumers;

    constexpr bool password() const { return mask == SettingMask::Password; }
};

std::span<const SettingKey> settingsTable();
const SettingKey& settingKey(Setting id);
// The keys Runs or the Window read, in the table's order (RunsAndWindow gives the empty list,
// which readSettings takes as every key).
std::span<const Setting> settingsReadBy(SettingConsumers who);

// One value per key, as text: a missing key holds its default, passwords are plain.
class SettingsText {
public:
    SettingsText(); // every default
    const std::string& operator[](Setting id) const { return values_[index(id)]; }
    std::string& operator[](Setting id) { return values_[index(id)]; }
    bool flag(Setting id) const;
    int integer(Setting id) const;
    bool operator==(const SettingsText&) const = default;

private:
    static std::size_t index(Setting id) { return static_cast<std::size_t>(id); }
    std::array<std::string, static_cast<std::size_t>(Setting::Count)> values_;
};

struct SettingsRead {
    SettingsText values;
    std::vector<std::string> warnings; // passwords that could not be opened
    std::set<Setting> unreadable;      // those passwords' keys; they read as empty
};

// Reads the listed keys (empty: every key of the table); the others keep their defaults. A
// missing file gives the defaults and is not created; a file that cannot be read throws
// SettingsError.
SettingsRead readSettings(const std::filesystem::path& iniFile, const platform::SecretBox& secrets,
                          std::span<const Setting> keys = {});

// Writes the listed keys, in their order, as one replacement of the file: it holds all of
// them or, when anything fails (a key file that cannot be used, a value with a line break, a
// full or read-only folder), stays byte for byte as it was. Every other section, key and
// comment is kept.
void writeSettings(const std::filesystem::path& iniFile, const SettingsText& values,
                   std::span<const Setting> keys, const platform::SecretBox& secrets);

} // namespace vardelo::settings
