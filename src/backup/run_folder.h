#pragma once

#include "platform/run_folder.h"

namespace vardelo::backup {

// The run's private folder lives in the platform, where the off-site copy's encryption makes its
// folder too; the dump stage knows it by these names.
using platform::liveRunFolder;
using platform::removeAbandonedRunFolders;
using platform::RunFolder;

} // namespace vardelo::backup
