#include "model/archive_name.h"

#include <gtest/gtest.h>

namespace vardelo::model {
namespace {

TEST(ArchiveName, MadeFromTheBaseTheDayAndTheNumber) {
    const ArchiveName name("loja.centro", {2024, 3, 5, 14, 7, 9, 2}, 12);
    EXPECT_EQ(name.stem(), "loja.centro_05032024_12");
    EXPECT_EQ(name.fileName(), "loja.centro_05032024_12.zip");
    EXPECT_EQ(ArchiveName::parse(name.fileName()), name);
}

TEST(ArchiveName, ReadsOnlyNamesOfItsForm) {
    struct Case {
        const char* file;
        bool ours;
        const char* base = "";
        int day = 0, month = 0, year = 0;
        unsigned long number = 0;
    };
    const Case cases[] = {
        {"bkp_05032024_1.zip", true, "bkp", 5, 3, 2024, 1},
        {"bkp_iniciar_31122023_17.ZIP", true, "bkp_iniciar", 31, 12, 2023, 17},
        {" a_01012024_1.zip", true, " a", 1, 1, 2024, 1}, // a blank is part of the base
        {"x_99999999_1.zip", true, "x", 99, 99, 9999, 1}, // a date of no calendar: still ours
        {"_05032024_1.zip", false},                       // no base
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
        ASSERT_EQ(parsed.has_value(), c.ours);
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->base, c.base);
        EXPECT_EQ(parsed->day, c.day);
        EXPECT_EQ(parsed->month, c.month);
        EXPECT_EQ(parsed->year, c.year);
        EXPECT_EQ(parsed->number, c.number);
    }
    EXPECT_TRUE(ArchiveName::parse("a_29022024_1.zip")->validDate());
    EXPECT_FALSE(ArchiveName::parse("a_29022023_1.zip")->validDate());
    EXPECT_FALSE(ArchiveName::parse("a_00012024_1.zip")->validDate());
}

} // namespace
} // namespace vardelo::model
