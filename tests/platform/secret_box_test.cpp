#include "platform/secret_box.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

namespace fs = std::filesystem;

namespace vardelo::platform {
namespace {

using testing::TempDir;

// Sets or unsets an environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const fs::path& folder) : old_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~ScopedWorkingFolder() { fs::current_path(old_); }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    fs::path old_;
};

// Without an absolute HOME or XDG_CONFIG_HOME the key has no place of its own: it is never
// created under the working folder, and the error names the variable to set.
TEST(SecretBoxKeyPlace, NeedsAnAbsoluteHomeOrConfigFolder) {
    TempDir dir;
    ScopedWorkingFolder here(dir.path());
    struct Case {
        std::optional<std::string> xdg, home;
        fs::path key; // empty: no place for a key
    };
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/vardelo-backup/key"},
        {std::nullopt, "/home/u", "/home/u/.config/vardelo-backup/key"},
        {"", "/home/u", "/home/u/.config/vardelo-backup/key"},
        {"relativa", "/home/u", "/home/u/.config/vardelo-backup/key"},
        {std::nullopt, std::nullopt, ""},
        {"", "", ""},
        {"relativa", "também", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)") + " " + c.home.value_or("(unset)"));
        ScopedVariable xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedVariable home("HOME", c.home);
        const fs::path key = SecretBox::defaultKeyFile();
        EXPECT_EQ(key, c.key);
        if (!key.empty())
            continue;
        const SecretBox box(key);
        try {
            box.protect("segredo");
            ADD_FAILURE() << "a key was made";
        } catch (const SecretError& e) {
            EXPECT_NE(std::string(e.what()).find("HOME"), std::string::npos) << e.what();
        }
        const SecretBox::Opened opened = box.open("vbk1:AAAA");
        EXPECT_NE(opened.error.find("HOME"), std::string::npos) << opened.error;
        EXPECT_EQ(box.open("plain").plain, "plain");
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

// A damaged protected value opens as no password with a reason, never as the text itself; an
// empty one ("vbk1:" alone) used to reach libsodium as a null buffer.
TEST(SecretBoxOpen, DamagedValuesGiveNoPasswordAndAReason) {
    TempDir dir;
    const SecretBox box(dir / "key");
    const std::string good = box.protect("segredo");
    std::string flipped = good;
    flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
    const std::string cases[] = {"vbk1:", "vbk1:!!!!", "vbk1:QUJD", good.substr(0, 12), flipped};
    for (const std::string& stored : cases) {
        const SecretBox::Opened opened = box.open(stored);
        EXPECT_EQ(opened.plain, "") << stored;
        EXPECT_FALSE(opened.ok()) << stored;
    }
    EXPECT_EQ(box.open(good).plain, "segredo");
}

} // namespace
} // namespace vardelo::platform
