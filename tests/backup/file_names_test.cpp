/*
 * Checks how a run gets file names of its own. ReservaNome adds the day and a number to the target
 * path and claims the result by creating a .txt placeholder, which makes a later call move on to
 * another number. The archive takes the same base with .zip, so the name must survive being parsed
 * back.
 */
#include "backup/backup_error.h"
#include "backup/file_names.h"
#include "model/archive_name.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace vardelo::backup {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The fields start with year, month and day, while the names put the day first: 05032024.
const platform::LocalTime kMarch5{2024, 3, 5, 14, 7, 9, 2};

TEST(NomeSemExtensao, RemovesTheFirstOccurrenceOfTheExtension) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // The second row's extension is ".txt", so the one after "a" goes and the one at the end
    // stays. In the last row the dots belong to the folder, which is dropped before an extension
    // is looked for.
    const Case cases[] = {
        {"/backup/bkp_05032024_1.txt", "bkp_05032024_1"},
        {"/backup/a.txt.bkp_05032024_1.txt", "a.bkp_05032024_1.txt"},
        {"/backup/semextensao", "semextensao"},
        {"relativo.zip", "relativo"},
        {"/pasta.com.ponto/nome", "nome"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NomeSemExtensao(c.path), c.expected) << c.path;
}

TEST(ReservaNome, TenthRunOfTheDayIsNotPadded) {
    TempDir dir;
    // Empty placeholders are enough to make the numbers 1 to 9 count as taken.
    for (int n = 1; n <= 9; ++n)
        writeFile(dir / ("bkp_05032024_" + std::to_string(n) + ".txt"), "");
    NomesDaExecucao names = ReservaNome((dir / "bkp").string(), kMarch5);
    EXPECT_EQ(names.base, "bkp_05032024_10");
    EXPECT_EQ(names.pasta, dir.path());
    EXPECT_EQ(readFile(dir / "bkp_05032024_10.txt"), "Inicio\r\n");
}

TEST(ReservaNome, CreatesAMissingFolderTreeBeforeThePlaceholder) {
    TempDir dir;
    NomesDaExecucao names = ReservaNome((dir / "x" / "y" / "bkp").string(), kMarch5);
    EXPECT_EQ(readFile(dir / "x" / "y" / "bkp_05032024_1.txt"), "Inicio\r\n");
    EXPECT_EQ(names.arquivo(), dir / "x" / "y" / "bkp_05032024_1.zip");
}

// Whatever the base name holds, the archive keeps the form <base>_<ddmmyyyy>_<n>.zip that
// retention looks for: a ".txt" in it used to give "<x>_<d>_<n>.txt.zip".
TEST(ReservaNome, TheBaseNameIsKeptAsTyped) {
    for (const std::string name : {"a.txt.bkp", "vendas.txt", "copia.zip", "x.y"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string T = (dir / name).string();
        EXPECT_EQ(ReservaNome(T, kMarch5).arquivo(), dir / (name + "_05032024_1.zip"));
        // No archive was made for the first name; its placeholder alone pushes this call to number
        // 2.
        const NomesDaExecucao second = ReservaNome(T, kMarch5);
        EXPECT_EQ(second.base, name + "_05032024_2");
        EXPECT_EQ(readFile(second.marcador()), "Inicio\r\n");
        const auto archive = model::ArchiveName::parse(second.arquivo().filename().string());
        ASSERT_TRUE(archive) << second.arquivo();
        EXPECT_EQ(archive->base, name);
        EXPECT_EQ(testing::filesUnder(dir.path()),
                  (std::set<std::string>{name + "_05032024_1.txt", name + "_05032024_2.txt"}));
    }
}

TEST(ReservaNome, PathWithoutFolderIsAnErrorAndWritesNothing) {
    TempDir dir;
    // A bare name would resolve against the working folder, so an empty one is entered to show
    // that nothing is written. That folder is shared by the whole process and has to be restored
    // before the temporary one is removed.
    fs::path before = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_THROW(ReservaNome("bkp", kMarch5), BackupError);
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ReservaNome, UnwritableFolderIsAnError) {
    TempDir dir;
    // A plain file where the folder should be fails for every user, whereas root could write past
    // missing permissions.
    writeFile(dir / "ficheiro", "");
    EXPECT_THROW(ReservaNome((dir / "ficheiro" / "bkp").string(), kMarch5), BackupError);
}

TEST(ReservaNome, ConcurrentRunsOfOneTargetGetDistinctNumbers) {
    TempDir dir;
    const std::string T = (dir / "bkp").string();
    std::mutex mutex;
    std::vector<std::string> bases;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            std::string base = ReservaNome(T, kMarch5).base;
            // Locked only after the name is reserved, so the mutex guards the list and the
            // reservations really run side by side.
            std::lock_guard lock(mutex);
            bases.push_back(base);
        });
    for (std::thread& t : threads)
        t.join();
    std::set<std::string> distinct(bases.begin(), bases.end());
    EXPECT_EQ(distinct.size(), 8u);
    // In an empty folder, eight runs without a repeated or skipped number end at 8.
    EXPECT_TRUE(distinct.contains("bkp_05032024_8"));
}

} // namespace
} // namespace vardelo::backup
