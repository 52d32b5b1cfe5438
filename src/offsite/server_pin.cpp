/*
 * Turns certificates and SSH host keys into the text fingerprints people pin, and compares a pin
 * with what a server presents. Both sides are first brought to one bare form: upper-case hex
 * without colons for certificates, base64 without prefix and padding for host keys. A failed
 * digest or a pin that says nothing ends as an empty form, and the comparisons never let an empty
 * form match.
 */
#include "offsite/server_pin.h"

#include <algorithm>
#include <cctype>
#include <openssl/evp.h>
#include <vector>

namespace vardelo::offsite {

namespace {

std::string sha256(const unsigned char* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Drops all up to the first equals sign, then the colons: "sha256 Fingerprint=aa:0b" becomes
// "AA0B". Characters that are not hex digits pass through, and certificatePinWellFormed finds them
// afterwards.
std::string hexDigitsOnly(const std::string& text) {
    std::string pin = trimmed(text);
    if (const auto equals = pin.find('='); equals != std::string::npos)
        pin = pin.substr(equals + 1);
    std::string digits;
    for (char c : pin)
        if (c != ':')
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digits;
}

std::string bareBase64(const std::string& text) {
    std::string pin = trimmed(text);
    if (pin.rfind("SHA256:", 0) == 0)
        pin = pin.substr(7);
    while (pin.ends_with('='))
        pin.pop_back();
    return pin;
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has no promised content, so it is emptied before the next word.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

} // namespace

std::string certificateFingerprint(const unsigned char* der, std::size_t size) {
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : sha256(der, size)) {
        if (!text.empty())
            text += ':';
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

bool certificatePinMatches(const std::string& pin, const std::string& presented) {
    const std::string expected = hexDigitsOnly(pin);
    // Without the first test, an empty pin would match an empty fingerprint.
    return !expected.empty() && expected == hexDigitsOnly(presented);
}

std::string hostKeyFingerprint(const unsigned char* blob, std::size_t size) {
    const std::string digest = sha256(blob, size);
    // EVP_EncodeBlock writes 4 characters for each group of up to 3 bytes and a closing NUL: 32
    // bytes need 4 * 11 + 1 = 45. Of the 44 characters the last is padding, so 43 remain.
    std::string encoded(4 * ((digest.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       reinterpret_cast<const unsigned char*>(digest.data()),
                                       static_cast<int>(digest.size()));
    encoded.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    while (encoded.ends_with('='))
        encoded.pop_back();
    return "SHA256:" + encoded;
}

std::optional<HostKeyPin> parseHostKeyPin(const std::string& text) {
    const std::vector<std::string> words = wordsOf(text);
    HostKeyPin pin;
    for (const std::string& word : words)
        if (word.rfind("SHA256:", 0) == 0) {
            pin.fingerprint = word;
            break;
        }
    // A lone word may lack the prefix; among several words nothing would tell which one is the
    // fingerprint.
    if (pin.fingerprint.empty() && words.size() == 1)
        pin.fingerprint = "SHA256:" + words.front();
    // The prefix comes off and goes back on, so either spelling ends the same and the padding
    // goes. When no fingerprint was found, only the 7 characters of the prefix are left, which the
    // next test turns into no pin.
    pin.fingerprint = "SHA256:" + bareBase64(pin.fingerprint);
    if (pin.fingerprint.size() == 7)
        return std::nullopt;
    if (words.size() > 1) {
        const std::string& last = words.back();
        // Only a bracketed last word is a family; any other is part of the comment. Upper case
        // lets it be compared with fixed names.
        if (last.size() > 2 && last.front() == '(' && last.back() == ')')
            for (char c : last.substr(1, last.size() - 2))
                pin.family += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return pin;
}

bool hostKeyPinMatches(const std::string& pin, const std::string& presented) {
    const std::optional<HostKeyPin> parsed = parseHostKeyPin(pin);
    return parsed && parsed->fingerprint == "SHA256:" + bareBase64(presented);
}

bool hostKeyPinWellFormed(const std::string& pin) {
    const std::optional<HostKeyPin> parsed = parseHostKeyPin(pin);
    if (!parsed || parsed->fingerprint.size() != 7 + 43)
        return false;
    return std::all_of(parsed->fingerprint.begin() + 7, parsed->fingerprint.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
    });
}

bool certificatePinWellFormed(const std::string& pin) {
    const std::string digits = hexDigitsOnly(pin);
    return digits.size() == 64 && std::all_of(digits.begin(), digits.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

} // namespace vardelo::offsite
