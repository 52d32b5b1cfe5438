#pragma once

#include "core/backup_run.h"
#include "core/core_view.h"
#include "core/hand_over.h"
#include "core/health.h"
#include "core/progress_channel.h"
#include "core/run_owner.h"
#include "core/stage_factory.h"
#include "settings/settings_holder.h"
#include "store/agenda.h"
#include "store/job_store.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vardelo::core {

// The runs under way: starts each from its plan (the job and one settings snapshot) on a thread
// it owns, carries its reports to the main thread (the job table, the store's last-run time, the
// balloons, the health and the progress), and stops them all when the program quits. Everything
// but the runs themselves happens on the main thread.
class Runs final : private RunEvents {
public:
    Runs(const platform::Clock& clock, CoreView& view, HandOver& handOver, HandOver::Post post,
         StageFactory& etapas, RunContext contexto, Health& health);
    ~Runs() override;
    Runs(const Runs&) = delete;
    Runs& operator=(const Runs&) = delete;

    // Where reports of stored jobs are recorded; none for an unattended run without a store.
    void usa(store::Agenda* agenda, store::JobStore* base) {
        agenda_ = agenda;
        base_ = base;
    }
    // Where the runs record their copies and choose their remote names.
    void usaCatalogo(model::ArchiveCatalog* catalogo) { contexto_.catalogo = catalogo; }
    // The process runs one unattended backup and ends after it.
    void modoAutonomo() {
        autonomo_ = true;
        contexto_.autonomo = true;
    }
    // Every run from now on fails at once with the reason (an unattended run whose settings or
    // store cannot be trusted), after reporting its start.
    void impede(std::string motivo) { impedimento_ = std::move(motivo); }

    // Plans a run of the job under the current settings and starts it. Throws
    // model::ConversionError naming the column a run cannot convert; nothing starts then.
    // identidade: whose run it is when not the job's own (a run of the command line).
    void inicia(const model::Job& job, std::vector<std::string> avisosIniciais = {},
                std::optional<RunIdentity> identidade = std::nullopt,
                Origem origem = Origem::Manual);

    // From the start of a run of the job until its end has been handed over.
    bool emCurso(const std::string& id) const { return emCurso_.count(id) > 0; }
    bool algumaEmCurso() const { return !emCurso_.empty(); }

    // Stops every run and waits for it; reports still to come are dropped. Idempotent.
    void quit();

    // The files of the job's last run since the program started; null when none ran.
    const RunFiles* ultimosArquivos(const std::string& id) const;

    // The job was deleted: its last run's files are no longer the number's, and the metrics
    // file loses its samples (the agenda no longer holds it).
    void esquece(const std::string& id);

private:
    // identidade: the run's, which has a file of its own when it is no stored job's; none when
    // the stored jobs' file alone is rewritten.
    void escreveMetricas(const settings::ConfigValues& cfg, const store::Agenda& agenda,
                         const RunIdentity* identidade);

    void inicio(const RunPlan& plan) override;
    std::vector<std::string> relato(const RunPlan& plan, const RunReport& report) override;
    void progresso(const RunPlan& plan, const RunProgress& progress) noexcept override;
    notify::Aviso desfecho(const RunPlan& plan, const RunResult& result) override;
    void fim(const RunPlan& plan, const RunFiles& files) override;

    const platform::Clock& clock_;
    CoreView& view_;
    HandOver& handOver_;
    StageFactory& etapas_;
    RunContext contexto_;
    Health& health_;
    store::Agenda* agenda_ = nullptr;
    store::JobStore* base_ = nullptr;
    bool autonomo_ = false;
    std::string impedimento_;
    bool quitting_ = false;
    bool avisouFalhaDaAgenda_ = false;
    bool avisouFalhaDasMetricas_ = false;
    // Set when a run starts, cleared when its last report has been handled; survives reloads.
    std::multiset<std::string> emCurso_;
    std::map<std::string, RunFiles> ultimos_;
    ProgressChannel progresso_;
    // Last, so runs stop before anything they report into goes away.
    RunOwner owner_;
};

} // namespace vardelo::core
