/*
 * Filters a dump stream that arrives in pieces cut anywhere. Text is held in line_ until its
 * newline comes, so a clause split between two pieces is still seen whole, and then goes through
 * rewriteDefiners. Row lines and overlong unfinished lines switch to passing mode, which copies up
 * to the newline without holding. After the last feed, finish must be called or a final line
 * without a newline is lost.
 */
#include "backup/definer_filter.h"

namespace vardelo::backup {

namespace {

constexpr std::size_t kMaxHeld = 64 * 1024;
constexpr std::string_view kRows = "INSERT INTO ";

// The end of the quoted name starting at at (`name` or 'name', the quote doubled inside), or
// npos.
std::size_t quotedEnd(const std::string& text, std::size_t at) {
    if (at >= text.size() || (text[at] != '`' && text[at] != '\''))
        return std::string::npos;
    const char quote = text[at];
    for (std::size_t i = at + 1; i < text.size(); ++i)
        if (text[i] == quote) {
            // A doubled quote is part of the name: in `a``b` the pair at 2 and 3 is skipped and
            // the result is 6, one past the closing quote.
            if (i + 1 < text.size() && text[i + 1] == quote)
                ++i;
            else
                return i + 1;
        }
    return std::string::npos;
}

} // namespace

std::string rewriteDefiners(std::string line) {
    constexpr std::string_view kDefiner = "DEFINER=";
    for (std::size_t at = line.find(kDefiner); at != std::string::npos;
         at = line.find(kDefiner, at + 1)) {
        const std::size_t start = at + kDefiner.size();
        const std::size_t user = quotedEnd(line, start);
        // Anything but quoted user, @, quoted host stays as it is, such as DEFINER=CURRENT_USER.
        if (user == std::string::npos || user >= line.size() || line[user] != '@')
            continue;
        const std::size_t host = quotedEnd(line, user + 1);
        if (host == std::string::npos)
            continue;
        line.replace(start, host - start, "CURRENT_USER");
    }
    // mysqldump's event header: "/*!50106 EVENT `e` ON SCHEDULE ... ON COMPLETION [NOT] PRESERVE
    // ENABLE DO ...".
    if (line.find("/*!50106 EVENT ") != std::string::npos) {
        constexpr std::string_view kEnabled = "PRESERVE ENABLE ";
        if (const std::size_t at = line.find(kEnabled); at != std::string::npos)
            line.replace(at, kEnabled.size(), "PRESERVE DISABLE ");
    }
    return line;
}

void DefinerFilter::flushLine(std::string& out) {
    out += line_.starts_with(kRows) ? line_ : rewriteDefiners(std::move(line_));
    line_.clear();
}

void DefinerFilter::feed(std::string_view piece, std::string& out) {
    while (!piece.empty()) {
        const std::size_t newline = piece.find('\n');
        const std::size_t take = newline == std::string_view::npos ? piece.size() : newline + 1;
        const std::string_view part = piece.substr(0, take);
        piece.remove_prefix(take);
        const bool ends = newline != std::string_view::npos;
        if (passing_) {
            out += part;
            passing_ = !ends;
            continue;
        }
        line_ += part;
        // Needs the line's first 12 bytes; a shorter beginning stays held until more arrives.
        const bool rows = line_.size() >= kRows.size() && line_.starts_with(kRows);
        if (ends) {
            flushLine(out);
        } else if (rows || line_.size() > kMaxHeld) {
            out += line_;
            line_.clear();
            passing_ = true;
        }
    }
}

void DefinerFilter::finish(std::string& out) {
    // Clearing the flag as well lets the same object take another stream.
    flushLine(out);
    passing_ = false;
}

} // namespace vardelo::backup
