#include "offsite/ftp_destination.h"

#include "offsite/envia_ftp.h"
#include "offsite/ftp_log.h"
#include "offsite/remote_folder.h"
#include "platform/secret_mask.h"

namespace vardelo::offsite {

FtpDestination::FtpDestination(FtpSettings ftp, DefaultFtpServer padrao,
                               const platform::Clock& clock, UploadBounds bounds)
    : ftp_(std::move(ftp)), padrao_(std::move(padrao)), clock_(clock), bounds_(bounds) {}

std::string FtpDestination::label() const {
    return chooseEndpoint(ftp_, padrao_, MontaPastaFtp(ftp_)).host;
}

void FtpDestination::encryptedFrom(const std::filesystem::path& archive) {
    link_.localArchive = archive.string();
    link_.encrypted = true;
}

void FtpDestination::useCatalog(model::ArchiveCatalog* catalog, model::ArchiveOwner owner) {
    link_.catalog = catalog;
    link_.owner = std::move(owner);
}

// Not sent: the server's answer (or ours) is the Send step's reason, a log that could not be
// written added to it. Sent: the retention's errors, and a log that could not be written, leave
// the copy standing and mark the run for attention, one run-log line each. No FTP password is
// in any of those texts.
model::Delivery FtpDestination::deliver(const std::filesystem::path& archive,
                                        model::ProgressSink& progress, std::stop_token stop) {
    model::Delivery delivery;
    delivery.log = ftpLogPath(archive.string());
    CatalogLink link = link_;
    if (!link.encrypted)
        link.localArchive = archive.string();
    // One deliver's file only: the next one says again what it is.
    link_.localArchive.clear();
    link_.encrypted = false;
    const UploadResult result = EnviaFtp(archive.string(), MontaPastaFtp(ftp_), ftp_, padrao_,
                                         clock_, stop, bounds_, progress, link);
    const std::string secrets[] = {ftp_.senha, padrao_.senha};
    const std::string names[] = {ftp_.usuario, padrao_.usuario};
    const auto mask = [&](const std::string& text) {
        return platform::maskSecrets(text, secrets, names);
    };
    if (!result.sent) {
        std::string reason = mask(result.reason);
        if (!result.logError.empty())
            reason += (reason.empty() ? "" : "; ") + mask(result.logError);
        delivery.sent = model::StageOutcome::failure(model::Step::Send, reason);
        return delivery;
    }
    delivery.sent = model::StageOutcome::success(model::Step::Send);
    std::vector<std::string> errors;
    for (const std::string& error : result.retentionErrors)
        errors.push_back(mask(error));
    if (!result.logError.empty())
        errors.push_back(mask(result.logError));
    const bool retained = retentionDays(ftp_.limparApos) > 0 && !stop.stop_requested();
    if (!retained && errors.empty())
        return delivery;
    std::string reason;
    std::vector<std::string> lines;
    for (const std::string& error : errors) {
        reason += (reason.empty() ? "" : "; ") + error;
        lines.push_back("Erro na limpeza do FTP: " + error);
    }
    delivery.kept = reason.empty() ? model::StageOutcome::success(model::Step::Retain)
                                   : model::StageOutcome::failure(model::Step::Retain, reason);
    delivery.kept->notes = std::move(lines);
    return delivery;
}

} // namespace vardelo::offsite
