/*
 * Reads local wall-clock time and prints it in fixed layouts, two of which are joined from shorter
 * ones.
 */
#include "platform/clock.h"

#include <cstdio>
#include <ctime>

namespace vardelo::platform {

LocalTime SystemClock::now() const {
    std::time_t raw = std::time(nullptr);
    std::tm parts{};
    localtime_r(&raw, &parts);
    LocalTime t;
    // tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.weekday = parts.tm_wday;
    return t;
}

const Clock& systemClock() {
    // Built on the first call, once even when threads race for it; callers share this one object.
    static const SystemClock clock;
    return clock;
}

namespace {
template <typename... Args> std::string printed(const char* format, Args... args) {
    // Three ints of at most 11 characters and two separators make 35, so 64 bytes hold any of the
    // layouts below.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}
} // namespace

std::string formatDate(const LocalTime& t) {
    return printed("%02d/%02d/%04d", t.day, t.month, t.year);
}
std::string formatTime(const LocalTime& t) {
    return printed("%02d:%02d:%02d", t.hour, t.minute, t.second);
}
std::string formatHourMinute(const LocalTime& t) {
    return printed("%02d:%02d", t.hour, t.minute);
}
std::string formatDateTime(const LocalTime& t) {
    return formatDate(t) + " " + formatTime(t);
}
std::string formatDayDigits(const LocalTime& t) {
    return printed("%02d%02d%04d", t.day, t.month, t.year);
}
std::string formatStampDigits(const LocalTime& t) {
    return formatDayDigits(t) + printed("%02d%02d%02d", t.hour, t.minute, t.second);
}

} // namespace vardelo::platform
