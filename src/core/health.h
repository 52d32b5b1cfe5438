#pragma once

#include "core/health_rule.h"
#include "core/run_origin.h"
#include "core/run_status.h"
#include "notify/avisos.h"
#include "platform/clock.h"
#include "store/agenda.h"
#include "store/job_health.h"
#include "store/job_store.h"
#include "store/run_history.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vardelo::core {

// How much smaller than usual a good dump is, in whole percent, when it is less than half the
// median of the earlier good dumps (three at least, the last five); none otherwise.
std::optional<int> quedaDeTamanho(const std::vector<std::uint64_t>& anteriores,
                                  std::uint64_t tamanho);

// How long the history keeps a run.
inline constexpr int kDiasDoHistorico = 400;

// What a run's history entry says beside its result.
struct ExecucaoParaHistorico {
    Origem origem = Origem::Manual;
    std::string destino; // where the copy was meant to go; empty when not sent
};

// The history entry's texts for the result and the drill.
namespace resultados {
inline constexpr std::string_view kSucesso = "Sucesso";
inline constexpr std::string_view kAtencao = "Atenção";
inline constexpr std::string_view kFalha = "Falha";
} // namespace resultados

// The jobs' health: what the store remembers of their runs, whether each needs attention, and the
// outcome of every run that ends. Main thread only.
class Health {
public:
    // changed: the attention marks changed (AppCore tells the view).
    Health(const platform::Clock& clock, std::function<void()> changed);

    // The store that keeps the outcomes; null, or keeps: false, when there is none to use (an
    // unattended run without a store, a newer program's file).
    // keepsHistory: the store has the table of ended runs.
    void usa(store::JobStore* base, bool keeps, bool keepsHistory = false);
    // Reads the outcomes and starts watching every job of the table.
    void carrega(const store::Agenda& agenda);
    // Works the marks out again; once a minute is enough (tick).
    void recalcula(const store::Agenda& agenda);
    void recalculaSeMudouOMinuto(const store::Agenda& agenda);

    // A run of job id ended (not stopped): records it, marks the job (a good run that needs
    // attention marks it as a failure would), and gives the notice people get, every secret
    // masked out of its reason (the user names left as they are).
    notify::Aviso registra(const std::string& id, const std::string& descricao,
                           const std::vector<std::string>& segredos,
                           const std::vector<std::string>& usuarios, const RunResult& resultado,
                           const store::Agenda& agenda, const ExecucaoParaHistorico& execucao = {});
    // The job's ended runs the store keeps, newest first; none without a store.
    // limite: the newest so many of them; negative: all.
    std::vector<store::RunHistoryEntry> historico(const std::string& id, int limite = -1) const;

    // One per row of the table, in its order.
    const std::vector<Atencao>& atencoes() const { return atencoes_; }
    std::size_t jobsComAtencao() const;
    // What the store remembers of the job; none when nothing.
    const store::JobHealth* saude(const std::string& id) const;
    // Every job's row, by job number as text.
    const std::map<std::string, store::JobHealth>& todas() const { return saude_; }
    // Whether a run of the job starting now is due a restore drill: none yet, or the last one at
    // least dias days old (0: every run).
    bool conferenciaDevida(const std::string& id, int dias) const;

private:
    const platform::Clock& clock_;
    std::function<void()> changed_;
    store::JobStore* base_ = nullptr;
    bool keeps_ = false;
    bool keepsHistory_ = false;
    std::map<std::string, store::JobHealth> saude_;
    std::vector<Atencao> atencoes_;
    long long minuto_ = -1;
    bool avisouFalha_ = false;
};

} // namespace vardelo::core
