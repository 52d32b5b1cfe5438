/*
 * Expands the settings rows at compile time into a table indexed by Setting, and moves values
 * between that table's keys and the settings file. readSettings fills a SettingsText from an
 * IniFile, passing password rows through readProtected; writeSettings goes the other way and saves
 * once at the end. Values stay text throughout, and flag and integer interpret them only when
 * asked.
 */
#include "settings/settings_table.h"

#include "settings/ini_file.h"
#include "settings/protected_keys.h"

#include <algorithm>

namespace vardelo::settings {

namespace {

constexpr SettingKey kTable[] = {
#define VARDELO_SETTING_KEY(id, section, key, def, kind, mask, consumers)                          \
    {Setting::id,                                                                                  \
     section,                                                                                      \
     key,                                                                                          \
     def,                                                                                          \
     SettingKind::kind,                                                                            \
     SettingMask::mask,                                                                            \
     SettingConsumers::consumers},
    VARDELO_SETTINGS(VARDELO_SETTING_KEY)
#undef VARDELO_SETTING_KEY
};
static_assert(std::size(kTable) == static_cast<std::size_t>(Setting::Count));

// The count is needed first, as the size of the array in keysReadBy must be a constant. A
// RunsAndWindow row (3) shares a bit with both Runs (1) and Window (2), so it counts for each.
template <SettingConsumers who> constexpr std::size_t countReadBy() {
    std::size_t n = 0;
    for (const SettingKey& key : kTable)
        n += readBy(key.consumers, who) ? 1 : 0;
    return n;
}

template <SettingConsumers who> constexpr auto keysReadBy() {
    std::array<Setting, countReadBy<who>()> keys{};
    std::size_t n = 0;
    for (const SettingKey& key : kTable)
        if (readBy(key.consumers, who))
            keys[n++] = key.id;
    return keys;
}

constexpr auto kRunKeys = keysReadBy<SettingConsumers::Runs>();
constexpr auto kWindowKeys = keysReadBy<SettingConsumers::Window>();

// settingKey uses the enumerator as a plain index, so a row out of place would yield another key's
// section and default.
constexpr bool tableInOrder() {
    for (std::size_t i = 0; i < std::size(kTable); ++i)
        if (static_cast<std::size_t>(kTable[i].id) != i)
            return false;
    return true;
}
static_assert(tableInOrder(), "the table is indexed by Setting");

} // namespace

std::span<const SettingKey> settingsTable() {
    return kTable;
}

const SettingKey& settingKey(Setting id) {
    return kTable[static_cast<std::size_t>(id)];
}

std::span<const Setting> settingsReadBy(SettingConsumers who) {
    if (who == SettingConsumers::Runs)
        return kRunKeys;
    if (who == SettingConsumers::Window)
        return kWindowKeys;
    // An empty list means no filter to readSettings, but no keys at all to writeSettings.
    return {}; // every key
}

SettingsText::SettingsText() {
    for (const SettingKey& key : kTable)
        values_[index(key.id)] = std::string(key.defaultValue);
}

// An empty value falls back to the row's default: an empty RECUPERAR is on because its default is
// "1", while "0" or "true" is off.
bool SettingsText::flag(Setting id) const {
    const std::string& value = (*this)[id];
    return value.empty() ? settingKey(id).defaultValue.starts_with('1') : value.front() == '1';
}

// Falls back twice: "abc" in SMTPPORTA gives its default 25, and a row whose default is not a
// number either gives 0.
int SettingsText::integer(Setting id) const {
    return parseDecimal((*this)[id])
        .value_or(parseDecimal(settingKey(id).defaultValue).value_or(0));
}

SettingsRead readSettings(const std::filesystem::path& iniFile, const platform::SecretBox& secrets,
                          std::span<const Setting> keys) {
    const IniFile ini(iniFile);
    SettingsRead read;
    read.warnings = ini.layoutWarnings();
    for (const SettingKey& key : kTable) {
        if (!keys.empty() && std::find(keys.begin(), keys.end(), key.id) == keys.end())
            continue;
        std::string& value = read.values[key.id];
        if (key.password()) {
            const std::size_t before = read.warnings.size();
            value = readProtected(ini, key.section, key.key, secrets, read.warnings);
            if (read.warnings.size() > before)
                read.unreadable.insert(key.id);
        } else
            value = ini.readString(key.section, key.key, std::string(key.defaultValue));
    }
    return read;
}

void writeSettings(const std::filesystem::path& iniFile, const SettingsText& values,
                   std::span<const Setting> keys, const platform::SecretBox& secrets) {
    IniFile ini(iniFile);
    // Changes stay in memory inside this loop, so a throw from protectForFile halfway leaves the
    // file as it was.
    for (Setting id : keys) {
        const SettingKey& key = settingKey(id);
        if (key.password())
            ini.set(key.section, key.key, protectForFile(values[id], secrets));
        else
            ini.set(key.section, key.key, values[id]);
    }
    ini.save();
}

} // namespace vardelo::settings
