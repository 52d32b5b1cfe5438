#pragma once

#include "platform/clock.h"

namespace vardelo::backup {
class TMyThread;
}

namespace vardelo::core {

// Binds the run's real work: the ICMP host test, the dump stage with the tool folders of the
// current settings, and the off-site copy. Each stage gives up when the run is asked to stop.
void bindRunStages(backup::TMyThread& run, const platform::Clock& clock);

} // namespace vardelo::core
