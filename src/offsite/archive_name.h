#pragma once

#include "offsite/calendar.h"

#include <optional>
#include <string>
#include <string_view>

namespace vardelo::offsite {

// The parts of an archive name as publishing forms it: "<base>_<ddmmyyyy>_<n><extensions>",
// where the extensions begin with "." and end in ".zip" in any case (".zip", or ".txt.zip" when
// the target's name held ".txt"). The upload's temporary copy of an archive adds ".part".
struct ArchiveName {
    std::string base;
    CalendarDate date;
    std::string number;
    std::string extensions; // without ".part"
    bool temporary = false;

    // Archives of one job's target: the same base (exactly) and the same extensions (any case).
    bool sameSeries(const ArchiveName& other) const;
};

// Nothing when the name is not of that form (the date must be a real one; the last
// "_<8 digits>_<digits>" before the extensions is the date and number).
std::optional<ArchiveName> parseArchiveName(std::string_view name);

// An archive name, not a temporary one.
bool isArchiveName(std::string_view name);

// ASCII letters compared without case, as servers that ignore case compare names.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// The name under which an archive travels until it is whole on the server.
std::string temporaryNameOf(const std::string& archiveName);

} // namespace vardelo::offsite
