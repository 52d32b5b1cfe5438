#include "backup/zip_packer.h"

#include "backup/backup_error.h"

#include <memory>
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

void addEntry(zip_t* archive, const fs::path& archivePath, const ArchiveEntry& entry, int level) {
    std::error_code error;
    if (!fs::is_regular_file(entry.file, error))
        fail(archivePath, "arquivo não encontrado: " + entry.file.string());
    // A file source reads in small blocks while the archive is written, so memory stays flat.
    zip_source_t* source = zip_source_file(archive, entry.file.c_str(), 0, -1);
    if (!source)
        fail(archivePath, zip_strerror(archive));
    zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(source);
        fail(archivePath, zip_strerror(archive));
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level)) != 0)
        fail(archivePath, zip_strerror(archive));
}

} // namespace

void packArchive(const fs::path& archive, const std::vector<ArchiveEntry>& entries, int level) {
    ArchiveHandle handle = openNewArchive(archive);
    for (const ArchiveEntry& entry : entries)
        addEntry(handle.get(), archive, entry, level);
    // zip_close writes into a temporary file beside the archive and renames it only on success.
    if (zip_close(handle.get()) != 0)
        fail(archive, zip_strerror(handle.get()));
    handle.release();
}

} // namespace vardelo::backup
