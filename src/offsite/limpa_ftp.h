#pragma once

#include "offsite/ftp_log.h"
#include "offsite/ftp_session.h"
#include "platform/clock.h"

#include <chrono>
#include <stop_token>
#include <string>

namespace vardelo::offsite {

// What the upload hands to the retention that follows it.
struct RetentionRequest {
    std::string host, port, user, password;
    std::string workingFolder; // normalised, ending in "/"
    std::string archiveName;   // the file just stored, without folder
    std::string today;         // "dd/MM/yyyy", the day the upload started
    int days = 7;              // at least 1
    // How long the server may take to answer PORT and open the listing's data connection.
    std::chrono::milliseconds activeModeWait = FtpSession::defaultActiveWait;
};

// Removes old archives from the upload's folder on a session of its own (so retentions of
// overlapping runs never share one), writing every decision into the upload's FTP log. The
// listing is asked for in active mode and, when the server or a firewall refuses that or leaves it
// unanswered, once more in passive mode. A failure of the server ends it with FtpError (the entries
// not yet examined stay); a stop request ends it early with a log line and no error.
void LimpaFtp(const RetentionRequest& request, FtpLog& log, const platform::Clock& clock,
              std::stop_token stop);

} // namespace vardelo::offsite
