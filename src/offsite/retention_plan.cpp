/*
 * Decides for each entry of one folder listing whether it goes or stays, and why. planRetention
 * parses the name of the archive just made, has judge give each entry a verdict from its name,
 * kind and age, then hands the job's own archives to keepGenerations, which can only turn an age
 * removal back into a keep. That order matters, because keepGenerations works on the reasons judge
 * wrote and changes them in place. Nothing is deleted here: the result is a plan, from which
 * removed() and kept() pick the names.
 */
#include "offsite/retention_plan.h"

#include "model/archive_name.h"

#include <algorithm>
#include <optional>
#include <set>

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

// The first test that fits wins, and those that rule an entry out come before those that remove.
// So a removing branch is reached only by a plain file of the sent archive's series that no other
// job claims. The parsed name goes back to the caller, which needs its date and number for the
// generations.
RetentionItem judge(const ListingEntry& entry, const std::optional<ArchiveName>& sent,
                    const std::string& archiveName, const CalendarDate& today,
                    const RetentionRules& rules, const std::vector<std::string>& othersNames,
                    std::optional<ArchiveName>& parsed) {
    RetentionItem item;
    item.name = entry.name;
    parsed = ArchiveName::parseWithTemporary(item.name);
    // With temporaries off, a temporary copy counts as a name that is no archive, so it can never
    // be removed.
    if (parsed && parsed->temporary && !rules.temporaries)
        parsed.reset();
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
        // A copy dated yesterday may come from an upload that began before midnight. The daily
        // window has no say here.
        item.remove = item.ageDays > 1;
        item.reason =
            item.remove ? RetentionReason::LeftoverTemporary : RetentionReason::RecentTemporary;
    } else if (item.ageDays < 0) {
        item.reason = RetentionReason::InTheFuture;
    } else if (item.ageDays > rules.days) {
        // With days = 7, an archive dated 7 days back stays and one dated 8 days back goes, unless
        // keepGenerations spares it.
        item.remove = true;
        item.reason = RetentionReason::OlderThanDays;
    } else if (item.ageDays == 0 && rules.oneArchiveToday) {
        item.remove = true;
        item.reason = RetentionReason::SameDayOtherArchive;
    }
    return item;
}

// One of the job's archives, in the order the generations count them.
struct Counted {
    std::int64_t day;
    unsigned long number;
    int month;           // year * 12 + month - 1
    RetentionItem* item; // nullptr: the archive just made, missing from the listing
};

std::int64_t weekOf(std::int64_t day) {
    // 1970-01-01 was a Thursday: weeks begin on Mondays.
    const std::int64_t shifted = day + 3;
    // Day 3, a Sunday, gives 6 / 7 = 0 and day 4, a Monday, gives 7 / 7 = 1. Division truncates
    // toward zero, so negative values are moved down first: day -4, a Sunday, gives (-1 - 6) / 7 =
    // -1, not 0.
    return shifted >= 0 ? shifted / 7 : (shifted - 6) / 7;
}

void keepGenerations(std::vector<Counted>& counted, const Generations& generations) {
    // Newest first is what makes the first archive met in a week or month its newest.
    std::sort(counted.begin(), counted.end(), [](const Counted& a, const Counted& b) {
        return a.day != b.day ? a.day > b.day : a.number > b.number;
    });
    std::set<std::int64_t> weeks, months;
    for (std::size_t i = 0; i < counted.size(); ++i) {
        const Counted& c = counted[i];
        std::optional<RetentionReason> keep;
        if (i == 0)
            keep = RetentionReason::NewestGood;
        else if (i < static_cast<std::size_t>(std::max(generations.minimum, 0)))
            keep = RetentionReason::Minimum;
        // Weeks and months are used up whatever already keeps the archive, so the generations
        // overlap the daily window instead of starting after it. With weeks = 2 and archives in
        // weeks 10, 10, 9 and 8, the first and third open a week and the last finds the set full.
        const bool newWeek =
            !weeks.contains(weekOf(c.day)) &&
            weeks.size() < static_cast<std::size_t>(std::max(generations.weeks, 0));
        if (newWeek)
            weeks.insert(weekOf(c.day));
        const bool newMonth =
            !months.contains(c.month) &&
            months.size() < static_cast<std::size_t>(std::max(generations.months, 0));
        if (newMonth)
            months.insert(c.month);
        if (!keep && newWeek)
            keep = RetentionReason::Weekly;
        if (!keep && newMonth)
            keep = RetentionReason::Monthly;
        // A null item still took its place in the count, but there is no entry to change. Removals
        // for other reasons stand.
        if (keep && c.item && c.item->remove && c.item->reason == RetentionReason::OlderThanDays) {
            c.item->remove = false;
            c.item->reason = *keep;
        }
    }
}

} // namespace

std::string_view reasonText(RetentionReason reason) {
    switch (reason) {
    case RetentionReason::OlderThanDays:
        return "mais antigo que o prazo em dias";
    case RetentionReason::SameDayOtherArchive:
        return "outro arquivo do dia";
    case RetentionReason::LeftoverTemporary:
        return "cópia temporária antiga";
    case RetentionReason::WithinAge:
        return "dentro do prazo em dias";
    case RetentionReason::JustSent:
        return "o arquivo desta execução";
    case RetentionReason::InTheFuture:
        return "datado no futuro";
    case RetentionReason::RecentTemporary:
        return "cópia temporária recente";
    case RetentionReason::AnotherSeries:
        return "de outra tarefa";
    case RetentionReason::AnotherJob:
        return "de outra tarefa, segundo o catálogo";
    case RetentionReason::InAnotherFolder:
        return "em outra pasta";
    case RetentionReason::NotAnArchive:
        return "não é um arquivo de backup";
    case RetentionReason::NotAFile:
        return "não é um arquivo comum";
    case RetentionReason::NewestGood:
        return "o arquivo mais recente";
    case RetentionReason::Minimum:
        return "entre os mais recentes (mínimo)";
    case RetentionReason::Weekly:
        return "o mais recente da semana";
    case RetentionReason::Monthly:
        return "o mais recente do mês";
    }
    return "";
}

bool keptByGenerations(RetentionReason reason) {
    return reason == RetentionReason::NewestGood || reason == RetentionReason::Minimum ||
           reason == RetentionReason::Weekly || reason == RetentionReason::Monthly;
}

RetentionPlan planRetention(const std::vector<ListingEntry>& entries, const CalendarDate& today,
                            const std::string& archiveName, const RetentionRules& rules,
                            const std::vector<std::string>& othersNames) {
    // Without a finished archive's name there is no series to compare with: judge then keeps every
    // entry, and the generations are skipped.
    std::optional<ArchiveName> sent = ArchiveName::parseWithTemporary(archiveName);
    if (sent && sent->temporary)
        sent.reset();
    RetentionPlan plan;
    std::vector<std::optional<ArchiveName>> names;
    for (const ListingEntry& entry : entries) {
        std::optional<ArchiveName> parsed;
        plan.items.push_back(judge(entry, sent, archiveName, today, rules, othersNames, parsed));
        names.push_back(std::move(parsed));
    }
    if (!sent)
        return plan;

    std::vector<Counted> counted;
    bool sentListed = false;
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        RetentionItem& item = plan.items[i];
        // Today's removed archives, future dates and temporary copies are left out, or they would
        // use up places meant for archives that stay.
        const bool ours = item.reason == RetentionReason::JustSent ||
                          item.reason == RetentionReason::WithinAge ||
                          item.reason == RetentionReason::OlderThanDays;
        if (!ours)
            continue;
        sentListed = sentListed || item.reason == RetentionReason::JustSent;
        // judge gives these three reasons only after its test for an unparsed name, so names[i]
        // holds a value.
        const ArchiveName& n = *names[i];
        // keepGenerations writes through this address, so plan.items must not grow from here on.
        counted.push_back(
            {dayNumber({n.year, n.month, n.day}), n.number, n.year * 12 + n.month - 1, &item});
    }
    if (!sentListed)
        counted.push_back({dayNumber({sent->year, sent->month, sent->day}), sent->number,
                           sent->year * 12 + sent->month - 1, nullptr});
    keepGenerations(counted, rules.generations);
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
