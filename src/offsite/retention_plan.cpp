#include "offsite/retention_plan.h"

#include "model/archive_name.h"
#include "offsite/calendar.h"

namespace vardelo::offsite {

namespace {

std::string baseName(const std::string& name) {
    const auto slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

bool isArchiveName(std::string_view name) {
    return model::ArchiveName::parse(name).has_value();
}

long long wholeDaysBetween(const platform::LocalTime& a, const platform::LocalTime& b) {
    long long seconds = secondsOf(a) - secondsOf(b);
    if (seconds < 0)
        seconds = -seconds;
    return seconds / 86400;
}

RetentionPlan planRetention(const std::vector<ListingEntry>& entries,
                            const platform::LocalTime& now, const std::string& today,
                            const std::string& archiveName, int days) {
    RetentionPlan plan;
    for (const ListingEntry& entry : entries) {
        RetentionItem item;
        item.name = baseName(entry.name);
        item.ageDays = wholeDaysBetween(entry.modified, now);
        if (entry.kind != EntryKind::File) {
            item.reason = RetentionReason::NotAFile;
        } else if (!isArchiveName(item.name)) {
            item.reason = RetentionReason::NotAnArchive;
        } else if (item.name == archiveName) {
            item.reason = RetentionReason::JustSent;
        } else if (item.ageDays > days) {
            item.remove = true;
            item.reason = RetentionReason::OlderThanDays;
        } else if (dateText(entry.modified) == today) {
            item.remove = true;
            item.reason = RetentionReason::SameDayOtherArchive;
        }
        plan.items.push_back(std::move(item));
    }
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
