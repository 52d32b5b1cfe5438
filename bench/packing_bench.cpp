// Measures the backup packing on a large dump: makes a SQL-text dump or a sparse file, packs it
// through the engine's packer, checks it as a run does, reads an archive back, or deflates the
// dump with one compressor and level to compare levels.
#include "backup/parallel_deflate.h"
#include "backup/verify_archive.h"
#include "backup/zip_packer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>
#include <zip.h>

namespace fs = std::filesystem;

namespace {

// A dump that reads like mysqldump output: long INSERT lines of numbers, names and dates.
class SqlText {
public:
    // Returns at least size bytes of dump text. Rows and statements run on across calls, so a
    // chunk may end in the middle of an INSERT and the next one carries on with a comma.
    std::string chunk(std::size_t size) {
        std::string out;
        // The loop stops only after passing size, so the last row overshoots it; the extra room
        // keeps that row from forcing a reallocation.
        out.reserve(size + 4096);
        while (out.size() < size) {
            // Groups rows in statements of 500: row 0 opens the first INSERT, rows 1 to 499 follow
            // commas, and row 500 closes that statement and opens the next.
            if (row_ % 500 == 0) {
                if (row_ > 0)
                    out += ";\n";
                out += "INSERT INTO `clientes` VALUES ";
            } else {
                out += ',';
            }
            appendRow(out);
            ++row_;
        }
        return out;
    }

private:
    // A xorshift step. The state must not be zero, since zero would yield only zeros; the fixed
    // seed makes every run produce the same rows.
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    void appendRow(std::string& out) {
        static const char* const names[] = {"Ana",   "Bruno",  "Carla", "Daniel", "Eduarda",
                                            "Fábio", "Gisele", "Hugo",  "Inês",   "João"};
        static const char* const streets[] = {"Rua das Flores", "Avenida Brasil",
                                              "Travessa do Comércio", "Rua XV de Novembro"};
        char buffer[256];
        // One random number feeds all the columns through different shifts, so a row costs a
        // single step of the generator.
        std::uint64_t r = next();
        int length = std::snprintf(
            buffer, sizeof buffer,
            "(%llu,'%s %s da Silva','%s, %llu','%02llu/%02llu/%04llu',%llu.%02llu,'%c')",
            static_cast<unsigned long long>(row_ + 1), names[r % 10], names[(r >> 4) % 10],
            streets[(r >> 8) % 4], static_cast<unsigned long long>((r >> 12) % 5000),
            static_cast<unsigned long long>((r >> 24) % 28 + 1),
            static_cast<unsigned long long>((r >> 32) % 12 + 1),
            static_cast<unsigned long long>(1950 + (r >> 40) % 70),
            static_cast<unsigned long long>((r >> 20) % 100000),
            static_cast<unsigned long long>((r >> 44) % 100), "SN"[(r >> 50) & 1]);
        // Even with a 20-digit row number the text stays well below 256 bytes, so the returned
        // length is what the buffer really holds.
        out.append(buffer, static_cast<std::size_t>(length));
    }
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
    std::uint64_t row_ = 0;
};

int generate(const fs::path& file, std::uint64_t mib) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    SqlText text;
    out << "/*M!999999\\- enable the sandbox mode */ \n-- MariaDB dump\n";
    // The shift binds tighter than the comparison: for 3 MiB the loop runs until 3145728 bytes are
    // written. Each chunk slightly exceeds 1 MiB and the header is not counted, so the file ends
    // up a little larger than asked.
    for (std::uint64_t written = 0; written < mib << 20;) {
        std::string chunk = text.chunk(1 << 20);
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        written += chunk.size();
    }
    // Ends the statement that the last chunk left open.
    out << ";\n";
    return out.good() ? 0 : 1;
}

int sparse(const fs::path& file, std::uint64_t mib) {
    // The temporary stream closes at the end of this statement, so the byte is in the file before
    // the resize. The extension reads as zeros and takes no disk blocks where the file system
    // supports holes.
    std::ofstream(file, std::ios::binary | std::ios::trunc).put('x');
    fs::resize_file(file, mib << 20);
    return 0;
}

vardelo::backup::Compression compressionNamed(const std::string& name) {
    // Refuses other words before the engine sees them, so a typing error cannot be timed as if it
    // were a chosen setting.
    if (name != "normal" && name != "rapida")
        throw std::invalid_argument("compression: normal or rapida, not " + name);
    return vardelo::backup::compressionFromSetting(name);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int pack(const fs::path& input, const fs::path& archive, const std::string& compression) {
    // Removes an earlier archive before the clock starts; a missing one is no error.
    fs::remove(archive);
    auto start = std::chrono::steady_clock::now();
    // The entry takes the input's bare file name, and check looks for it under that same name, so
    // the original must not be renamed between the two.
    vardelo::backup::packArchive(archive, {{input, input.filename().string()}},
                                 compressionNamed(compression));
    std::printf("seconds %.3f\n", secondsSince(start));
    return 0;
}

// The check a run makes before publishing.
int check(const fs::path& archive, const fs::path& original) {
    auto start = std::chrono::steady_clock::now();
    // An exception from here skips the timing line, and main turns it into exit code 1.
    vardelo::backup::verifyArchive(archive, {{original, original.filename().string()}});
    std::printf("seconds %.3f\n", secondsSince(start));
    return 0;
}

// The bare chunked deflate stream of one library and level (each piece checked and joined, as
// the packer does), without the ZIP around it.
int deflateOnly(const fs::path& input, const std::string& library, int level) {
    using vardelo::backup::DeflateCodec;
    // Any name other than isal and libdeflate selects zlib.
    DeflateCodec codec{library == "isal"         ? DeflateCodec::Library::Isal
                       : library == "libdeflate" ? DeflateCodec::Library::Libdeflate
                                                 : DeflateCodec::Library::Zlib,
                       level};
    vardelo::backup::ParallelDeflate stream(input, codec, vardelo::backup::deflateWorkers());
    std::vector<std::uint8_t> buffer(1 << 16);
    std::uint64_t total = 0;
    // Drains the stream and keeps only the byte count, so neither memory nor disk output grows
    // with the compressed size.
    for (std::size_t got; (got = stream.read(buffer.data(), buffer.size())) > 0;)
        total += got;
    // Asked only once the stream is drained, so that a failure in any piece is seen before the
    // size is printed.
    if (!stream.checkFailure().empty()) {
        std::fprintf(stderr, "check: %s\n", stream.checkFailure().c_str());
        return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(total));
    return 0;
}

// Reads the single entry back through libzip and compares it with the original, both streamed.
int compare(const fs::path& archive, const fs::path& original) {
    int code = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) {
        std::fprintf(stderr, "cannot open %s (libzip error %d)\n", archive.c_str(), code);
        return 1;
    }
    zip_stat_t stat;
    zip_stat_index(zip, 0, 0, &stat);
    zip_file_t* entry = zip_fopen_index(zip, 0, 0);
    std::ifstream in(original, std::ios::binary);
    std::vector<char> a(1 << 20), b(1 << 20);
    std::uint64_t total = 0;
    // An entry that cannot be opened skips the loop but still reaches the report and the closing
    // of the archive.
    bool same = entry != nullptr;
    // A read error returns a negative count and ends the loop like the end of the entry does; the
    // size test below catches the missing bytes.
    for (zip_int64_t got; same && (got = zip_fread(entry, a.data(), a.size())) > 0;) {
        in.read(b.data(), got);
        // An archive longer than the original fails here, because the file delivers fewer bytes
        // than asked.
        same = in.gcount() == got && std::memcmp(a.data(), b.data(), std::size_t(got)) == 0;
        total += std::uint64_t(got);
    }
    // An archive that is a clean prefix of the original passes every block comparison, so the
    // total must also equal the file's size and the size recorded in the entry.
    same = same && total == fs::file_size(original) && stat.size == total;
    std::printf("entry %s: %llu bytes, compressed %llu, %s\n", stat.name,
                static_cast<unsigned long long>(stat.size),
                static_cast<unsigned long long>(stat.comp_size), same ? "identical" : "DIFFERENT");
    // The entry is closed before the archive it belongs to.
    if (entry)
        zip_fclose(entry);
    zip_close(zip);
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // A command runs only with its exact number of words; anything else falls through to the
        // usage text and code 2. A size or level that is not a number throws and ends with code 1.
        if (args.size() == 3 && args[0] == "generate")
            return generate(args[1], std::stoull(args[2]));
        if (args.size() == 3 && args[0] == "sparse")
            return sparse(args[1], std::stoull(args[2]));
        if (args.size() == 4 && args[0] == "pack")
            return pack(args[1], args[2], args[3]);
        if (args.size() == 3 && args[0] == "check")
            return check(args[1], args[2]);
        if (args.size() == 3 && args[0] == "compare")
            return compare(args[1], args[2]);
        if (args.size() == 4 && args[0] == "deflate")
            return deflateOnly(args[1], args[2], std::stoi(args[3]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: %s generate FILE MIB | sparse FILE MIB | pack FILE ZIP normal|rapida | "
                 "check ZIP FILE | compare ZIP FILE | deflate FILE zlib|isal|libdeflate LEVEL\n",
                 argv[0]);
    return 2;
}
