#include "ui/tfprincipal.h"

#include "settings/carrega_config.h"
#include "settings/settings_holder.h"
#include "ui/user_prompts.h"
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
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <cstdio>

namespace vardelo::ui {

const QString TFprincipal::TituloApp = QStringLiteral("Vardelo Back-Up");

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The version resource of a Windows build is the CMake project version here.
QString VersaoArquivo(const std::filesystem::path&) { return QStringLiteral(VARDELO_VERSION); }

// The file-name part of a path without its extension (first occurrence removed).
QString semExtensao(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::string extension = name.substr(dot);
        name.erase(name.find(extension), extension.size());
    }
    return qs(name);
}

const QColor kAzulPainel(3, 101, 148);
const QColor kAzulCeu(166, 202, 240);

} // namespace

TFprincipal::TFprincipal(StartupEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      env_(std::move(environment)),
      clock_(env_.clock ? *env_.clock : platform::systemClock()),
      prompts_(env_.prompts ? *env_.prompts : defaultPrompts()),
      secrets_(env_.keyFile.empty() ? platform::SecretBox::defaultKeyFile() : env_.keyFile) {
    setObjectName(QStringLiteral("Fprincipal"));
    montaJanela();
    montaBandeja();
}

TFprincipal::~TFprincipal() = default;

void TFprincipal::montaJanela() {
    resize(716, 490);
    QFont fonte(QStringLiteral("Tahoma"));
    setFont(fonte);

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

    auto* textos = new QVBoxLayout;
    textos->addWidget(Label11);
    textos->addWidget(lbversao);
    auto* barra = new QHBoxLayout(Panel2);
    barra->addLayout(textos);
    barra->addStretch();
    barra->addWidget(SpeedButton2);
    barra->addWidget(SpeedButton1);

    StrGridAgenda = new QTableWidget(0, 6, this);
    StrGridAgenda->setObjectName(QStringLiteral("StrGridAgenda"));
    StrGridAgenda->setHorizontalHeaderLabels({QString(), QStringLiteral("Agendamento"),
                                              QStringLiteral("Horário"), QStringLiteral("Descrição"),
                                              QStringLiteral("Situação"),
                                              QStringLiteral("Últ.Execução")});
    StrGridAgenda->horizontalHeader()->setMinimumSectionSize(10);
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
}

void TFprincipal::montaBandeja() {
    SystrayIcon = new QSystemTrayIcon(this);
    SystrayIcon->setObjectName(QStringLiteral("SystrayIcon"));
    SystrayIcon->setIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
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
    nomeBaseExe_ = semExtensao(env_.exePath);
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
}

void TFprincipal::executaPassosGuardados() {
    base_ = std::make_unique<store::JobStore>(env_.exePath.parent_path() / "agendamento.sdb",
                                              secrets_);
    base_->CriaTabelas();
    base_->VerificaVersao();
    base_->Reabre();

    Parametros = app::LeParametros(env_.arguments, JobAtual);
    CarregaConfig();
    if (Parametros.ParamExecBkp && !Parametros.ParamBdParans)
        Parametros.ParamExecBkp = false;

    if (Parametros.ParamExecBkp) {
        SystrayIcon->setContextMenu(nullptr);
        return;
    }
    CarregaAgenda();
    if (!Agenda.rows().empty())
        PreencheGrade();
    Timer1->start();
}

void TFprincipal::CarregaConfig() {
    settings::ConfigLoad carga = settings::CarregaConfig(
        settings::settingsFileName(nomeBaseExe_.toStdString()), secrets_);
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
    if (!(windowState() & Qt::WindowMinimized))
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

void TFprincipal::Sair1Click() { close(); }

void TFprincipal::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::quit();
}

} // namespace vardelo::ui
