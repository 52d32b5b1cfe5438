#include "backup/run_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::backup {
namespace {

using testing::TempDir;

// A run that died (killed, crashed) leaves its folder, dump and all; the next start removes
// it, and only it: a live run's folder, other folders and links stay.
TEST(RunFolder, OnlyFoldersOfDeadRunsAreRemoved) {
    TempDir W;
    // A run in another process that is killed mid-run.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) {
        RunFolder run(W.path(), "morta_");
        testing::writeFile(run / "morta.bck", "the whole database");
        const char done = 1;
        [[maybe_unused]] auto ignored = ::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::kill(dead, SIGKILL);
    ::waitpid(dead, nullptr, 0);

    RunFolder live(W.path(), "viva_");
    // A lock file nobody holds is a dead run's folder; a link to one is never followed.
    fs::create_directory(W / "sem-dono");
    testing::writeFile(W / "sem-dono" / ".vardelo-trava", "");
    TempDir elsewhere;
    testing::writeFile(elsewhere / ".vardelo-trava", "");
    fs::create_directory_symlink(elsewhere.path(), W / "ligacao");
    fs::create_directory(W / "outra");
    testing::writeFile(W / "arquivo", "");

    const std::vector<fs::path> removed = removeAbandonedRunFolders(W.path());
    ASSERT_EQ(removed.size(), 2u) << "the dead run's folder and the unlocked one";
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(W.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{live.path().filename().string(), "ligacao", "outra",
                                           "arquivo"}));
    EXPECT_TRUE(fs::exists(elsewhere / ".vardelo-trava"));
    EXPECT_TRUE(fs::exists(live.path()));
    EXPECT_TRUE(removeAbandonedRunFolders(W / "nao-existe").empty());
}

} // namespace
} // namespace vardelo::backup
