/*
 * Builds dated archive names and reads them back. Building joins base, day and number; reading
 * takes the suffixes off the end, searches from the right for the date and number, and splits what
 * remains into base and extensions. parse is parseWithTemporary with temporary names turned away.
 * A name that does not fit gives nullopt.
 */
#include "model/archive_name.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace vardelo::model {

namespace {

constexpr std::string_view temporarySuffix = ".part";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Takes only the two- and four-digit pieces dateAndNumberAt has checked, so the conversion can
// neither fail nor overflow.
int digitsValue(std::string_view digits) {
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

bool isLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool isValidDate(int year, int month, int day) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month's range has to be settled before it indexes days.
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    return day <= (month == 2 && isLeap(year) ? 29 : days[month - 1]);
}

// "_<8 digits>_<digits>" starting at `at`, followed by "." at the returned position.
std::optional<std::size_t> dateAndNumberAt(std::string_view name, std::size_t at) {
    // Eleven characters is the shortest match: "_", eight digits, "_" and one digit. Testing the
    // length first keeps the fixed positions within the name.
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

ArchiveName::ArchiveName(std::string base, const platform::LocalTime& when, unsigned long n)
    : base(std::move(base)), day(when.day), month(when.month), year(when.year), number(n) {}

std::string ArchiveName::dayDigits() const {
    char text[16];
    // 5 March 2024 gives "05032024"; the padding matters because the reader cuts the date at fixed
    // positions.
    std::snprintf(text, sizeof text, "%02d%02d%04d", day % 100, month % 100, year % 10000);
    return text;
}

std::string ArchiveName::stem() const {
    return base + "_" + dayDigits() + "_" + std::to_string(number);
}

bool ArchiveName::sameSeries(const ArchiveName& other) const {
    return base == other.base && equalIgnoringCase(extensions, other.extensions);
}

std::optional<ArchiveName> ArchiveName::parseWithTemporary(std::string_view name) {
    ArchiveName parsed;
    if (name.ends_with(temporarySuffix)) {
        parsed.temporary = true;
        name.remove_suffix(temporarySuffix.size());
    }
    // An encrypted off-site copy is "<archive>.age".
    std::string_view archive = name;
    // Only archive is shortened; name keeps ".age", so "b_05032024_2.zip.age" yields the
    // extensions ".zip.age". The size test comes first because the subtraction would wrap on a
    // shorter name.
    if (archive.size() >= 4 && equalIgnoringCase(archive.substr(archive.size() - 4), ".age"))
        archive.remove_suffix(4);
    if (archive.size() < 4 || !equalIgnoringCase(archive.substr(archive.size() - 4), ".zip"))
        return std::nullopt;
    // Visits the last index down to 1 and never 0, so the base has at least one character.
    // "a_01012023_1_05032024_2.zip" matches at the later date and keeps "a_01012023_1" as its
    // base.
    for (std::size_t at = name.size(); at-- > 1;) {
        if (name[at] != '_')
            continue;
        const auto end = dateAndNumberAt(name, at);
        if (!end)
            continue;
        const std::string_view digits = name.substr(at + 1, 8);
        parsed.day = digitsValue(digits.substr(0, 2));
        parsed.month = digitsValue(digits.substr(2, 2));
        parsed.year = digitsValue(digits.substr(4, 4));
        // An impossible date in the rightmost match ends the search; a valid one further left is
        // not tried.
        if (!isValidDate(parsed.year, parsed.month, parsed.day))
            return std::nullopt;
        parsed.base = std::string(name.substr(0, at));
        const std::string_view numberText = name.substr(at + 10, *end - at - 10);
        unsigned long n = 0;
        const auto converted =
            std::from_chars(numberText.data(), numberText.data() + numberText.size(), n);
        // The text is known to be digits, so the only possible error is a number out of range.
        // Leading zeros are lost: "007" reads as 7, and fileName() then differs from the name
        // read.
        parsed.number = converted.ec == std::errc{} ? n : 0;
        parsed.extensions = std::string(name.substr(*end));
        return parsed;
    }
    return std::nullopt;
}

std::optional<ArchiveName> ArchiveName::parse(std::string_view name) {
    std::optional<ArchiveName> parsed = parseWithTemporary(name);
    if (parsed && parsed->temporary)
        return std::nullopt;
    return parsed;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first, since this form of std::equal reads as many characters
    // from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string temporaryNameOf(const std::string& archiveName) {
    return archiveName + std::string(temporarySuffix);
}

} // namespace vardelo::model
