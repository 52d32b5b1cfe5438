#include "core/offsite_check.h"

#include "offsite/age_recipients.h"
#include "offsite/ftp_error.h"
#include "offsite/remote_session.h"

namespace vardelo::core {

std::optional<std::string> problemaNoEnvio(const std::string& transporte,
                                           const std::string& destinatarios) {
    try {
        (void)offsite::parseTransport(transporte);
        (void)offsite::parseRecipients(destinatarios);
    } catch (const offsite::FtpError& error) {
        return error.what();
    }
    return std::nullopt;
}

} // namespace vardelo::core
