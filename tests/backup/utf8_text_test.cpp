/*
 * Feeds utf8Lines byte strings and compares the results byte for byte: a line of valid UTF-8 is
 * expected back as it was, another re-encoded from Latin-1.
 */
#include "backup/utf8_text.h"

#include <gtest/gtest.h>

namespace vardelo::backup {
namespace {

TEST(Utf8Lines, KeepsUtf8AndReadsEveryOtherLineAsLatin1) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    // The lone byte E9 becomes é, yet the C3 left at the end of "ação " is dropped.
    const Case cases[] = {
        {"UTF-8 stays", "não, ação, 日本, 🙂", "não, ação, 日本, 🙂"},
        {"Latin-1 line", "arquivo n\xe3o encontrado", "arquivo não encontrado"},
        {"Latin-1 ending in a letter that starts UTF-8", "caf\xe9", "café"},
        {"lines judged apart, CR LF kept", "código\r\nn\xe3o\r\nfim\n", "código\r\nnão\r\nfim\n"},
        {"UTF-8 cut inside its last character", "ação \xc3", "ação "},
        {"overlong form", "a\xc0\xaf", "aÀ¯"},
        {"surrogate", "\xed\xa0\x80", "í\xc2\xa0\xc2\x80"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8Lines(c.in), c.out) << c.what;
}

} // namespace
} // namespace vardelo::backup
