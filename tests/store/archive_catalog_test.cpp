// The archive catalog on a real SQLite file: who holds which remote name and series, and that a
// replaced, failed or pruned copy leaves it.
#include "store/archive_catalog_table.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace vardelo::store {
namespace {

using model::ArchiveOwner;
using model::CatalogEntry;

const std::string kDest = "ftp://u@127.0.0.1:21/pasta/";
const ArchiveOwner kJob1{1, "/dados/j1/bkp"}, kJob2{2, "/dados/j2/bkp"};

CatalogEntry copyOf(const ArchiveOwner& owner, const std::string& name,
                    const std::string& destination = kDest) {
    CatalogEntry entry;
    entry.owner = owner;
    entry.localPath = "/local/" + name;
    entry.destination = destination;
    entry.remoteName = name;
    return entry;
}

class Catalog : public ::testing::Test {
protected:
    void SetUp() override { catalog.cria(); }
    testing::TempDir dir;
    ArchiveCatalogTable catalog{dir / "agendamento.sdb"};
};

// The first owner keeps the target's own base; another owner of the same base at the same
// destination gets the first free "-k"; each keeps its base in later runs, and elsewhere the
// base is free again. Two runs of one job number with different targets (the command line's)
// are two owners.
TEST_F(Catalog, SeriesBasesAreClaimedOncePerDestination) {
    const ArchiveOwner sameNumber{1, "/dados/outro/bkp"};
    EXPECT_EQ(catalog.seriesBase(kJob1, kDest, "bkp"), "bkp");
    EXPECT_EQ(catalog.seriesBase(kJob2, kDest, "bkp"), "bkp-2");
    EXPECT_EQ(catalog.seriesBase(sameNumber, kDest, "bkp"), "bkp-3");
    EXPECT_EQ(catalog.seriesBase(kJob2, kDest, "bkp"), "bkp-2");
    EXPECT_EQ(catalog.seriesBase(kJob1, kDest, "bkp"), "bkp");
    EXPECT_EQ(catalog.seriesBase(kJob2, "ftp://u@outro:21/pasta/", "bkp"), "bkp");
    // A job whose own target is named "bkp-2" does not take job 2's series.
    EXPECT_EQ(catalog.seriesBase({4, "/dados/j4/bkp-2"}, kDest, "bkp-2"), "bkp-2-2");
    catalog.cria(); // again on a file that has the tables: nothing lost
    EXPECT_EQ(catalog.seriesBase(kJob2, kDest, "bkp"), "bkp-2");
}

TEST_F(Catalog, ANameIsReservedConfirmedReplacedReleasedAndForgotten) {
    const auto first = catalog.reserve(copyOf(kJob1, "bkp_18122026_1.zip"));
    ASSERT_TRUE(first);
    EXPECT_FALSE(catalog.reserve(copyOf(kJob2, "bkp_18122026_1.zip"))) << "another job's name";
    EXPECT_EQ(catalog.holder(kDest, "bkp_18122026_1.zip"), kJob1);
    EXPECT_FALSE(catalog.holder(kDest, "bkp_18122026_2.zip"));
    catalog.confirm(*first, 1234, "ab12", "2026-12-18 01:02:03");

    // The job sends the name again: the new copy replaces the old one in the catalog.
    const auto second = catalog.reserve(copyOf(kJob1, "bkp_18122026_1.zip"));
    ASSERT_TRUE(second);
    catalog.confirm(*second, 99, "cd34", "2026-12-18 05:00:00");
    // A failed upload's reservation goes.
    const auto failed = catalog.reserve(copyOf(kJob1, "bkp_18122026_2.zip"));
    ASSERT_TRUE(failed);
    catalog.release(*failed);
    const auto other = catalog.reserve(copyOf(kJob2, "bkp-2_18122026_1.zip"));
    ASSERT_TRUE(other);
    catalog.confirm(*other, 5, "ef", "2026-12-18 05:00:01");

    const std::vector<CatalogEntry> entries = catalog.entries(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, *second);
    EXPECT_EQ(entries[0].owner, kJob1);
    EXPECT_EQ(entries[0].localPath, "/local/bkp_18122026_1.zip");
    EXPECT_EQ(entries[0].remoteName, "bkp_18122026_1.zip");
    EXPECT_EQ(entries[0].size, 99u);
    EXPECT_EQ(entries[0].sha256, "cd34");
    EXPECT_EQ(entries[0].sentAt, "2026-12-18 05:00:00");
    EXPECT_TRUE(entries[0].sent);
    EXPECT_EQ(catalog.namesOfOthers(kJob1, kDest),
              std::vector<std::string>{"bkp-2_18122026_1.zip"});
    EXPECT_EQ(catalog.namesOfOthers(kJob2, kDest), std::vector<std::string>{"bkp_18122026_1.zip"});

    // Only the owner's retention takes its name out.
    catalog.forget(kJob2, kDest, "bkp_18122026_1.zip");
    EXPECT_EQ(catalog.entries(1).size(), 1u);
    catalog.forget(kJob1, kDest, "bkp_18122026_1.zip");
    EXPECT_TRUE(catalog.entries(1).empty());
    EXPECT_FALSE(catalog.holder(kDest, "bkp_18122026_1.zip"));
}

// A published archive is listed with its copies, and no upload's name or retention touches it.
TEST_F(Catalog, APublishedArchiveIsListedBesideItsCopies) {
    CatalogEntry local;
    local.owner = kJob1;
    local.localPath = "/dados/j1/bkp_18122026_1.zip";
    local.size = 4321;
    local.sha256 = "aa";
    local.publishedAt = "2026-12-18 01:00:00";
    const long long id = catalog.published(local);
    catalog.release(id); // not a reservation: stays
    const auto copy = catalog.reserve(copyOf(kJob1, "bkp_18122026_1.zip"));
    ASSERT_TRUE(copy);
    catalog.confirm(*copy, 4321, "aa", "2026-12-18 01:00:05");
    const auto entries = catalog.entries(1);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, id);
    EXPECT_EQ(entries[0].localPath, local.localPath);
    EXPECT_EQ(entries[0].destination, "");
    EXPECT_EQ(entries[0].size, 4321u);
    EXPECT_EQ(entries[0].publishedAt, "2026-12-18 01:00:00");
    EXPECT_FALSE(entries[0].sent);
    EXPECT_EQ(entries[1].remoteName, "bkp_18122026_1.zip");
    EXPECT_TRUE(catalog.namesOfOthers(kJob2, kDest) ==
                std::vector<std::string>{"bkp_18122026_1.zip"});
}

// Sizes past 32 bits and the encrypted flag come back as stored.
TEST_F(Catalog, KeepsLargeSizesAndTheEncryptedFlag) {
    CatalogEntry entry = copyOf(kJob1, "bkp_18122026_1.zip.age");
    entry.encrypted = true;
    const auto id = catalog.reserve(entry);
    ASSERT_TRUE(id);
    catalog.confirm(*id, 6'000'000'000ULL, "00", "2026-12-18 01:02:03");
    const auto entries = catalog.entries(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size, 6'000'000'000ULL);
    EXPECT_TRUE(entries[0].encrypted);
}

// Runs on their threads, each with its own connection, reserving the same names: each name goes
// to one owner only.
TEST_F(Catalog, ConcurrentReservationsGiveEachNameOnce) {
    std::vector<std::set<std::string>> won(4);
    {
        std::vector<std::jthread> runs;
        for (int job = 0; job < 4; ++job)
            runs.emplace_back([&, job] {
                ArchiveCatalogTable mine(dir / "agendamento.sdb");
                for (int n = 1; n <= 20; ++n) {
                    const std::string name = "bkp_18122026_" + std::to_string(n) + ".zip";
                    if (mine.reserve(copyOf({job + 10, "/t"}, name)))
                        won[static_cast<std::size_t>(job)].insert(name);
                }
            });
    }
    std::set<std::string> all;
    std::size_t total = 0;
    for (const auto& names : won) {
        total += names.size();
        all.insert(names.begin(), names.end());
    }
    EXPECT_EQ(total, 20u);
    EXPECT_EQ(all.size(), 20u);
}

} // namespace
} // namespace vardelo::store
