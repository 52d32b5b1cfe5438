#include "offsite/age_recipients.h"

#include "offsite/ftp_error.h"

#include <cctype>
#include <cstdint>
#include <optional>

namespace vardelo::offsite {

namespace {

// A word of the text, and whether a comma or a line break stands between it and the word
// before: there an SSH key's comment ends.
struct Word {
    std::string text;
    bool afterBreak = false;
};

std::vector<Word> words(const std::string& text) {
    std::vector<Word> out;
    std::string word;
    bool broken = true;
    for (char c : text) {
        if (c != ',' && !std::isspace(static_cast<unsigned char>(c))) {
            word += c;
            continue;
        }
        if (!word.empty()) {
            out.push_back({std::move(word), broken});
            word.clear();
            broken = false;
        }
        if (c == ',' || c == '\n' || c == '\r')
            broken = true;
    }
    if (!word.empty())
        out.push_back({std::move(word), broken});
    return out;
}

// Bech32: "age1", then 58 characters of its alphabet (a 32-byte key and the checksum).
bool isAgeKey(const std::string& word) {
    static const std::string alphabet = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
    if (word.size() != 62 || word.rfind("age1", 0) != 0)
        return false;
    for (std::size_t i = 4; i < word.size(); ++i)
        if (alphabet.find(word[i]) == std::string::npos)
            return false;
    return true;
}

std::optional<std::string> base64Decoded(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '=')
        --end;
    if (text.size() % 4 != 0 || text.size() - end > 2)
        return std::nullopt;
    for (std::size_t i = 0; i < end; ++i) {
        const auto value = alphabet.find(text[i]);
        if (value == std::string::npos)
            return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// The blob begins with its own type, as a 4-byte length and the name.
bool blobNamesType(const std::string& type, const std::string& base64) {
    const auto blob = base64Decoded(base64);
    if (!blob || blob->size() < 4 + type.size())
        return false;
    const auto length = (static_cast<std::uint32_t>(static_cast<unsigned char>((*blob)[0])) << 24) |
                        (static_cast<std::uint32_t>(static_cast<unsigned char>((*blob)[1])) << 16) |
                        (static_cast<std::uint32_t>(static_cast<unsigned char>((*blob)[2])) << 8) |
                        static_cast<std::uint32_t>(static_cast<unsigned char>((*blob)[3]));
    return length == type.size() && blob->compare(4, type.size(), type) == 0;
}

} // namespace

// A word that begins a recipient of its own, well formed or not: it ends an SSH key's comment.
bool beginsRecipient(const std::string& word) {
    return word.rfind("age1", 0) == 0 || word.rfind("ssh-", 0) == 0;
}

std::vector<std::string> parseRecipients(const std::string& text) {
    const std::vector<Word> all = words(text);
    std::vector<std::string> recipients;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& word = all[i].text;
        if (word == "ssh-ed25519" || word == "ssh-rsa") {
            if (i + 1 >= all.size() || !blobNamesType(word, all[i + 1].text))
                throw FtpError("Destinatário inválido: chave " + word +
                               " sem o seu conteúdo "
                               "base64 válido");
            recipients.push_back(word + " " + all[i + 1].text);
            ++i;
            // Its comment, as age -R reads a key's line: any words up to the line's end (or a
            // comma), unless one begins another recipient.
            while (i + 1 < all.size() && !all[i + 1].afterBreak &&
                   !beginsRecipient(all[i + 1].text))
                ++i;
            continue;
        }
        if (!isAgeKey(word))
            throw FtpError("Destinatário inválido: \"" + word +
                           "\" (use chaves age1… ou chaves públicas ssh-ed25519/ssh-rsa)");
        recipients.push_back(word);
    }
    return recipients;
}

} // namespace vardelo::offsite
