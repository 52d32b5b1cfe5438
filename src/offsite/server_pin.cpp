#include "offsite/server_pin.h"

#include <cctype>
#include <openssl/evp.h>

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
    return !expected.empty() && expected == hexDigitsOnly(presented);
}

std::string hostKeyFingerprint(const unsigned char* blob, std::size_t size) {
    const std::string digest = sha256(blob, size);
    std::string encoded(4 * ((digest.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       reinterpret_cast<const unsigned char*>(digest.data()),
                                       static_cast<int>(digest.size()));
    encoded.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    while (encoded.ends_with('='))
        encoded.pop_back();
    return "SHA256:" + encoded;
}

bool hostKeyPinMatches(const std::string& pin, const std::string& presented) {
    const std::string expected = bareBase64(pin);
    return !expected.empty() && expected == bareBase64(presented);
}

} // namespace vardelo::offsite
