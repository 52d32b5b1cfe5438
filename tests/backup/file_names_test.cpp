#include "backup/backup_error.h"
#include "backup/file_names.h"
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

const platform::LocalTime kMarch5{2024, 3, 5, 14, 7, 9, 2};

TEST(NomeSemExtensao, RemovesTheFirstOccurrenceOfTheExtension) {
    struct Case {
        const char* path;
        const char* expected;
    };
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

TEST(GeraNomeArquivo, TakesTheFirstFreeNumberOfTheDayAndCreatesTheFolderTree) {
    TempDir dir;
    const std::string F = (dir / "a" / "b" / "bkp").string();
    EXPECT_EQ(GeraNomeArquivo(F, ".txt", kMarch5), F + "_05032024_1.txt");
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    writeFile(F + "_05032024_1.txt", "");
    writeFile(F + "_05032024_2.zip", ""); // only the asked extension counts
    EXPECT_EQ(GeraNomeArquivo(F, ".txt", kMarch5), F + "_05032024_2.txt");
    EXPECT_EQ(GeraNomeArquivo(F, ".txt", {2024, 3, 6}), F + "_06032024_1.txt");
}

TEST(ReservaNome, TenthRunOfTheDayIsNotPadded) {
    TempDir dir;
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

TEST(ReservaNome, TxtInsideTheBaseNameStillGetsANewNumberEachRun) {
    TempDir dir;
    const std::string T = (dir / "a.txt.bkp").string();
    // The placeholder is not the candidate name here, so numbering rests on the placeholder.
    EXPECT_EQ(ReservaNome(T, kMarch5).base, "a.bkp_05032024_1.txt");
    EXPECT_EQ(ReservaNome(T, kMarch5).base, "a.bkp_05032024_2.txt");
    EXPECT_TRUE(fs::exists(dir / "a.bkp_05032024_1.txt.txt"));
}

TEST(ReservaNome, PathWithoutFolderIsAnErrorAndWritesNothing) {
    TempDir dir;
    fs::path before = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_THROW(ReservaNome("bkp", kMarch5), BackupError);
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ReservaNome, UnwritableFolderIsAnError) {
    TempDir dir;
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
            std::lock_guard lock(mutex);
            bases.push_back(base);
        });
    for (std::thread& t : threads)
        t.join();
    std::set<std::string> distinct(bases.begin(), bases.end());
    EXPECT_EQ(distinct.size(), 8u);
    EXPECT_TRUE(distinct.contains("bkp_05032024_8"));
}

} // namespace
} // namespace vardelo::backup
