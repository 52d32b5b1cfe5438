#pragma once

#include "settings/settings_table.h"

#include <optional>
#include <string>

namespace vardelo::core {

// Why no run could use these settings; nothing when a run would take them. A run refuses a
// TRANSPORTE or DESTINATARIOS it cannot read; an SFTP server without a pin, or a pin of a form no
// key or certificate has, fails every night; a GBAK or MYSQLDUMP path that names the tool itself
// instead of its folder finds no tool. The settings window asks before it saves.
// pinMayBeMissing: an SFTP server without a pin passes (a trial shows the key it presents).
std::optional<std::string> problemaNoEnvio(const settings::SettingsText& valores,
                                           bool pinMayBeMissing = false);

// [FTP] PASTA as the settings window saves it: without its leading and trailing "/"; the inner
// ones are folder levels.
std::string pastaGravada(const std::string& pasta);

} // namespace vardelo::core
