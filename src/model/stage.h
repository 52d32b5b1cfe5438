#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vardelo::model {

// The steps of a backup run, in the order they run. A run stops at the first of Dump, Pack,
// Verify and Publish that fails; Send and Retain run only for a published archive, and Notify
// after everything else.
enum class Step {
    Start,       // the run's first report and pause
    HostTest,    // the database host answers
    Dump,        // the dump tool writes the dump
    Pack,        // the dump and the tool's log go into the archive
    Verify,      // the archive is read back
    Publish,     // the archive and its log take their names in the target folder
    Send,        // the off-site copy
    Retain,      // old off-site copies removed
    Drill,       // the published dump restored into a scratch database and compared with the source
    LocalRetain, // old archives of the job removed from the target folder, after a good run
    Notify,      // e-mail and web notices
};

// The step as people read it in notices, health tips and the run's failure reason.
std::string_view stepName(Step step);

// What one stage of a run came to: done, or failed with the reason a person needs (the tool's
// exit and its last lines, the server's answer). Stages never throw; they say this instead.
struct StageOutcome {
    Step step = Step::Start;
    bool ok = true;
    std::string reason;             // why it failed; empty when ok
    std::vector<std::string> notes; // lines for the run log either way (say, which host test)

    static StageOutcome success(Step step, std::vector<std::string> notes = {}) {
        return {step, true, {}, std::move(notes)};
    }
    static StageOutcome failure(Step step, std::string reason) {
        return {step, false, std::move(reason), {}};
    }

    bool operator==(const StageOutcome&) const = default;
};

} // namespace vardelo::model
