#pragma once

#include "platform/secret_box.h"
#include "settings/settings_table.h"

#include <filesystem>
#include <set>

namespace vardelo::settings {

// The settings window's keys (the Window rows of settings/settings_rows.h), as it shows and
// saves them: folders without the "/" a load appends, passwords in plain form. unreadable holds
// the passwords that could not be opened (they read as empty); warnings name them.
using SettingsFileLoad = SettingsRead;

// Throws SettingsError when the file exists but cannot be read.
SettingsFileLoad readSettingsFile(const std::filesystem::path& iniFile,
                                  const platform::SecretBox& secrets);

// Writes the window's keys in the rows' order as one replacement of the file, creating it when
// missing and keeping every other section, key and comment: the file holds all of them or, when
// anything fails (a key file that cannot be used, a full or read-only folder), stays as it was.
// A key in keepStored (a password that could not be opened and was not typed again) keeps its
// stored form. Values are written as given; the caller applies its own rules (such as dropping
// "/" from the FTP folder) first.
void writeSettingsFile(const std::filesystem::path& iniFile, const SettingsText& values,
                       const platform::SecretBox& secrets,
                       const std::set<Setting>& keepStored = {});

} // namespace vardelo::settings
