/*
 * Reads a finished ZIP archive back and throws at the first difference from the entries it should
 * hold. verifyArchive opens it, compares the directory with the expected list, then gets a size
 * and CRC for each entry from one of two routes: inflateEntry unpacks the data, matchPacked
 * compares it with what was recorded during packing. Both draw the raw bytes through readRaw,
 * which also watches for a stop request. One Failure and one CheckProgress serve the whole run.
 */
#include "backup/verify_archive.h"

#include "backup/backup_error.h"
#include "backup/inflate_check.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <isa-l/crc.h>
#include <memory>
#include <span>
#include <zip.h>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

constexpr std::size_t kInputBlock = 256 * 1024;

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Called like a function with the reason, it throws with the archive's path in front. Being
// noreturn, it lets the code after a failed check rely on what was checked.
class Failure {
public:
    explicit Failure(const fs::path& archive) : archive_(archive) {}
    [[noreturn]] void operator()(const std::string& reason) const {
        throw BackupError("O arquivo compactado " + archive_.string() +
                          " não passou na verificação: " + reason);
    }

private:
    // Held by reference, so the path has to outlive this object; verifyArchive's parameter does.
    const fs::path& archive_;
};

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08" PRIx32, value);
    return text;
}

// What an entry unpacks to, whether inflated here or recorded while packing; verifyArchive
// compares both fields with the directory.
struct Inflated {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// The bytes of all entries checked so far, for the progress reports.
struct CheckProgress {
    model::ProgressSink& sink;
    std::uint64_t total = 0;
    std::uint64_t done = 0;

    // Takes an increment, not a running total, so that entries follow one another without
    // resetting the count.
    void add(std::uint64_t bytes) {
        done += bytes;
        sink.report({model::Step::Verify, done, total});
    }
};

// Hands the entry's raw deflate data (read through libzip untouched) to take, block by block.
void readRaw(zip_t* zip, zip_uint64_t index, const zip_stat_t& stat, const std::stop_token& stop,
             const Failure& fail, const std::function<void(std::span<const std::uint8_t>)>& take) {
    const std::string name = stat.name;
    std::unique_ptr<zip_file_t, EntryCloser> raw(zip_fopen_index(zip, index, ZIP_FL_COMPRESSED));
    if (!raw)
        fail(name + ": " + zip_strerror(zip));
    std::vector<std::uint8_t> input(kInputBlock);
    // Runs until the compressed size from the directory is used up, so a read that gives nothing
    // before then is a failure, not a normal end.
    for (std::uint64_t rawLeft = stat.comp_size; rawLeft > 0;) {
        if (stop.stop_requested())
            throw BackupError(kStopReason);
        zip_int64_t got = zip_fread(raw.get(), input.data(), input.size());
        if (got <= 0)
            fail(name + ": dados compactados ilegíveis (" + zip_file_strerror(raw.get()) + ")");
        // The minimum keeps the unsigned count from wrapping below zero.
        rawLeft -= std::min<std::uint64_t>(rawLeft, static_cast<std::uint64_t>(got));
        take({input.data(), static_cast<std::size_t>(got)});
    }
}

// Inflates the entry with ISA-L, so the check does not share its inflater with the reader
// libzip would use.
Inflated inflateEntry(zip_t* zip, zip_uint64_t index, const zip_stat_t& stat,
                      const std::stop_token& stop, const Failure& fail, CheckProgress& progress) {
    InflateCheck check;
    try {
        readRaw(zip, index, stat, stop, fail, [&](std::span<const std::uint8_t> piece) {
            // Progress counts unpacked bytes, so it is the growth of the checker's size that is
            // added, not the piece's length; a piece that yields nothing yet reports nothing.
            const std::uint64_t before = check.size();
            check.feed(piece);
            if (check.size() != before)
                progress.add(check.size() - before);
        });
        check.end();
    } catch (const InflateError& e) {
        // The inflater's error knows neither entry nor archive; both are added here.
        fail(std::string(stat.name) + ": " + e.what());
    }
    return {check.size(), check.crc()};
}

// An entry packed (and inflated) while its file was written: the archive must hold that very
// stream, so reading its raw bytes is enough, at memory speed.
Inflated matchPacked(zip_t* zip, zip_uint64_t index, const zip_stat_t& stat,
                     const PackedStream& packed, const std::stop_token& stop, const Failure& fail,
                     CheckProgress& progress) {
    const std::string name = stat.name;
    if (!packed.inflateFailure.empty())
        fail(name + ": " + packed.inflateFailure);
    // Compared before reading: a different length already proves another stream, and the
    // proportion below divides by this size.
    if (stat.comp_size != packed.compressedSize)
        fail(name + ": o diretório registra " + std::to_string(stat.comp_size) +
             " bytes compactados, a compactação gerou " + std::to_string(packed.compressedSize));
    std::uint32_t crc = 0;
    std::uint64_t raw = 0, shown = 0; // the file's bytes the raw ones read stand for, in proportion
    readRaw(zip, index, stat, stop, fail, [&](std::span<const std::uint8_t> piece) {
        // The CRC is carried from block to block, so the result covers the compressed stream as a
        // whole, not the file's contents.
        crc = crc32_gzip_refl(crc, piece.data(), piece.size());
        raw += piece.size();
        // Scales by the share read: for 1000 bytes packed into 400, the first 100 raw bytes count
        // as 250. Doubles are used because the product of two large sizes could overflow 64 bits.
        const auto now =
            static_cast<std::uint64_t>(static_cast<double>(packed.size) * static_cast<double>(raw) /
                                       static_cast<double>(stat.comp_size));
        if (now > shown) {
            progress.add(now - shown);
            shown = now;
        }
    });
    if (crc != packed.compressedCrc)
        fail(name + ": os dados compactados no arquivo diferem dos verificados (CRC " + hex(crc) +
             " em vez de " + hex(packed.compressedCrc) + ")");
    // These are the values found when the stream was inflated during packing; the caller still
    // holds them against the directory.
    return {packed.inflatedSize, packed.inflatedCrc};
}

} // namespace

void verifyArchive(const fs::path& archive, const std::vector<ArchiveEntry>& expectedEntries,
                   std::stop_token stop, model::ProgressSink& sink) {
    const Failure fail(archive);
    int code = 0;
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory and refuse
    // the archive when they disagree.
    std::unique_ptr<zip_t, ArchiveCloser> zip(
        zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        fail("não abre (" + reason + ")");
    }
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    if (count != static_cast<zip_int64_t>(expectedEntries.size()))
        fail(std::to_string(count) + " entradas em vez de " +
             std::to_string(expectedEntries.size()));

    CheckProgress progress{sink};
    for (const ArchiveEntry& expected : expectedEntries) {
        std::error_code unknown;
        const std::uintmax_t size =
            expected.packed ? expected.packed->size : fs::file_size(expected.file, unknown);
        // A file whose size cannot be read is only left out of the total here; the loop below asks
        // again and fails with the entry's name.
        if (!unknown)
            progress.total += size;
    }
    // Announces the total before the first block is read.
    progress.add(0);
    for (std::size_t i = 0; i < expectedEntries.size(); ++i) {
        const ArchiveEntry& expected = expectedEntries[i];
        zip_stat_t stat;
        if (zip_stat_index(zip.get(), i, 0, &stat) != 0)
            fail("entrada " + std::to_string(i + 1) + ": " + zip_strerror(zip.get()));
        const zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE |
                                    ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        // libzip marks in valid the fields it could fill, so none of them may be used before this
        // test.
        if ((stat.valid & needed) != needed)
            fail("entrada " + std::to_string(i + 1) + " sem nome, tamanho, método ou CRC");
        // Compared position by position, so the right names in another order fail too.
        if (expected.name != stat.name)
            fail("entrada " + std::to_string(i + 1) + " é " + stat.name + " em vez de " +
                 expected.name);
        // Both routes below take the raw bytes for a deflate stream, so another method has to be
        // refused first.
        if (stat.comp_method != ZIP_CM_DEFLATE)
            fail(expected.name + ": método de compactação " + std::to_string(stat.comp_method));
        std::error_code error;
        // Despite its name, this is the uncompressed size of the source, taken from the record or
        // from the file as it is now.
        const std::uintmax_t packed =
            expected.packed ? expected.packed->size : fs::file_size(expected.file, error);
        if (error)
            fail(expected.name + ": " + expected.file.string() + ": " + error.message());
        if (stat.size != packed)
            fail(expected.name + ": o diretório registra " + std::to_string(stat.size) +
                 " bytes, o arquivo de origem tem " + std::to_string(packed));

        const Inflated read =
            expected.packed
                ? matchPacked(zip.get(), i, stat, *expected.packed, stop, fail, progress)
                : inflateEntry(zip.get(), i, stat, stop, fail, progress);
        // The directory already agrees with the source's size, so passing this ties the unpacked
        // data to the source as well.
        if (read.size != stat.size)
            fail(expected.name + ": descompactado tem " + std::to_string(read.size) +
                 " bytes, o diretório registra " + std::to_string(stat.size));
        if (read.crc != stat.crc)
            fail(expected.name + ": CRC " + hex(read.crc) + " difere do registrado " +
                 hex(stat.crc));
    }
}

} // namespace vardelo::backup
