// fuzz-link: vardelo_offsite
// The age recipients as [CRIPTOGRAFIA] DESTINATARIOS holds them: any text gives recipients or
// FtpError, never a crash; every recipient given is an age key or an SSH key's type and base64
// alone; and they read back to themselves one per line, and with a comment of several words
// after each SSH key, as people paste them.
#include "fuzz_support.h"
#include "offsite/age_recipients.h"
#include "offsite/ftp_error.h"

using vardelo::offsite::FtpError;
using vardelo::offsite::parseRecipients;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(vardelo::fuzz::bytes(data, size));
    std::vector<std::string> recipients;
    try {
        recipients = parseRecipients(text);
    } catch (const FtpError&) {
        return 0;
    }
    std::string lines, commented;
    for (const std::string& r : recipients) {
        const bool ssh = r.starts_with("ssh-ed25519 ") || r.starts_with("ssh-rsa ");
        FUZZ_CHECK(ssh || (r.size() == 62 && r.starts_with("age1")));
        FUZZ_CHECK(r.find_first_of(" ,\t\r\n") == (ssh ? r.find(' ') : std::string::npos));
        if (ssh)
            FUZZ_CHECK(r.find(' ', r.find(' ') + 1) == std::string::npos);
        lines += r + "\n";
        commented += r + (ssh ? " Backup da matriz-2 user@host\n" : "\n");
    }
    FUZZ_CHECK(parseRecipients(lines) == recipients);
    FUZZ_CHECK(parseRecipients(commented) == recipients);
    return 0;
}
