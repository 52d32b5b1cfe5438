/*
 * Checks that a settings holder hands out whole sets of configuration values. A call to replace
 * swaps in a complete set, and current returns a shared pointer to a const set that later
 * replacements leave untouched. The helper fills every row of the settings table, so a
 * half-replaced set would equal neither of the two sets being swapped.
 */
#include "settings/carrega_config.h"
#include "settings/settings_holder.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace vardelo::settings {
namespace {

// Every row of the settings set: text rows to text, flags to flag, numbers to 1.
ConfigValues allFieldsSetTo(const std::string& text, bool flag) {
    SettingsText values;
    for (const SettingKey& key : settingsTable())
        values[key.id] = key.kind == SettingKind::Flag      ? (flag ? "1" : "0")
                         : key.kind == SettingKind::Integer ? "1"
                                                            : text;
    return configValues(values);
}

TEST(SettingsHolder, StartsEmptyAndIsOneInstancePerProcess) {
    SettingsHolder holder;
    EXPECT_EQ(*holder.current(), ConfigValues{});
    EXPECT_EQ(&processSettings(), &processSettings());
}

TEST(SettingsHolder, AReaderSeesAllOldOrAllNewValues) {
    SettingsHolder holder;
    const ConfigValues a = allFieldsSetTo("antigo", false);
    const ConfigValues b = allFieldsSetTo("novo valor bem mais comprido que o antigo", true);
    holder.replace(a);

    std::atomic<bool> done = false;
    std::atomic<int> mixed = 0;
    std::thread reader([&] {
        while (!done) {
            std::shared_ptr<const ConfigValues> seen = holder.current();
            // Both comparisons use the one snapshot taken above; calling current() again here
            // could pick up a newer set between them.
            if (*seen != a && *seen != b)
                ++mixed;
        }
    });
    // Even rounds store b and odd ones a, so the first replacement already changes the set.
    for (int i = 0; i < 20000; ++i)
        holder.replace(i % 2 ? a : b);
    // Has to come before join(), or the reader would loop forever.
    done = true;
    reader.join();
    EXPECT_EQ(mixed, 0);
}

TEST(SettingsHolder, ASnapshotTakenBeforeAReloadKeepsItsValues) {
    SettingsHolder holder;
    holder.replace(allFieldsSetTo("antes", true));
    std::shared_ptr<const ConfigValues> run = holder.current();
    holder.replace(allFieldsSetTo("depois", false));
    EXPECT_EQ(*run, allFieldsSetTo("antes", true));
    EXPECT_EQ(*holder.current(), allFieldsSetTo("depois", false));
}

} // namespace
} // namespace vardelo::settings
