#pragma once

#include <string>

namespace vardelo::platform {

// A moment of local wall-clock time, as the schedule and the file names see it.
struct LocalTime {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0; // 0 = Sunday .. 6 = Saturday
};

// The program never reads the system clock directly, so tests can set the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    LocalTime now() const override;
};

// The process-wide clock unless a test hands another one in.
const Clock& systemClock();

std::string formatDate(const LocalTime& t);        // dd/mm/yyyy
std::string formatTime(const LocalTime& t);        // hh:mm:ss
std::string formatHourMinute(const LocalTime& t);  // hh:mm
std::string formatDateTime(const LocalTime& t);    // dd/mm/yyyy hh:mm:ss
std::string formatDayDigits(const LocalTime& t);   // ddmmyyyy
std::string formatStampDigits(const LocalTime& t); // ddmmyyyyhhmmss

} // namespace vardelo::platform
