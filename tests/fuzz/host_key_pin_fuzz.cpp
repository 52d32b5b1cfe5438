// fuzz-link: vardelo_offsite
// Pins as people copy them. Input: a key blob, a comment and a family name, parted by NUL
// bytes. The line `ssh-keygen -l` would print for that key ("256 SHA256:… comment (FAMILY)")
// reads back to the key's fingerprint and family and matches it; the certificate fingerprint of
// the same bytes matches however it is written; and the whole input, read as a pin, gives a
// fingerprint in one form or nothing, never a crash.
#include "fuzz_support.h"
#include "offsite/server_pin.h"

#include <cctype>

using namespace vardelo::offsite;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = vardelo::fuzz::bytes(data, size);
    const std::vector<std::string> parts = vardelo::fuzz::fields(input, 3);
    const auto* blob = reinterpret_cast<const unsigned char*>(parts[0].data());

    const std::string fingerprint = hostKeyFingerprint(blob, parts[0].size());
    std::string comment = parts[1];
    for (char& c : comment)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::string family, upper;
    for (char c : parts[2])
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '(' && c != ')') {
            family += c;
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    const std::string line = "256 " + fingerprint + " " + comment + " (" + family + ")\n";
    const std::optional<HostKeyPin> pin = parseHostKeyPin(line);
    FUZZ_CHECK(pin && pin->fingerprint == fingerprint);
    FUZZ_CHECK(pin->family == upper);
    FUZZ_CHECK(hostKeyPinMatches(line, fingerprint));
    FUZZ_CHECK(hostKeyPinMatches(fingerprint.substr(7) + "=", fingerprint));

    const std::string certificate = certificateFingerprint(blob, parts[0].size());
    std::string loose;
    for (char c : certificate)
        if (c != ':')
            loose += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    FUZZ_CHECK(certificatePinMatches("sha256 Fingerprint=" + loose, certificate));

    if (const std::optional<HostKeyPin> any = parseHostKeyPin(std::string(input))) {
        FUZZ_CHECK(any->fingerprint.starts_with("SHA256:") && any->fingerprint.size() > 7);
        FUZZ_CHECK(!any->fingerprint.ends_with('='));
        for (char c : any->fingerprint)
            FUZZ_CHECK(!std::isspace(static_cast<unsigned char>(c)));
        FUZZ_CHECK(hostKeyPinMatches(std::string(input), any->fingerprint));
    }
    return 0;
}
