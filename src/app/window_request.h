#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace vardelo::app {

// Where the interactive copy of a user listens for a second start, which the instance guard
// refuses, to ask it to show its window: one socket per user and executable file name (the
// name the guard counts by). In the user's runtime folder when XDG_RUNTIME_DIR names one (an
// absolute path), else in /tmp under a name holding the user number. Empty when the path would
// not fit a socket address.
std::filesystem::path canalDaJanela(const std::string& nomeExe, uid_t user,
                                    const std::optional<std::string>& runtimeDir);

// The same for this process's user and environment.
std::filesystem::path canalDaJanela(const std::string& nomeExe);

// Asks the copy listening there to show its window; waits at most 2 s. False when none answered.
bool pedeParaMostrarAJanela(const std::filesystem::path& canal);

} // namespace vardelo::app
