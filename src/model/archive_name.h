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
struct ArchiveName {
    std::string base;
    int day = 0;
    int month = 0;
    int year = 0;
    unsigned long number = 1;

    ArchiveName() = default;
    ArchiveName(std::string base, const platform::LocalTime& when, unsigned long number);

    // "<base>_<ddmmyyyy>_<n>": the archive's name without ".zip", which its tool log and
    // placeholder (".txt") share.
    std::string stem() const;
    std::string fileName() const { return stem() + ".zip"; }
    // The day as "ddmmyyyy".
    std::string dayDigits() const;
    // The day is a date of the calendar.
    bool validDate() const;
    bool sameDay(const platform::LocalTime& t) const {
        return day == t.day && month == t.month && year == t.year;
    }

    // A file name (no folder) of that form: a base of at least one character, eight digits,
    // a number of one or more digits, ".zip" in any letter case. Nothing when it is not one.
    static std::optional<ArchiveName> parse(std::string_view fileName);

    bool operator==(const ArchiveName&) const = default;
};

} // namespace vardelo::model
