/*
 * Decides where the program keeps its files and creates that folder privately. storeFolder asks a
 * check whether the executable's folder will do and otherwise falls back to the user's data
 * folder. The environment and the check are passed in as functions, so the choice depends only on
 * what the caller supplies.
 */
#include "core/data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vardelo::core {

namespace fs = std::filesystem;

namespace {
constexpr const char* kFolderName = "vardelo-backup";

std::optional<fs::path> absoluteFrom(const EnvironmentLookup& environment, const char* name) {
    const std::optional<std::string> value = environment(name);
    // An unset, empty or relative variable counts as not given, so the callers go on to their next
    // choice.
    if (!value || value->empty())
        return std::nullopt;
    fs::path folder(*value);
    if (!folder.is_absolute())
        return std::nullopt;
    return folder;
}
} // namespace

EnvironmentLookup processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
}

bool folderWritable(const fs::path& folder) {
    return ::access(folder.c_str(), W_OK) == 0;
}

bool installedCopy(const fs::path& exeFolder) {
    std::error_code error;
    // "/usr/bin" counts as installed when "/usr/share/vardelo-backup" is a folder. With the error
    // code, a folder that cannot be examined gives false instead of an exception.
    return exeFolder.filename() == "bin" &&
           fs::is_directory(exeFolder.parent_path() / "share" / kFolderName, error);
}

bool keepsFilesBesideExecutable(const fs::path& exeFolder) {
    return folderWritable(exeFolder) && !installedCopy(exeFolder);
}

fs::path userDataFolder(const EnvironmentLookup& environment) {
    if (std::optional<fs::path> dataHome = absoluteFrom(environment, "XDG_DATA_HOME"))
        return *dataHome / kFolderName;
    if (std::optional<fs::path> home = absoluteFrom(environment, "HOME"))
        return *home / ".local" / "share" / kFolderName;
    throw DataFolderError(
        "o agendamento não pode ficar na pasta do executável e nem XDG_DATA_HOME nem HOME "
        "indicam uma pasta absoluta para os dados do usuário");
}

fs::path userStateFolder(const EnvironmentLookup& environment) {
    if (std::optional<fs::path> stateHome = absoluteFrom(environment, "XDG_STATE_HOME"))
        return *stateHome / kFolderName;
    if (std::optional<fs::path> home = absoluteFrom(environment, "HOME"))
        return *home / ".local" / "state" / kFolderName;
    // Unlike userDataFolder this does not throw, so a caller must test for an empty path before
    // using it.
    return {};
}

fs::path storeFolder(const fs::path& exeFolder, const EnvironmentLookup& environment,
                     const BesideExecutableCheck& besideExecutable) {
    if (besideExecutable(exeFolder))
        return exeFolder;
    return userDataFolder(environment);
}

void createPrivateFolder(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error))
        return;
    // Missing parents get the default mode; only the last folder is made private. The comparison
    // stops at a root, which is its own parent.
    if (folder.has_parent_path() && folder.parent_path() != folder)
        fs::create_directories(folder.parent_path());
    // The mode is given at creation, so the folder is never open to others, even for a moment.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        // Another process may have made the folder since the check above; that counts as success
        // and its mode is left alone.
        if (errno == EEXIST)
            return;
        throw fs::filesystem_error("não foi possível criar a pasta", folder,
                                   std::error_code(errno, std::generic_category()));
    }
    // The umask may have taken bits away, never added any; set the mode exactly anyway.
    ::chmod(folder.c_str(), 0700);
}

} // namespace vardelo::core
