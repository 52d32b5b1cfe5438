/*
 * Checks how a setting's text becomes a Compression: letter case and surrounding blanks do not
 * matter, and a value that is not the fast name falls back to Normal.
 */
#include "backup/compression.h"

#include <gtest/gtest.h>

namespace vardelo::backup {
namespace {

TEST(CompressionFromSetting, OnlyRapidaSelectsTheFastCompressor) {
    const std::pair<const char*, Compression> cases[] = {
        {"rapida", Compression::Rapida},    {"RAPIDA", Compression::Rapida},
        {" Rapida\r", Compression::Rapida}, {"normal", Compression::Normal},
        {"", Compression::Normal},          {"rapidas", Compression::Normal},
        {"rápida", Compression::Normal},    {"1", Compression::Normal},
    };
    // The quotes printed around the value keep blanks and an empty text visible in a failure.
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(compressionFromSetting(value), expected) << '"' << value << '"';
}

} // namespace
} // namespace vardelo::backup
