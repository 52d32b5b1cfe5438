#pragma once

#include "backup/byte_buffer.h"
#include "backup/chunk_deflate.h"

#include <cstdint>
#include <span>
#include <string>

namespace vardelo::backup {

struct ChunkCheck {
    std::string failure; // empty: the piece inflates to its input and joins the stream
    // Of a libdeflate piece made joinable: the type of the block that was its final one
    // (0 stored, 1 fixed codes, 2 dynamic codes); -1 otherwise.
    int finalBlockType = -1;
};

// Inflates a piece deflateChunk made from input (with the same dictionary and last) and compares
// what comes out with input, on the worker that made it: the archive check of that piece. A
// libdeflate piece that is not the last one is a whole stream of its own; the inflating finds
// where its final block begins, so the piece is made joinable on the way: that block's BFINAL
// bit cleared and an empty stored block after it (as zlib's sync flush ends a piece: byte-aligned,
// 00 00 FF FF). A piece that fails keeps its bytes as they were. Throws only std::bad_alloc.
ChunkCheck checkChunk(const DeflateCodec& codec, std::span<const std::uint8_t> input,
                      std::span<const std::uint8_t> dictionary, bool last, ByteBuffer& piece);

} // namespace vardelo::backup
