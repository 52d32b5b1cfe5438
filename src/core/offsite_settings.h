#pragma once

#include "offsite/ftp_settings.h"
#include "settings/config_values.h"

namespace vardelo::core {

// The off-site engine's settings from a snapshot, by name: the one place each is filled, for
// runs and for the settings window's "Testar envio" alike.
offsite::FtpSettings ftpSettings(const settings::ConfigValues& cfg);
offsite::DefaultFtpServer defaultServer(const settings::ConfigValues& cfg);

} // namespace vardelo::core
