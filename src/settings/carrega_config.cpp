/*
 * Turns the settings file into the typed values a run works with. CarregaConfig reads the keys as
 * text through readSettings, and configValues converts them field by field. The VARDELO_SETTINGS
 * table is expanded once per function with a different macro, so a new row reaches the loader and
 * the password and user name lists without edits here.
 */
#include "settings/carrega_config.h"

#include "settings/ini_file.h"
#include "settings/settings_table.h"

namespace vardelo::settings {

std::filesystem::path settingsFileName(const std::string& nomeBaseExe) {
    // Appended, not set as the extension, so a base name with a dot stays whole: "app.v2" gives
    // "app.v2.ini".
    return std::filesystem::path(nomeBaseExe + ".ini");
}

namespace {

// Each kind compiles only its own branch, which lets one template return bool, int or string. An
// empty folder stays empty, as adding the slash would turn "not set" into the root folder.
template <SettingKind kind>
typename detail::RunValue<kind>::Type runValue(const SettingsText& text, Setting id) {
    if constexpr (kind == SettingKind::Flag)
        return text.flag(id);
    else if constexpr (kind == SettingKind::Integer)
        return text.integer(id);
    else if constexpr (kind == SettingKind::Folder)
        // Appended blindly: a folder already ending in "/" gets a second one, which the file
        // system treats as one.
        return text[id].empty() ? std::string() : text[id] + '/';
    else
        return text[id];
}

// The test is made at compile time: for rows with another mask the push_back is discarded, so bool
// and int fields never have to convert to a string.
template <SettingMask wanted, SettingMask mask, typename Value>
void collect(std::vector<std::string>& out, const Value& value) {
    if constexpr (mask == wanted)
        out.push_back(value);
}

} // namespace

int detail::RunValue<SettingKind::Integer>::parse(std::string_view text) {
    // Text that is no valid number becomes 0.
    return parseDecimal(text).value_or(0);
}

ConfigValues configValues(const SettingsText& text) {
    ConfigValues values;
#define VARDELO_SETTING_LOAD(id, section, key, def, kind, mask, consumers)                         \
    values.Cfg##id = runValue<SettingKind::kind>(text, Setting::id);
    VARDELO_SETTINGS(VARDELO_SETTING_LOAD)
#undef VARDELO_SETTING_LOAD
    return values;
}

// Passwords come in table order, and empty ones are included.
std::vector<std::string> passwords(const ConfigValues& values) {
    std::vector<std::string> out;
#define VARDELO_SETTING_PASSWORD(id, section, key, def, kind, mask, consumers)                     \
    collect<SettingMask::Password, SettingMask::mask>(out, values.Cfg##id);
    VARDELO_SETTINGS(VARDELO_SETTING_PASSWORD)
#undef VARDELO_SETTING_PASSWORD
    return out;
}

std::vector<std::string> userNames(const ConfigValues& values) {
    std::vector<std::string> out;
#define VARDELO_SETTING_USER(id, section, key, def, kind, mask, consumers)                         \
    collect<SettingMask::UserName, SettingMask::mask>(out, values.Cfg##id);
    VARDELO_SETTINGS(VARDELO_SETTING_USER)
#undef VARDELO_SETTING_USER
    return out;
}

ConfigLoad CarregaConfig(const std::filesystem::path& iniFile, const platform::SecretBox& secrets) {
    // The window's database group is read by the window only, so its password, which no run
    // needs, never warns here.
    SettingsRead read = readSettings(iniFile, secrets, settingsReadBy(SettingConsumers::Runs));
    return {configValues(read.values), std::move(read.warnings)};
}

} // namespace vardelo::settings
