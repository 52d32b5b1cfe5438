#include "offsite/retention_plan.h"

#include "offsite/calendar.h"

#include <cctype>

namespace vardelo::offsite {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string baseName(const std::string& name) {
    const auto slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

bool isArchiveName(std::string_view name) {
    if (name.size() < 4)
        return false;
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".zip")
        return false;
    std::string_view stem = name.substr(0, name.size() - 4);
    // "_<n>" at the end
    std::size_t i = stem.size();
    while (i > 0 && isDigit(stem[i - 1]))
        --i;
    if (i == stem.size() || i == 0 || stem[i - 1] != '_')
        return false;
    stem = stem.substr(0, i - 1);
    // "_<ddmmyyyy>" before it, after a base name of at least one character
    if (stem.size() < 10 || stem[stem.size() - 9] != '_')
        return false;
    for (char c : stem.substr(stem.size() - 8))
        if (!isDigit(c))
            return false;
    return true;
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
