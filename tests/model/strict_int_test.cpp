/*
 * Fixes the exact texts that convert to an int, for the throwing StrToInt and for StrToIntDef,
 * which returns a fallback instead. Both must agree on every text, so each table is run through
 * the two of them.
 */
#include "model/strict_int.h"

#include <gtest/gtest.h>
#include <string>

namespace vardelo::model {
namespace {

TEST(StrToInt, AcceptsSignedDecimalIntegersInIntRange) {
    // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int.
    const std::pair<const char*, int> cases[] = {
        {"0", 0},
        {"3050", 3050},
        {"-7", -7},
        {"+42", 42},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (auto [text, expected] : cases) {
        EXPECT_EQ(StrToInt(text), expected) << text;
        // No row expects 99, so a fallback returned by mistake cannot pass as a conversion.
        EXPECT_EQ(StrToIntDef(text, 99), expected) << text;
    }
}

TEST(StrToInt, RefusesAnythingElseWithTheMessageNamingTheText) {
    const char* cases[] = {"",
                           " 1",
                           "1 ",
                           "1a",
                           "0x10",
                           "1.0",
                           "+",
                           "-",
                           "+-1",
                           "--1",
                           "2147483648",
                           "-2147483649",
                           "1e3",
                           "١٢٣",
                           "3 050",
                           "1 or 1=1",
                           "99999999999999999999999"};
    for (const char* text : cases) {
        EXPECT_EQ(StrToIntDef(text, 99), 99) << text;
        try {
            StrToInt(text);
            // Reached only if StrToInt returned; the failure is recorded and the remaining texts
            // are still tried.
            ADD_FAILURE() << "accepted " << text;
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.what(), "\"" + std::string(text) + "\" não é um número inteiro válido");
        }
    }
}

} // namespace
} // namespace vardelo::model
