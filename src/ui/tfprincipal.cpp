#include "ui/tfprincipal.h"

#include "backup/file_names.h"
#include "backup/gera_backup.h"
#include "backup/tmy_thread.h"
#include "platform/icmp_echo.h"
#include "settings/carrega_config.h"
#include "settings/settings_holder.h"
#include "store/protocol_code.h"
#include "store/strict_int.h"
#include "ui/agendador.h"
#include "ui/gui_hand_over.h"
#include "ui/program_icon.h"
#include "ui/tfcadastro.h"
#include "ui/tfconfigurar.h"
#include "ui/user_prompts.h"
#include "ui/window_font.h"
#include "vardelo/version.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <cstdio>

namespace vardelo::ui {

const QString TFprincipal::TituloApp = QStringLiteral("Vardelo Back-Up");

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The version resource of a Windows build is the CMake project version here.
QString VersaoArquivo(const std::filesystem::path&) {
    return QStringLiteral(VARDELO_VERSION);
}

const QColor kAzulPainel(3, 101, 148);
const QColor kAzulCeu(166, 202, 240);

// The offscreen platform has no tray but shows nothing either: it keeps the
// tray's behaviour, so a headless start stays as quiet as a desktop one.
bool bandejaDisponivel(const std::optional<bool>& informado) {
    if (informado)
        return *informado;
    return QSystemTrayIcon::isSystemTrayAvailable() ||
           QGuiApplication::platformName() == QLatin1String("offscreen");
}

} // namespace

TFprincipal::TFprincipal(StartupEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      env_(std::move(environment)), clock_(env_.clock ? *env_.clock : platform::systemClock()),
      prompts_(env_.prompts ? *env_.prompts : defaultPrompts()),
      secrets_(env_.keyFile.empty() ? platform::SecretBox::defaultKeyFile() : env_.keyFile),
      temBandeja_(bandejaDisponivel(env_.systemTray)) {
    setObjectName(QStringLiteral("Fprincipal"));
    setWindowIcon(programIcon());
    montaJanela();
    montaBandeja();
    centraNaTela();
}

void TFprincipal::centraNaTela() {
    if (QScreen* tela = screen()) {
        QRect area(QPoint(), size());
        area.moveCenter(tela->availableGeometry().center());
        move(area.topLeft());
    }
}

TFprincipal::~TFprincipal() = default;

void TFprincipal::montaJanela() {
    resize(716, 490);
    setFont(fonteDaJanela());

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(52);
    Panel2->setAutoFillBackground(true);
    QPalette painel = Panel2->palette();
    painel.setColor(QPalette::Window, kAzulPainel);
    painel.setColor(QPalette::WindowText, Qt::white);
    Panel2->setPalette(painel);

    Label11 = new QLabel(QStringLiteral("Backups Agendados"), Panel2);
    Label11->setObjectName(QStringLiteral("Label11"));
    QFont titulo = Label11->font();
    titulo.setBold(true);
    titulo.setPixelSize(16);
    Label11->setFont(titulo);

    lbversao = new QLabel(QStringLiteral("Versão"), Panel2);
    lbversao->setObjectName(QStringLiteral("lbversao"));
    QFont negrito = lbversao->font();
    negrito.setBold(true);
    lbversao->setFont(negrito);

    SpeedButton2 = new QPushButton(QStringLiteral("Novo"), Panel2);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton1 = new QPushButton(QStringLiteral("Configuar"), Panel2);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));

    // Both lines of text must fit the bar's 52 pixels without being cut.
    auto* textos = new QVBoxLayout;
    textos->setSpacing(0);
    textos->addWidget(Label11);
    textos->addWidget(lbversao);
    auto* barra = new QHBoxLayout(Panel2);
    barra->setContentsMargins(10, 4, 10, 4);
    barra->addLayout(textos);
    barra->addStretch();
    barra->addWidget(SpeedButton2);
    barra->addWidget(SpeedButton1);

    StrGridAgenda = new QTableWidget(0, 6, this);
    StrGridAgenda->setObjectName(QStringLiteral("StrGridAgenda"));
    StrGridAgenda->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Agendamento"), QStringLiteral("Horário"),
         QStringLiteral("Descrição"), QStringLiteral("Situação"), QStringLiteral("Últ.Execução")});
    StrGridAgenda->horizontalHeader()->setMinimumSectionSize(10);
    // A highlighted header turns bold and no longer fits its column.
    StrGridAgenda->horizontalHeader()->setHighlightSections(false);
    const int larguras[] = {15, 92, 70, 220, 151, 135};
    for (int coluna = 0; coluna < 6; ++coluna)
        StrGridAgenda->setColumnWidth(coluna, larguras[coluna]);
    StrGridAgenda->verticalHeader()->hide();
    StrGridAgenda->setSelectionBehavior(QAbstractItemView::SelectRows);
    StrGridAgenda->setSelectionMode(QAbstractItemView::SingleSelection);
    StrGridAgenda->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StrGridAgenda->setAlternatingRowColors(true);
    QPalette grade = StrGridAgenda->palette();
    grade.setColor(QPalette::AlternateBase, kAzulCeu);
    StrGridAgenda->setPalette(grade);
    StrGridAgenda->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    MenuItem1 = PopupMenu2->addAction(QStringLiteral("Executar"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    PopupMenu2->addSeparator();
    MenuItem2 = PopupMenu2->addAction(QStringLiteral("Editar"));
    MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
    MenuItem3 = PopupMenu2->addAction(QStringLiteral("Excluir"));
    MenuItem3->setObjectName(QStringLiteral("MenuItem3"));
    connect(StrGridAgenda, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu2->popup(StrGridAgenda->viewport()->mapToGlobal(at));
    });
    connect(MenuItem1, &QAction::triggered, this, &TFprincipal::MenuItem1Click);
    connect(MenuItem2, &QAction::triggered, this, &TFprincipal::MenuItem2Click);
    connect(MenuItem3, &QAction::triggered, this, &TFprincipal::MenuItem3Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TFprincipal::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TFprincipal::SpeedButton2Click);
    connect(StrGridAgenda, &QTableWidget::cellDoubleClicked, this, &TFprincipal::MenuItem1Click);

    auto* corpo = new QVBoxLayout(this);
    corpo->setContentsMargins(0, 0, 0, 0);
    corpo->setSpacing(0);
    corpo->addWidget(Panel2);
    corpo->addWidget(StrGridAgenda);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this,
            [this] { comandoProtegido([this] { Timer1Timer(); }); });
    connect(Timer2, &QTimer::timeout, this, &TFprincipal::Timer2Timer);
}

void TFprincipal::montaBandeja() {
    SystrayIcon = new QSystemTrayIcon(this);
    SystrayIcon->setObjectName(QStringLiteral("SystrayIcon"));
    SystrayIcon->setIcon(programIcon());
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* abrir = PopupMenu1->addAction(QStringLiteral("Abrir"));
    abrir->setObjectName(QStringLiteral("Opo11"));
    QAction* sair = PopupMenu1->addAction(QStringLiteral("Sair"));
    sair->setObjectName(QStringLiteral("Sair1"));
    SystrayIcon->setContextMenu(PopupMenu1);
    connect(abrir, &QAction::triggered, this, &TFprincipal::Opo11Click);
    connect(sair, &QAction::triggered, this, &TFprincipal::Sair1Click);
    connect(SystrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    SystrayIconClick();
            });
}

void TFprincipal::FormCreate() {
    // Dates are always written "dd/mm/yyyy" by the clock's formatters, so
    // there is no process-wide short date format to fix here.
    JobAtual = store::JobRow{};
    nomeBaseExe_ = qs(backup::NomeSemExtensao(env_.exePath.string()));
    versaoExe_ = VersaoArquivo(env_.exePath);
    lbversao->setText(QStringLiteral("Versão : ") + versaoExe_);
    setWindowTitle(TituloApp);
    tituloBalao_ = TituloApp;
    SystrayIcon->setToolTip(TituloApp);
    SystrayIcon->show();

    try {
        executaPassosGuardados();
    } catch (const std::exception& e) {
        prompts_.message(UserPrompts::Icon::Error, QStringLiteral("Mensagem"),
                         QStringLiteral("Problemas Iniciando "));
        throw StartupFailure(std::string("Erro: ") + e.what());
    }
    // Hidden with no tray to open it from, the program could not be reached.
    if (!temBandeja_ && !Parametros.ParamExecBkp)
        Opo11Click();
}

void TFprincipal::executaPassosGuardados() {
    base_ =
        std::make_unique<store::JobStore>(env_.exePath.parent_path() / "agendamento.sdb", secrets_);
    base_->CriaTabelas();
    base_->VerificaVersao();
    base_->Reabre();

    Parametros = app::LeParametros(env_.arguments, JobAtual);
    CarregaConfig();
    if (Parametros.ParamExecBkp && !Parametros.ParamBdParans)
        Parametros.ParamExecBkp = false;

    if (Parametros.ParamExecBkp) {
        SystrayIcon->setContextMenu(nullptr);
        ExecutaBkpParametros();
        return;
    }
    CarregaAgenda();
    if (Agenda.QtdeJobs() > 0)
        PreencheGrade();
    if (Parametros.ParamIniciarDef && Parametros.ParamBdParans && Agenda.QtdeJobs() == 0) {
        base_->CriaAgendamentosPadrao(0, JobAtual, env_.exePath.parent_path());
        CarregaAgenda();
        PreencheGrade();
    }
    if (Parametros.ParamIniciarExec)
        ExecutaIniciar();
    Timer1->start();
}

void TFprincipal::CarregaConfig() {
    settings::ConfigLoad carga =
        settings::CarregaConfig(settings::settingsFileName(nomeBaseExe_.toStdString()), secrets_);
    settings::processSettings().replace(std::move(carga.values));
    avisaAoUsuario(carga.warnings);
}

void TFprincipal::CarregaAgenda() {
    avisaAoUsuario(Agenda.CarregaAgenda(*base_));
}

// Passwords that cannot be opened load as empty; the user has to learn why.
void TFprincipal::avisaAoUsuario(const std::vector<std::string>& avisos) {
    for (const std::string& aviso : avisos)
        std::fprintf(stderr, "%s\n", aviso.c_str());
}

void TFprincipal::CarregaJobAtual(int indice) {
    JobAtual = Agenda.CarregaJobAtual(static_cast<std::size_t>(indice));
}

void TFprincipal::PreencheGrade() {
    StrGridAgenda->setRowCount(0);
    const auto& linhas = Agenda.rows();
    StrGridAgenda->setRowCount(static_cast<int>(linhas.size()));
    for (int i = 0; i < static_cast<int>(linhas.size()); ++i) {
        const store::JobRow& job = linhas[static_cast<std::size_t>(i)];
        auto* fixa = new QTableWidgetItem;
        fixa->setFlags(Qt::ItemIsEnabled);
        fixa->setBackground(palette().button());
        StrGridAgenda->setItem(i, 0, fixa);
        const QString textos[] = {qs(job.DIA), qs(job.HORARIO), qs(job.DESCRICAO),
                                  job.SITUACAO == "N" ? QStringLiteral("Aguardando")
                                                      : QStringLiteral("Executando"),
                                  qs(job.DATA_EXECUCAO)};
        for (int coluna = 1; coluna <= 5; ++coluna)
            StrGridAgenda->setItem(i, coluna, new QTableWidgetItem(textos[coluna - 1]));
    }
}

void TFprincipal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TFprincipal::FormShow() {
    PreencheGrade();
    QCoreApplication::processEvents();
}

void TFprincipal::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        FormWindowStateChange();
}

// Minimising sends the window to the tray; it keeps out of the taskbar from
// then on. Deferred, because a window may not be hidden inside its own
// state-change notification.
void TFprincipal::FormWindowStateChange() {
    if (!temBandeja_ || !(windowState() & Qt::WindowMinimized))
        return;
    QTimer::singleShot(0, this, [this] {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        hide();
        setWindowFlag(Qt::Tool, true);
    });
}

void TFprincipal::SystrayIconClick() {
    if (Parametros.ParamExecBkp)
        return;
    Opo11Click();
}

void TFprincipal::Opo11Click() {
    show();
    raise();
    activateWindow();
}

void TFprincipal::Sair1Click() {
    close();
}

void TFprincipal::mostraTarefaEmExecucao() {
    prompts_.message(UserPrompts::Icon::Information, QStringLiteral("Mensagem"),
                     QStringLiteral("Tarefa em execução,\r\nFavor aguarde o termino."));
}

void TFprincipal::MenuItem1Click() {
    comandoProtegido([this] {
        const int linha = StrGridAgenda->currentRow();
        if (linha < 0)
            return;
        CarregaJobAtual(linha);
        if (JobAtual.SITUACAO != "N" || execucaoEmCurso(JobAtual.ID)) {
            mostraTarefaEmExecucao();
            return;
        }
        IniciaBackup();
    });
}

bool TFprincipal::existeBackupAtivo() const {
    for (const store::JobRow& job : Agenda.rows())
        if (job.SITUACAO == "S")
            return true;
    return false;
}

void TFprincipal::MenuItem3Click() {
    if (existeBackupAtivo()) {
        mostraTarefaEmExecucao();
        return;
    }
    const int linha = StrGridAgenda->currentRow();
    if (linha < 0)
        return;
    CarregaJobAtual(linha);
    PausaMonitoramento();
    comandoProtegido([this] {
        base_->ExcluiJob(JobAtual.ID);
        CarregaAgenda();
        PreencheGrade();
    });
    RetomaMonitoramento();
}

void TFprincipal::MenuItem2Click() {
    if (existeBackupAtivo()) {
        mostraTarefaEmExecucao();
        return;
    }
    const int linha = StrGridAgenda->currentRow();
    if (linha < 0)
        return;
    CarregaJobAtual(linha);
    comandoProtegido([this] { abreCadastro(store::StrToInt(JobAtual.ID)); });
}

void TFprincipal::SpeedButton2Click() {
    if (existeBackupAtivo()) {
        mostraTarefaEmExecucao();
        return;
    }
    abreCadastro(0);
}

// The clock stays paused while the editor is open, so no run starts from a
// job half edited; it is resumed whatever the editor did.
void TFprincipal::abreCadastro(int IdAgendamento) {
    PausaMonitoramento();
    comandoProtegido([this, IdAgendamento] {
        TFCadastro FCadastro(*base_, prompts_, IdAgendamento, env_.exePath.parent_path(), this);
        if (FCadastro.exec() == TFCadastro::Gravado) {
            CarregaAgenda();
            PreencheGrade();
        }
    });
    RetomaMonitoramento();
}

// Runs keep going while the settings are edited; they see the new values
// from their next read after "Gravar".
void TFprincipal::SpeedButton1Click() {
    comandoProtegido([this] {
        TFconfigurar Fconfigurar(settings::settingsFileName(nomeBaseExe_.toStdString()), secrets_,
                                 prompts_, this);
        if (Fconfigurar.exec() == TFconfigurar::Gravado)
            CarregaConfig();
    });
}

void TFprincipal::PausaMonitoramento() {
    Timer1->stop();
    setWindowTitle(TituloApp + QStringLiteral(" Monitoramento : Pausado"));
}

void TFprincipal::RetomaMonitoramento() {
    Timer1->start();
    setWindowTitle(TituloApp + QStringLiteral(" Monitoramento : Ativo"));
}

void TFprincipal::Timer1Timer() {
    const MomentoDoTique momento = momentoDoTique(clock_.now());
    for (std::size_t i = 0; i < Agenda.QtdeJobs(); ++i) {
        CarregaJobAtual(static_cast<int>(i));
        if (jobDevido(JobAtual, momento, execucaoEmCurso(JobAtual.ID)))
            IniciaBackup();
    }
}

void TFprincipal::Timer2Timer() {
    QCoreApplication::exit(0);
}

bool TFprincipal::execucaoEmCurso(const std::string& id) const {
    return execucoesEmCurso_.count(id) > 0;
}

void TFprincipal::IniciaBackup() {
    const int id = store::StrToInt(JobAtual.ID);
    const int protocolo = store::StrToInt(JobAtual.PROTOCOLO);
    auto run = std::make_unique<backup::TMyThread>(
        id, protocolo, JobAtual.BASEDADOS, JobAtual.ARQUIVOSALVO, JobAtual.IP, JobAtual.USUARIO,
        JobAtual.SENHA, JobAtual.PORTA, JobAtual.FTPENVIAR);

    // Work the run does on its own thread. The settings are read once per
    // call from the current snapshot, so a reload never mixes two versions.
    const platform::Clock* relogio = &clock_;
    run->OnGeraBackup = [relogio](std::string& MsgErro, int Protocolo, const std::string& BaseDados,
                                  const std::string& ArquivoSalvo, const std::string& Ip,
                                  const std::string& Usuario, const std::string& Senha,
                                  const std::string& Porta) {
        auto cfg = settings::processSettings().current();
        backup::DumpRequest pedido{Protocolo, BaseDados, ArquivoSalvo, Ip, Usuario, Senha, Porta};
        backup::DumpEnvironment ambiente{cfg->CfgGbak, cfg->CfgMysqldump,
                                         std::filesystem::current_path(), relogio};
        return backup::GeraBackup(MsgErro, pedido, ambiente);
    };
    run->OnTestaServidor = [](const std::string& host, std::string& nota) {
        platform::EchoResult eco = platform::icmpEcho(host);
        if (!eco.unavailable.empty()) {
            nota = "Teste de ICMP indisponível: " + eco.unavailable;
            return true;
        }
        return eco.answered;
    };
    run->OnFtpAtivo = [] { return settings::processSettings().current()->CfgEnviaFtp; };
    // The upload itself is not part of this build: asked for, it fails and is
    // reported as a failed upload.
    run->OnPastaFtp = [] { return std::string(); };
    run->OnEnviaFtp = [](const std::string&, const std::string&) { return false; };

    // Hand-overs: run on the GUI thread while the run waits.
    GuiHandOver noGui(this);
    const std::string idTexto = JobAtual.ID;
    run->OnInicio = [this, noGui] { noGui([this] { AvisoInicio(); }); };
    run->OnMensagem = [this, noGui](const std::string& texto) {
        noGui([this, &texto] { AvisoMensagem(texto); });
    };
    run->OnStatus = [this, noGui](const std::string& idRun, const std::string& codigo,
                                  const std::string& texto) {
        noGui([&, this] { GravaExecucao(idRun, codigo, texto); });
    };
    run->OnFim = [this, noGui, idTexto] { noGui([this, &idTexto] { AvisoFim(idTexto); }); };
    run->clock = &clock_;
    if (std::string aviso = Agenda.avisoSenha(JobAtual.ID); !aviso.empty())
        run->avisos.push_back(aviso);
    run->wait = env_.wait;

    execucoesEmCurso_.insert(idTexto);
    backup::TMyThread::Start(std::move(run));
}

void TFprincipal::GravaExecucao(const std::string& id, const std::string& codigo,
                                const std::string& texto) {
    std::optional<store::ReportEffect> efeito =
        Agenda.GravaExecucao(*base_, clock_, id, codigo, texto);
    if (!efeito)
        return;
    const int linha = static_cast<int>(efeito->row);
    if (linha >= StrGridAgenda->rowCount())
        return;
    auto escreve = [this, linha](int coluna, const std::string& texto) {
        if (QTableWidgetItem* item = StrGridAgenda->item(linha, coluna))
            item->setText(qs(texto));
        else
            StrGridAgenda->setItem(linha, coluna, new QTableWidgetItem(qs(texto)));
    };
    escreve(4, efeito->statusText);
    if (efeito->stamp)
        escreve(5, *efeito->stamp);
}

void TFprincipal::mostraBalao(const QString& texto) {
    tituloBalao_ = QStringLiteral("Backup");
    prompts_.balloon(SystrayIcon, tituloBalao_, texto);
}

void TFprincipal::AvisoInicio() {
    mostraBalao(QStringLiteral("Iniciando."));
}

void TFprincipal::AvisoMensagem(const std::string& texto) {
    mostraBalao(qs(texto));
}

// The run's last hand-over: from here on the job may be started again.
void TFprincipal::AvisoFim(const std::string& id) {
    if (auto it = execucoesEmCurso_.find(id); it != execucoesEmCurso_.end())
        execucoesEmCurso_.erase(it);
    mostraBalao(QStringLiteral("Fim"));
    if (Parametros.ParamExecBkp)
        Timer2->start();
}

std::string TFprincipal::pastaDoExecutavel() const {
    return env_.exePath.parent_path().string() + "/";
}

void TFprincipal::ExecutaBkpParametros() {
    if (JobAtual.ARQUIVOSALVO.empty())
        JobAtual.ARQUIVOSALVO = pastaDoExecutavel() + "backup/bkp";
    JobAtual.ID = "0";
    JobAtual.PROTOCOLO = store::CodigoProtocolo(JobAtual.PROTOCOLO);
    SystrayIcon->setToolTip(QStringLiteral("Efetuando BackUp"));
    IniciaBackup();
}

void TFprincipal::ExecutaIniciar() {
    int indice = -1;
    if (Parametros.ParamIdJob >= 1) {
        indice = Agenda.LocalizaJob(Parametros.ParamIdJob);
        if (indice >= 0)
            CarregaJobAtual(indice);
    }
    if (indice < 0 && !Parametros.ParamBdParans)
        return;
    if (JobAtual.ARQUIVOSALVO.empty())
        JobAtual.ARQUIVOSALVO = pastaDoExecutavel() + "backup/bkp_iniciar";
    const auto barra = JobAtual.ARQUIVOSALVO.find_last_of('/');
    const std::string pasta =
        barra == std::string::npos ? std::string() : JobAtual.ARQUIVOSALVO.substr(0, barra + 1);
    const std::string marcador =
        pasta + "bkp_iniciar_" + platform::formatDayDigits(clock_.now()) + "_1.txt";
    if (std::filesystem::exists(marcador))
        return;
    JobAtual.ID = "0";
    JobAtual.PROTOCOLO = store::CodigoProtocolo(JobAtual.PROTOCOLO);
    JobAtual.ARQUIVOSALVO = pasta + "bkp_iniciar";
    IniciaBackup();
}

template <typename Work> void TFprincipal::comandoProtegido(Work&& work) {
    try {
        work();
    } catch (const std::exception& error) {
        mostraErro(error);
    }
}

void TFprincipal::mostraErro(const std::exception& error) {
    prompts_.message(UserPrompts::Icon::Error, TituloApp, QString::fromUtf8(error.what()));
}

void TFprincipal::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::quit();
}

} // namespace vardelo::ui
