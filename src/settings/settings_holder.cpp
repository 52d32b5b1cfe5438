/*
 * Hands out the settings as a shared snapshot, which replace swaps under a lock while earlier
 * callers keep theirs.
 */
#include "settings/settings_holder.h"

namespace vardelo::settings {

SettingsHolder::SettingsHolder() : current_(std::make_shared<const ConfigValues>()) {}

std::shared_ptr<const ConfigValues> SettingsHolder::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void SettingsHolder::replace(ConfigValues values) {
    // Built before locking, so readers never wait for the allocation.
    auto next = std::make_shared<const ConfigValues>(std::move(values));
    std::lock_guard lock(mutex_);
    current_ = std::move(next);
}

SettingsHolder& processSettings() {
    static SettingsHolder holder;
    return holder;
}

} // namespace vardelo::settings
