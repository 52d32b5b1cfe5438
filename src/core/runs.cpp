#include "core/runs.h"

#include "core/metrics_file.h"
#include "core/run_plan.h"

#include <algorithm>
#include <cstdio>

namespace vardelo::core {

namespace {

// Where the copy was meant to go: every destination's server, none when it was not sent.
std::string destinoDoEnvio(const RunPlan& plan) {
    if (!plan.envia)
        return {};
    std::string texto;
    for (const auto& destino : plan.destinos)
        texto += (texto.empty() ? "" : ", ") + destino->label();
    return texto;
}

} // namespace

Runs::Runs(const platform::Clock& clock, CoreView& view, HandOver& handOver, HandOver::Post post,
           StageFactory& etapas, RunContext contexto, Health& health)
    : clock_(clock), view_(view), handOver_(handOver), etapas_(etapas),
      contexto_(std::move(contexto)), health_(health),
      progresso_(std::move(post), [this](const ProgressChannel::Entry& entry) {
          view_.progressChanged(entry.id, entry.nome, entry.progress);
      }) {}

Runs::~Runs() {
    quit();
}

void Runs::inicia(const model::Job& job, std::vector<std::string> avisosIniciais,
                  std::optional<RunIdentity> identidade, Origem origem) {
    if (quitting_)
        return;
    if (contexto_.clock == nullptr)
        contexto_.clock = &clock_;
    // One snapshot of the settings for the whole run.
    RunPlan plan = planeja(job, settings::processSettings().current(), etapas_, contexto_);
    plan.avisosIniciais = std::move(avisosIniciais);
    if (!impedimento_.empty()) {
        plan.impedimento = impedimento_;
        plan.envia = false;
        plan.destinos.clear();
    }
    if (identidade)
        plan.identidade = std::move(*identidade);
    plan.origem = origem;
    plan.conferir =
        plan.settings->CfgConferenciaAtiva &&
        health_.conferenciaDevida(plan.identidade.id, plan.settings->CfgConferenciaIntervaloDias);
    if (const store::JobHealth* saude = health_.saude(plan.identidade.id)) {
        for (std::uint64_t tamanho : saude->tamanhos)
            plan.dumpAnterior = std::max(plan.dumpAnterior, tamanho);
        plan.arquivoAnterior = saude->ultimoArquivoBytes;
    }
    auto run =
        std::make_shared<BackupRun>(std::move(plan), etapas_, static_cast<RunEvents&>(*this));
    emCurso_.insert(job.ID);
    owner_.start([run](std::stop_token stop) { run->execute(stop); });
}

void Runs::quit() {
    if (quitting_)
        return;
    quitting_ = true;
    handOver_.close();
    progresso_.close();
    owner_.stopAll();
    emCurso_.clear();
}

const RunFiles* Runs::ultimosArquivos(const std::string& id) const {
    const auto it = ultimos_.find(id);
    return it == ultimos_.end() ? nullptr : &it->second;
}

// A run shows two balloons, its start and its outcome, each naming the job: runs side by side
// stay apart, and no stage's text hides the outcome.
void Runs::inicio(const RunPlan& plan) {
    handOver_([&, this] { view_.balloon({"Backup: " + plan.nome(), "Iniciando.", false}); });
}

// The job's row, its last-run time in the store, and the balloon; a failed run's last balloon
// names the job and says why.
std::vector<std::string> Runs::relato(const RunPlan& plan, const RunReport& report) {
    std::vector<std::string> linhas;
    handOver_([&, this] {
        if (agenda_ && base_) {
            std::optional<store::ReportEffect> efeito = agenda_->GravaExecucao(
                *base_, clock_, plan.job.ID, report.situacao.letra, report.situacao.texto);
            if (efeito) {
                view_.rowChanged(*efeito);
                if (efeito->storeError) {
                    // The backup goes on; the user learns once that last-run times are not kept.
                    const std::string texto = "Não foi possível gravar a última execução em " +
                                              base_->databaseFile().string() + ": " +
                                              *efeito->storeError;
                    linhas.push_back("Erro: " + texto);
                    if (!avisouFalhaDaAgenda_) {
                        avisouFalhaDaAgenda_ = true;
                        view_.message(CoreView::Icon::Error, "Vardelo Back-Up", texto);
                    }
                }
            }
        }
        if (!report.ultimo)
            return;
        if (report.motivo)
            view_.balloon(
                {"Backup: " + plan.nome(), report.situacao.texto + "\n" + *report.motivo, true});
        else if (plan.settings->CfgAvisoBalaoSucesso)
            view_.balloon({"Backup: " + plan.nome(), report.situacao.texto, false});
    });
    return linhas;
}

void Runs::progresso(const RunPlan& plan, const RunProgress& progress) noexcept {
    progresso_.send({plan.job.ID, plan.nome(), progress});
}

notify::Aviso Runs::desfecho(const RunPlan& plan, const RunResult& result) {
    notify::Aviso aviso;
    handOver_([&, this] {
        static const store::Agenda semAgenda;
        const store::Agenda& agenda = agenda_ ? *agenda_ : semAgenda;
        aviso =
            health_.registra(plan.identidade.id, plan.identidade.descricao, plan.segredos,
                             plan.usuarios, result, agenda, {plan.origem, destinoDoEnvio(plan)});
        escreveMetricas(*plan.settings, agenda, &plan.identidade);
    });
    return aviso;
}

// Whatever the outcome, the metrics follow the health table: the stored jobs' file (only a
// process that loaded the job table writes it, or an unattended run would empty it), and a file
// of the run's own when it is no stored job's, so unattended runs of other processes never
// overwrite each other or the program's. A folder that cannot take them is said once on
// standard error: the backups go on.
void Runs::escreveMetricas(const settings::ConfigValues& cfg, const store::Agenda& agenda,
                           const RunIdentity* identidade) {
    if (cfg.CfgMetricasPasta.empty())
        return;
    bool daAgenda = identidade == nullptr;
    std::vector<RunIdentity> jobs;
    for (const model::Job& job : agenda.rows()) {
        jobs.push_back(identidadeDoJob(job));
        daAgenda = daAgenda || job.ID == identidade->id;
    }
    try {
        if (!autonomo_)
            gravaMetricas(cfg.CfgMetricasPasta,
                          textoDasMetricas(jobs, health_.todas(), cfg.CfgConferenciaAtiva));
        if (!daAgenda)
            gravaMetricas(cfg.CfgMetricasPasta,
                          textoDasMetricas({*identidade}, health_.todas(), cfg.CfgConferenciaAtiva),
                          arquivoDeMetricasDe(identidade->id));
    } catch (const std::exception& error) {
        if (!avisouFalhaDasMetricas_) {
            avisouFalhaDasMetricas_ = true;
            std::fprintf(stderr, "Não foi possível gravar as métricas em %s: %s\n",
                         cfg.CfgMetricasPasta.c_str(), error.what());
        }
    }
}

void Runs::esquece(const std::string& id) {
    ultimos_.erase(id);
    static const store::Agenda semAgenda;
    escreveMetricas(*settings::processSettings().current(), agenda_ ? *agenda_ : semAgenda,
                    nullptr);
}

// The run's last hand-over: from here on the job may be started again.
void Runs::fim(const RunPlan& plan, const RunFiles& files) {
    handOver_([&, this] {
        if (auto it = emCurso_.find(plan.job.ID); it != emCurso_.end())
            emCurso_.erase(it);
        ultimos_[plan.job.ID] = files;
        view_.runEnded(plan.job.ID);
        // No "Fim" after the outcome: read ten seconds after a failure, it passes for an
        // all-clear.
        if (!files.registro)
            view_.balloon(
                {"Backup: " + plan.nome(), "Não foi possível gravar o log da execução", true});
        if (autonomo_)
            view_.unattendedFinished();
    });
}

} // namespace vardelo::core
