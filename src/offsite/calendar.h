#pragma once

#include "platform/clock.h"

#include <compare>
#include <cstdint>

namespace vardelo::offsite {

// A day of the calendar, without time or zone.
struct CalendarDate {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31

    auto operator<=>(const CalendarDate&) const = default;
};

bool isValidDate(int year, int month, int day);
// Seconds from 1970-01-01 00:00:00 of the same (local, zone-less) reckoning: only differences
// between two such values mean anything.
std::int64_t secondsOf(const platform::LocalTime& t);
// Days from 1970-01-01 (proleptic Gregorian calendar).
std::int64_t dayNumber(const CalendarDate& date);
CalendarDate dateOf(const platform::LocalTime& t);

} // namespace vardelo::offsite
