#pragma once

#include "platform/clock.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardelo::offsite {

enum class EntryKind { File, Folder, Link, Other };

// One entry of a detailed (LIST) listing. The time is the listing's own, without any
// time-zone conversion; a listing that gives no time gives midnight.
struct ListingEntry {
    std::string name;
    EntryKind kind = EntryKind::File;
    platform::LocalTime modified;
    std::string linkTarget; // links only
};

// Reads one line of a Unix-style ("-rw-r--r-- 1 o g 1234 Dec  5 14:30 name") or
// Windows/IIS-style ("12-05-26  02:30PM  <DIR>  name") listing. A line in the short Unix form
// (month, day, time, no year) gets the latest year that does not put it more than a day after
// now: a day of slack keeps a server whose clock or time zone runs ahead from making today's
// files a year old. The name is what follows the time or size column after one blank, so a
// leading blank of the name is kept. Lines that are neither (a "total" line, blanks, text), and
// names holding control characters, give nothing.
std::optional<ListingEntry> parseListLine(std::string_view line, const platform::LocalTime& now);

// Every entry of a listing, in its order; lines ended by LF, CR LF or a bare CR.
std::vector<ListingEntry> parseListing(std::string_view text, const platform::LocalTime& now);

} // namespace vardelo::offsite
