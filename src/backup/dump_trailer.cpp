#include "backup/dump_trailer.h"

#include <fstream>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

// The last bytes of a file: the closing line sits there, so a dump of any size costs one seek.
std::string tail(const fs::path& file, std::size_t bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff from =
        size > static_cast<std::streamoff>(bytes) ? size - static_cast<std::streamoff>(bytes) : 0;
    in.seekg(from);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace

std::optional<std::string> dumpTrailerProblem(int protocolo, const fs::path& dump,
                                              const fs::path& toolLog) {
    if (protocolo == 1) {
        // "-- Dump completed on <date>" and a line break close the dump.
        if (tail(dump, 256).find(kMysqldumpTrailer) == std::string::npos)
            return std::string("o backup do mysqldump terminou sem a linha final \"") +
                   kMysqldumpTrailer + "\": o arquivo está incompleto";
        return std::nullopt;
    }
    if (protocolo == 0) {
        // Our own lines (what gbak printed elsewhere) may follow gbak's in the log.
        if (tail(toolLog, 64 * 1024).find(kGbakTrailer) == std::string::npos)
            return std::string("o registro do gbak não tem a linha final \"") + kGbakTrailer +
                   "\": o backup pode estar incompleto";
    }
    return std::nullopt;
}

} // namespace vardelo::backup
