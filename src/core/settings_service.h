#pragma once

#include "platform/secret_box.h"
#include "settings/settings_file.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vardelo::core {

// The settings file for whoever shows and edits it, as JobService is for jobs: read as the
// settings window shows it, saved once the off-site copy's values pass the run's check, and the
// runs' snapshot (settings::processSettings) loaded again from it. Main thread only.
class SettingsService {
public:
    // warn takes the load's warnings for the user (passwords that could not be opened, key names
    // written with blanks).
    SettingsService(std::filesystem::path iniFile, const platform::SecretBox& secrets,
                    std::function<void(const std::vector<std::string>&)> warn);

    const std::filesystem::path& arquivo() const { return iniFile_; }

    // The window's keys as text; throws SettingsError when the file cannot be read.
    settings::SettingsFileLoad le() const;
    // A transport or recipients a run would refuse gives the reason and writes nothing;
    // otherwise the keys are written (keepStored: passwords that could not be opened and were
    // not typed again keep their stored form). A file that cannot be written throws, and stays
    // as it was. Runs see the values once recarrega() has run.
    std::optional<std::string> grava(const settings::SettingsText& valores,
                                     const std::set<settings::Setting>& keepStored);
    // The runs' snapshot from the file, its warnings to the user. A file that cannot be read
    // throws SettingsError and the snapshot stays as it was.
    void recarrega();

private:
    std::filesystem::path iniFile_;
    const platform::SecretBox& secrets_;
    std::function<void(const std::vector<std::string>&)> warn_;
};

} // namespace vardelo::core
