#include "settings/settings_holder.h"

namespace vardelo::settings {

SettingsHolder::SettingsHolder() : current_(std::make_shared<const ConfigValues>()) {}

std::shared_ptr<const ConfigValues> SettingsHolder::current() const {
    return current_.load();
}

void SettingsHolder::replace(ConfigValues values) {
    current_.store(std::make_shared<const ConfigValues>(std::move(values)));
}

SettingsHolder& processSettings() {
    static SettingsHolder holder;
    return holder;
}

} // namespace vardelo::settings
