#pragma once

#include "backup/byte_buffer.h"
#include "backup/compression.h"

#include <cstdint>
#include <span>

namespace vardelo::backup {

// The deflate library and level behind a Compression. zlib is no setting's any more: it stays as
// the yardstick the benchmark measures the others against.
struct DeflateCodec {
    enum class Library { Zlib, Isal, Libdeflate };
    Library library = Library::Zlib;
    int level = 6;
};

DeflateCodec codecFor(Compression compression);

// Deflates one piece of a raw deflate stream: the dictionary (the previous piece's last 32 KiB,
// empty for the first piece) primes the matcher, and the piece ends byte-aligned by a sync
// flush, or with the final block when it is the last one, so pieces compressed apart join into
// one stream. libdeflate knows neither dictionary nor flush: its piece is a whole stream of its
// own, ended by a final block, until checkChunk (chunk_check.h) makes it joinable. The piece
// replaces output's contents (its capacity is reused). Throws std::runtime_error.
void deflateChunk(const DeflateCodec& codec, std::span<const std::uint8_t> input,
                  std::span<const std::uint8_t> dictionary, bool last, ByteBuffer& output);

// The ZIP (gzip) CRC-32 of data, to be joined with zlib's crc32_combine.
std::uint32_t chunkCrc(std::span<const std::uint8_t> data);

} // namespace vardelo::backup
