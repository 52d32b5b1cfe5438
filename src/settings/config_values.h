#pragma once

#include "settings/settings_rows.h"

#include <string>
#include <string_view>
#include <vector>

namespace vardelo::settings {

namespace detail {

// The value type of each kind of row: text, folders and passwords are text.
template <SettingKind kind> struct RunValue {
    using Type = std::string;
    static Type parse(std::string_view text) { return std::string(text); }
};
template <> struct RunValue<SettingKind::Flag> {
    using Type = bool;
    static Type parse(std::string_view text) { return text.starts_with('1'); }
};
template <> struct RunValue<SettingKind::Integer> {
    using Type = int;
    static Type parse(std::string_view text); // as SettingsText::integer reads it
};

} // namespace detail

// The settings that runs use, as the last load left them: one field Cfg<Id> per row of
// settings/settings_rows.h, typed by the row's kind (Flag: bool, Integer: int, any other: text),
// holding the row's default until loaded. The tool folders already end in "/" when set;
// passwords are in plain form. Keys no run reads keep their defaults.
struct ConfigValues {
#define VARDELO_SETTING_FIELD(id, section, key, def, kind, mask, consumers)                        \
    detail::RunValue<SettingKind::kind>::Type Cfg##id =                                            \
        detail::RunValue<SettingKind::kind>::parse(def);
    VARDELO_SETTINGS(VARDELO_SETTING_FIELD)
#undef VARDELO_SETTING_FIELD

    bool operator==(const ConfigValues&) const = default;
};

// Every password of the values (each Password row), for a run to mask; and every user name a
// run's texts show anyway (each UserName row).
std::vector<std::string> passwords(const ConfigValues& values);
std::vector<std::string> userNames(const ConfigValues& values);

} // namespace vardelo::settings
