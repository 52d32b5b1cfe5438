#pragma once

#include "settings/config_values.h"

#include <memory>
#include <mutex>

namespace vardelo::settings {

// The process-wide settings as one immutable snapshot. A reload replaces the
// snapshot whole, so a run that took current() sees every value from the same
// load, however long it keeps it.
class SettingsHolder {
public:
    SettingsHolder();

    // Never null; the empty values until the first replace.
    std::shared_ptr<const ConfigValues> current() const;
    void replace(ConfigValues values);

private:
    // A plain lock: the library's atomic shared_ptr is opaque to the thread checker, and a
    // snapshot is taken once per run stage, so the lock costs nothing that matters.
    mutable std::mutex mutex_;
    std::shared_ptr<const ConfigValues> current_;
};

SettingsHolder& processSettings();

} // namespace vardelo::settings
