#pragma once

#include "backup/chunk_deflate.h"
#include "backup/deflate_input.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vardelo::backup {

// Worker threads for a ParallelDeflate: one per processor the process may use, within reason.
unsigned deflateWorkers();

// A file turned into one raw deflate stream by several threads at once: the file is cut into
// chunks, each compressed on its own (with the previous chunk's tail as dictionary where the
// library takes one) and made to end byte-aligned without a final block, so the pieces join into
// a stream any inflater reads, at nearly the ratio of a single-threaded pass. The worker that
// made a piece inflates it again and compares it with its chunk (checkChunk): the archive
// check's inflating, spread over the workers. Only a few chunks are in flight, so memory stays
// flat whatever the size.
class ParallelDeflate {
public:
    // A stop request makes read throw within one chunk's time; the workers then end with the
    // object.
    ParallelDeflate(const std::filesystem::path& file, DeflateCodec codec, unsigned workers,
                    std::stop_token stop = {});
    // Reads input (which must outlive the object) on the thread that calls read.
    ParallelDeflate(DeflateInput& input, DeflateCodec codec, unsigned workers,
                    std::stop_token stop = {});
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // Copies the next bytes of the stream into out; 0 at its end. Throws BackupError.
    std::size_t read(std::uint8_t* out, std::size_t capacity);

    // Of the input handed out so far deflated; of the whole input once read has returned 0.
    std::uint32_t crc() const { return crc_; }
    std::uint64_t size() const { return size_; }
    // Of the pieces handed out so far, the first one whose check failed: why (the stream is then
    // no archive's); empty while all gave their chunks back.
    const std::string& checkFailure() const { return checkFailure_; }

private:
    struct Chunk {
        ByteBuffer input;
        std::size_t inputSize = 0;
        std::vector<std::uint8_t> dictionary; // the previous chunk's tail
        bool last = false;
        ByteBuffer output;
        std::uint32_t crc = 0;
        std::string checkFailure;
        std::string error;
        bool done = false;
    };

    void start(unsigned workers);
    void fillPipeline();
    ByteBuffer readChunk();
    void work();
    void stopWorkers();
    void compress(Chunk& chunk);
    ByteBuffer takeBuffer();
    void recycle(ByteBuffer&& buffer);

    std::unique_ptr<DeflateInput> ownInput_; // a file opened by the object itself
    DeflateInput* input_;
    DeflateCodec codec_;
    std::stop_token stop_;
    std::size_t inFlightLimit_;
    ByteBuffer ahead_;               // read but not yet handed out, to know which chunk is last
    std::vector<std::uint8_t> tail_; // the end of the last chunk handed out
    bool inputEnded_ = false;

    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable chunkDone_;
    std::deque<std::shared_ptr<Chunk>> order_;   // handed out in this order
    std::deque<std::shared_ptr<Chunk>> pending_; // waiting for a worker
    std::vector<ByteBuffer> spare_; // buffers of chunks done with, reused: no fresh pages per chunk
    bool stopping_ = false;
    std::vector<std::thread> workers_;

    std::size_t frontOffset_ = 0; // bytes of order_.front()->output already read
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
    std::string checkFailure_;
};

} // namespace vardelo::backup
