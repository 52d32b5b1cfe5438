#include "core/scheduler.h"

#include "core/due_rule.h"

namespace vardelo::core {

Scheduler::Scheduler(const platform::Clock& clock, Acoes acoes)
    : clock_(clock), acoes_(std::move(acoes)) {}

void Scheduler::tick(const store::Agenda& agenda) {
    const MomentoDoTique momento = momentoDoTique(clock_.now());
    // A copy: a run's start may hand reports over that reload the table.
    const std::vector<model::Job> jobs = agenda.rows();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const model::Job& job = jobs[i];
        if (!jobDevido(job, agenda.situacao(i), momento, acoes_.emCurso(job.ID)))
            continue;
        if (std::optional<model::JobProblem> problema = job.problemaParaExecutar()) {
            const std::string texto = "Agendamento \"" + job.DESCRICAO +
                                      "\" não pode ser executado: " + problema->message;
            if (problemasAvisados_.insert(job.ID + "\n" + texto).second)
                acoes_.erro(texto);
            continue;
        }
        acoes_.inicia(job);
    }
}

} // namespace vardelo::core
