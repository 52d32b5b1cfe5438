#pragma once

#include "platform/clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace vardelo::model {

// The name every archive of a run gets: "<base>_<ddmmyyyy>_<n>.zip", the base name of the
// job's target, the day of the run and the run's number of that day for that target (from 1).
// Publishing makes it, the start-of-day check looks for it, and the off-site retention reads
// it back; no other place knows the form.
//
// Read back, the extensions are whatever follows the number from its "." on, ending in ".zip" in
// any case (older versions named an archive "<base>_<ddmmyyyy>_<n>.txt.zip" when the target's
// name held ".txt"), or in ".zip.age" (an encrypted off-site copy); the upload's temporary copy
// of an archive adds ".part".
struct ArchiveName {
    std::string base;
    int day = 0;
    int month = 0;
    int year = 0;
    unsigned long number = 1; // 0 when too large to hold: the name is still of the form
    std::string extensions = ".zip";
    bool temporary = false; // read from an upload's temporary name

    ArchiveName() = default;
    ArchiveName(std::string base, const platform::LocalTime& when, unsigned long number);

    // "<base>_<ddmmyyyy>_<n>": the archive's name without ".zip", which its tool log and
    // placeholder (".txt") share.
    std::string stem() const;
    std::string fileName() const { return stem() + extensions; }
    // The day as "ddmmyyyy".
    std::string dayDigits() const;
    bool sameDay(const platform::LocalTime& t) const {
        return day == t.day && month == t.month && year == t.year;
    }
    // Archives of one job's target: the same base (exactly) and the same extensions (any case).
    bool sameSeries(const ArchiveName& other) const;

    // An archive's file name (no folder) of that form: a base of at least one character, "_",
    // eight digits that make a date of the calendar, "_", a number of one or more digits, the
    // extensions; the rightmost such "_<date>_<number>" counts, so a base that looks dated stays
    // the base. Nothing for any other name, a temporary one included.
    static std::optional<ArchiveName> parse(std::string_view fileName);
    // The same, also reading an upload's temporary name ("<archive>.part", temporary set).
    static std::optional<ArchiveName> parseWithTemporary(std::string_view fileName);

    bool operator==(const ArchiveName&) const = default;
};

// ASCII letters compared without case, as servers that ignore case compare names.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// The name under which an archive travels until it is whole on the server.
std::string temporaryNameOf(const std::string& archiveName);

} // namespace vardelo::model
