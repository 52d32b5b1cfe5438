/*
 * Runs a raw deflate stream through ISA-L and keeps the length and CRC of the output, not the
 * output itself. Each feed continues from the inflater state the last one left, overwriting one
 * output block again and again; end must follow the last feed, since feed cannot know that no more
 * is coming.
 */
#include "backup/inflate_check.h"

#include <algorithm>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <string>

namespace vardelo::backup {

namespace {

constexpr std::size_t kOutputBlock = 1 << 20;

} // namespace

InflateCheck::InflateCheck() : state_(std::make_unique<inflate_state>()), output_(kOutputBlock) {
    isal_inflate_init(state_.get());
}

InflateCheck::~InflateCheck() = default;

void InflateCheck::feed(std::span<const std::uint8_t> compressed) {
    // ISA-L takes at most 4 GiB per call.
    while (!compressed.empty()) {
        // A span of 2.5 GiB goes in as 1, 1 and 0.5 GiB, each of which fits the 32-bit avail_in.
        const std::size_t piece = std::min<std::size_t>(compressed.size(), 1u << 30);
        inflate_state* state = state_.get();
        state->next_in = const_cast<std::uint8_t*>(compressed.data());
        state->avail_in = static_cast<std::uint32_t>(piece);
        compressed = compressed.subspan(piece);
        for (;;) {
            if (ended_) {
                // Leftover bytes may sit in this piece or in the part of the span not yet handed
                // over, so both are looked at.
                if (state->avail_in != 0 || !compressed.empty())
                    throw InflateError("há dados após o fim do conteúdo compactado");
                return;
            }
            state->next_out = output_.data();
            state->avail_out = static_cast<std::uint32_t>(output_.size());
            const std::uint32_t inputBefore = state->avail_in;
            const int code = isal_inflate(state);
            if (code < 0)
                throw InflateError("dados compactados corrompidos (código " + std::to_string(code) +
                                   ")");
            const std::size_t produced = output_.size() - state->avail_out;
            crc_ = crc32_gzip_refl(crc_, output_.data(), produced);
            size_ += produced;
            if (state->block_state == ISAL_BLOCK_FINISH)
                ended_ = true;
            else if (state->avail_in == 0 && produced < output_.size())
                break; // all taken in, nothing held back: the next piece goes on
            else if (produced == 0 && state->avail_in == inputBefore)
                throw InflateError("dados compactados incompletos");
        }
    }
}

void InflateCheck::end() const {
    if (!ended_)
        throw InflateError("dados compactados incompletos");
}

} // namespace vardelo::backup
