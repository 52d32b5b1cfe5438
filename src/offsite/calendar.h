#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <string>

namespace vardelo::offsite {

bool isValidDate(int year, int month, int day);
// Seconds from 1970-01-01 00:00:00 of the same (local, zone-less) reckoning: only differences
// between two such values mean anything.
std::int64_t secondsOf(const platform::LocalTime& t);
// "dd/MM/yyyy"
std::string dateText(const platform::LocalTime& t);

} // namespace vardelo::offsite
