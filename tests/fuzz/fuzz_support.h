#pragma once

// Helpers for the fuzz targets: checks that stop the run with a message (libFuzzer keeps the
// input that did it), a private scratch folder, and inputs made of several fields.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace vardelo::fuzz {

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// UTF-8 characters, as the masking counts them.
inline std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The input's fields, separated by NUL bytes; missing fields are empty.
inline std::vector<std::string> fields(std::string_view input, std::size_t count) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const std::size_t end = input.find('\0');
        result.emplace_back(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    result.emplace_back(input);
    return result;
}

// A folder of this process's own for the whole run, removed at exit.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vardelo-fuzz-XXXXXX");
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

} // namespace vardelo::fuzz
