#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vardelo::backup {

// A drill's scratch database is named vbk_conferencia_<job>_<site>_<run>: site stands for this
// machine and working folder (so a drill server shared by several machines never has another's
// databases taken for abandoned), run for the drill's run folder, named conferencia_<run>_...,
// whose lock says whether the drill that made the database is still alive.
inline constexpr const char* kScratchPrefix = "vbk_conferencia_";

struct ScratchName {
    std::string job, site, run;
};

// Eight hex digits of this host's name and the working folder's path.
std::string drillSite(const std::filesystem::path& workingFolder);
// Twelve random hex digits.
std::string newDrillRun();
// The job's letters and digits (at most 16), the site, the run.
std::string scratchName(const std::string& jobId, const std::string& site, const std::string& run);
// The parts of a name of this program's naming; nothing for any other name.
std::optional<ScratchName> parseScratchName(const std::string& name);
// The drill's run folder's name starts so.
std::string drillFolderPrefix(const std::string& run);
// Whether a run folder's name is a drill's.
bool isDrillFolder(const std::string& folderName);

} // namespace vardelo::backup
