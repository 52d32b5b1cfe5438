// The LIST parser over lines as real servers send them.
#include "offsite/ftp_listing.h"

#include <array>
#include <gtest/gtest.h>

namespace vardelo::offsite {
namespace {

using platform::LocalTime;

const LocalTime kNow{2026, 12, 15, 10, 0, 0, 2}; // Tuesday 15/12/2026 10:00

struct LineCase {
    const char* line;
    std::string name;
    EntryKind kind;
    LocalTime modified;
    std::string linkTarget = "";
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class ListLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListLine, GivesNameKindAndTime) {
    const LineCase& c = GetParam();
    const auto entry = parseListLine(c.line, kNow);
    ASSERT_TRUE(entry.has_value()) << c.line;
    EXPECT_EQ(entry->name, c.name);
    EXPECT_EQ(entry->kind, c.kind);
    EXPECT_EQ(entry->linkTarget, c.linkTarget);
    const LocalTime& t = entry->modified;
    EXPECT_EQ((std::array{t.year, t.month, t.day, t.hour, t.minute}),
              (std::array{c.modified.year, c.modified.month, c.modified.day, c.modified.hour,
                          c.modified.minute}))
        << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ListLine,
    ::testing::Values(
        // pyftpdlib and vsftpd: zero-padded day
        LineCase{"-rw-r--r--   1 root     root         8343 Dec 05 14:30 bkp_05122026_1.zip",
                 "bkp_05122026_1.zip",
                 EntryKind::File,
                 {2026, 12, 5, 14, 30}},
        // ls and ProFTPD: blank-padded day, CR LF ending
        LineCase{"-rw-r--r--    1 ftp      ftp        104857 Dec  5 14:30 bkp_05122026_2.zip\r",
                 "bkp_05122026_2.zip",
                 EntryKind::File,
                 {2026, 12, 5, 14, 30}},
        // year form: midnight of that day
        LineCase{"-rw-r--r--    1 ftp      ftp          1024 Nov 10  2025 velho_10112025_1.zip",
                 "velho_10112025_1.zip",
                 EntryKind::File,
                 {2025, 11, 10, 0, 0}},
        // time form later in the year than today: last year's
        LineCase{"-rw-r--r--    1 ftp      ftp          1024 Dec 20 08:00 dez.zip",
                 "dez.zip",
                 EntryKind::File,
                 {2025, 12, 20, 8, 0}},
        // a few hours ahead (server clock or zone ahead): still today, not last year
        LineCase{"-rw-r--r--    1 ftp      ftp          1024 Dec 15 13:00 adiante.zip",
                 "adiante.zip",
                 EntryKind::File,
                 {2026, 12, 15, 13, 0}},
        LineCase{"-rw-r--r--    1 ftp      ftp          1024 Jan  1 00:05 ano_novo.zip",
                 "ano_novo.zip",
                 EntryKind::File,
                 {2026, 1, 1, 0, 5}},
        // a leap day in the time form goes back to the last year that had one
        LineCase{"-rw-r--r--    1 ftp      ftp          1024 Feb 29 12:00 bissexto.zip",
                 "bissexto.zip",
                 EntryKind::File,
                 {2024, 2, 29, 12, 0}},
        LineCase{"-rw-r--r--    1 ftp      ftp          1024 Dec 05 14:30 nome com  espaços.zip",
                 "nome com  espaços.zip",
                 EntryKind::File,
                 {2026, 12, 5, 14, 30}},
        // blanks leading a name are part of it (a DELE without them names another file)
        LineCase{"-rw-r--r--    1 ftp      ftp          1024 Dec 05 14:30   bkp_05122026_1.zip",
                 "  bkp_05122026_1.zip",
                 EntryKind::File,
                 {2026, 12, 5, 14, 30}},
        LineCase{"-rw-r--r--    1 ftp      ftp          1024 Nov 10  2025  velho.zip",
                 " velho.zip",
                 EntryKind::File,
                 {2025, 11, 10, 0, 0}},
        LineCase{"drwxr-xr-x    2 ftp      ftp          4096 Dec  1 09:00 pasta antiga",
                 "pasta antiga",
                 EntryKind::Folder,
                 {2026, 12, 1, 9, 0}},
        LineCase{"lrwxrwxrwx    1 ftp      ftp            11 Dec  1 09:00 ultimo.zip -> a b.zip",
                 "ultimo.zip",
                 EntryKind::Link,
                 {2026, 12, 1, 9, 0},
                 "a b.zip"},
        // no group column, month in capitals
        LineCase{"-rw-r--r-- 1 ftp 77 DEC 3 2024 sem_grupo.zip",
                 "sem_grupo.zip",
                 EntryKind::File,
                 {2024, 12, 3, 0, 0}},
        // a name that itself looks like a date
        LineCase{"-rw-r--r--    1 ftp      ftp             5 Dec  2 10:00 Dec 05 14:30 x",
                 "Dec 05 14:30 x",
                 EntryKind::File,
                 {2026, 12, 2, 10, 0}},
        // Windows/IIS
        LineCase{"12-05-26  02:30PM       <DIR>          pasta iis",
                 "pasta iis",
                 EntryKind::Folder,
                 {2026, 12, 5, 14, 30}},
        LineCase{"12-05-26  12:10AM              1048576 bkp_05122026_1.zip",
                 "bkp_05122026_1.zip",
                 EntryKind::File,
                 {2026, 12, 5, 0, 10}},
        LineCase{"03-07-2024  11:59AM                 1,234 relatório março.zip",
                 "relatório março.zip",
                 EntryKind::File,
                 {2024, 3, 7, 11, 59}},
        LineCase{"03-07-2024  11:59AM                 1,234  com espaço.zip",
                 " com espaço.zip",
                 EntryKind::File,
                 {2024, 3, 7, 11, 59}}));

TEST(ListLine, LinesWithoutAnEntryGiveNothing) {
    for (const char* line :
         {"", "total 12", "   ", "226 Transfer complete.", "-rw-r--r-- 1 ftp ftp 12 Foo 05 14:30 x",
          "-rw-r--r-- 1 ftp ftp 12 Dec 05 14:30", "13-45-26  02:30PM  <DIR>  mes invalido",
          // a name no command can carry
          "-rw-r--r-- 1 ftp ftp 12 Dec 05 14:30 a\tb.zip",
          "-rw-r--r-- 1 ftp ftp 12 Dec 05 14:30 a\x7f",
          "lrwxrwxrwx 1 ftp ftp 12 Dec 05 14:30 a.zip -> b\x01",
          // a link whose name is empty
          "lrwxrwxrwx 1 ftp ftp 12 Dec 05 1:00  -> ", "lrwxrwxrwx 1 ftp ftp 12 Dec 05 14:30  -> x"})
        EXPECT_FALSE(parseListLine(line, kNow).has_value()) << '"' << line << '"';
}

TEST(Listing, KeepsOrderSkipsNoiseAndTakesBothLineEndings) {
    const std::string text = "total 8\r\n"
                             "-rw-r--r-- 1 ftp ftp 1 Dec 05 14:30 b.zip\r\n"
                             "drwxr-xr-x 2 ftp ftp 4096 Dec  5 14:31 a\n"
                             "-rw-r--r-- 1 ftp ftp 1 Nov 10  2025 c.zip";
    const auto entries = parseListing(text, kNow);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "b.zip");
    EXPECT_EQ(entries[1].name, "a");
    EXPECT_EQ(entries[1].kind, EntryKind::Folder);
    EXPECT_EQ(entries[2].name, "c.zip");
    EXPECT_TRUE(parseListing("", kNow).empty());
}

// A bare CR ends a line: read as one line, it would merge two entries into one name holding the
// CR, which no command can carry.
TEST(Listing, BareCarriageReturnEndsALine) {
    const std::string text = "-rw-r--r-- 1 ftp ftp 1 Nov 10  2025 a_10112025_1.zip\r"
                             "-rw-r--r-- 1 ftp ftp 1 Nov 11  2025 a_11112025_1.zip\r\r\n"
                             "-rw-r--r-- 1 ftp ftp 1 Nov 12  2025 a_12112025_1.zip\r";
    std::vector<std::string> names;
    for (const ListingEntry& entry : parseListing(text, kNow))
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a_10112025_1.zip", "a_11112025_1.zip",
                                               "a_12112025_1.zip"}));
}

} // namespace
} // namespace vardelo::offsite
