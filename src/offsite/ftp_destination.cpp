#include "offsite/ftp_destination.h"

#include "offsite/envia_ftp.h"
#include "offsite/ftp_log.h"
#include "offsite/remote_folder.h"

namespace vardelo::offsite {

FtpDestination::FtpDestination(FtpSettings ftp, DefaultFtpServer padrao,
                               const platform::Clock& clock)
    : ftp_(std::move(ftp)), padrao_(std::move(padrao)), clock_(clock) {}

std::string FtpDestination::label() const {
    return chooseEndpoint(ftp_, padrao_, MontaPastaFtp(ftp_)).host;
}

model::Delivery FtpDestination::deliver(const std::filesystem::path& archive,
                                        model::ProgressSink& progress, std::stop_token stop) {
    model::Delivery delivery;
    delivery.log = ftpLogPath(archive.string());
    UploadResult result;
    try {
        result =
            EnviaFtp(archive.string(), MontaPastaFtp(ftp_), ftp_, padrao_, clock_, stop, progress);
    } catch (const std::exception& error) {
        // The FTP log could not be written; whatever the upload did, nobody can tell from it.
        delivery.sent = model::StageOutcome::failure(model::Step::Send, error.what());
        return delivery;
    }
    delivery.sent = result.sent ? model::StageOutcome::success(model::Step::Send)
                                : model::StageOutcome::failure(model::Step::Send, result.reason);
    if (result.sent && retentionDays(ftp_.limparApos) > 0 && !stop.stop_requested()) {
        std::string reason;
        std::vector<std::string> lines;
        for (const std::string& error : result.retentionErrors) {
            reason += (reason.empty() ? "" : "; ") + error;
            lines.push_back("Erro na limpeza do FTP: " + error);
        }
        delivery.kept = reason.empty() ? model::StageOutcome::success(model::Step::Retain)
                                       : model::StageOutcome::failure(model::Step::Retain, reason);
        delivery.kept->notes = std::move(lines);
    }
    return delivery;
}

} // namespace vardelo::offsite
