#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardelo::offsite {

struct FtpReply {
    int code = 0;     // the three digits; 0 when the reply did not begin with them
    std::string text; // the whole reply, lines joined by "\n", without line ends

    bool positive() const { return code >= 200 && code < 300; }
    bool preliminary() const { return code >= 100 && code < 200; }
    // The first line, code included: what logs and messages quote.
    std::string firstLine() const;
};

// Assembles replies from the bytes of a control connection as RFC 959 frames them: "ddd text"
// on one line, or "ddd-text" and any lines up to one that begins "ddd ". A reply holds at most
// `cap` bytes: past that the reader takes nothing more and says so (overflowed), so an endless
// multi-line reply costs no more memory than that.
class FtpReplyReader {
public:
    static constexpr std::size_t defaultCap = 64 * 1024;
    explicit FtpReplyReader(std::size_t cap = defaultCap) : cap_(cap) {}

    // Takes the next bytes, in any pieces; appends the replies they complete to `done`.
    void feed(std::string_view bytes, std::vector<FtpReply>& done);
    bool overflowed() const { return overflowed_; }
    // A reply has begun and not ended.
    bool pending() const { return !line_.empty() || inMultiLine_; }

private:
    void endLine(std::vector<FtpReply>& done);
    void add(std::string_view line);

    std::size_t cap_;
    std::string line_;
    FtpReply reply_;
    bool inMultiLine_ = false;
    bool overflowed_ = false;
};

// The folder a 257 reply to PWD names between double quotes ("" inside stands for one quote);
// empty when the reply names none.
std::string folderOfPwdReply(const FtpReply& reply);

// The size a 213 reply to SIZE gives; nothing when the reply gives none.
std::optional<long long> sizeOfReply(const FtpReply& reply);

} // namespace vardelo::offsite
