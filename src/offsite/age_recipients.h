#pragma once

#include <string>
#include <vector>

namespace vardelo::offsite {

// [CRIPTOGRAFIA] DESTINATARIOS read into age's recipients: "age1…" keys and SSH public keys
// ("ssh-ed25519 AAAA…", "ssh-rsa AAAA…", a trailing comment allowed), separated by blanks or
// commas. An SSH key's type and base64 are one recipient although a blank parts them. Each is
// checked for its form (an age key's characters and length, an SSH key's base64 naming its own
// type); anything else throws FtpError naming it. Empty text gives no recipients.
std::vector<std::string> parseRecipients(const std::string& text);

} // namespace vardelo::offsite
