/*
 * Keeps one settings file's path and secret box together, so that reading, saving and reloading
 * all work on the same file.
 */
#include "core/settings_service.h"

#include "core/offsite_check.h"
#include "settings/carrega_config.h"
#include "settings/settings_holder.h"

namespace vardelo::core {

SettingsService::SettingsService(std::filesystem::path iniFile, const platform::SecretBox& secrets,
                                 std::function<void(const std::vector<std::string>&)> warn)
    : iniFile_(std::move(iniFile)), secrets_(secrets), warn_(std::move(warn)) {}

settings::SettingsFileLoad SettingsService::le() const {
    return settings::readSettingsFile(iniFile_, secrets_);
}

std::optional<std::string> SettingsService::grava(const settings::SettingsText& valores,
                                                  const std::set<settings::Setting>& keepStored) {
    if (auto problema = problemaNoEnvio(valores))
        return problema;
    settings::writeSettingsFile(iniFile_, valores, secrets_, keepStored);
    return std::nullopt;
}

void SettingsService::recarrega() {
    // Loaded into a local first: if this throws, the shared snapshot has not been touched yet.
    settings::ConfigLoad carga = settings::CarregaConfig(iniFile_, secrets_);
    settings::processSettings().replace(std::move(carga.values));
    // Calling an empty std::function would throw, so without a callback the reload is silent; with
    // one, it is called even when there are no warnings.
    if (warn_)
        warn_(carga.warnings);
}

} // namespace vardelo::core
