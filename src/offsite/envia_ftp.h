#pragma once

#include "model/progress.h"
#include "offsite/ftp_settings.h"
#include "offsite/remote_folder.h"
#include "offsite/remote_session.h"
#include "platform/clock.h"

#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::offsite {

// What one upload came to.
struct UploadResult {
    bool sent = false;  // the server holds the whole file under the archive's name
    std::string reason; // why not sent: the server's answer ("530 Login incorrect.") or ours
    // One line per file the retention could not delete, or why it could not run; empty when
    // it ran clean or did not run.
    std::vector<std::string> retentionErrors;
    std::string logError; // the FTP log file could not be written; empty when it was
};

// The bounds of the upload's session and of the retention's.
struct UploadBounds {
    SessionBounds upload{std::chrono::seconds(300)};
    SessionBounds retention{std::chrono::seconds(60)};
};

// Stores the archive at `arquivo` on the FTP server ([FTP], or [SERVIDORPADRAO] when [FTP]
// SERVIDOR is empty) in the folder `pastaRemota` that MontaPastaFtp gave, writes the FTP log
// "<folder><name without extension>_ftp.txt" beside the archive, and, when LIMPARAPOS is above
// zero and the copy on the server is whole, removes the job's old archives there (LimpaFtp).
//
// The folder is made level by level when missing; when it cannot be made or entered nothing is
// sent. The file travels under a temporary name ("<name>.part") and takes the archive's name only
// once the server holds all of it (its SIZE equals the local size; a server without SIZE is
// trusted on its transfer reply), so no partial file ever carries the archive's name. A stop
// request ends the session at once; the log still ends with "Sair.". Nothing throws for the
// server's faults or the log file's: the result says what happened. The bytes the server has
// taken are reported to `progress` as they go (Step::Send, of the archive's size).
UploadResult EnviaFtp(const std::string& arquivo, const std::string& pastaRemota,
                      const FtpSettings& ftp, const DefaultFtpServer& padrao,
                      const platform::Clock& clock, std::stop_token stop,
                      const UploadBounds& bounds = {},
                      model::ProgressSink& progress = model::noProgress());

} // namespace vardelo::offsite
