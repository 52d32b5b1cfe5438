#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace vardelo::core {

// The job store sits beside the executable when that folder can be written (a copy unpacked
// anywhere keeps everything in one folder). An installed copy (/usr/bin) cannot write there,
// or must not when root runs it, so its store goes to the user's data folder instead.

// A variable of the process environment; nullopt when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
// Whether this copy keeps its files in the executable's folder.
using BesideExecutableCheck = std::function<bool(const std::filesystem::path& folder)>;

EnvironmentLookup processEnvironment();
// access(W_OK): a read-only mount says no even to root.
bool folderWritable(const std::filesystem::path& folder);
// <prefix>/bin beside <prefix>/share/vardelo-backup, as the install rules lay it out. Root may
// write /usr/bin, but an installed copy still keeps nothing there.
bool installedCopy(const std::filesystem::path& exeFolder);
// Writable and not an installed copy: the default check of storeFolder.
bool keepsFilesBesideExecutable(const std::filesystem::path& exeFolder);

class DataFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $XDG_DATA_HOME/vardelo-backup, else $HOME/.local/share/vardelo-backup. A relative
// XDG_DATA_HOME is ignored, as the XDG base directory rules ask; throws DataFolderError naming
// the variables when neither gives an absolute folder.
std::filesystem::path userDataFolder(const EnvironmentLookup& environment);

// $XDG_STATE_HOME/vardelo-backup, else $HOME/.local/state/vardelo-backup: where a run's log
// goes when the working folder cannot take it. Empty when neither variable is absolute.
std::filesystem::path userStateFolder(const EnvironmentLookup& environment);

// The folder that holds the job store (and the default jobs' backup folder).
std::filesystem::path
storeFolder(const std::filesystem::path& exeFolder, const EnvironmentLookup& environment,
            const BesideExecutableCheck& besideExecutable = keepsFilesBesideExecutable);

// Creates the folder and its missing parents; a folder made here is the owner's only (0700),
// since the store holds database passwords. An existing folder is left as it is.
void createPrivateFolder(const std::filesystem::path& folder);

} // namespace vardelo::core
