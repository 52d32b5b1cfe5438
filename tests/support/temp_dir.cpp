/*
 * Implements the scratch folder and the small file helpers that tests use to set up and compare
 * folder contents.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace vardelo::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vardelo-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place with a unique suffix, so pattern must be writable
    // and holds the real path only afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::set<std::string> filesUnder(const std::filesystem::path& folder) {
    std::set<std::string> names;
    // A file at folder/a/b.txt is listed as "a/b.txt"; empty folders leave no trace in the result.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            names.insert(std::filesystem::relative(entry.path(), folder).string());
    return names;
}

void writeFile(const std::filesystem::path& file, const std::string& contents) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << contents;
}

} // namespace vardelo::testing
