#pragma once

#include "offsite/calendar.h"
#include "offsite/ftp_listing.h"

#include <string>
#include <string_view>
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
    NewestGood,          // kept: older than the age, but the job's newest archive
    Minimum,             // kept: older than the age, but among the job's newest (the floor)
    Weekly,              // kept: older than the age, but the newest of one of the last weeks
    Monthly,             // kept: older than the age, but the newest of one of the last months
};

// The reason as the logs give it, in Portuguese.
std::string_view reasonText(RetentionReason reason);
// Kept by the generations although older than the daily window: the logs say why.
bool keptByGenerations(RetentionReason reason);

// What is kept beyond the daily window ([RETENCAO]).
struct Generations {
    int minimum = 0; // the job's newest archives always kept, whatever their age
    int weeks = 0;   // the newest archive of each of the last weeks that have one
    int months = 0;  // the newest archive of each of the last months that have one
};

struct RetentionRules {
    int days = 7; // the daily window: archives dated more whole days back than this go
    Generations generations{};
    // The server's daily window: of today's archives only the one just sent stays.
    bool oneArchiveToday = true;
    // An upload's temporary copies (".part") are the job's and go once old; otherwise they are
    // not archives.
    bool temporaries = true;

    // The server's rules after an upload ([FTP] LIMPARAPOS) and the target folder's after a
    // good run ([RETENCAO] LOCALDIAS).
    static RetentionRules remote(int days, Generations generations = {}) {
        return {days, generations, true, true};
    }
    static RetentionRules local(int days, Generations generations) {
        return {days, generations, false, false};
    }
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

// The one plan of both retentions, the server's and the target folder's. Only regular files of
// the same job as the archive just made are ever removed (the same base name and extensions, see
// model::ArchiveName), and never that archive. Their age and day come from the date in their
// names, never from the listing's time (servers list in their own zone and drop the year): those
// older than `days` whole days go and, with oneArchiveToday, those dated `today` under another
// number, so the folder keeps one archive per day for `days` days. A name dated after today is
// kept. A temporary copy of the job's goes once it is dated more than a day back. With an archive
// name that is not of the archive form nothing is removed. A name in `othersNames` (the catalog's
// names of other jobs), or the temporary copy of one, is kept whatever it looks like; so is an
// entry whose name holds a folder part ("sub/x", "../x", "..\x"): it names no file of this folder.
//
// Of those too old, the generations keep, counting the job's archives newest first (by date and
// number, the one just made among them even when the listing lacks it, today's others that go
// not counted): the newest one, the first `minimum`, and the newest of each of the first `weeks`
// weeks (Monday to Sunday) and `months` calendar months that have an archive.
RetentionPlan planRetention(const std::vector<ListingEntry>& entries, const CalendarDate& today,
                            const std::string& archiveName, const RetentionRules& rules,
                            const std::vector<std::string>& othersNames = {});

// The server's plan without generations.
inline RetentionPlan planRetention(const std::vector<ListingEntry>& entries,
                                   const CalendarDate& today, const std::string& archiveName,
                                   int days, const std::vector<std::string>& othersNames = {}) {
    return planRetention(entries, today, archiveName, RetentionRules::remote(days), othersNames);
}

} // namespace vardelo::offsite
