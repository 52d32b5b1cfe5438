#include "core/app_core.h"

#include "backup/file_names.h"
#include "backup/run_folder.h"
#include "backup/tmy_thread.h"
#include "core/data_folder.h"
#include "core/due_rule.h"
#include "core/job_check.h"
#include "core/run_stages.h"
#include "core/start_of_day.h"
#include "notify/avisos.h"
#include "platform/secret_mask.h"
#include "settings/carrega_config.h"
#include "settings/settings_holder.h"
#include "store/protocol_code.h"
#include "store/store_error.h"
#include "store/strict_int.h"

#include <cstdio>

namespace vardelo::core {

namespace {

// A password that made its way into an error text stays out of the notice; the user names,
// which such texts show anyway, are left as they are.
void escondeSegredos(std::string& texto, const std::vector<std::string>& segredos,
                     const std::vector<std::string>& usuarios) {
    texto = platform::maskSecrets(texto, segredos, usuarios);
}

} // namespace

const std::string AppCore::TituloApp = "Vardelo Back-Up";

AppCore::AppCore(CoreEnvironment environment, CoreView& view, HandOver::Post post)
    : env_(std::move(environment)), view_(view),
      clock_(env_.clock ? *env_.clock : platform::systemClock()),
      secrets_(env_.keyFile.empty() ? platform::SecretBox::defaultKeyFile() : env_.keyFile),
      handOver_(std::move(post)) {
    nomeBaseExe_ = backup::NomeSemExtensao(env_.exePath.string());
}

AppCore::~AppCore() {
    quit();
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
    try {
        base_ = std::make_unique<store::JobStore>(arquivo, secrets_);
        base_->CriaTabelas();
        base_->VerificaVersao();
        base_->Reabre();
        saudeNaAgenda_ = base_->PreparaSaude();
    } catch (const std::exception& error) {
        base_.reset();
        throw store::StoreError(arquivo.string() + ": " + error.what());
    }
}

bool AppCore::start() {
    JobAtual = store::JobRow{};
    // Runs that died (killed, crashed) left their folders, dumps included, in the working folder.
    std::error_code semPasta;
    for (const auto& pasta :
         backup::removeAbandonedRunFolders(std::filesystem::current_path(semPasta)))
        std::fprintf(stderr, "Pasta de trabalho de uma execução interrompida removida: %s\n",
                     pasta.c_str());
    try {
        abreAgenda();
    } catch (const store::StoreError& error) {
        // An unattended backup describes its database on the command line and needs no stored
        // job: a broken store is reported and the backup still runs.
        store::JobRow semUso;
        const ParametrosLinha palavras = LeParametros(env_.arguments, semUso);
        if (!palavras.ParamExecBkp || !palavras.ParamBdParans)
            throw;
        falhaAgenda_ = std::string("Erro: não foi possível abrir o agendamento ") + error.what();
        std::fprintf(stderr, "%s\n", falhaAgenda_.c_str());
    }

    Parametros = LeParametros(env_.arguments, JobAtual);
    avisaAoUsuario(Parametros.avisos);
    reloadSettings();
    if (Parametros.ParamExecBkp && !Parametros.ParamBdParans)
        Parametros.ParamExecBkp = false;

    if (Parametros.ParamExecBkp) {
        view_.unattendedStarted();
        ExecutaBkpParametros();
        return false;
    }
    reloadJobs();
    if (Parametros.ParamIniciarDef && Parametros.ParamBdParans && Agenda.QtdeJobs() == 0) {
        base_->CriaAgendamentosPadrao(0, JobAtual, pastaDosDados_);
        reloadJobs();
    }
    if (Parametros.ParamIniciarExec)
        ExecutaIniciar();
    return true;
}

void AppCore::reloadSettings() {
    settings::ConfigLoad carga =
        settings::CarregaConfig(settings::settingsFileName(nomeBaseExe_), secrets_);
    settings::processSettings().replace(std::move(carga.values));
    avisaAoUsuario(carga.warnings);
}

void AppCore::reloadJobs() {
    avisaAoUsuario(Agenda.CarregaAgenda(*base_));
    problemasAvisados_.clear();
    carregaSaude();
    view_.jobsChanged();
    recalculaSaude();
    view_.healthChanged();
}

// The health marks are advice: a store that cannot keep them leaves the jobs running and says
// so once.
void AppCore::carregaSaude() {
    if (!saudeNaAgenda_)
        return;
    try {
        store::HealthTable tabela = base_->saude();
        const std::string agora = carimboSaude(clock_.now());
        for (const store::JobRow& job : Agenda.rows())
            if (const auto id = store::TryStrToInt(job.ID))
                tabela.acompanha(*id, agora);
        saude_ = tabela.le();
    } catch (const std::exception& error) {
        if (!avisouFalhaSaude_) {
            avisouFalhaSaude_ = true;
            std::fprintf(stderr, "Não foi possível ler a saúde dos agendamentos: %s\n",
                         error.what());
        }
    }
}

void AppCore::recalculaSaude() {
    const platform::LocalTime agora = clock_.now();
    std::vector<Atencao> novas;
    for (const store::JobRow& job : Agenda.rows()) {
        const auto it = saude_.find(job.ID);
        novas.push_back(
            avaliaSaude(job, it == saude_.end() ? std::nullopt : std::optional(it->second), agora));
    }
    minutoDaSaude_ = segundosDoCarimbo(carimboSaude(agora)).value_or(0) / 60;
    if (novas == atencoes_)
        return;
    atencoes_ = std::move(novas);
    view_.healthChanged();
}

std::size_t AppCore::jobsComAtencao() const {
    std::size_t quantos = 0;
    for (const Atencao& atencao : atencoes_)
        quantos += atencao.precisa ? 1 : 0;
    return quantos;
}

// Passwords that cannot be opened load as empty; the user has to learn why.
void AppCore::avisaAoUsuario(const std::vector<std::string>& avisos) {
    for (const std::string& aviso : avisos)
        std::fprintf(stderr, "%s\n", aviso.c_str());
}

bool AppCore::execucaoEmCurso(const std::string& id) const {
    return execucoesEmCurso_.count(id) > 0;
}

bool AppCore::existeBackupAtivo() const {
    for (const store::JobRow& job : Agenda.rows())
        if (job.SITUACAO == "S")
            return true;
    return false;
}

void AppCore::tick() {
    if (quitting_)
        return;
    const platform::LocalTime agora = clock_.now();
    if (segundosDoCarimbo(carimboSaude(agora)).value_or(0) / 60 != minutoDaSaude_)
        recalculaSaude();
    const MomentoDoTique momento = momentoDoTique(agora);
    for (std::size_t i = 0; i < Agenda.QtdeJobs(); ++i) {
        JobAtual = Agenda.CarregaJobAtual(i);
        if (!jobDevido(JobAtual, momento, execucaoEmCurso(JobAtual.ID)))
            continue;
        if (std::optional<JobProblem> problema = problemaDoJob(JobAtual)) {
            const std::string texto = "Agendamento \"" + JobAtual.DESCRICAO +
                                      "\" não pode ser executado: " + problema->message;
            if (problemasAvisados_.insert(JobAtual.ID + "\n" + texto).second)
                mostraErro(texto);
            continue;
        }
        IniciaBackup();
    }
}

void AppCore::mostraTarefaEmExecucao() {
    view_.message(CoreView::Icon::Information, "Mensagem",
                  "Tarefa em execução,\r\nFavor aguarde o termino.");
}

void AppCore::mostraErro(const std::string& texto) {
    view_.message(CoreView::Icon::Error, TituloApp, texto);
}

void AppCore::runJob(std::size_t row) {
    if (row >= Agenda.QtdeJobs())
        return;
    JobAtual = Agenda.CarregaJobAtual(row);
    if (JobAtual.SITUACAO != "N" || execucaoEmCurso(JobAtual.ID)) {
        mostraTarefaEmExecucao();
        return;
    }
    try {
        IniciaBackup();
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
    if (row >= Agenda.QtdeJobs())
        return;
    JobAtual = Agenda.CarregaJobAtual(row);
    try {
        base_->ExcluiJob(JobAtual.ID);
        reloadJobs();
    } catch (const std::exception& error) {
        mostraErro(error.what());
    }
}

void AppCore::IniciaBackup() {
    if (quitting_)
        return;
    std::string impedimento;
    CheckedJob valores;
    if (std::optional<JobProblem> problema = problemaDoJob(JobAtual);
        problema && Parametros.ParamExecBkp) {
        // An unattended run has nobody to show a message to: it fails, and its log says why.
        impedimento = problema->message;
        valores.protocolo = -1;
    } else {
        valores = converteJob(JobAtual);
    }
    auto run = std::make_unique<backup::TMyThread>(
        valores.id, valores.protocolo, JobAtual.BASEDADOS, JobAtual.ARQUIVOSALVO, JobAtual.IP,
        JobAtual.USUARIO, JobAtual.SENHA, JobAtual.PORTA, JobAtual.FTPENVIAR);
    run->impedimento = impedimento;
    run->clock = &clock_;
    run->wait = env_.wait;
    run->fallbackLogFolder = userStateFolder(processEnvironment());
    if (env_.bindStages)
        env_.bindStages(*run);
    else
        bindRunStages(*run, clock_);

    // Reports run on the main thread while the run waits.
    const std::string idTexto = JobAtual.ID;
    run->OnInicio = [this] {
        handOver_([this] { view_.balloon("Backup", "Iniciando."); });
    };
    run->OnMensagem = [this](const std::string& texto) {
        handOver_([this, &texto] { view_.balloon("Backup", texto); });
    };
    backup::TMyThread* self = run.get();
    run->OnStatus = [this, self](const std::string& idRun, const std::string& codigo,
                                 const std::string& texto) {
        handOver_([&, this] { GravaExecucao(*self, idRun, codigo, texto); });
    };
    run->OnFim = [this, idTexto] { handOver_([this, &idTexto] { AvisoFim(idTexto); }); };
    // The notices go out from the run's own thread, so a slow mail server never holds the
    // window; what could not be sent ends the run's log.
    run->OnDesfecho = [this, idTexto, descricao = JobAtual.DESCRICAO, senha = JobAtual.SENHA,
                       usuario = JobAtual.USUARIO](const backup::Desfecho& desfecho) {
        const auto cfg = settings::processSettings().current();
        const std::vector<std::string> segredos = {senha, cfg->CfgAvisoSmtpSenha, cfg->CfgFtpSenha,
                                                   cfg->CfgPadraoSenha};
        const std::vector<std::string> usuarios = {usuario, cfg->CfgAvisoSmtpUsuario,
                                                   cfg->CfgFtpUsuario, cfg->CfgPadraoUsuario};
        std::optional<notify::Aviso> aviso;
        handOver_([&, this] {
            aviso = RegistraDesfecho(idTexto, descricao, segredos, usuarios, desfecho);
        });
        if (!aviso)
            return std::vector<std::string>{};
        notify::AvisoConfig destino;
        destino.smtpServidor = cfg->CfgAvisoSmtpServidor;
        destino.smtpPorta = cfg->CfgAvisoSmtpPorta;
        destino.smtpUsuario = cfg->CfgAvisoSmtpUsuario;
        destino.smtpSenha = cfg->CfgAvisoSmtpSenha;
        destino.smtpTls = cfg->CfgAvisoSmtpTls;
        destino.de = cfg->CfgAvisoDe;
        destino.para = cfg->CfgAvisoPara;
        destino.url = cfg->CfgAvisoUrl;
        return notify::enviaAvisos(destino, *aviso);
    };
    run->avisos = std::move(avisosDaLinha_);
    avisosDaLinha_.clear();
    if (std::string aviso = Agenda.avisoSenha(JobAtual.ID); !aviso.empty())
        run->avisos.push_back(aviso);
    if (!falhaAgenda_.empty())
        run->avisos.push_back(falhaAgenda_);

    execucoesEmCurso_.insert(idTexto);
    runs_.start(std::move(run));
}

// Runs while the run waits for it, so the run's log may take a line from here.
void AppCore::GravaExecucao(backup::TMyThread& run, const std::string& id,
                            const std::string& codigo, const std::string& texto) {
    if (!base_)
        return;
    std::optional<store::ReportEffect> efeito =
        Agenda.GravaExecucao(*base_, clock_, id, codigo, texto);
    if (!efeito)
        return;
    view_.rowChanged(*efeito);
    if (efeito->storeError) {
        // The backup goes on; the user learns once that last-run times are not being kept.
        const std::string texto = "Não foi possível gravar a última execução em " +
                                  base_->databaseFile().string() + ": " + *efeito->storeError;
        run.LogExec.push_back("Erro: " + texto);
        if (!avisouFalhaAgenda_) {
            avisouFalhaAgenda_ = true;
            mostraErro(texto);
        }
    }
}

notify::Aviso AppCore::RegistraDesfecho(const std::string& id, const std::string& descricao,
                                        const std::vector<std::string>& segredos,
                                        const std::vector<std::string>& usuarios,
                                        const backup::Desfecho& desfecho) {
    const platform::LocalTime agora = clock_.now();
    const std::string carimbo = carimboSaude(agora);
    store::JobHealth& saude = saude_[id];
    notify::Aviso aviso;
    aviso.idJob = id;
    aviso.descricao = descricao;
    aviso.host = notify::nomeDoComputador();
    aviso.quando = platform::formatDateTime(agora);
    aviso.sucesso = desfecho.sucesso;
    aviso.atencao = desfecho.sucesso && desfecho.atencao;
    aviso.recuperacao = desfecho.sucesso && !aviso.atencao && saude.ultimaFalhou;
    aviso.etapa = desfecho.etapa;
    aviso.motivo = desfecho.motivo;
    escondeSegredos(aviso.motivo, segredos, usuarios);

    if (saude.desde.empty())
        saude.desde = carimbo;
    saude.ultimaExecucao = carimbo;
    saude.ultimaFalhou = !desfecho.sucesso || aviso.atencao;
    if (desfecho.sucesso)
        saude.ultimoSucesso = carimbo;
    if (saude.ultimaFalhou) {
        saude.ultimaFalha = carimbo;
        saude.etapaFalha = aviso.etapa;
        saude.motivoFalha = aviso.motivo;
    }
    if (base_ && saudeNaAgenda_) {
        try {
            if (const auto numero = store::TryStrToInt(id)) {
                store::HealthTable tabela = base_->saude();
                if (aviso.atencao)
                    tabela.gravaAtencao(*numero, carimbo, aviso.etapa, aviso.motivo);
                else if (desfecho.sucesso)
                    tabela.gravaSucesso(*numero, carimbo);
                else
                    tabela.gravaFalha(*numero, carimbo, aviso.etapa, aviso.motivo);
            }
        } catch (const std::exception& error) {
            if (!avisouFalhaSaude_) {
                avisouFalhaSaude_ = true;
                std::fprintf(stderr, "Não foi possível gravar a saúde do agendamento %s: %s\n",
                             id.c_str(), error.what());
            }
        }
    }
    recalculaSaude();
    return aviso;
}

// The run's last hand-over: from here on the job may be started again.
void AppCore::AvisoFim(const std::string& id) {
    if (auto it = execucoesEmCurso_.find(id); it != execucoesEmCurso_.end())
        execucoesEmCurso_.erase(it);
    view_.balloon("Backup", "Fim");
    if (Parametros.ParamExecBkp)
        view_.unattendedFinished();
}

void AppCore::quit() {
    if (quitting_)
        return;
    quitting_ = true;
    handOver_.close();
    runs_.stopAll();
    execucoesEmCurso_.clear();
}

std::string AppCore::pastaDosDados() const {
    return pastaDosDados_.string() + "/";
}

void AppCore::ExecutaBkpParametros() {
    // Its outcomes are kept under job 0 like any job's: the good run after a failed one is a
    // recovery, however many processes apart they ran.
    carregaSaude();
    if (JobAtual.ARQUIVOSALVO.empty())
        JobAtual.ARQUIVOSALVO = pastaDosDados() + "backup/bkp";
    JobAtual.ID = "0";
    JobAtual.PROTOCOLO = store::CodigoProtocolo(JobAtual.PROTOCOLO);
    avisosDaLinha_ = Parametros.avisos;
    IniciaBackup();
}

void AppCore::ExecutaIniciar() {
    int indice = -1;
    if (Parametros.ParamIdJob >= 1) {
        indice = Agenda.LocalizaJob(Parametros.ParamIdJob);
        if (indice >= 0)
            JobAtual = Agenda.CarregaJobAtual(static_cast<std::size_t>(indice));
    }
    if (indice < 0 && !Parametros.ParamBdParans)
        return;
    if (JobAtual.ARQUIVOSALVO.empty())
        JobAtual.ARQUIVOSALVO = pastaDosDados() + "backup/bkp_iniciar";
    const auto barra = JobAtual.ARQUIVOSALVO.find_last_of('/');
    const std::string pasta =
        barra == std::string::npos ? std::string() : JobAtual.ARQUIVOSALVO.substr(0, barra + 1);
    if (backupDoDiaPublicado(pasta, "bkp_iniciar", clock_.now()))
        return;
    avisosDaLinha_ = Parametros.avisos;
    // The run carries number 0, so the stored job's warnings are taken under its own number.
    if (std::string aviso = Agenda.avisoSenha(JobAtual.ID); !aviso.empty())
        avisosDaLinha_.push_back(aviso);
    JobAtual.ID = "0";
    JobAtual.PROTOCOLO = store::CodigoProtocolo(JobAtual.PROTOCOLO);
    JobAtual.ARQUIVOSALVO = pasta + "bkp_iniciar";
    IniciaBackup();
}

} // namespace vardelo::core
