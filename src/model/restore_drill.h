#pragma once

#include "model/progress.h"
#include "model/stage.h"

#include <filesystem>

namespace vardelo::model {

// One run's restore drill: the source's tables, their rows and its other objects read right
// before and right after the dump, then the published archive's dump loaded into a scratch
// database and read again. The run calls countSourceBefore before the dump, countSource once the
// dump succeeded and run after the archive is out, on its own thread;
// a stop request (given when it is made) ends either, and the scratch database goes whatever
// happened.
class RestoreDrill {
public:
    virtual ~RestoreDrill() = default;

    // Never throw: a source that cannot be counted makes run fail with the reason.
    virtual void countSourceBefore() = 0;
    virtual void countSource() = 0;
    // Step::Drill; the success's note is the run log's line.
    virtual StageOutcome run(const std::filesystem::path& archive, ProgressSink& progress) = 0;
};

} // namespace vardelo::model
