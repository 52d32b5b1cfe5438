#pragma once

#include "model/progress.h"
#include "offsite/ftp_settings.h"
#include "offsite/remote_folder.h"
#include "platform/clock.h"

#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::offsite {

class FtpSession;

// What one upload came to.
struct UploadResult {
    bool sent = false;  // the server holds the whole file
    std::string reason; // why not: the server's answer or the connection's failure
    // What the retention that follows a good upload could not do; empty when it did all.
    std::vector<std::string> retentionErrors;
};

// Stores the archive at `arquivo` on the FTP server ([FTP], or [SERVIDORPADRAO] when [FTP]
// SERVIDOR is empty) in the folder `pastaRemota` that MontaPastaFtp gave, writes the FTP log
// "<folder><name without extension>_ftp.txt" beside the archive, and, when LIMPARAPOS is above
// zero and the copy on the server is whole, removes old archives there (LimpaFtp).
//
// Sent only when the server holds the whole file (its SIZE equals the local size; a server
// without SIZE is trusted on its transfer reply); the bytes sent are reported as they go. A stop
// request ends the session at once: what the server kept of the file is deleted, the log still
// ends with "Sair." and the file counts as not sent. An error of the retention comes back in
// retentionErrors after the log has been written; a log file that cannot be written throws
// FtpError.
UploadResult EnviaFtp(const std::string& arquivo, const std::string& pastaRemota,
                      const FtpSettings& ftp, const DefaultFtpServer& padrao,
                      const platform::Clock& clock, std::stop_token stop,
                      model::ProgressSink& progress = model::noProgress());

// True when the server gives a current folder and accepts "CWD <pasta>" (relative to it); the
// session then stays in that folder.
bool ExistePastaFtp(FtpSession& session, const std::string& pasta);

} // namespace vardelo::offsite
