/*
 * Turns the settings text into a Compression by trimming blanks at both ends and comparing the
 * rest without regard to ASCII case.
 */
#include "backup/compression.h"

#include <algorithm>

namespace vardelo::backup {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

Compression compressionFromSetting(std::string_view value) {
    while (!value.empty() && isBlank(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && isBlank(value.back()))
        value.remove_suffix(1);
    constexpr std::string_view rapida = "rapida";
    // Lengths must match too, so "rapida2" and "rapid" both give Normal; only value's letters are
    // lowered.
    bool fast =
        std::ranges::equal(value, rapida, [](char a, char b) { return asciiLower(a) == b; });
    return fast ? Compression::Rapida : Compression::Normal;
}

} // namespace vardelo::backup
