#include "ui/tfprincipal.h"

#include "ui/user_prompts.h"
#include "vardelo/version.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMetaObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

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

} // namespace

TFprincipal::TFprincipal(StartupEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      env_(std::move(environment)), prompts_(env_.prompts ? *env_.prompts : defaultPrompts()) {
    setObjectName(QStringLiteral("Fprincipal"));
    montaJanela();
    montaBandeja();
    core::CoreEnvironment ambiente{env_.exePath, env_.arguments, env_.clock, env_.keyFile,
                                   env_.wait, env_.bindStages};
    // A run's report is queued to this window's thread; the core waits for it there.
    auto post = [this](std::function<void()> work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    };
    core_ = std::make_unique<core::AppCore>(std::move(ambiente),
                                           static_cast<core::CoreView&>(*this), post);
}

TFprincipal::~TFprincipal() {
    encerra();
}

void TFprincipal::encerra() {
    Timer1->stop();
    Timer2->stop();
    core_->quit();
}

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
    StrGridAgenda->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Agendamento"), QStringLiteral("Horário"),
         QStringLiteral("Descrição"), QStringLiteral("Situação"), QStringLiteral("Últ.Execução")});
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
    connect(MenuItem1, &QAction::triggered, this, &TFprincipal::MenuItem1Click);
    connect(MenuItem3, &QAction::triggered, this, &TFprincipal::MenuItem3Click);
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
    connect(Timer1, &QTimer::timeout, this, &TFprincipal::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TFprincipal::Timer2Timer);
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
    versaoExe_ = VersaoArquivo(env_.exePath);
    lbversao->setText(QStringLiteral("Versão : ") + versaoExe_);
    setWindowTitle(TituloApp);
    tituloBalao_ = TituloApp;
    SystrayIcon->setToolTip(TituloApp);
    SystrayIcon->show();

    bool agendadorLigado = false;
    try {
        agendadorLigado = core_->start();
    } catch (const std::exception& e) {
        prompts_.message(UserPrompts::Icon::Error, QStringLiteral("Mensagem"),
                         QStringLiteral("Problemas Iniciando "));
        throw StartupFailure(std::string("Erro: ") + e.what());
    }
    if (agendadorLigado)
        Timer1->start();
}

void TFprincipal::jobsChanged() {
    PreencheGrade();
}

void TFprincipal::PreencheGrade() {
    StrGridAgenda->setRowCount(0);
    const auto& linhas = core_->agenda().rows();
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
    if (core_->parametros().ParamExecBkp)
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

void TFprincipal::MenuItem1Click() {
    const int linha = StrGridAgenda->currentRow();
    if (linha >= 0)
        core_->runJob(static_cast<std::size_t>(linha));
}

void TFprincipal::MenuItem3Click() {
    if (core_->recusaSeBackupAtivo())
        return;
    const int linha = StrGridAgenda->currentRow();
    if (linha < 0)
        return;
    PausaMonitoramento();
    core_->deleteJob(static_cast<std::size_t>(linha));
    RetomaMonitoramento();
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
    try {
        core_->tick();
    } catch (const std::exception& error) {
        message(Icon::Error, core::AppCore::TituloApp, error.what());
    }
}

void TFprincipal::Timer2Timer() {
    QCoreApplication::exit(0);
}

void TFprincipal::rowChanged(const store::ReportEffect& efeito) {
    const int linha = static_cast<int>(efeito.row);
    if (linha >= StrGridAgenda->rowCount())
        return;
    auto escreve = [this, linha](int coluna, const std::string& texto) {
        if (QTableWidgetItem* item = StrGridAgenda->item(linha, coluna))
            item->setText(qs(texto));
        else
            StrGridAgenda->setItem(linha, coluna, new QTableWidgetItem(qs(texto)));
    };
    escreve(4, efeito.statusText);
    if (efeito.stamp)
        escreve(5, *efeito.stamp);
}

void TFprincipal::balloon(const std::string& title, const std::string& text) {
    tituloBalao_ = qs(title);
    prompts_.balloon(SystrayIcon, tituloBalao_, qs(text));
}

void TFprincipal::message(Icon icon, const std::string& caption, const std::string& text) {
    prompts_.message(icon == Icon::Error ? UserPrompts::Icon::Error
                                         : UserPrompts::Icon::Information,
                     qs(caption), qs(text));
}

void TFprincipal::unattendedStarted() {
    SystrayIcon->setContextMenu(nullptr);
    SystrayIcon->setToolTip(QStringLiteral("Efetuando BackUp"));
}

void TFprincipal::unattendedFinished() {
    Timer2->start();
}

void TFprincipal::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::quit();
}

} // namespace vardelo::ui
