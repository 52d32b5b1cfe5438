#pragma once

#include "offsite/calendar.h"
#include "offsite/ftp_listing.h"

#include <string>
#include <vector>

namespace vardelo::offsite {

enum class RetentionReason {
    OlderThanDays,       // deleted: dated more whole days before today than the retention age
    SameDayOtherArchive, // deleted: another archive of this job dated today
    LeftoverTemporary,   // deleted: an upload's temporary copy dated more than a day back
    WithinAge,           // kept
    JustSent,            // kept: the archive this upload stored
    InTheFuture,         // kept: dated after today
    RecentTemporary,     // kept: a temporary copy that may belong to an upload under way
    AnotherSeries,       // kept: an archive of another job (another base name or extension)
    AnotherJob,          // kept: a name the catalog gives another job
    InAnotherFolder,     // kept: an entry whose name has a folder part, not of this folder
    NotAnArchive,        // kept: a name this program never gives
    NotAFile,            // kept: a folder, a link or another special entry
};

struct RetentionItem {
    std::string name; // without any folder part
    bool remove = false;
    RetentionReason reason = RetentionReason::WithinAge;
    long long ageDays = 0; // today minus the date in the name; 0 when the name has none
};

// What a retention does with one folder listing, entry by entry in the listing's order.
struct RetentionPlan {
    std::vector<RetentionItem> items;

    std::vector<std::string> removed() const;
    std::vector<std::string> kept() const;
};

// Only regular files of the same job as the archive just sent are ever removed (the same base
// name and extensions, see model::ArchiveName), and never that archive. Their age and day come from
// the date in their names, never from the listing's time (servers list in their own zone and drop
// the year): those older than `days` whole days go, and those dated `today` under another number,
// so the folder keeps one archive per day for `days` days. A name dated after today is kept. A
// temporary copy of the job's goes once it is dated more than a day back. With an archive name
// that is not of the archive form nothing is removed. A name in `othersNames` (the catalog's
// names of other jobs), or the temporary copy of one, is kept whatever it looks like; so is an
// entry whose name holds a folder part ("sub/x", "../x", "..\x"): it names no file of this folder.
RetentionPlan planRetention(const std::vector<ListingEntry>& entries, const CalendarDate& today,
                            const std::string& archiveName, int days,
                            const std::vector<std::string>& othersNames = {});

} // namespace vardelo::offsite
