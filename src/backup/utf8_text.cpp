/*
 * Splits text at line feeds and turns each line into UTF-8 by itself, so a Latin-1 line does not
 * change how its neighbours are read. utf8Lines finds the lines and keeps their breaks; utf8Line
 * walks one by characterLength and leaves it, cuts its end or hands it whole to fromLatin1. No
 * state passes between lines.
 */
#include "backup/utf8_text.h"

namespace vardelo::backup {

namespace {

// How many bytes the character at `at` takes: 0 when they are not UTF-8 (overlong forms and
// surrogates included), minus the bytes there are when the text ends inside it.
int characterLength(std::string_view text, std::size_t at) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Below A0 the value would fit two bytes; above 9F after ED it would be a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (at + i >= text.size())
            return -i;
        const unsigned char c = byte(at + i);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

std::string fromLatin1(std::string_view line) {
    std::string text;
    text.reserve(line.size() * 2);
    for (const char c : line) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            text += c;
        } else {
            // E9 becomes C3 A9: the top two bits go into the lead byte, the low six into the next.
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

// With only ASCII before it, an unfinished character is taken for Latin-1: "caf" and a final E9
// gives "café".
std::string utf8Line(std::string_view line) {
    bool multibyte = false;
    for (std::size_t at = 0; at < line.size();) {
        const int length = characterLength(line, at);
        if (length > 0) {
            multibyte = multibyte || length > 1;
            at += static_cast<std::size_t>(length);
        } else if (length < 0 && multibyte) {
            // UTF-8 before it: a character cut by a length limit, not a Latin-1 letter.
            return std::string(line.substr(0, at));
        } else {
            return fromLatin1(line);
        }
    }
    return std::string(line);
}

} // namespace

std::string utf8Lines(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // A text ending in a line feed makes one more pass with begin at its size, which adds an empty
    // line and stops.
    for (std::size_t begin = 0; begin <= text.size();) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) {
            result += utf8Line(text.substr(begin));
            break;
        }
        std::size_t lineEnd = end;
        // The CR is set aside so that a character cut at the line's end meets the end of the view
        // and not a wrong byte.
        if (lineEnd > begin && text[lineEnd - 1] == '\r')
            --lineEnd;
        result += utf8Line(text.substr(begin, lineEnd - begin));
        result += text.substr(lineEnd, end + 1 - lineEnd);
        begin = end + 1;
    }
    return result;
}

} // namespace vardelo::backup
