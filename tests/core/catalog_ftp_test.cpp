// The catalog with the real upload and retention, against the pyftpdlib server of the test
// servers: two jobs whose targets share a file name never take each other's copy or prune each
// other's series, a name somebody else holds on the server is left alone, and a failed upload
// leaves the job's older copy of the name.
#include "offsite/file_hash.h"
#include "offsite/ftp_destination.h"
#include "offsite/remote_folder.h"
#include "store/archive_catalog_table.h"
#include "support/ci_skip.h"
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::core::test {
namespace {

using testing::readFile;
using testing::writeFile;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// ddmmyyyy of the day `offset` days from today.
std::string dayDigits(int offset) {
    namespace ch = std::chrono;
    const platform::LocalTime now = platform::systemClock().now();
    const ch::year_month_day day{ch::sys_days{ch::year{now.year} / now.month / now.day} +
                                 ch::days{offset}};
    char text[16];
    std::snprintf(text, sizeof text, "%02u%02u%04d", static_cast<unsigned>(day.day()),
                  static_cast<unsigned>(day.month()), static_cast<int>(day.year()));
    return text;
}

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class CatalogFtp : public ::testing::Test {
protected:
    void SetUp() override {
        if (environment("VARDELO_FTP_PORT").empty())
            VARDELO_SKIP_OR_FAIL("VARDELO_FTP_* variables not set: run ./test, or "
                                 "tests/servers/start-servers.sh -- ctest ...");
        static std::atomic<int> counter{0};
        remote = "cat" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        fs::create_directories(serverFolder());
        catalog.cria();
    }
    void TearDown() override {
        std::error_code ignored;
        if (!remote.empty())
            fs::remove_all(serverFolder(), ignored);
    }

    fs::path serverFolder() const { return fs::path(environment("VARDELO_FTP_ROOT")) / remote; }

    offsite::FtpSettings settings(const std::string& limparApos,
                                  const char* userVariable = "VARDELO_FTP_USER") const {
        offsite::FtpSettings ftp;
        ftp.servidor = "127.0.0.1";
        ftp.porta = environment("VARDELO_FTP_PORT");
        ftp.usuario = environment(userVariable);
        ftp.senha = environment("VARDELO_FTP_PASSWORD");
        ftp.pasta = remote;
        ftp.limparApos = limparApos;
        return ftp;
    }

    // The job's archive of that day and number in its target folder.
    fs::path archive(const model::ArchiveOwner& owner, const std::string& day, int n,
                     std::size_t size) {
        const fs::path path = fs::path(owner.target).parent_path() /
                              ("bkp_" + day + "_" + std::to_string(n) + ".zip");
        fs::create_directories(path.parent_path());
        writeFile(path, randomBytes(size, static_cast<unsigned>(owner.job * 1000 + n + size)));
        return path;
    }

    model::Delivery send(const model::ArchiveOwner& owner, const fs::path& file,
                         const offsite::FtpSettings& ftp) {
        offsite::FtpDestination destination(ftp, {}, platform::systemClock());
        destination.useCatalog(&catalog, owner);
        return destination.deliver(file, model::noProgress(), {});
    }

    testing::TempDir dir;
    store::ArchiveCatalogTable catalog{dir / "agendamento.sdb"};
    std::string remote;
};

// Two jobs of different databases whose targets are both ".../bkp", one folder, the same day:
// both copies there byte for byte, each retention prunes its own series only, and the catalog
// holds each job's copy with its hash.
TEST_F(CatalogFtp, TwoJobsWithOneTargetNameKeepTheirOwnCopiesAndSeries) {
    const model::ArchiveOwner job1{1, (dir / "j1" / "bkp").string()};
    const model::ArchiveOwner job2{2, (dir / "j2" / "bkp").string()};
    const std::string old = dayDigits(-10), today = dayDigits(0);
    for (const auto* owner : {&job1, &job2})
        ASSERT_TRUE(send(*owner, archive(*owner, old, 1, 1000), settings("0")).sent.ok);
    EXPECT_EQ(namesIn(serverFolder()),
              (std::set<std::string>{"bkp_" + old + "_1.zip", "bkp-2_" + old + "_1.zip"}));

    const fs::path first = archive(job1, today, 1, 300 * 1024);
    const fs::path second = archive(job2, today, 1, 200 * 1024);
    model::Delivery one, two;
    {
        std::jthread run1([&] { one = send(job1, first, settings("7")); });
        std::jthread run2([&] { two = send(job2, second, settings("7")); });
    }
    ASSERT_TRUE(one.sent.ok) << one.sent.reason;
    ASSERT_TRUE(two.sent.ok) << two.sent.reason;
    ASSERT_TRUE(one.kept && one.kept->ok) << (one.kept ? one.kept->reason : "no retention");
    ASSERT_TRUE(two.kept && two.kept->ok) << (two.kept ? two.kept->reason : "no retention");

    const std::string name1 = "bkp_" + today + "_1.zip", name2 = "bkp-2_" + today + "_1.zip";
    EXPECT_EQ(namesIn(serverFolder()), (std::set<std::string>{name1, name2}));
    EXPECT_TRUE(readFile(serverFolder() / name1) == readFile(first));
    EXPECT_TRUE(readFile(serverFolder() / name2) == readFile(second));

    for (const auto& [owner, name, local] :
         {std::tuple{job1, name1, first}, std::tuple{job2, name2, second}}) {
        const auto entries = catalog.entries(owner.job);
        ASSERT_EQ(entries.size(), 1u) << "the pruned copy left the catalog";
        EXPECT_EQ(entries[0].remoteName, name);
        EXPECT_EQ(entries[0].localPath, local.string());
        EXPECT_EQ(entries[0].size, fs::file_size(local));
        EXPECT_EQ(entries[0].sha256, offsite::sha256OfFile(local));
        EXPECT_EQ(entries[0].destination, "ftp://" + environment("VARDELO_FTP_USER") +
                                              "@127.0.0.1:" + environment("VARDELO_FTP_PORT") +
                                              "~/" + remote + "/");
        EXPECT_TRUE(entries[0].sent);
        EXPECT_FALSE(entries[0].encrypted);
    }
}

// A file under the archive's name that the catalog does not give the job (another program's,
// another machine's) stays as it is: the copy takes the next free number, and the retention of
// the day leaves it too.
TEST_F(CatalogFtp, ANameSomebodyElseHoldsOnTheServerIsLeftAlone) {
    const model::ArchiveOwner job{1, (dir / "j1" / "bkp").string()};
    const std::string today = dayDigits(0);
    writeFile(serverFolder() / ("bkp_" + today + "_1.zip"), "not ours");
    const fs::path local = archive(job, today, 1, 5000);

    const model::Delivery delivery = send(job, local, settings("0"));

    ASSERT_TRUE(delivery.sent.ok) << delivery.sent.reason;
    EXPECT_TRUE(readFile(serverFolder() / ("bkp_" + today + "_1.zip")) == "not ours");
    EXPECT_TRUE(readFile(serverFolder() / ("bkp_" + today + "_2.zip")) == readFile(local));
    ASSERT_EQ(catalog.entries(1).size(), 1u);
    EXPECT_EQ(catalog.entries(1)[0].remoteName, "bkp_" + today + "_2.zip");
}

// The job's own copy of a name is replaced only by a whole new one: a server gone midway leaves
// it, and its catalog entry, as they were; the next good upload replaces both.
TEST_F(CatalogFtp, AFailedUploadLeavesTheJobsOlderCopyOfTheName) {
    const model::ArchiveOwner job{1, (dir / "j1" / "bkp").string()};
    const std::string today = dayDigits(0);
    const std::string name = "bkp_" + today + "_1.zip";
    // Under 1 MiB, what this user's server takes before it goes away.
    const fs::path local = archive(job, today, 1, 100 * 1024);
    const offsite::FtpSettings dropping = settings("7", "VARDELO_FTP_DROP_USER");
    ASSERT_TRUE(send(job, local, dropping).sent.ok);
    const std::string older = readFile(local);

    writeFile(local, randomBytes(3 * 1024 * 1024, 7)); // the day's archive made again
    const model::Delivery failed = send(job, local, dropping);
    EXPECT_FALSE(failed.sent.ok);
    EXPECT_FALSE(failed.kept) << "no retention after a failed copy";
    EXPECT_TRUE(readFile(serverFolder() / name) == older);
    ASSERT_EQ(catalog.entries(1).size(), 1u);
    EXPECT_EQ(catalog.entries(1)[0].sha256, offsite::sha256OfFile(serverFolder() / name));

    writeFile(local, randomBytes(50 * 1024, 8));
    ASSERT_TRUE(send(job, local, dropping).sent.ok);
    EXPECT_TRUE(readFile(serverFolder() / name) == readFile(local));
    const auto entries = catalog.entries(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].sha256, offsite::sha256OfFile(local));
}

} // namespace
} // namespace vardelo::core::test
