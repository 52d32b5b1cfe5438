#include "offsite/ftp_log.h"

#include "offsite/ftp_error.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace vardelo::offsite {

void FtpLog::save(const std::filesystem::path& file) const {
    std::string text;
    for (const std::string& line : lines_)
        text += line + "\r\n";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (out)
        out.close();
    if (!out)
        throw FtpError("Não foi possível gravar o log FTP " + file.string() + ": " +
                       std::strerror(errno));
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ftpLogPath(const std::string& archivePath) {
    const std::string name = fileNameOf(archivePath);
    const std::string folder = archivePath.substr(0, archivePath.size() - name.size());
    std::string stem = name;
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        const std::string extension = name.substr(dot);
        stem.erase(name.find(extension), extension.size());
    }
    return folder + stem + "_ftp.txt";
}

} // namespace vardelo::offsite
