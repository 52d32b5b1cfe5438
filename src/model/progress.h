#pragma once

#include "model/stage.h"

#include <cstdint>

namespace vardelo::model {

// How far a stage has come, in bytes: the dump written so far, the dump packed, the archive
// read back, the archive sent.
struct Progress {
    Step step = Step::Start;
    std::uint64_t done = 0;
    std::uint64_t total = 0; // 0: not known (a dump still being written)

    bool operator==(const Progress&) const = default;
};

// Where a stage says how far it has come. Called on the stage's own thread as often as the stage
// likes; an implementation must return at once (never wait for another thread, never throw), so
// reporting never slows the work. The receiver keeps the latest report only.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void report(const Progress& progress) noexcept = 0;
};

// A sink that drops everything.
ProgressSink& noProgress();

} // namespace vardelo::model
