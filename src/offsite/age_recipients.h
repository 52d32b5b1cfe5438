#pragma once

#include <string>
#include <vector>

namespace vardelo::offsite {

// [CRIPTOGRAFIA] DESTINATARIOS read into age's recipients: "age1…" keys and SSH public keys
// ("ssh-ed25519 AAAA…", "ssh-rsa AAAA…"), separated by blanks, commas or line breaks. An SSH
// key's type and base64 are one recipient although a blank parts them, and the words after it
// up to a comma or the line's end are its comment ("… Backup da matriz"), as age -R reads a
// key's line, unless one begins another recipient ("age1…", "ssh-…"). Each is
// checked for its form (an age key's characters and length, an SSH key's base64 naming its own
// type); anything else throws FtpError naming it. Empty text gives no recipients.
std::vector<std::string> parseRecipients(const std::string& text);

} // namespace vardelo::offsite
