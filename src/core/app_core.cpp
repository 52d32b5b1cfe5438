#include "core/app_core.h"

#include "backup/file_names.h"
#include "backup/run_folder.h"
#include "backup/scratch_database.h"
#include "core/command_modes.h"
#include "core/data_folder.h"
#include "core/restore_command.h"
#include "core/run_log.h"
#include "core/tray_lines.h"
#include "core/trusted_inputs.h"
#include "model/strict_int.h"
#include "settings/carrega_config.h"
#include "settings/settings_holder.h"
#include "store/store_error.h"

#include <cstdio>

namespace vardelo::core {

const std::string AppCore::TituloApp = "Vardelo Back-Up";

AppCore::AppCore(CoreEnvironment environment, CoreView& view, HandOver::Post post)
    : AppCore(std::move(environment), std::move(post)) {
    attach(view);
}

AppCore::AppCore(CoreEnvironment environment, HandOver::Post post)
    : env_(std::move(environment)), clock_(env_.clock ? *env_.clock : platform::systemClock()),
      secrets_(env_.keyFile.empty() ? platform::SecretBox::defaultKeyFile() : env_.keyFile),
      handOver_(post), nomeBaseExe_(backup::NomeSemExtensao(env_.exePath.string())),
      health_(clock_, [this] { view_.healthChanged(); }), jobs_(nullptr, [this] { reloadJobs(); }),
      configuracoes_(settings::settingsFileName(nomeBaseExe_), secrets_,
                     [this](const std::vector<std::string>& avisos) { avisaAoUsuario(avisos); }),
      scheduler_(clock_,
                 {[this](const std::string& id) { return runs_.emCurso(id); },
                  [this](const model::Job& job, std::vector<std::string> avisos, Origem origem) {
                      inicia(job, std::move(avisos), std::nullopt, origem);
                  },
                  [this](const std::string& texto) { mostraErro(texto); },
                  [this](const std::string& id) { return health_.saude(id); },
                  [] { return settings::processSettings().current()->CfgRecuperar; }}),
      runs_(clock_, view_, handOver_, std::move(post), env_.stages ? *env_.stages : realStages(),
            RunContext{&clock_, env_.wait, {}, userStateFolder(processEnvironment())}, health_) {}

AppCore::~AppCore() {
    quit();
}

void AppCore::AttachedView::jobsChanged() {
    if (view_)
        view_->jobsChanged();
}

void AppCore::AttachedView::rowChanged(const store::ReportEffect& effect) {
    if (view_)
        view_->rowChanged(effect);
}

void AppCore::AttachedView::balloon(const Balao& balao) {
    if (view_)
        view_->balloon(balao);
}

void AppCore::AttachedView::message(Icon icon, const std::string& caption,
                                    const std::string& text) {
    if (view_)
        view_->message(icon, caption, text);
}

void AppCore::AttachedView::unattendedStarted() {
    if (view_)
        view_->unattendedStarted();
}

void AppCore::AttachedView::unattendedFinished() {
    if (view_)
        view_->unattendedFinished();
}

void AppCore::AttachedView::healthChanged() {
    if (view_)
        view_->healthChanged();
}

void AppCore::AttachedView::progressChanged(const std::string& id, const std::string& nome,
                                            const RunProgress& progress) {
    if (view_)
        view_->progressChanged(id, nome, progress);
}

void AppCore::AttachedView::runEnded(const std::string& id) {
    if (view_)
        view_->runEnded(id);
}

void AppCore::abreAgenda() {
    const std::filesystem::path pastaExe = env_.exePath.parent_path();
    try {
        pastaDosDados_ = storeFolder(pastaExe, processEnvironment());
        if (pastaDosDados_ != pastaExe)
            createPrivateFolder(pastaDosDados_);
    } catch (const std::exception& error) {
        // The default jobs and unattended runs still need a folder of their own.
        pastaDosDados_ = pastaExe;
        throw store::StoreError(std::string("agendamento.sdb: ") + error.what());
    }
    const std::filesystem::path arquivo = pastaDosDados_ / "agendamento.sdb";
    // Another user who may write the store chooses what the jobs run and where they write.
    if (const std::string recusa = entradaInsegura({}, arquivo, nullptr); !recusa.empty())
        throw store::StoreError(recusa);
    bool saudeNaAgenda = false;
    bool historicoNaAgenda = false;
    try {
        base_ = std::make_unique<store::JobStore>(arquivo, secrets_);
        base_->CriaTabelas();
        base_->VerificaVersao();
        base_->Reabre();
        saudeNaAgenda = base_->PreparaSaude();
        historicoNaAgenda = base_->PreparaHistorico();
        // A newer program's file is left as it is: its runs choose names without a catalog.
        if (saudeNaAgenda) {
            catalogo_ = std::make_unique<store::ArchiveCatalogTable>(arquivo);
            catalogo_->cria();
        }
    } catch (const std::exception& error) {
        catalogo_.reset();
        base_.reset();
        throw store::StoreError(arquivo.string() + ": " + error.what());
    }
    health_.usa(base_.get(), saudeNaAgenda, historicoNaAgenda);
    jobs_.usa(base_.get());
    runs_.usa(&agenda_, base_.get());
    runs_.usaCatalogo(catalogo_.get());
}

bool AppCore::start() {
    // Runs that died (killed, crashed) left their folders, dumps included, in the working folder.
    std::error_code semPasta;
    bool conferenciaMorreu = false;
    for (const auto& pasta :
         backup::removeAbandonedRunFolders(std::filesystem::current_path(semPasta))) {
        std::fprintf(stderr, "Pasta de trabalho de uma execução interrompida removida: %s\n",
                     pasta.c_str());
        conferenciaMorreu = conferenciaMorreu || backup::isDrillFolder(pasta.filename().string());
    }
    try {
        abreAgenda();
    } catch (const store::StoreError& error) {
        // An unattended backup describes its database on the command line and needs no stored
        // job: a broken store is reported and the backup still runs.
        model::Job semUso;
        const ParametrosLinha palavras = LeParametros(env_.arguments, semUso);
        if (!palavras.ParamExecBkp || !palavras.ParamBdParans)
            throw;
        falhaAgenda_ = std::string("Erro: não foi possível abrir o agendamento ") + error.what();
        std::fprintf(stderr, "%s\n", falhaAgenda_.c_str());
    }

    // The database the command line describes; the modes below take it as it is.
    model::Job JobAtual;
    parametros_ = LeParametros(env_.arguments, JobAtual);
    avisaAoUsuario(parametros_.avisos);
    if (parametros_.ParamExecBkp && !parametros_.ParamBdParans)
        parametros_.ParamExecBkp = false;
    // Files another user may change are refused as the key file is: the program stops with the
    // reason, and an unattended run, which nobody watches, fails with it in its log.
    const std::filesystem::path agenda = pastaDosDados_ / "agendamento.sdb";
    std::string recusa = entradaInsegura(configuracoes_.arquivo(), agenda, nullptr);
    if (!recusa.empty() && !parametros_.ParamExecBkp)
        throw std::runtime_error(recusa);
    if (recusa.empty()) {
        reloadSettings();
        recusa = entradaInsegura(configuracoes_.arquivo(), agenda,
                                 settings::processSettings().current().get());
        if (!recusa.empty() && !parametros_.ParamExecBkp)
            throw std::runtime_error(recusa);
    }

    if (parametros_.ParamExecBkp) {
        view_.unattendedStarted();
        runs_.modoAutonomo();
        if (!recusa.empty()) {
            std::fprintf(stderr, "%s\n", recusa.c_str());
            runs_.impede(recusa);
        }
        // Its outcomes are kept under the identity of what it backs up, like any job's: the good
        // run after a failed one is a recovery, however many processes apart they ran.
        health_.carrega(agenda_);
        const model::Job job = jobAutonomo(JobAtual, pastaDosDados_);
        inicia(job, parametros_.avisos, identidadeDescrita(job), Origem::LinhaDeComando);
        return false;
    }
    reloadJobs();
    // A drill that died left its scratch database (a copy of production data) on its drill
    // server. Only then are the servers asked, so a start never waits on them for nothing; an
    // unattended run's own drill looks before it begins.
    if (conferenciaMorreu)
        limpezaDaPartida_ =
            (env_.stages ? *env_.stages : realStages())
                .limpaConferencias(agenda_.rows(), *settings::processSettings().current(),
                                   std::filesystem::current_path(semPasta));
    for (const std::string& linha : limpezaDaPartida_)
        std::fprintf(stderr, "%s\n", linha.c_str());
    if (parametros_.ParamIniciarDef && parametros_.ParamBdParans && agenda_.QtdeJobs() == 0) {
        base_->CriaAgendamentosPadrao(0, JobAtual, pastaDosDados_);
        reloadJobs();
    }
    if (parametros_.ParamIniciarExec)
        if (std::optional<ExecucaoDoComando> execucao =
                jobDoInicioDoDia(parametros_, JobAtual, agenda_, pastaDosDados_, clock_.now())) {
            // The run carries number 0, so the stored job's warnings are taken under its own.
            std::vector<std::string> avisos = parametros_.avisos;
            if (const int indice =
                    parametros_.ParamIdJob >= 1 ? agenda_.LocalizaJob(parametros_.ParamIdJob) : -1;
                indice >= 0)
                if (std::string aviso =
                        agenda_.avisoSenha(agenda_.rows()[static_cast<std::size_t>(indice)].ID);
                    !aviso.empty())
                    avisos.push_back(aviso);
            inicia(execucao->job, std::move(avisos), execucao->identidade, Origem::LinhaDeComando);
        }
    return true;
}

int AppCore::restauraDaLinha(std::stop_token stop) {
    AmbienteDaRestauracao ambiente;
    ambiente.pasta = std::filesystem::current_path();
    ambiente.clock = &clock_;
    ambiente.stop = stop;
    std::shared_ptr<const settings::ConfigValues> cfg;
    try {
        abreAgenda();
        const std::filesystem::path agenda = pastaDosDados_ / "agendamento.sdb";
        ambiente.recusa = entradaInsegura(configuracoes_.arquivo(), agenda, nullptr);
        if (ambiente.recusa.empty()) {
            reloadSettings();
            cfg = settings::processSettings().current();
            ambiente.cfg = cfg.get();
            ambiente.recusa = entradaInsegura(configuracoes_.arquivo(), agenda, ambiente.cfg);
        }
        if (ambiente.recusa.empty())
            avisaAoUsuario(agenda_.CarregaAgenda(*base_));
    } catch (const std::exception& error) {
        ambiente.recusa = std::string("não foi possível abrir o agendamento ") + error.what();
    }
    ambiente.agenda = &agenda_;
    ambiente.catalogo = catalogo_.get();
    return comandoRestaurar(env_.arguments, ambiente);
}

void AppCore::reloadSettings() {
    configuracoes_.recarrega();
}

void AppCore::reloadJobs() {
    avisaAoUsuario(agenda_.CarregaAgenda(*base_));
    scheduler_.esqueceProblemas();
    health_.carrega(agenda_);
    view_.jobsChanged();
    health_.recalcula(agenda_);
    view_.healthChanged();
}

// Passwords that cannot be opened load as empty; the user has to learn why.
void AppCore::avisaAoUsuario(const std::vector<std::string>& avisos) {
    for (const std::string& aviso : avisos)
        std::fprintf(stderr, "%s\n", aviso.c_str());
}

bool AppCore::existeBackupAtivo() const {
    for (std::size_t i = 0; i < agenda_.QtdeJobs(); ++i)
        if (agenda_.situacao(i) == "S")
            return true;
    return false;
}

void AppCore::tick() {
    health_.recalculaSeMudouOMinuto(agenda_);
    scheduler_.tick(agenda_);
}

// Every start of a run: the problems found before it (a stored password that could not be
// opened, a store that could not be opened) go into its log.
void AppCore::inicia(const model::Job& job, std::vector<std::string> avisos,
                     std::optional<RunIdentity> identidade, Origem origem) {
    avisos.insert(avisos.begin(), limpezaDaPartida_.begin(), limpezaDaPartida_.end());
    limpezaDaPartida_.clear();
    if (std::string aviso = agenda_.avisoSenha(job.ID); !aviso.empty())
        avisos.push_back(aviso);
    if (!falhaAgenda_.empty())
        avisos.push_back(falhaAgenda_);
    runs_.inicia(job, std::move(avisos), std::move(identidade), origem);
}

std::vector<store::RunHistoryEntry> AppCore::historico(std::size_t row) const {
    if (row >= agenda_.QtdeJobs())
        return {};
    return health_.historico(agenda_.rows()[row].ID);
}

std::string AppCore::linhaDoProximo() const {
    return core::linhaDoProximo(agenda_.rows(), clock_.now());
}

std::string AppCore::linhaDoUltimo() const {
    std::vector<UltimaExecucao> ultimas;
    for (const model::Job& job : agenda_.rows())
        if (std::vector<store::RunHistoryEntry> execucoes = health_.historico(job.ID, 1);
            !execucoes.empty())
            ultimas.push_back({job.DESCRICAO, std::move(execucoes.front())});
    return core::linhaDoUltimo(ultimas, clock_.now());
}

void AppCore::mostraTarefaEmExecucao() {
    view_.message(CoreView::Icon::Information, "Mensagem",
                  "Tarefa em execução,\r\nFavor aguarde o termino.");
}

void AppCore::mostraErro(const std::string& texto) {
    view_.message(CoreView::Icon::Error, TituloApp, texto);
}

void AppCore::runJob(std::size_t row) {
    if (row >= agenda_.QtdeJobs())
        return;
    const model::Job job = agenda_.CarregaJobAtual(row);
    if (agenda_.situacao(row) != "N" || runs_.emCurso(job.ID)) {
        mostraTarefaEmExecucao();
        return;
    }
    try {
        inicia(job);
    } catch (const std::exception& error) {
        mostraErro(error.what());
    }
}

bool AppCore::recusaSeBackupAtivo() {
    if (!existeBackupAtivo())
        return false;
    mostraTarefaEmExecucao();
    return true;
}

void AppCore::deleteJob(std::size_t row) {
    if (recusaSeBackupAtivo())
        return;
    if (row >= agenda_.QtdeJobs())
        return;
    const std::string id = agenda_.rows()[row].ID;
    // Its run, sending or drilling, would leave its log and health to whoever takes the number.
    if (runs_.emCurso(id)) {
        mostraTarefaEmExecucao();
        return;
    }
    try {
        jobs_.exclui(id);
    } catch (const std::exception& error) {
        mostraErro(error.what());
        return;
    }
    // A new job may take the number: nothing of this one may pass for its own. Its archives
    // stay where they are.
    runs_.esquece(id);
    if (const std::optional<int> numero = model::TryStrToInt(id))
        for (const std::string& falha : arquivaRegistros(std::filesystem::current_path(), *numero))
            std::fprintf(stderr, "Não foi possível marcar o log do agendamento excluído %s: %s\n",
                         id.c_str(), falha.c_str());
}

void AppCore::quit() {
    runs_.quit();
}

std::string AppCore::situacaoMostrada(std::size_t row) const {
    if (agenda_.situacao(row) != "N")
        return "Executando";
    if (std::string texto = agenda_.ultimoTexto(row); !texto.empty())
        return texto;
    const store::JobHealth* saude = health_.saude(agenda_.rows().at(row).ID);
    if (saude && !saude->ultimaExecucao.empty())
        return saude->ultimaFalhou ? "Executado com Erro" : "Executado com sucesso";
    return "Aguardando";
}

UltimoRegistro AppCore::ultimoRegistro(std::size_t row) const {
    UltimoRegistro achado;
    if (row >= agenda_.QtdeJobs())
        return achado;
    const model::Job& job = agenda_.rows()[row];
    const std::filesystem::path trabalho = std::filesystem::current_path();
    const std::string pasta = backup::PastaDoCaminho(job.ARQUIVOSALVO);
    achado.pasta =
        pasta.empty() || pasta.starts_with('/') ? std::filesystem::path(pasta) : trabalho / pasta;
    if (const RunFiles* arquivos = runs_.ultimosArquivos(job.ID)) {
        achado.registro = arquivos->registro;
        achado.registroFtp = arquivos->registroFtp;
        return achado;
    }
    // Runs of an earlier start of the program: the newest log, and the FTP log written while it
    // ran.
    const std::optional<int> numero = model::TryStrToInt(job.ID);
    if (!numero)
        return achado;
    achado.registro = core::ultimoRegistro(trabalho, *numero);
    if (achado.registro)
        achado.registroFtp =
            registroFtpDaExecucao(*achado.registro, achado.pasta,
                                  job.ARQUIVOSALVO.substr(job.ARQUIVOSALVO.rfind('/') + 1));
    return achado;
}

} // namespace vardelo::core
