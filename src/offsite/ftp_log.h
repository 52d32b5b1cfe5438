#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vardelo::offsite {

// The step-by-step record of one upload and its retention.
class FtpLog {
public:
    void add(std::string line) { lines_.push_back(std::move(line)); }
    const std::vector<std::string>& lines() const { return lines_; }

    // UTF-8, every line ended by CR LF, readable by the owner only. The file is replaced whole
    // (a new file renamed over the name), so a link planted at the name is replaced, never
    // followed. Throws FtpError when it cannot be written.
    void save(const std::filesystem::path& file) const;

private:
    std::vector<std::string> lines_;
};

// The archive's folder as the path gives it, its file name without the first occurrence of its
// extension, then "_ftp.txt": /b/dados.zip.zip gives /b/dados.zip_ftp.txt.
std::string ftpLogPath(const std::string& archivePath);

// The file name of a path (after its last "/").
std::string fileNameOf(const std::string& path);

} // namespace vardelo::offsite
