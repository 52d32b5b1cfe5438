/*
 * Turns the text of an FTP directory listing into entries with a kind, a name and a modification
 * time, from Windows-style or Unix-style lines. parseListing cuts the text into lines for
 * parseListLine, which splits each into tokens, tries the Windows form, then the Unix one, and
 * refuses names with control characters. Tokens are offsets into the line, because a name must be
 * cut from the original text with its blanks intact. A line that fits neither form gives no entry
 * and does not stop the rest.
 */
#include "offsite/ftp_listing.h"

#include "offsite/calendar.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace vardelo::offsite {

namespace {

// Half-open range in the line: "ab  cd" gives {0, 2} and {4, 6}.
struct Token {
    std::size_t begin;
    std::size_t end;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::vector<Token> tokensOf(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        const std::size_t begin = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        tokens.push_back({begin, i});
    }
    return tokens;
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Takes digits only, and few of them: the callers check with allDigits first and pass at most
// four, so the int cannot overflow.
int numberOf(std::string_view digits) {
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// 1..12 for an English month abbreviation in any case, else 0.
int monthOf(std::string_view text) {
    static constexpr std::string_view months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() != 3)
        return 0;
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 0; i < 12; ++i)
        if (lower == months[i])
            return i + 1;
    return 0;
}

// "h:mm" or "hh:mm" into hour and minute.
bool readClock(std::string_view text, int& hour, int& minute) {
    const auto colon = text.find(':');
    // Exactly two characters must follow the colon: "9:05" has it at 1 and a size of 4, while
    // "9:5" and "123:05" fail.
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return false;
    const auto h = text.substr(0, colon), m = text.substr(colon + 1);
    if (!allDigits(h) || !allDigits(m))
        return false;
    hour = numberOf(h);
    minute = numberOf(m);
    return hour < 24 && minute < 60;
}

std::string_view restAfter(std::string_view line, const Token& token) {
    std::size_t i = token.end;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    return line.substr(i);
}

// The name after the column that ends at `token`: servers put exactly one blank there, so any
// further blank belongs to the name (a DELE of the name without it would hit another file).
std::string_view nameAfter(std::string_view line, const Token& token) {
    return token.end < line.size() ? line.substr(token.end + 1) : std::string_view();
}

bool holdsControlCharacter(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xc3 is negative and would count as below
        // 0x20, refusing accented names.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

EntryKind kindOf(char c) {
    switch (c) {
    case '-':
        return EntryKind::File;
    case 'd':
        return EntryKind::Folder;
    case 'l':
        return EntryKind::Link;
    default:
        return EntryKind::Other;
    }
}

// Lets a time lie up to one day ahead of `now`, so that a server whose clock or time zone runs
// ahead does not get its fresh files dated a year back.
bool withinTolerance(const platform::LocalTime& t, const platform::LocalTime& now) {
    return secondsOf(t) <= secondsOf(now) + 86400;
}

// Takes the latest year that does not put the date in the future: with `now` on 5 January 2025,
// "Dec 30" fails for 2025 and becomes 30 December 2024.
std::optional<platform::LocalTime> inferYear(int month, int day, int hour, int minute,
                                             const platform::LocalTime& now) {
    // A leap day can be up to eight years back (2096 -> 2104 has none in between).
    for (int year = now.year; year >= now.year - 8; --year) {
        if (!isValidDate(year, month, day))
            continue;
        platform::LocalTime t{year, month, day, hour, minute, 0, 0};
        if (withinTolerance(t, now))
            return t;
    }
    return std::nullopt;
}

// Finds the date by its shape, not by a column number, since the count of columns before it varies
// between servers: a month name with a number before it and a day and a time or year after it.
// Needs at least one token.
std::optional<ListingEntry> parseUnix(std::string_view line, const std::vector<Token>& tokens,
                                      const platform::LocalTime& now) {
    const std::string_view mode = line.substr(tokens[0].begin, tokens[0].end - tokens[0].begin);
    if (mode.size() < 10 || std::string_view("-dlbcps").find(mode[0]) == std::string_view::npos)
        return std::nullopt;
    auto text = [&](std::size_t i) {
        return line.substr(tokens[i].begin, tokens[i].end - tokens[i].begin);
    };
    // The bound leaves room for the day, the time or year, and a name. In "-rw-r--r-- 1 ftp ftp
    // 1024 Mar 05 14:30 a.zip" the month is token 5 of 9, so 5 + 3 is just within range.
    for (std::size_t i = 2; i + 3 < tokens.size(); ++i) {
        const int month = monthOf(text(i));
        const std::string_view dayText = text(i + 1);
        if (month == 0 || !allDigits(text(i - 1)) || !allDigits(dayText) || dayText.size() > 2)
            continue;
        const int day = numberOf(dayText);
        const std::string_view when = text(i + 2);
        std::optional<platform::LocalTime> modified;
        int hour = 0, minute = 0;
        // Without a clock the time is midnight. "9:05" is four characters too, but its colon fails
        // allDigits and sends it to readClock.
        if (when.size() == 4 && allDigits(when)) {
            const int year = numberOf(when);
            if (isValidDate(year, month, day))
                modified = platform::LocalTime{year, month, day, 0, 0, 0, 0};
        } else if (readClock(when, hour, minute)) {
            modified = inferYear(month, day, hour, minute, now);
        }
        // An owner or group may look like a month, so a date that does not hold up moves the
        // search on instead of ending it.
        if (!modified)
            continue;
        std::string_view name = nameAfter(line, tokens[i + 2]);
        if (name.empty())
            return std::nullopt;
        ListingEntry entry;
        entry.kind = kindOf(mode[0]);
        entry.modified = *modified;
        // Only a link's name is split, as a plain file may have the arrow in its own name. The
        // first arrow counts: "a -> b -> c" is the name "a" with the target "b -> c".
        const auto arrow = name.find(" -> ");
        if (entry.kind == EntryKind::Link && arrow != std::string_view::npos) {
            entry.linkTarget = std::string(name.substr(arrow + 4));
            name = name.substr(0, arrow);
            if (name.empty())
                return std::nullopt;
        }
        entry.name = std::string(name);
        return entry;
    }
    return std::nullopt;
}

// "MM-DD-YY" or "MM-DD-YYYY"
bool readWindowsDate(std::string_view text, int& year, int& month, int& day) {
    if ((text.size() != 8 && text.size() != 10) || text[2] != '-' || text[5] != '-')
        return false;
    const auto m = text.substr(0, 2), d = text.substr(3, 2), y = text.substr(6);
    if (!allDigits(m) || !allDigits(d) || !allDigits(y))
        return false;
    month = numberOf(m);
    day = numberOf(d);
    year = numberOf(y);
    // Two-digit years pivot at 70: 69 becomes 2069 and 70 becomes 1970.
    if (y.size() == 2)
        year += year < 70 ? 2000 : 1900;
    return isValidDate(year, month, day);
}

// "hh:mmAM" / "hh:mmPM" (12-hour clock) or "hh:mm" (24-hour clock)
bool readWindowsClock(std::string_view text, int& hour, int& minute) {
    std::string_view suffix;
    if (text.size() > 2) {
        std::string tail(text.substr(text.size() - 2));
        for (char& c : tail)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (tail == "AM" || tail == "PM") {
            // Points at a literal because `tail` is gone at the end of this block, while the
            // suffix is still read below.
            suffix = tail == "AM" ? "AM" : "PM";
            text = text.substr(0, text.size() - 2);
        }
    }
    if (!readClock(text, hour, minute))
        return false;
    if (suffix.empty())
        return true;
    if (hour < 1 || hour > 12)
        return false;
    // The remainder turns 12 into 0 before the afternoon's 12 is added: 12:15AM is 0:15, 12:15PM
    // is 12:15 and 01:30PM is 13:30.
    hour = hour % 12 + (suffix == "PM" ? 12 : 0);
    return true;
}

// Expects date, time, size or folder mark, then the name. The size is checked to be a number but
// not kept in the entry.
std::optional<ListingEntry> parseWindows(std::string_view line, const std::vector<Token>& tokens) {
    if (tokens.size() < 4)
        return std::nullopt;
    auto text = [&](std::size_t i) {
        return line.substr(tokens[i].begin, tokens[i].end - tokens[i].begin);
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (!readWindowsDate(text(0), year, month, day) || !readWindowsClock(text(1), hour, minute))
        return std::nullopt;
    const std::string_view size = text(2);
    ListingEntry entry;
    if (size == "<DIR>" || size == "<dir>") {
        entry.kind = EntryKind::Folder;
    } else {
        // Thousands separators are dropped before the check, so "1,234,567" passes as a number.
        std::string digits;
        for (char c : size)
            if (c != ',' && c != '.')
                digits += c;
        if (!allDigits(digits))
            return std::nullopt;
        entry.kind = EntryKind::File;
    }
    // A folder's name is padded to a column; a file's follows its size after one blank.
    const std::string_view name =
        entry.kind == EntryKind::Folder ? restAfter(line, tokens[2]) : nameAfter(line, tokens[2]);
    if (name.empty())
        return std::nullopt;
    entry.name = std::string(name);
    entry.modified = platform::LocalTime{year, month, day, hour, minute, 0, 0};
    return entry;
}

} // namespace

std::optional<ListingEntry> parseListLine(std::string_view line, const platform::LocalTime& now) {
    // A line end left on would become part of the name, and the control character check would then
    // refuse the entry.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    const std::vector<Token> tokens = tokensOf(line);
    // Drops lines such as "total 12", and guarantees parseUnix the first token it reads unchecked.
    if (tokens.size() < 4)
        return std::nullopt;
    // No line fits both forms: the Windows date starts with a digit, the Unix mode with a letter
    // or "-".
    auto entry = parseWindows(line, tokens);
    if (!entry)
        entry = parseUnix(line, tokens, now);
    // Such a name cannot be sent back in a command, and is no name this program gives.
    if (entry && (holdsControlCharacter(entry->name) || holdsControlCharacter(entry->linkTarget)))
        return std::nullopt;
    return entry;
}

std::vector<ListingEntry> parseListing(std::string_view text, const platform::LocalTime& now) {
    std::vector<ListingEntry> entries;
    while (!text.empty()) {
        // Without a line end, `end` is npos and substr takes all that is left, so an unterminated
        // last line is still parsed.
        const auto end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        if (auto entry = parseListLine(line, now))
            entries.push_back(std::move(*entry));
        if (end == std::string_view::npos)
            break;
        // CR LF is removed as one break; a lone CR or LF ends a line as well.
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crlf ? 2 : 1));
    }
    return entries;
}

} // namespace vardelo::offsite
