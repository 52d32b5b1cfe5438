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

// What a server answered to SIZE.
struct SizeAnswer {
    enum class Kind {
        Known,        // a 213 whose value reads as a size
        Unreadable,   // a 213 whose value does not: the size is not confirmed
        NotSupported, // 500/502: the server has no SIZE (or none for this command's form)
        Missing,      // 550: no such file
        Refused,      // any other answer
    };
    Kind kind = Kind::Refused;
    long long bytes = -1; // Known only
    std::string reply;    // the server's answer as logs quote it
};

// The answer of a reply to SIZE. A 213 is read on its last line, so a multi-line one
// ("213-File size follows", "213 594") gives its value; a blank may follow the digits.
SizeAnswer sizeOfReply(const FtpReply& reply);

} // namespace vardelo::offsite
