#pragma once

#include "platform/unique_fd.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vardelo::platform {

// A folder of one run's own inside the working folder (mode 0700, unique name), so runs whose
// base names meet never share a working file and no other user can plant a name in it (the
// dump, the tools' outputs, the encrypted copy, the drill's files). Removed with its contents when
// the object goes, whatever the run's outcome. A lock file inside it is held for the folder's whole
// life, so a folder whose lock nobody holds was left by a run that died (killed, crashed).
class RunFolder {
public:
    RunFolder(const std::filesystem::path& parent, const std::string& prefix);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
    UniqueFd lock_{-1};
};

// Removes the run folders in the working folder that runs which died left behind (their dumps
// hold the databases): only folders of this user whose lock file no live process holds.
// Returns what was removed; what cannot be removed is left as it is.
std::vector<std::filesystem::path> removeAbandonedRunFolders(const std::filesystem::path& parent);

// Whether a live run holds a folder of the working folder whose name starts with prefix.
bool liveRunFolder(const std::filesystem::path& parent, const std::string& prefix);

} // namespace vardelo::platform
