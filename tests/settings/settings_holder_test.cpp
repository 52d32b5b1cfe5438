#include "settings/settings_holder.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace vardelo::settings {
namespace {

ConfigValues allFieldsSetTo(const std::string& text, bool flag) {
    return {text, text, text, text, text, text, text, text, flag, text, text, text, text,
            text, text, text, text, text, text, text, text, 1,    flag, text, text, text,
            text, text, text, text, flag, flag, 1,    1,    text, text, text, text, text,
            text, text, text, text, text};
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
            if (*seen != a && *seen != b)
                ++mixed;
        }
    });
    for (int i = 0; i < 20000; ++i)
        holder.replace(i % 2 ? a : b);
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
