/*
 * Copies the first entry whose name ends in ".bck" from a zip archive to a new file, in pieces of
 * up to 256 KiB. Each piece goes from libzip through the optional filter to writeAll, and the
 * filter is emptied once the entry ends. The stop token is tested before each read. Failures leave
 * as BackupError, and nothing here removes a target that was partly written.
 */
#include "backup/extract_dump.h"

#include "backup/backup_error.h"
#include "backup/definer_filter.h"
#include "platform/new_file.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

// zip_discard frees the archive without writing anything back, and unlike zip_close it cannot
// fail.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
// In extractDump the entry is declared after the archive, so it is closed first, while the archive
// is still open.
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// write may take less than it is offered, so the view shrinks by what was taken: 10 bytes offered
// and 4 taken leave 6 for the next turn. A result of 0 counts as an error, or the loop could spin
// for ever. Empty input writes nothing.
void writeAll(int fd, std::string_view bytes, const fs::path& target) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw BackupError(target.string() + ": " + std::strerror(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

void extractDump(const fs::path& archive, const fs::path& target, std::stop_token stop,
                 const std::function<void(std::uint64_t, std::uint64_t)>& report,
                 DefinerFilter* filter) {
    const std::string where = "O arquivo " + archive.string();
    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> zip(zip_open(archive.c_str(), ZIP_RDONLY, &code));
    if (!zip)
        throw BackupError(where + " não abre (código " + std::to_string(code) + ")");
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // libzip marks in stat.valid which fields it filled, so the name is read only after its
        // bit is tested.
        if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME) || !std::string_view(stat.name).ends_with(".bck"))
            continue;
        std::unique_ptr<zip_file_t, EntryCloser> entry(
            zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0));
        if (!entry)
            throw BackupError(where + ": a entrada " + stat.name + " não abre");
        const platform::UniqueFd out = platform::createNewFile(target);
        if (out.get() < 0)
            throw BackupError(target.string() + ": " + std::strerror(errno));
        // A total of 0 means that the archive does not give the size, so report must not divide by
        // it blindly.
        const std::uint64_t total = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        std::uint64_t done = 0;
        std::vector<char> buffer(256 * 1024);
        std::string rewritten;
        for (;;) {
            if (stop.stop_requested())
                throw BackupError("interrompido: o programa está sendo encerrado");
            const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
            if (got < 0)
                throw BackupError(where + ": a entrada " + stat.name + " não pôde ser lida (" +
                                  zip_file_strerror(entry.get()) + ")");
            if (got == 0)
                break;
            if (filter) {
                rewritten.clear();
                filter->feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                             rewritten);
                writeAll(out.get(), rewritten, target);
            } else {
                writeAll(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                         target);
            }
            // Counts what was read from the archive, not what was written, because a filter may
            // change the length and done would then miss total.
            done += static_cast<std::uint64_t>(got);
            report(done, total);
        }
        // Writes what the filter still holds after the last piece; without it the end of the dump
        // could be missing.
        if (filter) {
            rewritten.clear();
            filter->finish(rewritten);
            writeAll(out.get(), rewritten, target);
        }
        return;
    }
    throw BackupError(where + " não tem um backup (.bck)");
}

} // namespace vardelo::backup
