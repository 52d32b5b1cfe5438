// Which entries a retention removes, as a pure decision over a parsed listing and the upload's
// day: only the job's own archives, judged by the dates in their names.
#include "offsite/retention_plan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>

namespace vardelo::offsite {
namespace {

using platform::LocalTime;

const CalendarDate kToday{2024, 3, 5}; // 05/03/2024 (2024 is a leap year)
const std::string kSent = "bkp_05032024_2.zip";
const LocalTime kListedToday{2024, 3, 5, 13, 0, 0, 2};

ListingEntry file(std::string name, LocalTime t = kListedToday) {
    return {std::move(name), EntryKind::File, t, ""};
}

struct PlanCase {
    const char* what;
    ListingEntry entry;
    bool remove;
    RetentionReason reason;
    int days = 7;
    std::string archive = kSent;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.what;
}

class OneEntry : public ::testing::TestWithParam<PlanCase> {};

TEST_P(OneEntry, IsRemovedOrKeptForItsReason) {
    const PlanCase& c = GetParam();
    const RetentionPlan plan = planRetention({c.entry}, kToday, c.archive, c.days);
    ASSERT_EQ(plan.items.size(), 1u);
    EXPECT_EQ(plan.items[0].remove, c.remove) << c.what;
    EXPECT_EQ(plan.items[0].reason, c.reason) << c.what;
}

using R = RetentionReason;

INSTANTIATE_TEST_SUITE_P(
    Cases, OneEntry,
    ::testing::Values(
        // Age in whole days from the name's date: with Days 7, 7 days stay and 8 go.
        PlanCase{"7 days with Days 7", file("bkp_27022024_1.zip"), false, R::WithinAge},
        PlanCase{"8 days with Days 7", file("bkp_26022024_1.zip"), true, R::OlderThanDays},
        PlanCase{"1 day with Days 1", file("bkp_04032024_1.zip"), false, R::WithinAge, 1},
        PlanCase{"2 days with Days 1", file("bkp_03032024_1.zip"), true, R::OlderThanDays, 1},
        PlanCase{"the day's first run", file("bkp_05032024_1.zip"), true, R::SameDayOtherArchive},
        // The listing's time never counts: servers list in their own zone and drop the year.
        PlanCase{"yesterday's archive listed with today's date (server in another zone)",
                 file("bkp_04032024_3.zip", {2024, 3, 5, 1, 30}), false, R::WithinAge},
        PlanCase{"an old archive listed with today's date",
                 file("bkp_01012024_1.zip", {2024, 3, 5, 9, 0}), true, R::OlderThanDays},
        PlanCase{"a recent archive listed as last year's (a year-less listing read wrong)",
                 file("bkp_04032024_1.zip", {2023, 3, 4, 9, 0}), false, R::WithinAge},
        PlanCase{"dated tomorrow", file("bkp_06032024_1.zip"), false, R::InTheFuture},
        PlanCase{"dated a year ahead", file("bkp_05032025_1.zip"), false, R::InTheFuture},
        // Another job's archives are that job's retention's business.
        PlanCase{"another job's archive of the day", file("db2_05032024_1.zip"), false,
                 R::AnotherSeries},
        PlanCase{"another job's old archive", file("db2_01012020_1.zip"), false, R::AnotherSeries},
        PlanCase{"a base differing in case only", file("BKP_01012020_1.zip"), false,
                 R::AnotherSeries},
        PlanCase{"the same base under another extension", file("bkp_01012020_1.txt.zip"), false,
                 R::AnotherSeries},
        PlanCase{"an old archive with its extension in capitals", file("bkp_01012024_1.ZIP"), true,
                 R::OlderThanDays},
        PlanCase{"the archive just sent", file(kSent), false, R::JustSent},
        PlanCase{"the archive just sent, in another case (a server ignoring case)",
                 file("BKP_05032024_2.ZIP"), false, R::JustSent},
        // A target whose name held ".txt" gives "<x>_<d>_<n>.txt.zip".
        PlanCase{"an old archive of a .txt target", file("dados_01012024_1.txt.zip"), true,
                 R::OlderThanDays, 7, "dados_05032024_2.txt.zip"},
        PlanCase{"a base that itself looks dated", file("x_01012020_3_01012024_1.zip"), true,
                 R::OlderThanDays, 7, "x_01012020_3_05032024_1.zip"},
        // Temporary copies of a broken upload go once they are more than a day old.
        PlanCase{"a temporary copy of two days ago", file("bkp_03032024_1.zip.part"), true,
                 R::LeftoverTemporary},
        PlanCase{"a temporary copy of yesterday (an upload may still be on its way)",
                 file("bkp_04032024_1.zip.part"), false, R::RecentTemporary},
        PlanCase{"another job's old temporary copy", file("db2_01012020_1.zip.part"), false,
                 R::AnotherSeries},
        PlanCase{"an old file of someone else", file("leiame.txt", {2020, 1, 1, 0, 0}), false,
                 R::NotAnArchive},
        PlanCase{"the FTP log beside an archive", file("bkp_05032024_1_ftp.txt"), false,
                 R::NotAnArchive},
        PlanCase{"a date that does not exist", file("bkp_30022024_1.zip"), false, R::NotAnArchive},
        PlanCase{"an old folder named like an archive",
                 {"bkp_01012020_1.zip", EntryKind::Folder, {2020, 1, 1, 0, 0}, ""},
                 false,
                 R::NotAFile},
        PlanCase{"a link of today",
                 {"bkp_05032024_1.zip", EntryKind::Link, kListedToday, "x"},
                 false,
                 R::NotAFile},
        PlanCase{"an archive name that is not of the archive form removes nothing",
                 file("bkp_01012020_1.zip"), false, R::AnotherSeries, 7, "dados.zip"}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Three jobs sending to one folder on the same day keep each its own archive.
TEST(Plan, JobsSharingAFolderKeepEachOthersArchives) {
    const std::vector<ListingEntry> listing = {
        file("db1_05032024_1.zip"), file("db2_05032024_1.zip"), file("db3_05032024_1.zip"),
        file("db1_01012024_1.zip"), file("db2_01012024_1.zip")};
    const RetentionPlan plan = planRetention(listing, kToday, "db2_05032024_1.zip", 7);
    EXPECT_EQ(plan.removed(), std::vector<std::string>{"db2_01012024_1.zip"});
    EXPECT_EQ(plan.kept(), (std::vector<std::string>{"db1_05032024_1.zip", "db2_05032024_1.zip",
                                                     "db3_05032024_1.zip", "db1_01012024_1.zip"}));
}

// An entry with a folder part names no file of this folder: deleting its last part would hit
// the folder's own file of that name.
TEST(Plan, KeepsListingOrderAndNeverTurnsAFolderPartIntoANameHere) {
    const std::vector<ListingEntry> listing = {file("sub/bkp_05032024_1.zip"),
                                               file("../bkp_01012024_1.zip"),
                                               file("..\\bkp_01012024_2.zip"),
                                               file("x.txt"),
                                               file(kSent),
                                               file("bkp_01022024_1.zip")};
    const RetentionPlan plan = planRetention(listing, kToday, kSent, 7);
    EXPECT_EQ(plan.removed(), (std::vector<std::string>{"bkp_01022024_1.zip"}));
    EXPECT_EQ(plan.kept(),
              (std::vector<std::string>{"sub/bkp_05032024_1.zip", "../bkp_01012024_1.zip",
                                        "..\\bkp_01012024_2.zip", "x.txt", kSent}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(plan.items[i].reason, RetentionReason::InAnotherFolder);
    EXPECT_TRUE(planRetention({}, kToday, kSent, 7).items.empty());
}

// Names the catalog gives another job stay, whatever series they look like, with their
// temporary copies; the job's own names go by the usual rules.
TEST(Plan, NamesOfAnotherJobInTheCatalogStay) {
    const std::vector<ListingEntry> listing = {
        file("bkp_05032024_1.zip"), file("bkp_01012024_1.zip"), file("bkp_01012024_3.zip.part"),
        file("bkp_01012024_4.zip")};
    const RetentionPlan plan =
        planRetention(listing, kToday, kSent, 7,
                      {"bkp_05032024_1.zip", "BKP_01012024_1.ZIP", "bkp_01012024_3.zip"});
    EXPECT_EQ(plan.removed(), std::vector<std::string>{"bkp_01012024_4.zip"});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(plan.items[i].reason, RetentionReason::AnotherJob) << plan.items[i].name;
}

// The generations ([RETENCAO]) over a series, the target folder's rules and the server's, with
// the day injected in place of a clock.
std::string dated(const CalendarDate& d, int number = 1, const std::string& base = "bkp") {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d%02d%04d", d.day, d.month, d.year);
    return base + "_" + digits + "_" + std::to_string(number) + ".zip";
}

// One archive a day for `count` days ending on `last`, newest first.
std::vector<ListingEntry> daily(const CalendarDate& last, int count) {
    namespace ch = std::chrono;
    const ch::sys_days end{ch::year{last.year} / last.month / last.day};
    std::vector<ListingEntry> listing;
    for (int back = 0; back < count; ++back) {
        const ch::year_month_day d{end - ch::days{back}};
        listing.push_back(file(
            dated({static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
                   static_cast<int>(static_cast<unsigned>(d.day()))})));
    }
    return listing;
}

struct GenerationCase {
    const char* what;
    std::vector<ListingEntry> listing;
    RetentionRules rules;
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, RetentionReason>> keptFor{};
    std::string archive = kSent;
    CalendarDate today = kToday;
};

void PrintTo(const GenerationCase& c, std::ostream* os) {
    *os << c.what;
}

class Series : public ::testing::TestWithParam<GenerationCase> {};

TEST_P(Series, RemoveExactlyWhatTheRulesLetGo) {
    const GenerationCase& c = GetParam();
    const RetentionPlan plan = planRetention(c.listing, c.today, c.archive, c.rules);
    std::vector<std::string> removed = plan.removed();
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected = c.removed;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    for (const auto& [name, reason] : c.keptFor) {
        const auto it = std::find_if(plan.items.begin(), plan.items.end(),
                                     [&](const RetentionItem& i) { return i.name == name; });
        ASSERT_NE(it, plan.items.end()) << name;
        EXPECT_FALSE(it->remove) << name;
        EXPECT_EQ(it->reason, reason) << name;
    }
}

// Everything of a 90-day daily series but these goes with 7 days, 4 weeks and 3 months.
std::vector<std::string> allBut(const std::vector<ListingEntry>& listing,
                                const std::vector<std::string>& kept) {
    std::vector<std::string> rest;
    for (const ListingEntry& e : listing)
        if (std::find(kept.begin(), kept.end(), e.name) == kept.end())
            rest.push_back(e.name);
    return rest;
}

const std::vector<ListingEntry> kNinetyDays = [] {
    auto listing = daily(kToday, 90);
    listing.front() = file(kSent); // today's archive is the one just made
    return listing;
}();

using RR = RetentionRules;

INSTANTIATE_TEST_SUITE_P(
    Tables, Series,
    ::testing::Values(
        // The target folder keeps all of today's runs; the server only the one just sent.
        GenerationCase{"local daily window",
                       {file("bkp_05032024_1.zip"), file(kSent), file("bkp_27022024_1.zip"),
                        file("bkp_26022024_1.zip")},
                       RR::local(7, {}),
                       {"bkp_26022024_1.zip"}},
        GenerationCase{"remote daily window",
                       {file("bkp_05032024_1.zip"), file(kSent), file("bkp_27022024_1.zip"),
                        file("bkp_26022024_1.zip")},
                       RR::remote(7, {}),
                       {"bkp_05032024_1.zip", "bkp_26022024_1.zip"}},
        // The floor counts the archive just made, also when the listing lacks it.
        GenerationCase{"MINIMO keeps the newest old ones",
                       {file("bkp_01012024_1.zip"), file("bkp_01022024_1.zip"),
                        file("bkp_15022024_1.zip"), file("bkp_15022024_2.zip")},
                       RR::local(7, {3, 0, 0}),
                       {"bkp_01012024_1.zip", "bkp_01022024_1.zip"},
                       {{"bkp_15022024_2.zip", RetentionReason::Minimum},
                        {"bkp_15022024_1.zip", RetentionReason::Minimum}}},
        // Today's others go on the server whatever the floor, and do not use it up.
        GenerationCase{
            "MINIMO on the server skips today's others",
            {file("bkp_05032024_1.zip"), file("bkp_01022024_1.zip"), file("bkp_01012024_1.zip")},
            RR::remote(7, {2, 0, 0}),
            {"bkp_05032024_1.zip", "bkp_01012024_1.zip"},
            {{"bkp_01022024_1.zip", RetentionReason::Minimum}}},
        // Weeks run Monday to Sunday: 05/03/2024 is a Tuesday.
        GenerationCase{
            "weeks and months over a daily series",
            kNinetyDays,
            RR::local(7, {0, 4, 3}),
            allBut(kNinetyDays, {kSent, "bkp_04032024_1.zip", "bkp_03032024_1.zip",
                                 "bkp_02032024_1.zip", "bkp_01032024_1.zip", "bkp_29022024_1.zip",
                                 "bkp_28022024_1.zip", "bkp_27022024_1.zip", "bkp_25022024_1.zip",
                                 "bkp_18022024_1.zip", "bkp_31012024_1.zip"}),
            {{"bkp_25022024_1.zip", RetentionReason::Weekly},
             {"bkp_18022024_1.zip", RetentionReason::Weekly},
             {"bkp_31012024_1.zip", RetentionReason::Monthly}}},
        // Only weeks that have an archive count, so a gap never costs a generation.
        GenerationCase{"sparse weeks",
                       {file("bkp_01012024_1.zip"), file("bkp_15012024_1.zip"),
                        file("bkp_16012024_1.zip"), file("bkp_01022024_1.zip")},
                       RR::remote(7, {0, 3, 0}),
                       {"bkp_01012024_1.zip", "bkp_15012024_1.zip"},
                       {{"bkp_16012024_1.zip", RetentionReason::Weekly},
                        {"bkp_01022024_1.zip", RetentionReason::Weekly}}},
        GenerationCase{"months are calendar months",
                       {file("bkp_31122023_1.zip"), file("bkp_01122023_1.zip"),
                        file("bkp_29022024_1.zip"), file("bkp_15022024_1.zip")},
                       RR::local(3, {0, 0, 3}),
                       {"bkp_01122023_1.zip", "bkp_15022024_1.zip"},
                       {{"bkp_29022024_1.zip", RetentionReason::Monthly},
                        {"bkp_31122023_1.zip", RetentionReason::Monthly}}},
        // A run that went on for days, or a clock set ahead: what it made stays, and with a
        // floor of 0 nothing else of the job's.
        GenerationCase{
            "the newest good one stays when all are old",
            {file("bkp_01012024_1.zip"), file("bkp_02012024_1.zip"), file("bkp_03012024_1.zip")},
            RR::local(1, {0, 0, 0}),
            {"bkp_01012024_1.zip", "bkp_02012024_1.zip"},
            {{"bkp_03012024_1.zip", RetentionReason::JustSent}},
            "bkp_03012024_1.zip"},
        GenerationCase{"the series' newest stays though older than the one just sent",
                       {file("bkp_31122023_1.zip"), file("bkp_02012024_1.zip")},
                       RR::remote(1, {0, 0, 0}),
                       {"bkp_31122023_1.zip"},
                       {{"bkp_02012024_1.zip", RetentionReason::NewestGood}},
                       "bkp_01012024_1.zip"},
        // Generations never reach beyond the job: other jobs, its encrypted copies, its logs,
        // folders and names of other forms stay, and are not counted.
        GenerationCase{"other jobs and foreign files",
                       {file("db1_01012024_1.zip"),
                        file("bkp_01012024_1.zip.age"),
                        file("bkp_01012024_1.txt"),
                        file("bkp_01012024_1_ftp.txt"),
                        file("bkp_01122023_1.zip.part"),
                        file("notas.txt"),
                        {"bkp_01112023_1.zip", EntryKind::Folder, kListedToday, ""},
                        {"bkp_01102023_1.zip", EntryKind::Link, kListedToday, "x"},
                        file("bkp_01012024_1.zip"),
                        file("bkp_01122023_1.zip")},
                       RR::local(7, {0, 0, 2}),
                       {"bkp_01122023_1.zip"},
                       {{"db1_01012024_1.zip", RetentionReason::AnotherSeries},
                        {"bkp_01012024_1.zip.age", RetentionReason::AnotherSeries},
                        {"bkp_01122023_1.zip.part", RetentionReason::NotAnArchive},
                        {"bkp_01112023_1.zip", RetentionReason::NotAFile},
                        {"bkp_01012024_1.zip", RetentionReason::Monthly}}},
        // Nothing of a name that is not an archive's: a failed run hands over none.
        GenerationCase{"no archive made, nothing removed",
                       {file("bkp_01012024_1.zip"), file("bkp_01122023_1.zip")},
                       RR::local(1, {0, 0, 0}),
                       {},
                       {},
                       ""}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
} // namespace vardelo::offsite
