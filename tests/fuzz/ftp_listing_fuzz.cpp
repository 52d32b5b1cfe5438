// fuzz-link: vardelo_offsite
//
// The listing parser and the retention plan over any listing. Input: the name of the archive
// just sent, a line end, one byte for the retention age, then the listing. Whatever the server
// sends, the plan removes only names of the sent archive's own series in the archive form,
// never the sent archive itself, never a name dated after today, never a name that holds a
// control character or a folder part, and no entry without a name.
#include "model/archive_name.h"
#include "offsite/ftp_listing.h"
#include "offsite/retention_plan.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vardelo::offsite;

namespace {

bool holdsControlCharacter(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto end = input.find('\n');
    if (end == std::string_view::npos || end + 1 >= input.size())
        return 0;
    const std::string sent(input.substr(0, end));
    const int days = 1 + static_cast<unsigned char>(input[end + 1]) % 40;
    input.remove_prefix(end + 2);

    const vardelo::platform::LocalTime now{2024, 3, 5, 14, 0, 0, 2};
    const CalendarDate today{2024, 3, 5};
    const auto entries = parseListing(input, now);
    for (const ListingEntry& entry : entries)
        require(!entry.name.empty() && !holdsControlCharacter(entry.name));

    const RetentionPlan plan = planRetention(entries, today, sent, days);
    require(plan.items.size() == entries.size());
    const auto series = vardelo::model::ArchiveName::parseWithTemporary(sent);
    for (const RetentionItem& item : plan.items) {
        if (!item.remove)
            continue;
        const auto parsed = vardelo::model::ArchiveName::parseWithTemporary(item.name);
        require(parsed && series && !series->temporary && parsed->sameSeries(*series));
        require(!vardelo::model::equalIgnoringCase(item.name, sent));
        require(!holdsControlCharacter(item.name));
        require(item.name.find_first_of("/\\") == std::string::npos);
        require(CalendarDate{parsed->year, parsed->month, parsed->day} <= today);
    }
    return 0;
}
