/*
 * Writes a new ZIP archive whose entries reach libzip already deflated. packArchive opens the
 * archive and adds a DeflatedFileSource per entry; little else happens until zip_close, which
 * calls back into those sources to open, read and close them. A source draws either on a spool
 * made earlier, through SpoolReader, or on a ParallelDeflate running at that moment. Errors inside
 * the callbacks are kept as text in the source, and packArchive looks them up when zip_close
 * fails.
 */
#include "backup/zip_packer.h"

#include "backup/backup_error.h"
#include "backup/parallel_deflate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

// Discarding drops the pending changes without writing, so leaving packArchive by an exception
// creates no archive.
struct ArchiveDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveDiscarder>;

[[noreturn]] void fail(const fs::path& archive, const std::string& reason) {
    throw BackupError("Erro compactando " + archive.string() + ": " + reason);
}

// A packed stream's spool, read from its start in large blocks (libzip asks for a few KiB at a
// time).
class SpoolReader {
public:
    explicit SpoolReader(const PackedStream& packed) : packed_(packed), block_(1 << 20) {}

    // Returns 0 only once the whole stream has been handed out (or for a capacity of 0): fill then
    // finds nothing left and leaves the block empty. A request larger than what remains in the
    // block gets a short count, and the next call refills.
    std::size_t read(std::uint8_t* out, std::size_t capacity) {
        if (next_ == filled_)
            fill();
        const std::size_t n = std::min(capacity, filled_ - next_);
        std::memcpy(out, block_.data() + next_, n);
        next_ += n;
        return n;
    }

private:
    void fill() {
        // Bounded by the recorded length, so whatever the spool might hold after it is not read.
        const std::uint64_t left = packed_.compressedSize - offset_;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), left));
        std::size_t got = 0;
        while (got < wanted) {
            // pread takes its own offset, so the descriptor's position neither matters nor moves.
            ssize_t n = ::pread(packed_.spool.get(), block_.data() + got, wanted - got,
                                static_cast<off_t>(offset_ + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throwSystemError("Não foi possível ler a compactação guardada", errno);
            // An end before the recorded length would give a truncated entry, so it is an error.
            if (n == 0)
                throw BackupError("a compactação guardada terminou antes do esperado");
            got += static_cast<std::size_t>(n);
        }
        offset_ += got;
        filled_ = got;
        next_ = 0;
    }

    // Only referred to: the packed stream and its open spool must last as long as the reader.
    const PackedStream& packed_;
    std::vector<std::uint8_t> block_;
    std::size_t filled_ = 0;
    std::size_t next_ = 0;
    std::uint64_t offset_ = 0;
};

// The bytes of all entries packed so far, for the progress reports.
struct PackProgress {
    model::ProgressSink& sink;
    // Grows as entries are added. Until the next one is added it is also the number of bytes that
    // come before that entry.
    std::uint64_t total = 0;

    void report(std::uint64_t done) const { sink.report({model::Step::Pack, done, total}); }
};

// Hands libzip an entry that is already deflated (by several threads, now or while its file was
// written), so libzip only frames it: headers, ZIP64 where the size needs it, and the CRC and
// sizes known once it is read.
class DeflatedFileSource {
public:
    DeflatedFileSource(fs::path file, DeflateCodec codec, std::stop_token stop, std::uint64_t size,
                       time_t mtime, const PackedStream* packed, const PackProgress& progress,
                       std::uint64_t packedBefore)
        : file_(std::move(file)), codec_(codec), stop_(std::move(stop)), packed_(packed),
          size_(size), mtime_(mtime), progress_(progress), packedBefore_(packedBefore) {
        zip_error_init(&error_);
    }
    ~DeflatedFileSource() { zip_error_fini(&error_); }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        return static_cast<DeflatedFileSource*>(self)->handle(data, length, command);
    }
    const std::string& failure() const { return failure_; }

private:
    // Answers libzip's commands. Exceptions must not travel through its C code, so they end here
    // as -1 with a code in error_ and the text in failure_.
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        try {
            switch (command) {
            case ZIP_SOURCE_OPEN:
                // The work starts at opening, not when the entry is added, so the compressors of
                // entries still waiting do not run yet.
                if (packed_)
                    spool_.emplace(*packed_);
                else
                    stream_ =
                        std::make_unique<ParallelDeflate>(file_, codec_, deflateWorkers(), stop_);
                return 0;
            case ZIP_SOURCE_READ: {
                // Tested at each read, which lets a stop interrupt zip_close in the middle of an
                // entry.
                if (stop_.stop_requested())
                    throw BackupError(kStopReason);
                auto* out = static_cast<std::uint8_t*>(data);
                std::size_t got = spool_ ? spool_->read(out, length) : stream_->read(out, length);
                // A stream packed ahead was packed before the archive was begun.
                const std::uint64_t done = spool_ ? packed_->size : stream_->size();
                // Reports only when the count of source bytes moved, since many small reads may
                // come out of one block. An entry from a spool counts as done in full at its first
                // read.
                if (done != reported_) {
                    reported_ = done;
                    progress_.report(packedBefore_ + reported_);
                }
                // An empty read marks the end of the stream. Only then are the CRC and size final,
                // and they are copied because closing destroys the stream they come from.
                if (got == 0 && !ended_) {
                    ended_ = true;
                    crc_ = spool_ ? packed_->crc : stream_->crc();
                    size_ = spool_ ? packed_->size : stream_->size();
                }
                return static_cast<zip_int64_t>(got);
            }
            case ZIP_SOURCE_CLOSE:
                stream_.reset();
                spool_.reset();
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                // The compressed size is not declared, so libzip counts it while reading. The
                // uncompressed size is the one known when the entry was added, until the end of
                // the stream replaces it.
                st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
                st->size = size_;
                // Declares the data as already deflated, which keeps libzip from compressing it a
                // second time.
                st->comp_method = ZIP_CM_DEFLATE;
                st->mtime = mtime_;
                // Before the end the CRC field is still zero and must not be offered as valid.
                if (ended_) {
                    st->valid |= ZIP_STAT_CRC;
                    st->crc = crc_;
                }
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_FREE:
                // libzip sends this once it has finished with the source, so nothing may touch the
                // object afterwards.
                delete this;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                // The list of commands ends with -1.
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
            }
        } catch (const std::exception& e) {
            // libzip only carries a code; the message is picked up again by packArchive.
            failure_ = e.what();
            zip_error_set(&error_, ZIP_ER_READ, 0);
            return -1;
        }
    }

    fs::path file_;
    DeflateCodec codec_;
    std::stop_token stop_;
    // Null when the file is to be deflated now; otherwise it must outlive the source.
    const PackedStream* packed_;
    zip_uint64_t size_;
    time_t mtime_;
    std::unique_ptr<ParallelDeflate> stream_;
    std::optional<SpoolReader> spool_;
    const PackProgress& progress_;
    std::uint64_t packedBefore_;
    std::uint64_t reported_ = 0;
    bool ended_ = false;
    std::uint32_t crc_ = 0;
    zip_error_t error_;
    std::string failure_;
};

ArchiveHandle openNewArchive(const fs::path& archive) {
    int code = 0;
    // ZIP_EXCL makes opening fail when the path already exists, so an earlier archive is not
    // overwritten.
    zip_t* raw = zip_open(archive.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!raw) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        fail(archive, reason);
    }
    return ArchiveHandle(raw);
}

// Registers one entry without reading its contents. The returned pointer belongs to libzip and
// serves only to ask for the failure text while the archive is still open.
const DeflatedFileSource* addEntry(zip_t* archive, const fs::path& archivePath,
                                   const ArchiveEntry& entry, const DeflateCodec& codec,
                                   const std::stop_token& stop, PackProgress& progress) {
    struct stat info {};
    if (entry.packed) {
        // The file may be gone by now, so size, time and mode come from the record made when it
        // was packed.
        info.st_size = static_cast<off_t>(entry.packed->size);
        info.st_mtime = static_cast<time_t>(entry.packed->mtime);
        info.st_mode = static_cast<mode_t>(entry.packed->mode);
    } else if (::stat(entry.file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        fail(archivePath, "arquivo não encontrado: " + entry.file.string());
    }
    auto* state =
        new DeflatedFileSource(entry.file, codec, stop, static_cast<std::uint64_t>(info.st_size),
                               info.st_mtime, entry.packed, progress, progress.total);
    // Added after the source took the old total as its starting point: with files of 100 and 50
    // bytes, the second starts at 100 and the total becomes 150.
    progress.total += static_cast<std::uint64_t>(info.st_size);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&DeflatedFileSource::callback, state, &error);
    if (!source) {
        // No libzip source exists yet to own the state, so it is freed by hand; once creation
        // succeeds, ZIP_SOURCE_FREE does it.
        delete state;
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        fail(archivePath, reason);
    }
    zip_error_fini(&error);
    zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(source); // frees state too
        fail(archivePath, zip_strerror(archive));
    }
    // On Unix the high 16 bits hold type and permissions: mode 0100644 is 0x81A4 and is stored as
    // 0x81A40000.
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(info.st_mode & 0177777) << 16);
    return state;
}

} // namespace

void packArchive(const fs::path& archive, const std::vector<ArchiveEntry>& entries,
                 Compression compression, std::stop_token stop, model::ProgressSink& sink) {
    if (stop.stop_requested())
        fail(archive, kStopReason);
    const DeflateCodec codec = codecFor(compression);
    ArchiveHandle handle = openNewArchive(archive);
    // Outlives the sources: libzip frees them inside zip_close (or zip_discard).
    PackProgress progress{sink};
    std::vector<const DeflatedFileSource*> sources;
    std::uint64_t ahead = 0; // the leading entries packed before the archive was begun
    for (const ArchiveEntry& entry : entries) {
        const std::uint64_t before = progress.total;
        sources.push_back(addEntry(handle.get(), archive, entry, codec, stop, progress));
        // Equal only while the entries so far were all packed ahead. With 100 and 50 bytes packed,
        // then 70 not, it stays at 150 even if a later entry is packed.
        if (entry.packed && ahead == before)
            ahead = progress.total;
    }
    // The first report starts at the work already done, not at zero.
    progress.report(ahead);
    // zip_close writes into a temporary file beside the archive and renames it only on success.
    if (zip_close(handle.get()) != 0) {
        // A failed zip_close leaves the archive and its sources alive, so their messages can still
        // be read. They replace libzip's general text, which knows only a read error.
        std::string reason = zip_strerror(handle.get());
        for (const DeflatedFileSource* source : sources)
            if (!source->failure().empty())
                reason = source->failure();
        fail(archive, reason);
    }
    // A successful zip_close has already freed the archive; without the release the handle would
    // discard it a second time.
    handle.release();
}

} // namespace vardelo::backup
