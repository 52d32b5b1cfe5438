#include "backup/zip_packer.h"

#include "backup/backup_error.h"
#include "backup/parallel_deflate.h"

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <zip.h>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

struct ArchiveDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveDiscarder>;

[[noreturn]] void fail(const fs::path& archive, const std::string& reason) {
    throw BackupError("Erro compactando " + archive.string() + ": " + reason);
}

unsigned compressionThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// The bytes of all entries packed so far, for the progress reports.
struct PackProgress {
    model::ProgressSink& sink;
    std::uint64_t total = 0;

    void report(std::uint64_t done) const { sink.report({model::Step::Pack, done, total}); }
};

// Hands libzip an entry that is already deflated (by several threads), so libzip only frames
// it: headers, ZIP64 where the size needs it, and the CRC and sizes known once it is read.
class DeflatedFileSource {
public:
    DeflatedFileSource(fs::path file, DeflateCodec codec, std::stop_token stop,
                       const struct stat& info, const PackProgress& progress,
                       std::uint64_t packedBefore)
        : file_(std::move(file)), codec_(codec), stop_(std::move(stop)),
          size_(static_cast<zip_uint64_t>(info.st_size)), mtime_(info.st_mtime),
          progress_(progress), packedBefore_(packedBefore) {
        zip_error_init(&error_);
    }
    ~DeflatedFileSource() { zip_error_fini(&error_); }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        return static_cast<DeflatedFileSource*>(self)->handle(data, length, command);
    }
    const std::string& failure() const { return failure_; }

private:
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        try {
            switch (command) {
            case ZIP_SOURCE_OPEN:
                stream_ =
                    std::make_unique<ParallelDeflate>(file_, codec_, compressionThreads(), stop_);
                return 0;
            case ZIP_SOURCE_READ: {
                std::size_t got = stream_->read(static_cast<std::uint8_t*>(data), length);
                if (stream_->size() != reported_) {
                    reported_ = stream_->size();
                    progress_.report(packedBefore_ + reported_);
                }
                if (got == 0 && !ended_) {
                    ended_ = true;
                    crc_ = stream_->crc();
                    size_ = stream_->size();
                }
                return static_cast<zip_int64_t>(got);
            }
            case ZIP_SOURCE_CLOSE:
                stream_.reset();
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
                st->size = size_;
                st->comp_method = ZIP_CM_DEFLATE;
                st->mtime = mtime_;
                if (ended_) {
                    st->valid |= ZIP_STAT_CRC;
                    st->crc = crc_;
                }
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_FREE:
                delete this;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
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
    zip_uint64_t size_;
    time_t mtime_;
    std::unique_ptr<ParallelDeflate> stream_;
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

const DeflatedFileSource* addEntry(zip_t* archive, const fs::path& archivePath,
                                   const ArchiveEntry& entry, const DeflateCodec& codec,
                                   const std::stop_token& stop, PackProgress& progress) {
    struct stat info;
    if (::stat(entry.file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        fail(archivePath, "arquivo não encontrado: " + entry.file.string());
    auto* state = new DeflatedFileSource(entry.file, codec, stop, info, progress, progress.total);
    progress.total += static_cast<std::uint64_t>(info.st_size);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&DeflatedFileSource::callback, state, &error);
    if (!source) {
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
    for (const ArchiveEntry& entry : entries)
        sources.push_back(addEntry(handle.get(), archive, entry, codec, stop, progress));
    progress.report(0);
    // zip_close writes into a temporary file beside the archive and renames it only on success.
    if (zip_close(handle.get()) != 0) {
        std::string reason = zip_strerror(handle.get());
        for (const DeflatedFileSource* source : sources)
            if (!source->failure().empty())
                reason = source->failure();
        fail(archive, reason);
    }
    handle.release();
}

} // namespace vardelo::backup
