/*
 * Pins down where the program keeps its state and its store, and how an owner-only folder is made.
 * The tests that choose a folder pass a made-up environment through environmentOf, so the
 * variables of the machine running them play no part. The table of store folders also replaces the
 * writable check by a fixed answer, which lets /opt/vb be a mere name, whereas the later tests ask
 * real temporary folders.
 */
#include "core/data_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace vardelo::core {
namespace {

namespace fs = std::filesystem;

// The map is captured by value because the returned function is used after the parameter is gone.
// A name missing from the map gives nullopt while one set to "" gives an empty string, so a case
// can tell unset from empty.
EnvironmentLookup environmentOf(std::map<std::string, std::string> variables) {
    return [variables](const std::string& name) -> std::optional<std::string> {
        auto found = variables.find(name);
        if (found == variables.end())
            return std::nullopt;
        return found->second;
    };
}

TEST(StateFolder, XdgStateHomeElseHomeElseNone) {
    // A relative XDG_STATE_HOME is passed over: "s" is ignored and HOME yields
    // /home/u/.local/state/vardelo-backup. With an empty HOME and nothing else the answer is an
    // empty path, not an exception as from storeFolder.
    const std::pair<std::map<std::string, std::string>, const char*> cases[] = {
        {{{"XDG_STATE_HOME", "/s"}, {"HOME", "/home/u"}}, "/s/vardelo-backup"},
        {{{"XDG_STATE_HOME", "s"}, {"HOME", "/home/u"}}, "/home/u/.local/state/vardelo-backup"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/state/vardelo-backup"},
        {{{"HOME", ""}}, ""},
    };
    for (const auto& [environment, expected] : cases)
        EXPECT_EQ(userStateFolder(environmentOf(environment)), fs::path(expected)) << expected;
}

struct StoreFolderCase {
    const char* what;
    bool exeFolderWritable;
    std::map<std::string, std::string> environment;
    const char* expected; // nullptr: no folder can be chosen
};

TEST(StoreFolder, ChoosesBesideTheExecutableOrTheUserDataFolder) {
    const StoreFolderCase cases[] = {
        {"writable copy keeps its layout, even without a home", true, {}, "/opt/vb"},
        {"writable copy ignores the data folder", true, {{"XDG_DATA_HOME", "/d"}}, "/opt/vb"},
        {"installed copy uses XDG_DATA_HOME",
         false,
         {{"XDG_DATA_HOME", "/d"}, {"HOME", "/home/u"}},
         "/d/vardelo-backup"},
        {"installed copy falls back to HOME",
         false,
         {{"HOME", "/home/u"}},
         "/home/u/.local/share/vardelo-backup"},
        {"empty XDG_DATA_HOME counts as unset",
         false,
         {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}},
         "/home/u/.local/share/vardelo-backup"},
        {"relative XDG_DATA_HOME is ignored",
         false,
         {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}},
         "/home/u/.local/share/vardelo-backup"},
        {"neither variable set", false, {}, nullptr},
        {"both relative", false, {{"XDG_DATA_HOME", "d"}, {"HOME", "u"}}, nullptr},
    };
    for (const StoreFolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const bool writable = c.exeFolderWritable;
        // The path is ignored, so the case's flag alone says whether the executable's folder can
        // be written.
        auto check = [writable](const fs::path&) { return writable; };
        const EnvironmentLookup environment = environmentOf(c.environment);
        if (c.expected) {
            EXPECT_EQ(storeFolder("/opt/vb", environment, check), fs::path(c.expected));
            continue;
        }
        // A call that returns normally reaches ADD_FAILURE, which records the failure and lets the
        // remaining cases run.
        try {
            storeFolder("/opt/vb", environment, check);
            ADD_FAILURE() << "no error";
        } catch (const DataFolderError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find("XDG_DATA_HOME"), std::string::npos) << text;
            EXPECT_NE(text.find("HOME"), std::string::npos) << text;
        }
    }
}

TEST(StoreFolder, WritableCheckAsksTheRealFolder) {
    testing::TempDir dir;
    EXPECT_TRUE(folderWritable(dir.path()));
    EXPECT_FALSE(folderWritable(dir / "missing"));
}

// Root writes /usr/bin; the installed layout, not the permission, keeps the store out of it.
TEST(StoreFolder, AnInstalledCopyKeepsNothingBesideItsExecutableEvenWhenItCouldWrite) {
    testing::TempDir prefix;
    fs::create_directories(prefix / "bin");
    EXPECT_TRUE(keepsFilesBesideExecutable(prefix / "bin")) << "a bin folder of its own";
    // This folder beside bin is what makes the same bin an installed copy: the answer flips from
    // true to false although bin stays just as writable.
    fs::create_directories(prefix / "share/vardelo-backup");
    EXPECT_TRUE(installedCopy(prefix / "bin"));
    EXPECT_FALSE(keepsFilesBesideExecutable(prefix / "bin"));
    EXPECT_EQ(storeFolder(prefix / "bin", environmentOf({{"HOME", "/home/u"}})),
              fs::path("/home/u/.local/share/vardelo-backup"));
    EXPECT_FALSE(installedCopy(prefix.path())) << "not a bin folder";
}

TEST(CreatePrivateFolder, MakesMissingParentsAndAnOwnerOnlyFolder) {
    testing::TempDir dir;
    const fs::path folder = dir / "data/vardelo-backup";
    createPrivateFolder(folder);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the special bits with the permissions, so a
    // stray setgid or sticky bit would fail the comparison too.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // A folder the user already has keeps the mode the user gave it.
    fs::permissions(folder, fs::perms(0750));
    createPrivateFolder(folder);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
}

TEST(CreatePrivateFolder, ReportsAFolderThatCannotBeMade) {
    testing::TempDir dir;
    // A regular file where a parent folder is needed stops the creation even for root, which a
    // missing permission would not.
    testing::writeFile(dir / "file", "x");
    EXPECT_THROW(createPrivateFolder(dir / "file/sub"), fs::filesystem_error);
}

} // namespace
} // namespace vardelo::core
