#include "platform/secret_mask.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vardelo::platform {
namespace {

TEST(MaskSecrets, HidesWholeOccurrencesOnlyAndNeverInsideANameOrAReplacement) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> secrets;
        std::vector<std::string> names;
        std::string expected;
    };
    const Case cases[] = {
        {"every occurrence",
         "senha s3cret, de novo s3cret.",
         {"s3cret"},
         {},
         "senha ****, de novo ****."},
        // A password made of asterisks in a text that holds them, and in a text already masked.
        {"asterisks",
         "a * b ** c *** d **** e *****",
         {"****"},
         {},
         "a * b ** c *** d **** e ****"},
        {"asterisks already masked", "x ****", {"****", "***", "**", "*"}, {}, "x ****"},
        // Short passwords are left alone: masking them would spell them out.
        {"one letter", "Access denied for user 'bk'", {"e"}, {"bk"}, "Access denied for user 'bk'"},
        {"three letters", "ab abc abcd", {"abc"}, {}, "ab abc abcd"},
        {"four characters, some not ASCII", "senha ação! fim", {"ação"}, {}, "senha ****! fim"},
        // Inside the user name the password stays, or the mask would tell it is part of the name.
        {"part of the user name",
         "user 'backup'@'%' senha back1",
         {"back"},
         {"backup"},
         "user 'backup'@'%' senha ****1"},
        {"the user name itself",
         "Access denied for user 'admin'",
         {"admin"},
         {"admin"},
         "Access denied for user 'admin'"},
        {"overlapping occurrences", "aaaaaa-aaaa", {"aaaa"}, {}, "****-****"},
        {"two secrets that overlap", "xx12345678yy", {"1234", "5678", "3456"}, {}, "xx****yy"},
        {"empty secret and no secret", "texto", {"", "zzzz"}, {""}, "texto"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maskSecrets(c.text, c.secrets, c.names), c.expected) << c.what;
}

} // namespace
} // namespace vardelo::platform
