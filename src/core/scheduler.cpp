#include "core/scheduler.h"

#include "core/due_rule.h"

#include <algorithm>

namespace vardelo::core {

Scheduler::Scheduler(const platform::Clock& clock, Acoes acoes)
    : clock_(clock), acoes_(std::move(acoes)) {}

void Scheduler::tick(const store::Agenda& agenda) {
    const platform::LocalTime agora = clock_.now();
    const MomentoDoTique momento = momentoDoTique(agora);
    // A copy: a run's start may hand reports over that reload the table.
    const std::vector<model::Job> jobs = agenda.rows();
    if (acoes_.recupera && acoes_.recupera())
        procuraPerdidas(jobs, minutoDe(agora));
    else
        pendentes_.clear();
    ultimoTique_ = minutoDe(agora);
    vistos_.clear();
    for (const model::Job& job : jobs)
        vistos_[job.ID] = {job.DIA, job.HORARIO};

    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const model::Job& job = jobs[i];
        if (!jobDevido(job, agenda.situacao(i), momento, acoes_.emCurso(job.ID)))
            continue;
        tentaIniciar(job, {}, Origem::Agendada);
    }
    iniciaPendentes(agenda, minutoDe(agora));
}

bool Scheduler::tentaIniciar(const model::Job& job, std::vector<std::string> avisos,
                             Origem origem) {
    if (std::optional<model::JobProblem> problema = job.problemaParaExecutar()) {
        const std::string texto =
            "Agendamento \"" + job.DESCRICAO + "\" não pode ser executado: " + problema->message;
        if (problemasAvisados_.insert(job.ID + "\n" + texto).second)
            acoes_.erro(texto);
        return false;
    }
    acoes_.inicia(job, std::move(avisos), origem);
    return true;
}

// DATA_EXECUCAO is stamped once a run reached the database, the health's last run when any run
// ended: either at or after the minute means the job was not missed.
bool Scheduler::executouDesde(const model::Job& job, Minuto agendada) const {
    if (const std::optional<Minuto> ultima = minutoDaDataExecucao(job.DATA_EXECUCAO);
        ultima && *ultima >= agendada)
        return true;
    if (const store::JobHealth* saude = acoes_.saude ? acoes_.saude(job.ID) : nullptr)
        if (const std::optional<Minuto> fim = minutoDoCarimbo(saude->ultimaExecucao);
            fim && *fim >= agendada)
            return true;
    return false;
}

void Scheduler::procuraPerdidas(const std::vector<model::Job>& jobs, Minuto agora) {
    for (const model::Job& job : jobs) {
        const std::optional<Minuto> agendada = ultimaOcorrencia(job, agora);
        if (!agendada || executouDesde(job, *agendada))
            continue;
        // Waiting already: a later minute missed in the meantime replaces the earlier one.
        if (const auto pendente = pendentes_.find(job.ID); pendente != pendentes_.end()) {
            if (*agendada > pendente->second.agendada)
                pendente->second = {*agendada, std::min(pendente->second.quando, agora)};
            continue;
        }
        if (!ultimoTique_) {
            // The program was not running then. A job it has no trace of before that minute may
            // not have existed yet.
            const store::JobHealth* saude = acoes_.saude ? acoes_.saude(job.ID) : nullptr;
            const std::optional<Minuto> desde =
                saude ? minutoDoCarimbo(saude->desde) : std::nullopt;
            const bool existia =
                minutoDaDataExecucao(job.DATA_EXECUCAO) || (desde && *desde <= *agendada);
            if (existia)
                pendentes_[job.ID] = {*agendada, agora + kAtrasoNoInicio};
            continue;
        }
        // The clock did not tick in that minute.
        const auto visto = vistos_.find(job.ID);
        if (*agendada > *ultimoTique_ && visto != vistos_.end() &&
            visto->second == std::make_pair(job.DIA, job.HORARIO))
            pendentes_[job.ID] = {*agendada, agora};
    }
}

void Scheduler::iniciaPendentes(const store::Agenda& agenda, Minuto agora) {
    for (auto it = pendentes_.begin(); it != pendentes_.end();) {
        const auto& [id, pendente] = *it;
        std::size_t i = 0;
        while (i < agenda.rows().size() && agenda.rows()[i].ID != id)
            ++i;
        if (i == agenda.rows().size()) {
            it = pendentes_.erase(it);
            continue;
        }
        const model::Job job = agenda.rows()[i];
        if (pendente.quando > agora || agenda.situacao(i) != "N" || acoes_.emCurso(id)) {
            ++it;
            continue;
        }
        const std::string chave = id + "\n" + formataMinuto(pendente.agendada).substr(0, 10);
        const Minuto agendada = pendente.agendada;
        it = pendentes_.erase(it);
        // Moved to another time or day, or run since: nothing left to make up for.
        if (ultimaOcorrencia(job, agendada + 1) != agendada || executouDesde(job, agendada) ||
            recuperadas_.count(chave))
            continue;
        if (tentaIniciar(job, {textoRecuperada(agendada)}, Origem::Recuperada))
            recuperadas_.insert(chave);
    }
}

} // namespace vardelo::core
