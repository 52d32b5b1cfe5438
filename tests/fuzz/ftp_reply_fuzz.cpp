// fuzz-link: vardelo_offsite
//
// The reply reader over any bytes of a control connection. Input: one byte giving the size of
// the pieces the bytes arrive in, then the bytes. The reader never holds more than its cap, every
// reply it completes has a three-digit code (or 0) and stays within the cap, and the PWD and SIZE
// answers are read from any reply text.
#include "offsite/ftp_reply.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace vardelo::offsite;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    constexpr std::size_t cap = 4096;
    FtpReplyReader reader(cap);
    std::vector<FtpReply> replies;
    while (!bytes.empty()) {
        const std::string_view next = bytes.substr(0, piece);
        reader.feed(next, replies);
        bytes.remove_prefix(next.size());
    }
    for (const FtpReply& reply : replies) {
        require(reply.code >= 0 && reply.code <= 999);
        require(reply.text.size() <= cap);
        require(reply.firstLine().size() <= reply.text.size());
        for (int code : {reply.code, 257, 213}) {
            const FtpReply asked{code, reply.text};
            require(folderOfPwdReply(asked).size() <= reply.text.size());
            const SizeAnswer size = sizeOfReply(asked);
            require((size.kind == SizeAnswer::Kind::Known) == (size.bytes >= 0));
            require(size.kind != SizeAnswer::Kind::Known || code == 213);
        }
    }
    // Past its cap the reader takes nothing more.
    if (reader.overflowed()) {
        const std::size_t before = replies.size();
        reader.feed("200 OK\r\n", replies);
        require(replies.size() == before);
    }
    return 0;
}
