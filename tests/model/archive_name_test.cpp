/*
 * Pins down the form of archive file names: a base, the day as eight digits, a running number and
 * the extensions. The tests build a name and read it back, then give the reader names on both
 * sides of each rule, such as leap days, missing parts and extra endings. Retention and series
 * matching can rely only on what parses here, so a change in the accepted form shows up as a row
 * that flips.
 */
#include "model/archive_name.h"

#include <array>
#include <gtest/gtest.h>

namespace vardelo::model {
namespace {

TEST(ArchiveName, MadeFromTheBaseTheDayAndTheNumber) {
    // Only the day, month and year reach the name: 2024, 3, 5 becomes 05032024 with zeros padded,
    // while 14, 7 and 9 leave no trace.
    const ArchiveName name("loja.centro", {2024, 3, 5, 14, 7, 9, 2}, 12);
    EXPECT_EQ(name.stem(), "loja.centro_05032024_12");
    EXPECT_EQ(name.fileName(), "loja.centro_05032024_12.zip");
    EXPECT_EQ(ArchiveName::parse(name.fileName()), name);
}

TEST(ArchiveName, ReadsOnlyNamesOfItsForm) {
    struct Case {
        const char* file;
        bool ours;
        // The defaults let a refused row give just its name and false, since the loop moves on
        // before comparing them.
        const char* base = "";
        int day = 0, month = 0, year = 0;
        unsigned long number = 0;
    };
    const Case cases[] = {
        {"bkp_05032024_1.zip", true, "bkp", 5, 3, 2024, 1},
        {"bkp_iniciar_31122023_17.ZIP", true, "bkp_iniciar", 31, 12, 2023, 17},
        {" a_01012024_1.zip", true, " a", 1, 1, 2024, 1}, // a blank is part of the base
        {"a_29022024_1.zip", true, "a", 29, 2, 2024, 1},
        {"x_99999999_1.zip", false}, // a date of no calendar: no age to judge it by
        {"a_29022023_1.zip", false},
        {"a_00012024_1.zip", false},
        {"_05032024_1.zip", false}, // no base
        {"bkp_05032024_.zip", false},
        {"bkp_05032024_x.zip", false},
        {"bkp_5032024_1.zip", false},
        {"bkp05032024_1.zip", false},
        {"bkp_05032024_1.txt", false},
        {"bkp_05032024_1.zip.part", false},
        {"bkp_05032024_1_ftp.txt", false},
        {".zip", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto parsed = ArchiveName::parse(c.file);
        // A mismatch ends the whole test, so later rows are not tried after the first failure.
        ASSERT_EQ(parsed.has_value(), c.ours);
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->base, c.base);
        EXPECT_EQ(parsed->day, c.day);
        EXPECT_EQ(parsed->month, c.month);
        EXPECT_EQ(parsed->year, c.year);
        EXPECT_EQ(parsed->number, c.number);
    }
}

// Names older versions gave (".txt.zip" when the target's name held ".txt"), any case of the
// extension, a base that itself looks dated, and the upload's temporary names.
TEST(ArchiveName, ReadsExtensionsSeriesAndTemporaryNames) {
    for (const char* name : {"bkp_05032024_1.zip", "a_b_05032024_12.ZIP", "x_01012024_3.Zip",
                             "bkp iniciar_05032024_1.zip", " bkp_05032024_1.zip",
                             "dados_05032024_1.txt.zip", "a.bkp_05032024_1.zip",
                             "bkp_05032024_1.zip.age", "bkp_05032024_1.ZIP.Age"})
        EXPECT_TRUE(ArchiveName::parse(name)) << name;
    for (const char* name :
         {"bkp_05032024_1.zip.txt", "bkp_0503202_1.zip", "_05032024_1.zip", "bkp_05032024_.zip",
          "bkp_05032024_1_ftp.txt", "bkp_05032024_1", "bkp05032024_1.zip", "bkp_0503202a_1.zip",
          "bkp_32012024_1.zip", "bkp_05032024_1.zip.part", ".zip", "bkp_05032024_1.age",
          "bkp_05032024_1.zip.age.txt", ""})
        EXPECT_FALSE(ArchiveName::parse(name)) << name;

    // The day and number are taken from the right: 05032024 and 2 are split off, and the earlier
    // 01012023_9 stays in the base.
    const auto dated = ArchiveName::parse("bkp_01012023_9_05032024_2.zip");
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->base, "bkp_01012023_9");
    EXPECT_EQ(dated->number, 2u);

    const auto parsed = ArchiveName::parseWithTemporary("dados_29022024_12.txt.ZIP.part");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->base, "dados");
    EXPECT_EQ((std::array{parsed->day, parsed->month, parsed->year}), (std::array{29, 2, 2024}));
    EXPECT_EQ(parsed->number, 12u);
    EXPECT_EQ(parsed->extensions, ".txt.ZIP");
    EXPECT_TRUE(parsed->temporary);
    // Day, number and letter case do not count for a series, so ".txt.ZIP" matches ".txt.zip", but
    // ".zip" alone is another series.
    EXPECT_TRUE(parsed->sameSeries(*ArchiveName::parse("dados_01012024_1.txt.zip")));
    EXPECT_FALSE(parsed->sameSeries(*ArchiveName::parse("dados_01012024_1.zip")));
    EXPECT_EQ(temporaryNameOf("a_05032024_1.zip"), "a_05032024_1.zip.part");
}

} // namespace
} // namespace vardelo::model
