#include "platform/secret_mask.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vardelo::platform {

namespace {

using Span = std::pair<std::size_t, std::size_t>; // [first, last)

// UTF-8 characters: every byte that does not continue a sequence starts one.
std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Every occurrence, overlapping ones included.
std::vector<Span> occurrences(std::string_view text, std::string_view what) {
    std::vector<Span> found;
    if (what.empty())
        return found;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + 1))
        found.emplace_back(at, at + what.size());
    return found;
}

// Sorted, with overlapping spans joined: the parts of the text that are taken whole.
std::vector<Span> joined(std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end());
    std::vector<Span> result;
    for (const Span& span : spans) {
        if (!result.empty() && span.first < result.back().second)
            result.back().second = std::max(result.back().second, span.second);
        else
            result.push_back(span);
    }
    return result;
}

// Whether the span meets one of the sorted, disjoint spans.
bool meets(const Span& span, const std::vector<Span>& disjoint) {
    auto after = std::upper_bound(disjoint.begin(), disjoint.end(), span.first,
                                  [](std::size_t at, const Span& s) { return at < s.second; });
    return after != disjoint.end() && after->first < span.second;
}

} // namespace

std::string maskSecrets(std::string_view text, std::span<const std::string> secrets,
                        std::span<const std::string> names) {
    std::vector<Span> fromNames;
    for (const std::string& name : names)
        for (const Span& span : occurrences(text, name))
            fromNames.push_back(span);
    const std::vector<Span> shown = joined(std::move(fromNames));

    std::vector<Span> hidden;
    for (const std::string& secret : secrets) {
        if (characters(secret) < kShortestMaskedSecret)
            continue;
        for (const Span& span : occurrences(text, secret))
            if (!meets(span, shown))
                hidden.push_back(span);
    }
    if (hidden.empty())
        return std::string(text);

    // Overlapping occurrences (of one secret or of several) become one mask, so no piece of a
    // secret is left between two masks.
    std::string masked;
    std::size_t copied = 0;
    for (const Span& span : joined(std::move(hidden))) {
        masked.append(text.substr(copied, span.first - copied));
        masked += "****";
        copied = span.second;
    }
    masked.append(text.substr(copied));
    return masked;
}

} // namespace vardelo::platform
