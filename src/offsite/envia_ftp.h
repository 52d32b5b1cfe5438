#pragma once

#include "model/archive_catalog.h"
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
    bool sent = false;      // the server holds the whole file under remoteName
    std::string remoteName; // the name the copy has (or would have had) on the server
    std::string reason;     // why not sent: the server's answer ("530 Login incorrect.") or ours
    // One line per file the retention could not delete, or why it could not run; empty when
    // it ran clean or did not run.
    std::vector<std::string> retentionErrors;
    std::string logError; // the FTP log file could not be written; empty when it was
};

// The job's catalog, when the upload has one: the remote name is then chosen free on the server
// and in the catalog, the copy recorded there, and the retention leaves every name the catalog
// gives another owner.
struct CatalogLink {
    model::ArchiveCatalog* catalog = nullptr;
    model::ArchiveOwner owner;
    std::string localArchive; // the published archive; empty: the file sent
    bool encrypted = false;   // the file sent is its encrypted copy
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
// The remote name is the archive's own unless that could take another's copy. With a catalog:
// the base is the owner's series base there (ArchiveCatalog::seriesBase: the target's own name
// unless another owner has it), and the number of the day the first from the archive's on that
// neither the catalog gives another owner nor the server holds outside the owner's copies; the
// name is reserved in the catalog before anything is sent. Without one, the archive's name.
//
// The folder is made level by level when missing; when it cannot be made or entered nothing is
// sent. The file travels under a temporary name ("<name>.part") and takes its name only once the
// server holds all of it (its SIZE equals the local size; only a server that refuses SIZE with
// 500/502 is trusted on its transfer reply; any other answer fails the upload), so no partial
// file ever carries the name, and an older copy of the owner's under that name stays until the
// rename replaces it (deleted just before a second rename only when the server will not rename
// over it). A stop request ends the session at once; the log still ends with "Sair.". Nothing
// throws for the server's faults, the catalog's or the log file's: the result says what happened.
// The bytes the server has taken are reported to `progress` as they go (Step::Send, of the
// archive's size).
UploadResult EnviaFtp(const std::string& arquivo, const std::string& pastaRemota,
                      const FtpSettings& ftp, const DefaultFtpServer& padrao,
                      const platform::Clock& clock, std::stop_token stop,
                      const UploadBounds& bounds = {},
                      model::ProgressSink& progress = model::noProgress(),
                      const CatalogLink& link = {});

// The session's endpoint for an upload's endpoint; throws FtpError when no server is configured
// or the port is not one.
RemoteEndpoint remoteEndpointOf(const FtpEndpoint& endpoint);

// Where an upload's copies are, for the catalog: "<transport>://<user>@<host>:<port><folder>",
// the folder normalised and ending in "/".
std::string destinationKey(const FtpEndpoint& endpoint);

} // namespace vardelo::offsite
