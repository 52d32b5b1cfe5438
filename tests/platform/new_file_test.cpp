#include "platform/new_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace vardelo::platform {
namespace {

namespace fs = std::filesystem;

// A file made new is never one already there: not an old file, not a link (to a file or to
// nothing), whose target keeps its contents; temporary names never meet.
TEST(NewFile, NeverOpensANameAlreadyTaken) {
    testing::TempDir dir;
    testing::writeFile(dir / "alheio", "x");
    fs::create_symlink(dir / "alheio", dir / "link");
    fs::create_symlink(dir / "nada", dir / "solto");
    for (const char* name : {"alheio", "link", "solto"}) {
        EXPECT_LT(createNewFile(dir / name).get(), 0) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_EQ(testing::readFile(dir / "alheio"), "x");
    EXPECT_FALSE(fs::exists(dir / "nada"));
    const UniqueFd made = createNewFile(dir / "novo");
    ASSERT_GE(made.get(), 0);
    EXPECT_EQ(fs::status(dir / "novo").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    fs::path a, b;
    const UniqueFd first = createTemporaryFile(dir.path(), ".t.", a);
    const UniqueFd second = createTemporaryFile(dir.path(), ".t.", b);
    ASSERT_GE(first.get(), 0);
    ASSERT_GE(second.get(), 0);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.filename().string().starts_with(".t."));
}

TEST(NewFile, WhatAnotherUserMayChangeIsNamed) {
    testing::TempDir dir;
    testing::writeFile(dir / "meu", "x");
    fs::permissions(dir / "meu", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(writableByOthers(dir / "meu"), "");
    EXPECT_EQ(writableByOthers(dir / "ausente"), "");
    for (const fs::perms extra : {fs::perms::group_write, fs::perms::others_write}) {
        testing::writeFile(dir / "aberto", "x");
        fs::permissions(dir / "aberto", fs::perms::owner_read | fs::perms::owner_write | extra);
        EXPECT_EQ(writableByOthers(dir / "aberto"),
                  (dir / "aberto").string() +
                      " pode ser alterado por outros usuários (use chmod go-w)");
        fs::remove(dir / "aberto");
    }
    // Through a link, the file it names counts.
    testing::writeFile(dir / "alvo", "x");
    fs::permissions(dir / "alvo", fs::perms::others_write, fs::perm_options::add);
    fs::create_symlink(dir / "alvo", dir / "link");
    EXPECT_NE(writableByOthers(dir / "link"), "");
    if (::geteuid() == 0) { // only root can give a file away
        ASSERT_EQ(::chown((dir / "meu").c_str(), 65534, 65534), 0);
        EXPECT_EQ(writableByOthers(dir / "meu"),
                  (dir / "meu").string() + " pertence a outro usuário");
    }
}

} // namespace
} // namespace vardelo::platform
