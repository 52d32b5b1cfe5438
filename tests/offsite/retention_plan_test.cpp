// Which entries a retention removes, as a pure decision over a parsed listing and "now".
#include "offsite/retention_plan.h"

#include <gtest/gtest.h>

namespace vardelo::offsite {
namespace {

using platform::LocalTime;

const LocalTime kNow{2024, 3, 5, 14, 0, 0, 2}; // 05/03/2024 14:00 (2024 is a leap year)
const std::string kToday = "05/03/2024";
const std::string kSent = "bkp_05032024_2.zip";

ListingEntry file(std::string name, LocalTime t) {
    return {std::move(name), EntryKind::File, t, ""};
}

struct PlanCase {
    const char* what;
    ListingEntry entry;
    int days;
    std::string archive;
    bool remove;
    RetentionReason reason;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.what;
}

class OneEntry : public ::testing::TestWithParam<PlanCase> {};

TEST_P(OneEntry, IsRemovedOrKeptForItsReason) {
    const PlanCase& c = GetParam();
    const RetentionPlan plan = planRetention({c.entry}, kNow, kToday, c.archive, c.days);
    ASSERT_EQ(plan.items.size(), 1u);
    EXPECT_EQ(plan.items[0].remove, c.remove) << c.what;
    EXPECT_EQ(plan.items[0].reason, c.reason) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneEntry,
    ::testing::Values(
        PlanCase{"7 days 23 h with Days 7", file("a_26022024_1.zip", {2024, 2, 26, 15, 0}), 7,
                 kSent, false, RetentionReason::WithinAge},
        PlanCase{"8 days with Days 7", file("a_26022024_1.zip", {2024, 2, 26, 14, 0}), 7, kSent,
                 true, RetentionReason::OlderThanDays},
        PlanCase{"1 day 23 h with Days 1", file("a_03032024_1.zip", {2024, 3, 3, 15, 0}), 1, kSent,
                 false, RetentionReason::WithinAge},
        PlanCase{"2 days with Days 1", file("a_03032024_1.zip", {2024, 3, 3, 14, 0}), 1, kSent,
                 true, RetentionReason::OlderThanDays},
        PlanCase{"15 days in the future", file("a_20032024_1.zip", {2024, 3, 20, 14, 0}), 7, kSent,
                 true, RetentionReason::OlderThanDays},
        PlanCase{"3 days in the future", file("a_08032024_1.zip", {2024, 3, 8, 14, 0}), 7, kSent,
                 false, RetentionReason::WithinAge},
        PlanCase{"the day's first run", file("bkp_05032024_1.zip", {2024, 3, 5, 8, 0}), 7, kSent,
                 true, RetentionReason::SameDayOtherArchive},
        PlanCase{"another job's archive of the day",
                 file("outro_05032024_1.zip", {2024, 3, 5, 9, 0}), 7, kSent, true,
                 RetentionReason::SameDayOtherArchive},
        PlanCase{"yesterday's archive", file("bkp_04032024_1.zip", {2024, 3, 4, 23, 59}), 7, kSent,
                 false, RetentionReason::WithinAge},
        PlanCase{"the archive just sent", file(kSent, {2024, 3, 5, 13, 59}), 7, kSent, false,
                 RetentionReason::JustSent},
        PlanCase{"the archive just sent, dated years back by the server",
                 file(kSent, {2020, 1, 1, 0, 0}), 7, kSent, false, RetentionReason::JustSent},
        PlanCase{"names differing in case only", file("bkp_05032024_1.zip", {2024, 3, 5, 8, 0}), 7,
                 "BKP_05032024_1.ZIP", true, RetentionReason::SameDayOtherArchive},
        PlanCase{"an archive with its extension in capitals",
                 file("BKP_01012024_1.ZIP", {2024, 1, 1, 0, 0}), 7, kSent, true,
                 RetentionReason::OlderThanDays},
        PlanCase{"an old file of someone else", file("leiame.txt", {2023, 1, 1, 0, 0}), 7, kSent,
                 false, RetentionReason::NotAnArchive},
        PlanCase{"the FTP log beside an archive",
                 file("bkp_05032024_1_ftp.txt", {2024, 3, 5, 8, 0}), 7, kSent, false,
                 RetentionReason::NotAnArchive},
        PlanCase{"an old folder named like an archive",
                 {"bkp_01012020_1.zip", EntryKind::Folder, {2020, 1, 1, 0, 0}, ""},
                 7,
                 kSent,
                 false,
                 RetentionReason::NotAFile},
        PlanCase{"a link of today",
                 {"ultimo_05032024_1.zip", EntryKind::Link, {2024, 3, 5, 8, 0}, "x"},
                 7,
                 kSent,
                 false,
                 RetentionReason::NotAFile}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(Plan, KeepsListingOrderAndCutsFolderParts) {
    const RetentionPlan plan = planRetention(
        {file("sub/bkp_05032024_1.zip", {2024, 3, 5, 8, 0}), file("x.txt", {2024, 3, 5, 8, 0}),
         file(kSent, {2024, 3, 5, 13, 0}), file("bkp_01022024_1.zip", {2024, 2, 1, 0, 0})},
        kNow, kToday, kSent, 7);
    EXPECT_EQ(plan.removed(),
              (std::vector<std::string>{"bkp_05032024_1.zip", "bkp_01022024_1.zip"}));
    EXPECT_EQ(plan.kept(), (std::vector<std::string>{"x.txt", kSent}));
    EXPECT_TRUE(planRetention({}, kNow, kToday, kSent, 7).items.empty());
}

TEST(ArchiveName, OnlyTheProgramsOwnNames) {
    for (const char* name : {"bkp_05032024_1.zip", "a_b_05032024_12.ZIP", "x_01012024_3.Zip",
                             "bkp iniciar_05032024_1.zip"})
        EXPECT_TRUE(isArchiveName(name)) << name;
    for (const char* name : {"bkp_05032024_1.zip.txt", "bkp_0503202_1.zip", "_05032024_1.zip",
                             "bkp_05032024_.zip", "bkp_05032024_1_ftp.txt", "bkp_05032024_1",
                             "bkp05032024_1.zip", "bkp_0503202a_1.zip", ".zip", ""})
        EXPECT_FALSE(isArchiveName(name)) << name;
}

} // namespace
} // namespace vardelo::offsite
