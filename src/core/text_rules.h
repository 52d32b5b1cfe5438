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

// The part of an argument that may hold run-mode words: the text before its first "#". What
// follows are values, and a password or a path may spell any word.
inline std::string_view wordPart(std::string_view argument) {
    return argument.substr(0, argument.find('#'));
}

// The word, in any case, in the argument's word part.
inline bool containsWord(std::string_view argument, std::string_view word) {
    return upperAscii(wordPart(argument)).find(word) != std::string::npos;
}

} // namespace vardelo::core
