#include "model/archive_name.h"

#include <charconv>
#include <cstdio>

namespace vardelo::model {

namespace {

bool allDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

int digitsValue(std::string_view digits) {
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

bool isLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

ArchiveName::ArchiveName(std::string base, const platform::LocalTime& when, unsigned long n)
    : base(std::move(base)), day(when.day), month(when.month), year(when.year), number(n) {}

std::string ArchiveName::dayDigits() const {
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%04d", day % 100, month % 100, year % 10000);
    return text;
}

std::string ArchiveName::stem() const {
    return base + "_" + dayDigits() + "_" + std::to_string(number);
}

bool ArchiveName::validDate() const {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    const int last = month == 2 && isLeap(year) ? 29 : days[month - 1];
    return day <= last;
}

std::optional<ArchiveName> ArchiveName::parse(std::string_view name) {
    if (name.size() < 4)
        return std::nullopt;
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (extension != ".zip")
        return std::nullopt;
    std::string_view stem = name.substr(0, name.size() - 4);

    const auto lastBar = stem.rfind('_');
    if (lastBar == std::string_view::npos || !allDigits(stem.substr(lastBar + 1)))
        return std::nullopt;
    const std::string_view numberText = stem.substr(lastBar + 1);
    stem = stem.substr(0, lastBar);
    // "_<ddmmyyyy>" before it, after a base name of at least one character.
    if (stem.size() < 10 || stem[stem.size() - 9] != '_' ||
        !allDigits(stem.substr(stem.size() - 8)))
        return std::nullopt;
    const std::string_view date = stem.substr(stem.size() - 8);

    ArchiveName parsed;
    parsed.base = std::string(stem.substr(0, stem.size() - 9));
    parsed.day = digitsValue(date.substr(0, 2));
    parsed.month = digitsValue(date.substr(2, 2));
    parsed.year = digitsValue(date.substr(4, 4));
    unsigned long n = 0;
    const auto converted =
        std::from_chars(numberText.data(), numberText.data() + numberText.size(), n);
    // A number too large to hold is still one of ours by its form.
    parsed.number = converted.ec == std::errc{} ? n : 0;
    return parsed;
}

} // namespace vardelo::model
