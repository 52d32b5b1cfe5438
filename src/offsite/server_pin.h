#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vardelo::offsite {

// A certificate's SHA-256 fingerprint from its DER bytes, the way
// `openssl x509 -noout -fingerprint -sha256` prints it: "AA:BB:…".
std::string certificateFingerprint(const unsigned char* der, std::size_t size);
// Whether a pinned certificate fingerprint names the presented one: letters in either case,
// colons optional, "sha256 Fingerprint=" copied along allowed.
bool certificatePinMatches(const std::string& pin, const std::string& presented);

// An SSH host key's fingerprint from its blob, the way `ssh-keygen -l` prints it:
// "SHA256:" and the base64 of its SHA-256 without padding.
std::string hostKeyFingerprint(const unsigned char* blob, std::size_t size);
// Whether a pinned host key fingerprint names the presented one: base64 is case-sensitive;
// the "SHA256:" prefix and "=" padding are optional, blanks around are ignored; the whole line
// of `ssh-keygen -l` may be given (see parseHostKeyPin).
bool hostKeyPinMatches(const std::string& pin, const std::string& presented);

// A host key pin as people copy it: the fingerprint alone ("SHA256:…", the prefix optional), or
// the whole line `ssh-keygen -l` and `ssh-keyscan host | ssh-keygen -lf -` print
// ("256 SHA256:… comment (ED25519)"), whose last word names the key's family. Nothing when no
// fingerprint can be told apart (several words, none beginning with "SHA256:").
struct HostKeyPin {
    std::string fingerprint; // "SHA256:" and the base64, no padding
    std::string family;      // "ED25519", "ECDSA", "RSA"… as the line ends; empty when not given
};
std::optional<HostKeyPin> parseHostKeyPin(const std::string& text);

// Whether a pin can name any key or certificate at all: a host key pin's fingerprint is the 43
// base64 characters of a SHA-256; a certificate pin is its 64 hex digits (colons optional).
// "AA:BB:CC" is neither, and no server would ever match it.
bool hostKeyPinWellFormed(const std::string& pin);
bool certificatePinWellFormed(const std::string& pin);

} // namespace vardelo::offsite
