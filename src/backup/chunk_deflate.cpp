/*
 * Compresses one piece of input to raw deflate through ISA-L, libdeflate or zlib, as the codec
 * says, and computes CRC-32s. Each of the three back ends first makes output larger than the piece
 * is expected to need, lets the library write into it, then cuts it to the bytes produced. ISA-L
 * and libdeflate keep their working state per thread, so threads share nothing and later calls on
 * a thread reuse what is set up, while zlib builds and frees its state on every call. Failures
 * leave as exceptions, and output then holds no usable piece.
 */
#include "backup/chunk_deflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <zlib.h>

namespace vardelo::backup {

namespace {

// See "Packing speed" in the README for the figures behind both levels.
constexpr int kNormalLevel = 5;
constexpr int kRapidaLevel = 1;

void deflateWithZlib(int level, std::span<const std::uint8_t> input,
                     std::span<const std::uint8_t> dictionary, bool last, ByteBuffer& output) {
    z_stream stream{};
    // Negative window bits ask for raw deflate with a 32 KiB window: no zlib header or trailer
    // that would get between joined pieces.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    int result = Z_OK;
    // A refused dictionary is only noted in result, so the compression is skipped but the stream
    // still reaches deflateEnd before the throw.
    if (!dictionary.empty())
        result =
            deflateSetDictionary(&stream, dictionary.data(), static_cast<uInt>(dictionary.size()));
    output.resize(deflateBound(&stream, input.size()) + 16);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    if (result == Z_OK)
        result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    // There is no loop, so one call must do everything. Z_STREAM_END proves the final block is
    // out; a sync flush returns Z_OK even when it ran out of room, so only space left over shows
    // that its marker was written whole.
    bool complete = last ? result == Z_STREAM_END
                         : result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    std::string message = stream.msg ? stream.msg : "erro interno";
    output.resize(output.size() - stream.avail_out);
    deflateEnd(&stream);
    if (!complete)
        throw std::runtime_error("deflate: " + message);
}

// Any level other than 0, 1 or 2 gets the level 3 size.
std::size_t isalLevelBufferSize(int level) {
    switch (level) {
    case 0:
        return ISAL_DEF_LVL0_DEFAULT;
    case 1:
        return ISAL_DEF_LVL1_DEFAULT;
    case 2:
        return ISAL_DEF_LVL2_DEFAULT;
    default:
        return ISAL_DEF_LVL3_DEFAULT;
    }
}

[[noreturn]] void isalFailed(const char* call, int code) {
    throw std::runtime_error(std::string(call) + ": código " + std::to_string(code));
}

// A worker's ISA-L state, kept for all its chunks: setting up a fresh one costs as much as
// compressing a good part of a chunk.
struct IsalWorkspace {
    isal_zstream stream;
    std::unique_ptr<std::uint8_t[]> levelBuffer;
    std::size_t levelBufferSize = 0;
};

// The level buffer only grows: after a higher level, a lower one keeps the larger buffer. The
// reference stays valid for the thread's life, but the next call on the same thread works in the
// same state.
IsalWorkspace& isalWorkspace(int level) {
    thread_local std::unique_ptr<IsalWorkspace> workspace;
    if (!workspace)
        workspace = std::make_unique<IsalWorkspace>(); // large: never on the stack
    std::size_t size = isalLevelBufferSize(level);
    if (workspace->levelBufferSize < size) {
        workspace->levelBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        workspace->levelBufferSize = size;
    }
    return *workspace;
}

void deflateWithIsal(int level, std::span<const std::uint8_t> input,
                     std::span<const std::uint8_t> dictionary, bool last, ByteBuffer& output) {
    IsalWorkspace& workspace = isalWorkspace(level);
    isal_zstream* stream = &workspace.stream;
    // The init resets the stream's fields, level and buffer included, so these are set after it,
    // and the dictionary goes in before any input.
    isal_deflate_init(stream);
    stream->level = static_cast<std::uint32_t>(level);
    stream->level_buf = workspace.levelBuffer.get();
    stream->level_buf_size = static_cast<std::uint32_t>(workspace.levelBufferSize);
    if (!dictionary.empty()) {
        int result = isal_deflate_set_dict(stream, const_cast<std::uint8_t*>(dictionary.data()),
                                           static_cast<std::uint32_t>(dictionary.size()));
        if (result != COMP_OK)
            isalFailed("isal_deflate_set_dict", result);
    }
    stream->next_in = const_cast<std::uint8_t*>(input.data());
    stream->avail_in = static_cast<std::uint32_t>(input.size());
    stream->end_of_stream = last ? 1 : 0;
    stream->flush = last ? NO_FLUSH : SYNC_FLUSH;

    // A first guess, not a bound: 8000 input bytes give 8000 + 1000 + 1024 = 10024. The loop
    // enlarges it when it proves too small.
    output.resize(input.size() + input.size() / 8 + 1024);
    std::size_t produced = 0;
    for (;;) {
        // Set again on every round because growing output may move its bytes; produced keeps the
        // write position across the move.
        stream->next_out = output.data() + produced;
        stream->avail_out = static_cast<std::uint32_t>(output.size() - produced);
        const std::uint32_t inputBefore = stream->avail_in;
        int result = isal_deflate(stream);
        if (result != COMP_OK)
            isalFailed("isal_deflate", result);
        const std::size_t before = produced;
        produced = output.size() - stream->avail_out;
        const isal_zstate_state state = stream->internal_state.state;
        // The last piece is done once the stream's end is written. Another piece also needs its
        // flush written out, which shows when all input is taken and the encoder is back to
        // waiting for a new block header.
        if (last ? state == ZSTATE_END : stream->avail_in == 0 && state == ZSTATE_NEW_HDR)
            break;
        // A full buffer grows by half (10024 becomes 15036) and the loop goes on. With room left,
        // a round that neither takes input nor gives output would repeat forever, so it throws.
        if (stream->avail_out == 0)
            output.resize(output.size() + output.size() / 2);
        else if (stream->avail_in == inputBefore && produced == before)
            throw std::runtime_error("isal_deflate: não avança");
    }
    output.resize(produced);
}

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

// A worker's compressor, kept for all its chunks (its tables are large to set up).
libdeflate_compressor& libdeflateCompressor(int level) {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor;
    thread_local int compressorLevel = -1;
    // A libdeflate compressor's level is fixed when it is allocated, so another level needs a new
    // one. After a failed allocation the pointer is null, and the next call tries again although
    // the level was already recorded.
    if (!compressor || compressorLevel != level) {
        compressor.reset(libdeflate_alloc_compressor(level));
        compressorLevel = level;
        if (!compressor)
            throw std::runtime_error("libdeflate_alloc_compressor: sem memória");
    }
    return *compressor;
}

void deflateWithLibdeflate(int level, std::span<const std::uint8_t> input, ByteBuffer& output) {
    libdeflate_compressor& compressor = libdeflateCompressor(level);
    // The bound leaves room for the empty stored block a joined piece gets (at most 5 bytes).
    output.resize(libdeflate_deflate_compress_bound(&compressor, input.size()) + 8);
    const std::size_t produced = libdeflate_deflate_compress(
        &compressor, input.data(), input.size(), output.data(), output.size());
    // Zero means the output did not fit. It cannot be mistaken for a result, since even empty
    // input compresses to a block of at least one byte.
    if (produced == 0)
        throw std::runtime_error("libdeflate: saída maior que o limite");
    output.resize(produced);
}

} // namespace

DeflateCodec codecFor(Compression compression) {
    if (compression == Compression::Rapida)
        return {DeflateCodec::Library::Isal, kRapidaLevel};
    return {DeflateCodec::Library::Libdeflate, kNormalLevel};
}

void deflateChunk(const DeflateCodec& codec, std::span<const std::uint8_t> input,
                  std::span<const std::uint8_t> dictionary, bool last, ByteBuffer& output) {
    switch (codec.library) {
    case DeflateCodec::Library::Isal:
        deflateWithIsal(codec.level, input, dictionary, last, output);
        break;
    case DeflateCodec::Library::Libdeflate:
        deflateWithLibdeflate(codec.level, input, output);
        break;
    case DeflateCodec::Library::Zlib:
        deflateWithZlib(codec.level, input, dictionary, last, output);
        break;
    }
}

// Starting from 0 makes each CRC independent of the pieces before it; empty data gives 0.
std::uint32_t chunkCrc(std::span<const std::uint8_t> data) {
    return crc32_gzip_refl(0, data.data(), data.size());
}

} // namespace vardelo::backup
