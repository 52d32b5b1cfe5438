#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace vardelo::testing {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& file);
// Every file under a folder, by path relative to it, sorted.
std::set<std::string> filesUnder(const std::filesystem::path& folder);
void writeFile(const std::filesystem::path& file, const std::string& contents);

} // namespace vardelo::testing
