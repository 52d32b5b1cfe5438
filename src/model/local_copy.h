#pragma once

#include "model/progress.h"
#include "model/stage.h"

#include <cstdint>
#include <filesystem>

namespace vardelo::model {

// One run's local work on its job: dump the database, pack the dump and the tool's log into the
// archive, read the archive back, publish it in the target folder. The run calls the stages in
// that order, each only after the one before succeeded, on its own thread. The object owns the
// run's working files and removes them when it goes; a run that did not publish also gives its
// number of the day back. A stop request (given when it is made) ends the stage under way.
class LocalCopy {
public:
    virtual ~LocalCopy() = default;

    virtual StageOutcome dump(ProgressSink& progress) = 0;   // Step::Dump
    virtual StageOutcome pack(ProgressSink& progress) = 0;   // Step::Pack
    virtual StageOutcome verify(ProgressSink& progress) = 0; // Step::Verify
    virtual StageOutcome publish() = 0;                      // Step::Publish

    // The published archive's full path, once publish succeeded.
    virtual std::filesystem::path archive() const = 0;
    // The dump's size in bytes once dump succeeded (0: not known).
    virtual std::uint64_t dumpSize() const { return 0; }
};

} // namespace vardelo::model
