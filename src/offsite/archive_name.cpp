/*
 * Recognises archive names and takes them apart, working from the end of the name.
 * parseArchiveName strips the temporary suffix, requires ".zip", and then offers each "_" from
 * right to left to dateAndNumberAt until one begins a date and number. isArchiveName rests on that
 * result, and temporaryNameOf adds the same suffix that the parser removes.
 */
#include "offsite/archive_name.h"

#include <algorithm>

namespace vardelo::offsite {

namespace {

constexpr std::string_view temporarySuffix = ".part";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Its callers pass at most four characters already known to be digits, so the value cannot
// overflow.
int numberOf(std::string_view digits) {
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// "_<8 digits>_<digits>" starting at `at`, followed by "." at the returned position.
std::optional<std::size_t> dateAndNumberAt(std::string_view name, std::size_t at) {
    // 11 is the shortest match: "_", eight digits, "_" and one digit.
    if (at + 11 > name.size() || name[at] != '_' || name[at + 9] != '_')
        return std::nullopt;
    for (std::size_t i = at + 1; i < at + 9; ++i)
        if (!isDigit(name[i]))
            return std::nullopt;
    std::size_t end = at + 10;
    while (end < name.size() && isDigit(name[end]))
        ++end;
    if (end == at + 10 || end >= name.size() || name[end] != '.')
        return std::nullopt;
    return end;
}

} // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first, so std::equal does not read past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

bool ArchiveName::sameSeries(const ArchiveName& other) const {
    return base == other.base && equalIgnoringCase(extensions, other.extensions);
}

std::optional<ArchiveName> parseArchiveName(std::string_view name) {
    ArchiveName parsed;
    // The suffix must match exactly, while ".zip" below may be in any case.
    if (name.ends_with(temporarySuffix)) {
        parsed.temporary = true;
        name.remove_suffix(temporarySuffix.size());
    }
    if (name.size() < 4 || !equalIgnoringCase(name.substr(name.size() - 4), ".zip"))
        return std::nullopt;
    // The rightmost match, so a base that itself looks dated stays the base.
    for (std::size_t at = name.size(); at-- > 1;) {
        if (name[at] != '_')
            continue;
        const auto end = dateAndNumberAt(name, at);
        if (!end)
            continue;
        // In "loja_01022024_3.zip" the "_" at 13 has too little after it; the one at 4 matches
        // with end 15. That gives base "loja", 1 February 2024, number "3" and extensions ".zip".
        const std::string_view digits = name.substr(at + 1, 8);
        const CalendarDate date{numberOf(digits.substr(4, 4)), numberOf(digits.substr(2, 2)),
                                numberOf(digits.substr(0, 2))};
        // An impossible date ends the search; no "_" further left is tried.
        if (!isValidDate(date.year, date.month, date.day))
            return std::nullopt;
        parsed.base = std::string(name.substr(0, at));
        parsed.date = date;
        parsed.number = std::string(name.substr(at + 10, *end - at - 10));
        parsed.extensions = std::string(name.substr(*end));
        return parsed;
    }
    return std::nullopt;
}

bool isArchiveName(std::string_view name) {
    const auto parsed = parseArchiveName(name);
    return parsed && !parsed->temporary;
}

std::string temporaryNameOf(const std::string& archiveName) {
    return archiveName + std::string(temporarySuffix);
}

} // namespace vardelo::offsite
