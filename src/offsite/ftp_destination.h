#pragma once

#include "model/destination.h"
#include "offsite/envia_ftp.h"
#include "offsite/ftp_settings.h"
#include "platform/clock.h"

namespace vardelo::offsite {

// The off-site copy on an FTP server, as the settings of one run give it: [FTP], or the default
// backup server when [FTP] SERVIDOR is empty. The upload, its FTP log and the retention are
// EnviaFtp's; this only speaks the run's language.
class FtpDestination final : public model::Destination {
public:
    FtpDestination(FtpSettings ftp, DefaultFtpServer padrao, const platform::Clock& clock,
                   UploadBounds bounds = {});

    std::string label() const override;
    model::Delivery deliver(const std::filesystem::path& archive, model::ProgressSink& progress,
                            std::stop_token stop) override;

    void encryptedFrom(const std::filesystem::path& archive) override;

    // Names chosen with the catalog, copies recorded in it, as the owner's (see EnviaFtp).
    void useCatalog(model::ArchiveCatalog* catalog, model::ArchiveOwner owner);

    const FtpSettings& settings() const { return ftp_; }

private:
    FtpSettings ftp_;
    DefaultFtpServer padrao_;
    const platform::Clock& clock_;
    UploadBounds bounds_;
    CatalogLink link_;
};

} // namespace vardelo::offsite
