#pragma once

#include "platform/clock.h"
#include "store/agenda.h"

#include <functional>
#include <set>
#include <string>

namespace vardelo::core {

// The clock watch: once a second, every job of the table that is due (core/due_rule) is started.
// A job whose stored values a run cannot use is skipped with one message per problem, until the
// jobs are loaded again. Main thread only.
class Scheduler {
public:
    struct Acoes {
        std::function<bool(const std::string& id)> emCurso; // a run of the job is under way
        std::function<void(const model::Job& job)> inicia;  // starts a run of the job
        std::function<void(const std::string& texto)> erro; // tells the user
    };

    Scheduler(const platform::Clock& clock, Acoes acoes);

    void tick(const store::Agenda& agenda);
    // The table was loaded again: problems may be told again.
    void esqueceProblemas() { problemasAvisados_.clear(); }

private:
    const platform::Clock& clock_;
    Acoes acoes_;
    std::set<std::string> problemasAvisados_;
};

} // namespace vardelo::core
