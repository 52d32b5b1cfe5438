#pragma once

#include "settings/config_values.h"

#include <filesystem>
#include <string>

namespace vardelo::core {

// Why the program must not use one of the inputs that decide what it runs and where it writes,
// because another user may change it: the settings file, the job store, or a tool folder of the
// settings (and the tools in it). Empty when all can be trusted. A tool folder is checked only
// when cfg is given (the settings were read).
std::string entradaInsegura(const std::filesystem::path& configuracoes,
                            const std::filesystem::path& agenda, const settings::ConfigValues* cfg);

} // namespace vardelo::core
