#pragma once

#include <filesystem>
#include <string>

namespace vardelo::backup {

// A folder of one run's own inside the working folder (mode 0700, unique name), so runs whose
// base names meet never share a working file. Removed with its contents when the object goes,
// whatever the run's outcome.
class RunFolder {
public:
    RunFolder(const std::filesystem::path& parent, const std::string& prefix);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A file only its owner can read, gone when the object goes (also when the tool failed).
class SecretFile {
public:
    SecretFile(std::filesystem::path path, const std::string& contents);
    ~SecretFile();
    SecretFile(const SecretFile&) = delete;
    SecretFile& operator=(const SecretFile&) = delete;

private:
    std::filesystem::path path_;
};

} // namespace vardelo::backup
