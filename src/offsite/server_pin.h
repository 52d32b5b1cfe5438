#pragma once

#include <cstddef>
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
// the "SHA256:" prefix and "=" padding are optional, blanks around are ignored.
bool hostKeyPinMatches(const std::string& pin, const std::string& presented);

} // namespace vardelo::offsite
