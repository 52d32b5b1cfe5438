// Runs a fuzz target over files instead of fuzzing: every file named, and every file under a
// folder named, is handed to LLVMFuzzerTestOneInput once. Ordinary builds use it to replay the
// seed corpus and the reproducers as a test; a failed check aborts, which fails the test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path given = argv[i];
        if (fs::is_directory(given)) {
            for (const auto& entry : fs::recursive_directory_iterator(given))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else if (fs::exists(given)) {
            files.push_back(given);
        } else {
            std::fprintf(stderr, "%s: não existe\n", argv[i]);
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> contents{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "%s\n", file.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(contents.data()),
                               contents.size());
    }
    std::fprintf(stderr, "%zu entradas\n", files.size());
    return files.empty() ? 1 : 0;
}
