// Measures the backup packing on a large dump: makes a SQL-text dump or a sparse file, packs it
// through the engine's packer, and reads an archive back to check it.
#include "backup/zip_packer.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>
#include <zip.h>

namespace fs = std::filesystem;

namespace {

// A dump that reads like mysqldump output: long INSERT lines of numbers, names and dates.
class SqlText {
public:
    std::string chunk(std::size_t size) {
        std::string out;
        out.reserve(size + 4096);
        while (out.size() < size) {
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
        out.append(buffer, static_cast<std::size_t>(length));
    }
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
    std::uint64_t row_ = 0;
};

int generate(const fs::path& file, std::uint64_t mib) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    SqlText text;
    out << "/*M!999999\\- enable the sandbox mode */ \n-- MariaDB dump\n";
    for (std::uint64_t written = 0; written < mib << 20;) {
        std::string chunk = text.chunk(1 << 20);
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        written += chunk.size();
    }
    out << ";\n";
    return out.good() ? 0 : 1;
}

int sparse(const fs::path& file, std::uint64_t mib) {
    std::ofstream(file, std::ios::binary | std::ios::trunc).put('x');
    fs::resize_file(file, mib << 20);
    return 0;
}

int pack(const fs::path& input, const fs::path& archive, int level) {
    fs::remove(archive);
    auto start = std::chrono::steady_clock::now();
    vardelo::backup::packArchive(archive, {{input, input.filename().string()}}, level);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seconds %.3f\n", seconds);
    return 0;
}

// Reads the single entry back and compares it with the original, both streamed.
int verify(const fs::path& archive, const fs::path& original) {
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
    bool same = entry != nullptr;
    for (zip_int64_t got; same && (got = zip_fread(entry, a.data(), a.size())) > 0;) {
        in.read(b.data(), got);
        same = in.gcount() == got && std::memcmp(a.data(), b.data(), std::size_t(got)) == 0;
        total += std::uint64_t(got);
    }
    same = same && total == fs::file_size(original) && stat.size == total;
    std::printf("entry %s: %llu bytes, compressed %llu, %s\n", stat.name,
                static_cast<unsigned long long>(stat.size),
                static_cast<unsigned long long>(stat.comp_size), same ? "identical" : "DIFFERENT");
    if (entry)
        zip_fclose(entry);
    zip_close(zip);
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "generate")
            return generate(args[1], std::stoull(args[2]));
        if (args.size() == 3 && args[0] == "sparse")
            return sparse(args[1], std::stoull(args[2]));
        if (args.size() == 4 && args[0] == "pack")
            return pack(args[1], args[2], std::stoi(args[3]));
        if (args.size() == 3 && args[0] == "verify")
            return verify(args[1], args[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: %s generate FILE MIB | sparse FILE MIB | pack FILE ZIP LEVEL | "
                 "verify ZIP FILE\n",
                 argv[0]);
    return 2;
}
