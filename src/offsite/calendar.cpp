/*
 * Checks calendar dates and turns them into day and second counts that can be subtracted, with
 * daysFromCivil as the common base, which expects a real date and does not check it.
 */
#include "offsite/calendar.h"

namespace vardelo::offsite {

namespace {
bool isLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Gives the days before a month counted from March: 0 for March, 31 for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days. For 1970-01-01, era 4 and doe 135080 add up to 719468, so the
    // result is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
} // namespace

bool isValidDate(int year, int month, int day) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    const int length = lengths[month - 1] + (month == 2 && isLeap(year) ? 1 : 0);
    return day <= length;
}

std::int64_t secondsOf(const platform::LocalTime& t) {
    return daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) *
               86400 +
           t.hour * 3600 + t.minute * 60 + t.second;
}

std::int64_t dayNumber(const CalendarDate& date) {
    return daysFromCivil(date.year, static_cast<unsigned>(date.month),
                         static_cast<unsigned>(date.day));
}

CalendarDate dateOf(const platform::LocalTime& t) {
    return {t.year, t.month, t.day};
}

} // namespace vardelo::offsite
