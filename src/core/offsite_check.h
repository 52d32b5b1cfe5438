#pragma once

#include <optional>
#include <string>

namespace vardelo::core {

// Why a run would refuse these off-site settings (TRANSPORTE, DESTINATARIOS) at its start;
// nothing when it would take them. The settings window asks before it saves.
std::optional<std::string> problemaNoEnvio(const std::string& transporte,
                                           const std::string& destinatarios);

} // namespace vardelo::core
