/*
 * Reads the end of a file by measuring its size, seeking back and reading the rest.
 */
#include "backup/dump_trailer.h"

#include <fstream>

namespace fs = std::filesystem;

namespace vardelo::backup {

std::string fileTail(const fs::path& file, std::size_t bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // With 4096 bytes asked for, a file of 10000 starts at 5904 and one of 100 starts at 0.
    const std::streamoff from =
        size > static_cast<std::streamoff>(bytes) ? size - static_cast<std::streamoff>(bytes) : 0;
    in.seekg(from);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Drops the NUL filling if fewer bytes came than were measured.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace vardelo::backup
