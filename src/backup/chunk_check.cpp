#include "backup/chunk_check.h"

#include <cstring>
#include <isa-l/igzip_lib.h>
#include <memory>
#include <zlib.h>

namespace vardelo::backup {

namespace {

// One past the input's size: a piece that gives more than its input fills the buffer.
std::uint8_t* scratchFor(std::size_t inputSize) {
    thread_local ByteBuffer scratch;
    scratch.resize(inputSize + 1);
    return scratch.data();
}

// A worker's zlib inflater, reset for every piece.
class ZlibInflater {
public:
    ZlibInflater() {
        if (inflateInit2(&stream_, -15) != Z_OK)
            throw std::bad_alloc();
    }
    ~ZlibInflater() { inflateEnd(&stream_); }
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    z_stream& reset() {
        inflateReset(&stream_);
        return stream_;
    }

private:
    z_stream stream_{};
};

bool bitAt(const std::uint8_t* bytes, std::uint64_t bit) {
    return (bytes[bit >> 3] >> (bit & 7)) & 1;
}

std::string differs(std::size_t produced, std::span<const std::uint8_t> input,
                    const std::uint8_t* out) {
    if (produced != input.size())
        return "um bloco compactado dá " + std::to_string(produced) + " bytes em vez de " +
               std::to_string(input.size());
    if (produced > 0 && std::memcmp(out, input.data(), produced) != 0)
        return "um bloco compactado não dá os dados originais";
    return {};
}

// The final block is found by inflating block by block: zlib stops at every block's end and says
// how many bits of the last byte it took are left, which places the next block's header.
ChunkCheck checkAndJoin(std::span<const std::uint8_t> input, bool last, ByteBuffer& piece) {
    thread_local ZlibInflater inflater;
    z_stream& stream = inflater.reset();
    std::uint8_t* out = scratchFor(input.size());
    stream.next_in = piece.data();
    stream.avail_in = static_cast<uInt>(piece.size());
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(input.size() + 1);
    std::uint64_t finalHeader = 0; // bit where the block last begun starts
    std::uint64_t end = 0;         // bit after the final block's end
    for (;;) {
        const int result = inflate(&stream, Z_BLOCK);
        if (result == Z_STREAM_END)
            break;
        if (result != Z_OK || stream.avail_out == 0)
            return {std::string("dados compactados corrompidos: ") +
                    (stream.msg              ? stream.msg
                     : stream.avail_out == 0 ? "mais dados que o original"
                                             : "incompletos")};
        // At a block's end (128), the final one's when its header said so (64).
        if (stream.data_type & 128) {
            const std::uint64_t at =
                std::uint64_t(piece.size() - stream.avail_in) * 8 - (stream.data_type & 7);
            (stream.data_type & 64 ? end : finalHeader) = at;
        }
    }
    if (stream.avail_in != 0 || end <= finalHeader || (end + 7) / 8 != piece.size())
        return {"há dados após o fim do conteúdo compactado"};
    std::string failure = differs(input.size() + 1 - stream.avail_out, input, out);
    if (!failure.empty())
        return {failure};
    std::uint8_t* bytes = piece.data();
    const int finalType = bitAt(bytes, finalHeader + 1) | bitAt(bytes, finalHeader + 2) << 1;
    if (last)
        return {};

    bytes[finalHeader >> 3] &= static_cast<std::uint8_t>(~(1u << (finalHeader & 7)));
    // The stored block's three header bits (not final, type 0) follow the final block's end, then
    // the padding to the next byte and its lengths: 0 and its complement.
    if (end & 7)
        bytes[end >> 3] &= static_cast<std::uint8_t>((1u << (end & 7)) - 1);
    const std::size_t headerEnd = static_cast<std::size_t>((end + 3 + 7) / 8);
    const std::size_t used = static_cast<std::size_t>((end + 7) / 8);
    piece.resize(headerEnd + 4);
    bytes = piece.data();
    std::memset(bytes + used, 0, headerEnd - used);
    const std::uint8_t lengths[] = {0x00, 0x00, 0xFF, 0xFF};
    std::memcpy(bytes + headerEnd, lengths, sizeof lengths);
    return {{}, finalType};
}

// A piece of a stream made with dictionaries and flushes (ISA-L's, zlib's): ISA-L inflates it
// primed with the same dictionary.
ChunkCheck checkFlushed(std::span<const std::uint8_t> input,
                        std::span<const std::uint8_t> dictionary, bool last,
                        const ByteBuffer& piece) {
    thread_local auto state = std::make_unique<inflate_state>(); // large: never on the stack
    isal_inflate_init(state.get());
    if (!dictionary.empty() &&
        isal_inflate_set_dict(state.get(), const_cast<std::uint8_t*>(dictionary.data()),
                              static_cast<std::uint32_t>(dictionary.size())) != COMP_OK)
        return {"isal_inflate_set_dict"};
    std::uint8_t* out = scratchFor(input.size());
    state->next_in = const_cast<std::uint8_t*>(piece.data());
    state->avail_in = static_cast<std::uint32_t>(piece.size());
    state->next_out = out;
    state->avail_out = static_cast<std::uint32_t>(input.size() + 1);
    const int code = isal_inflate(state.get());
    if (code < 0)
        return {"dados compactados corrompidos (código " + std::to_string(code) + ")"};
    const bool ended = state->block_state == ISAL_BLOCK_FINISH;
    if (state->avail_out == 0)
        return {"um bloco compactado dá mais dados que o original"};
    if (ended != last)
        return {ended ? "há dados após o fim do conteúdo compactado"
                      : "dados compactados incompletos"};
    if (state->avail_in != 0)
        return {"há dados após o fim do conteúdo compactado"};
    return {differs(input.size() + 1 - state->avail_out, input, out)};
}

} // namespace

ChunkCheck checkChunk(const DeflateCodec& codec, std::span<const std::uint8_t> input,
                      std::span<const std::uint8_t> dictionary, bool last, ByteBuffer& piece) {
    if (codec.library == DeflateCodec::Library::Libdeflate)
        return checkAndJoin(input, last, piece);
    return checkFlushed(input, dictionary, last, piece);
}

} // namespace vardelo::backup
