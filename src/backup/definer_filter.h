#pragma once

#include <string>
#include <string_view>

namespace vardelo::backup {

// Rewrites a mysqldump stream, as it goes, so a user that may only create, fill and drop the
// drill's scratch database can load it: every DEFINER=`user`@`host` of a view, trigger, routine
// or event becomes DEFINER=CURRENT_USER, and an enabled event is created disabled (it must not
// change the copy before it is counted). Rows (INSERT lines) pass untouched; so does whatever
// follows the first 64 KiB of a line.
class DefinerFilter {
public:
    // Appends the rewritten text for the next piece of the stream to out.
    void feed(std::string_view piece, std::string& out);
    // Appends what is still held, at the stream's end.
    void finish(std::string& out);

private:
    void flushLine(std::string& out);

    std::string line_;
    bool passing_ = false; // the rest of this line goes as it is
};

// One line's rewrite (exposed for tests).
std::string rewriteDefiners(std::string line);

} // namespace vardelo::backup
