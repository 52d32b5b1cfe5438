#pragma once

#include <string>
#include <string_view>

namespace vardelo::core {

// Upper-cases ASCII letters only; every other byte stays as it is.
inline std::string upperAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

inline bool containsWord(std::string_view argument, std::string_view word) {
    return upperAscii(argument).find(word) != std::string::npos;
}

} // namespace vardelo::core
