#pragma once

#include "core/missed_runs.h"
#include "core/run_origin.h"
#include "platform/clock.h"
#include "store/agenda.h"
#include "store/job_health.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vardelo::core {

// The clock watch: once a second, every job of the table that is due (core/due_rule) is started.
// A job whose stored values a run cannot use is skipped with one message per problem, until the
// jobs are loaded again.
//
// Missed minutes are made up for while recupera() holds ([CONFIG] RECUPERAR): a job whose minute
// passed with no tick (the clock paused by the editor or a confirmation, the loop held up) runs at
// the first tick after; a job whose last minute came while the program was not running runs once,
// two minutes after the first tick. Only the last minute missed is made up for, at most once per
// job and day, and only when no run of the job started at or after it. Main thread only.
class Scheduler {
public:
    struct Acoes {
        std::function<bool(const std::string& id)> emCurso; // a run of the job is under way
        // starts a run of the job; avisos open its log
        std::function<void(const model::Job& job, std::vector<std::string> avisos, Origem origem)>
            inicia;
        std::function<void(const std::string& texto)> erro; // tells the user
        // what the store remembers of the job's runs; null when nothing
        std::function<const store::JobHealth*(const std::string& id)> saude;
        std::function<bool()> recupera; // missed minutes are made up for
    };

    // How long after the first tick the runs missed while the program was not running start.
    static constexpr Minuto kAtrasoNoInicio = 2;

    Scheduler(const platform::Clock& clock, Acoes acoes);

    void tick(const store::Agenda& agenda);
    // The table was loaded again: problems may be told again.
    void esqueceProblemas() { problemasAvisados_.clear(); }

private:
    struct Pendente {
        Minuto agendada; // the minute missed
        Minuto quando;   // not before this minute
    };

    void procuraPerdidas(const std::vector<model::Job>& jobs, Minuto agora);
    void iniciaPendentes(const store::Agenda& agenda, Minuto agora);
    bool executouDesde(const model::Job& job, Minuto agendada) const;
    // Starts the job unless its stored values cannot run; false when they cannot.
    bool tentaIniciar(const model::Job& job, std::vector<std::string> avisos, Origem origem);

    const platform::Clock& clock_;
    Acoes acoes_;
    std::set<std::string> problemasAvisados_;
    std::optional<Minuto> ultimoTique_;
    // The day rule and time each job had at the last tick: a job added or moved while the clock
    // was paused has missed nothing.
    std::map<std::string, std::pair<std::string, std::string>> vistos_;
    std::map<std::string, Pendente> pendentes_; // by job id
    std::set<std::string> recuperadas_;         // job id and the day missed
};

} // namespace vardelo::core
