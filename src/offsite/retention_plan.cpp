#include "offsite/retention_plan.h"

#include "model/archive_name.h"

#include <algorithm>

namespace vardelo::offsite {

using model::ArchiveName;
using model::equalIgnoringCase;

namespace {

bool anotherJobs(const std::string& name, const std::vector<std::string>& othersNames) {
    return std::any_of(othersNames.begin(), othersNames.end(), [&](const std::string& other) {
        return equalIgnoringCase(name, other) ||
               equalIgnoringCase(name, model::temporaryNameOf(other));
    });
}

RetentionItem judge(const ListingEntry& entry, const std::optional<ArchiveName>& sent,
                    const std::string& archiveName, const CalendarDate& today, int days,
                    const std::vector<std::string>& othersNames) {
    RetentionItem item;
    item.name = entry.name;
    const auto parsed = ArchiveName::parseWithTemporary(item.name);
    if (parsed)
        item.ageDays = dayNumber(today) - dayNumber({parsed->year, parsed->month, parsed->day});
    if (item.name.find_first_of("/\\") != std::string::npos) {
        item.reason = RetentionReason::InAnotherFolder;
    } else if (entry.kind != EntryKind::File) {
        item.reason = RetentionReason::NotAFile;
    } else if (!parsed) {
        item.reason = RetentionReason::NotAnArchive;
    } else if (equalIgnoringCase(item.name, archiveName)) {
        // Also in another case: a server that ignores case may list the file just stored under
        // the case an older one had.
        item.reason = RetentionReason::JustSent;
    } else if (!sent || !parsed->sameSeries(*sent)) {
        item.reason = RetentionReason::AnotherSeries;
    } else if (anotherJobs(item.name, othersNames)) {
        item.reason = RetentionReason::AnotherJob;
    } else if (parsed->temporary) {
        item.remove = item.ageDays > 1;
        item.reason =
            item.remove ? RetentionReason::LeftoverTemporary : RetentionReason::RecentTemporary;
    } else if (item.ageDays < 0) {
        item.reason = RetentionReason::InTheFuture;
    } else if (item.ageDays > days) {
        item.remove = true;
        item.reason = RetentionReason::OlderThanDays;
    } else if (item.ageDays == 0) {
        item.remove = true;
        item.reason = RetentionReason::SameDayOtherArchive;
    }
    return item;
}

} // namespace

RetentionPlan planRetention(const std::vector<ListingEntry>& entries, const CalendarDate& today,
                            const std::string& archiveName, int days,
                            const std::vector<std::string>& othersNames) {
    std::optional<ArchiveName> sent = ArchiveName::parseWithTemporary(archiveName);
    if (sent && sent->temporary)
        sent.reset();
    RetentionPlan plan;
    for (const ListingEntry& entry : entries)
        plan.items.push_back(judge(entry, sent, archiveName, today, days, othersNames));
    return plan;
}

std::vector<std::string> RetentionPlan::removed() const {
    std::vector<std::string> names;
    for (const RetentionItem& item : items)
        if (item.remove)
            names.push_back(item.name);
    return names;
}

std::vector<std::string> RetentionPlan::kept() const {
    std::vector<std::string> names;
    for (const RetentionItem& item : items)
        if (!item.remove)
            names.push_back(item.name);
    return names;
}

} // namespace vardelo::offsite
