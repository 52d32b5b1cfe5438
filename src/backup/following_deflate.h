#pragma once

#include "backup/compression.h"
#include "backup/growing_file.h"
#include "backup/packed_stream.h"
#include "backup/packing_progress.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <stop_token>
#include <thread>

namespace vardelo::backup {

class ParallelDeflate;

// Deflates a file while a tool is still writing it, so packing ends moments after the tool does:
// a thread of its own follows the file as it grows, deflates it chunk by chunk on every usable
// processor (the same stream packArchive makes of the finished file) and keeps the stream in an
// unnamed spool file beside it; the workers inflate every piece again on the way (the heavy half
// of the archive check).
// Memory stays flat whatever the file's size.
class FollowingDeflate {
public:
    // Starts at once; the file need not exist yet. A stop ends the packing thread within a
    // chunk; finish then throws.
    FollowingDeflate(const std::filesystem::path& file, Compression compression,
                     std::stop_token stop = {}, PackingProgressCallback progress = {});
    // Abandons the packing unless finish was called (a tool that failed): the thread ends
    // within a chunk and the spool is gone.
    ~FollowingDeflate();
    FollowingDeflate(const FollowingDeflate&) = delete;
    FollowingDeflate& operator=(const FollowingDeflate&) = delete;

    // The tool has ended and the file is complete: packs the rest and returns the stream, with
    // the file's size, time and mode as they are now (the file may go afterwards). The file is
    // read once more to show it holds the bytes packed: one replaced, cut short or rewritten
    // while it was followed is packed again whole. Throws BackupError (stop, missing or
    // unreadable file, spool that cannot be written).
    PackedStream finish();

private:
    void follow();
    void pack(ParallelDeflate& deflate);
    void report();

    std::filesystem::path file_;
    Compression compression_;
    std::stop_token stop_;
    PackingProgressCallback progress_;
    PackingProgress figures_;
    PackedStream result_;
    GrowingFile input_;
    std::exception_ptr error_;
    std::thread thread_; // last: it uses everything above
};

} // namespace vardelo::backup
