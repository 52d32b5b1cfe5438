#pragma once

#include "platform/unique_fd.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vardelo::backup {

// The deflate stream of a file packed before its archive is written (while a tool was still
// writing the file), kept in an unnamed spool file so memory stays flat, with what inflating the
// stream gave back meanwhile: the archive check then only has to show that the archive holds
// these very bytes. It stands in for the file, which may be gone by the time the archive is
// written.
struct PackedStream {
    explicit PackedStream(platform::UniqueFd spoolFile) : spool(std::move(spoolFile)) {}

    platform::UniqueFd spool; // the raw stream from offset 0
    std::uint64_t size = 0;   // the file's bytes, as the packer read them
    std::uint32_t crc = 0;
    std::int64_t mtime = 0; // the file's modification time and mode once complete, for the
    std::uint32_t mode = 0; // archive's headers
    std::uint64_t compressedSize = 0;
    std::uint32_t compressedCrc = 0;
    std::uint64_t inflatedSize = 0;
    std::uint32_t inflatedCrc = 0;
    std::string inflateFailure; // why inflating failed; empty: it gave back the two above
};

} // namespace vardelo::backup
