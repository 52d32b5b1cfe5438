#pragma once

#include "offsite/ftp_listing.h"
#include "platform/clock.h"

#include <string>
#include <string_view>
#include <vector>

namespace vardelo::offsite {

enum class RetentionReason {
    OlderThanDays,       // deleted: more whole days old than the retention age
    SameDayOtherArchive, // deleted: another archive of the upload's day
    WithinAge,           // kept
    JustSent,            // kept: the archive this upload stored
    NotAnArchive,        // kept: a name this program never gives
    NotAFile,            // kept: a folder, a link or another special entry
};

struct RetentionItem {
    std::string name; // without any folder part
    bool remove = false;
    RetentionReason reason = RetentionReason::WithinAge;
    long long ageDays = 0;
};

// What a retention does with one folder listing, entry by entry in the listing's order.
struct RetentionPlan {
    std::vector<RetentionItem> items;

    std::vector<std::string> removed() const;
    std::vector<std::string> kept() const;
};

// The names of this program's archives (model::ArchiveName): "<base>_<ddmmyyyy>_<n>.zip", the
// extension in any case.
bool isArchiveName(std::string_view name);

// Whole days between two moments, whichever comes first.
long long wholeDaysBetween(const platform::LocalTime& a, const platform::LocalTime& b);

// Only regular files with an archive name are ever removed, and never the archive just sent:
// those older than `days` whole days, and those dated `today` ("dd/MM/yyyy", the day the upload
// started) under another name, so the folder keeps one archive per day for `days` days.
RetentionPlan planRetention(const std::vector<ListingEntry>& entries,
                            const platform::LocalTime& now, const std::string& today,
                            const std::string& archiveName, int days);

} // namespace vardelo::offsite
