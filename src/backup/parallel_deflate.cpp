/*
 * Compresses an input into one raw deflate stream on several threads while handing the pieces out
 * in input order. The thread that calls read also does the reading: it cuts chunks and queues each
 * one twice, in order_ for delivery and in pending_ for the workers. A worker compresses and
 * checks a chunk, then marks it done, and read waits for the front of order_ before copying.
 * mutex_ guards the queues, the spare buffers and the done and stopping flags; the other stream
 * state has no lock, so read must not run on two threads at once.
 */
#include "backup/parallel_deflate.h"

#include "backup/backup_error.h"
#include "backup/chunk_check.h"
#include "platform/processor_count.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace vardelo::backup {

namespace {

constexpr std::size_t kChunkSize = 1 << 20;
constexpr std::size_t kDictionarySize = 32 * 1024; // deflate's whole window

} // namespace

// Each worker holds two chunks in flight, their input and output: more than eight would cost
// memory and gain nothing against the dump tool.
unsigned deflateWorkers() {
    return std::clamp(platform::usableProcessors(), 1u, 8u);
}

// ownInput_ is declared before input_, so the file object exists when its pointer is taken.
ParallelDeflate::ParallelDeflate(const std::filesystem::path& file, DeflateCodec codec,
                                 unsigned workers, std::stop_token stop)
    : ownInput_(std::make_unique<FileInput>(file)), input_(ownInput_.get()), codec_(codec),
      stop_(std::move(stop)), inFlightLimit_(2 * std::max(1u, workers)) {
    start(workers);
}

ParallelDeflate::ParallelDeflate(DeflateInput& input, DeflateCodec codec, unsigned workers,
                                 std::stop_token stop)
    : input_(&input), codec_(codec), stop_(std::move(stop)),
      inFlightLimit_(2 * std::max(1u, workers)) {
    start(workers);
}

void ParallelDeflate::start(unsigned workers) {
    // Read before any thread starts. An empty input still becomes one empty chunk marked last, so
    // the stream gets its ending.
    ahead_ = readChunk();
    try {
        for (unsigned i = 0; i < std::max(1u, workers); ++i)
            workers_.emplace_back([this] { work(); });
    } catch (...) { // no thread to be had: stop those already started
        // The destructor does not run when a constructor throws, and destroying a joinable thread
        // ends the program.
        stopWorkers();
        throw;
    }
}

ParallelDeflate::~ParallelDeflate() {
    stopWorkers();
}

void ParallelDeflate::stopWorkers() {
    {
        // Set under the lock so that a worker about to wait cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

ByteBuffer ParallelDeflate::takeBuffer() {
    std::lock_guard lock(mutex_);
    if (spare_.empty())
        return {};
    ByteBuffer buffer = std::move(spare_.back());
    spare_.pop_back();
    buffer.clear(); // its old bytes are of no use: growing it copies none
    return buffer;
}

void ParallelDeflate::recycle(ByteBuffer&& buffer) {
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(buffer));
}

ByteBuffer ParallelDeflate::readChunk() {
    ByteBuffer data = takeBuffer();
    data.resize(kChunkSize);
    data.resize(input_->read(data.data(), data.size()));
    return data;
}

// Reading happens on the caller's thread, one chunk ahead, so the chunk before an empty read
// is the one that ends the stream.
void ParallelDeflate::fillPipeline() {
    while (!inputEnded_) {
        {
            std::lock_guard lock(mutex_);
            // order_ also counts finished chunks not yet read, so a slow reader holds back the
            // input: 4 workers allow 8 chunks.
            if (order_.size() >= inFlightLimit_)
                return;
        }
        auto chunk = std::make_shared<Chunk>();
        chunk->input = std::move(ahead_);
        // Kept apart because the worker gives the input buffer away before read needs its length.
        chunk->inputSize = chunk->input.size();
        chunk->dictionary = std::move(tail_);
        ahead_ = chunk->input.empty() ? ByteBuffer() : readChunk();
        chunk->last = ahead_.empty();
        inputEnded_ = chunk->last;
        if (codec_.library != DeflateCodec::Library::Libdeflate) { // it takes no dictionary
            // Copied before the chunk is queued, since a worker may then recycle the input at any
            // time. A 10 KiB chunk gives a 10 KiB tail.
            std::size_t keep = std::min(kDictionarySize, chunk->input.size());
            const std::uint8_t* end = chunk->input.data() + chunk->input.size();
            tail_.assign(end - keep, end);
        }
        {
            std::lock_guard lock(mutex_);
            order_.push_back(chunk);
            pending_.push_back(chunk);
        }
        workAvailable_.notify_one();
    }
}

void ParallelDeflate::work() {
    for (;;) {
        std::shared_ptr<Chunk> chunk;
        {
            std::unique_lock lock(mutex_);
            workAvailable_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            if (stopping_)
                return;
            chunk = pending_.front();
            pending_.pop_front();
        }
        try {
            compress(*chunk);
        } catch (const std::exception& e) { // out of memory: the stream fails, not the program
            chunk->error = e.what();
        }
        {
            std::lock_guard lock(mutex_);
            // From here on the worker leaves the chunk alone, so read can use its fields without
            // the lock.
            chunk->done = true;
        }
        chunkDone_.notify_all();
    }
}

void ParallelDeflate::compress(Chunk& chunk) {
    chunk.crc = chunkCrc(chunk.input);
    chunk.output = takeBuffer();
    deflateChunk(codec_, chunk.input, chunk.dictionary, chunk.last, chunk.output);
    chunk.checkFailure =
        checkChunk(codec_, chunk.input, chunk.dictionary, chunk.last, chunk.output).failure;
    recycle(std::move(chunk.input));
    chunk.dictionary = {};
}

std::size_t ParallelDeflate::read(std::uint8_t* out, std::size_t capacity) {
    std::size_t copied = 0;
    while (copied < capacity) {
        if (stop_.stop_requested())
            throw BackupError(kStopReason);
        fillPipeline();
        std::shared_ptr<Chunk> front;
        {
            std::unique_lock lock(mutex_);
            if (order_.empty())
                break;
            front = order_.front();
            chunkDone_.wait(lock, [&] { return front->done; });
        }
        // The failed chunk stays at the front, so a further read throws again.
        if (!front->error.empty())
            throw BackupError("Erro compactando " + input_->name() + ": " + front->error);
        // With a capacity of 65536, a piece of 300000 bytes fills four reads and gives its last
        // 37856 to the fifth, which goes on into the next piece.
        std::size_t n = std::min(capacity - copied, front->output.size() - frontOffset_);
        std::memcpy(out + copied, front->output.data() + frontOffset_, n);
        copied += n;
        frontOffset_ += n;
        if (frontOffset_ == front->output.size()) {
            // Combining depends on order and on the length of the second part, so it happens here,
            // as pieces leave in input order.
            crc_ = static_cast<std::uint32_t>(
                crc32_combine(crc_, front->crc, static_cast<z_off_t>(front->inputSize)));
            size_ += front->inputSize;
            // A failed check does not stop the stream; the caller has to ask checkFailure().
            if (checkFailure_.empty())
                checkFailure_ = std::move(front->checkFailure);
            std::lock_guard lock(mutex_);
            spare_.push_back(std::move(front->output));
            order_.pop_front();
            frontOffset_ = 0;
        }
    }
    return copied;
}

} // namespace vardelo::backup
