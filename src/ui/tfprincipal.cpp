#include "ui/tfprincipal.h"

#include "core/due_rule.h"
#include "model/strict_int.h"
#include "ui/program_icon.h"
#include "ui/status_delegate.h"
#include "ui/tfcadastro.h"
#include "ui/tfconfigurar.h"
#include "ui/tfhistorico.h"
#include "ui/tfregistro.h"
#include "ui/user_prompts.h"
#include "ui/window_font.h"
#include "vardelo/version.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCloseEvent>
#include <QColor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cmath>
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
// Room left on the screen for the window manager's frame and title bar.
const QSize kMoldura(16, 40);
const QColor kAzulCeu(166, 202, 240);
// A job needing attention: a warm background the status texts stay readable on.
const QColor kAtencao(255, 205, 150);

// The offscreen platform has no tray but shows nothing either: it keeps the
// tray's behaviour, so a headless start stays as quiet as a desktop one.
bool bandejaDisponivel(const std::optional<bool>& informado) {
    if (informado)
        return *informado;
    return QSystemTrayIcon::isSystemTrayAvailable() ||
           QGuiApplication::platformName() == QLatin1String("offscreen");
}

} // namespace

TFprincipal::TFprincipal(core::AppCore& core, MainWindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      core_(core), options_(options),
      prompts_(options_.prompts ? *options_.prompts : defaultPrompts()),
      temBandeja_(bandejaDisponivel(options_.systemTray)),
      semTela_(QGuiApplication::platformName() == QLatin1String("offscreen")) {
    setObjectName(QStringLiteral("Fprincipal"));
    setWindowIcon(programIcon());
    esperaDoAviso_ = options_.balloonHold.value_or(std::chrono::milliseconds(semTela_ ? 0 : 10000));
    montaJanela();
    montaBandeja();
    // Only once everything the core reports into exists.
    core_.attach(static_cast<core::CoreView&>(*this));
    ajustaTamanho();
    centraNaTela();
}

void TFprincipal::centraNaTela() {
    if (QScreen* tela = screen()) {
        QRect area(QPoint(), size());
        area.moveCenter(tela->availableGeometry().center());
        move(area.topLeft());
    }
}

// The clock stops first, so no tick starts a run for a window that is going.
TFprincipal::~TFprincipal() {
    Timer1->stop();
    Timer2->stop();
    core_.detach(static_cast<const core::CoreView&>(*this));
}

void TFprincipal::montaJanela() {
    setFont(fonteDaJanela());
    const double escala = escalaDoTexto(*this);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // The bar is 52 pixels high as designed, higher when its texts need it.
    Panel2->setMinimumHeight(static_cast<int>(std::lround(52 * escala)));
    Panel2->setAutoFillBackground(true);
    QPalette painel = Panel2->palette();
    painel.setColor(QPalette::Window, kAzulPainel);
    painel.setColor(QPalette::WindowText, Qt::white);
    Panel2->setPalette(painel);

    Label11 = new QLabel(QStringLiteral("Backups Agendados"), Panel2);
    Label11->setObjectName(QStringLiteral("Label11"));
    QFont titulo = Label11->font();
    titulo.setBold(true);
    titulo.setPixelSize(static_cast<int>(std::lround(16 * escala)));
    Label11->setFont(titulo);

    lbversao = new QLabel(QStringLiteral("Versão"), Panel2);
    lbversao->setObjectName(QStringLiteral("lbversao"));
    QFont negrito = lbversao->font();
    negrito.setBold(true);
    lbversao->setFont(negrito);

    SpeedButton2 = new QPushButton(QStringLiteral("Novo"), Panel2);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    // Spelled right: a screen reader reads out what it shows.
    SpeedButton1 = new QPushButton(QStringLiteral("Configurar"), Panel2);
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
    StrGridAgenda->setAccessibleName(QStringLiteral("Backups Agendados"));
    // Rows as high as their texts (a status may take two lines).
    StrGridAgenda->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    StrGridAgenda->verticalHeader()->setMinimumSectionSize(
        std::max(static_cast<int>(std::lround(24 * escala)), fontMetrics().height() + 8));
    ajustaColunas();
    StrGridAgenda->verticalHeader()->hide();
    StrGridAgenda->setSelectionBehavior(QAbstractItemView::SelectRows);
    StrGridAgenda->setSelectionMode(QAbstractItemView::SingleSelection);
    StrGridAgenda->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StrGridAgenda->setAlternatingRowColors(true);
    QPalette grade = StrGridAgenda->palette();
    grade.setColor(QPalette::AlternateBase, kAzulCeu);
    StrGridAgenda->setPalette(grade);
    StrGridAgenda->setContextMenuPolicy(Qt::CustomContextMenu);
    // Tab goes on to the next control instead of walking the cells for ever.
    StrGridAgenda->setTabKeyNavigation(false);
    StrGridAgenda->setItemDelegateForColumn(4, new StatusDelegate(StrGridAgenda));

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    MenuItem1 = PopupMenu2->addAction(QStringLiteral("Executar"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    PopupMenu2->addSeparator();
    MenuItem2 = PopupMenu2->addAction(QStringLiteral("Editar"));
    MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
    MenuItem3 = PopupMenu2->addAction(QStringLiteral("Excluir"));
    MenuItem3->setObjectName(QStringLiteral("MenuItem3"));
    PopupMenu2->addSeparator();
    MenuVerRegistro = PopupMenu2->addAction(QStringLiteral("Ver último registro"));
    MenuVerRegistro->setObjectName(QStringLiteral("MenuVerRegistro"));
    MenuHistorico = PopupMenu2->addAction(QStringLiteral("Histórico"));
    MenuHistorico->setObjectName(QStringLiteral("MenuHistorico"));
    MenuNovo = PopupMenu2->addAction(QStringLiteral("Novo"));
    MenuNovo->setObjectName(QStringLiteral("MenuNovo"));
    connect(StrGridAgenda, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        abreMenuDaGrade(StrGridAgenda->viewport()->mapToGlobal(at));
    });
    // The menu key and Shift+F10 open it too, at the selected row.
    for (const QKeySequence& tecla :
         {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto* atalho = new QShortcut(tecla, StrGridAgenda);
        atalho->setContext(Qt::WidgetWithChildrenShortcut);
        connect(atalho, &QShortcut::activated, this, &TFprincipal::abreMenuDaGradePeloTeclado);
    }
    connect(MenuItem1, &QAction::triggered, this, &TFprincipal::MenuItem1Click);
    connect(MenuItem2, &QAction::triggered, this, &TFprincipal::MenuItem2Click);
    connect(MenuItem3, &QAction::triggered, this, &TFprincipal::MenuItem3Click);
    connect(MenuVerRegistro, &QAction::triggered, this, &TFprincipal::MenuVerRegistroClick);
    connect(MenuHistorico, &QAction::triggered, this, &TFprincipal::MenuHistoricoClick);
    connect(MenuNovo, &QAction::triggered, this, &TFprincipal::SpeedButton2Click);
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
    connect(Timer1, &QTimer::timeout, this, &TFprincipal::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TFprincipal::Timer2Timer);
}

// The designed widths at 8 pt and 96 dpi; each grows with the text, and is never narrower than
// its header or the longest of the texts the program itself writes there (a host that does not
// answer, by its address, included). Longer texts wrap and their row grows.
void TFprincipal::ajustaColunas() {
    const int larguras[] = {15, 92, 70, 220, 151, 135};
    const QStringList amostras[] = {
        {},
        {QStringLiteral("Diariamente"), QStringLiteral("Segunda-feira"),
         QStringLiteral("Quarta-feira"), QStringLiteral("Quinta-feira")},
        {QStringLiteral("00:00")},
        {},
        {QStringLiteral("Aguardando"), QStringLiteral("Executando"),
         QStringLiteral("Extraindo dados"), QStringLiteral("Enviando arquivo para Ftp"),
         QStringLiteral("Executado com sucesso"), QStringLiteral("Endereço Ip :255.255.255.255")},
        {QStringLiteral("00/00/0000 00:00:00")},
    };
    const double escala = escalaDoTexto(*this);
    const QFontMetrics celula(StrGridAgenda->font());
    const QFontMetrics cabecalho(StrGridAgenda->horizontalHeader()->font());
    // A cell's text sits between margins of a few pixels, and a header's beside a sort mark.
    const int margem = StrGridAgenda->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) * 2 + 8;
    for (int coluna = 0; coluna < 6; ++coluna) {
        int largura = static_cast<int>(std::lround(larguras[coluna] * escala));
        if (const QTableWidgetItem* titulo = StrGridAgenda->horizontalHeaderItem(coluna))
            largura = std::max(largura, cabecalho.horizontalAdvance(titulo->text()) + margem);
        // The day column leaves room for the warning of a day the clock never meets.
        const int icone =
            coluna == 1 ? StrGridAgenda->style()->pixelMetric(QStyle::PM_SmallIconSize) + 4 : 0;
        for (const QString& texto : amostras[coluna])
            largura = std::max(largura, celula.horizontalAdvance(texto) + margem + icone);
        StrGridAgenda->setColumnWidth(coluna, largura);
    }
}

// 716 x 490 as designed, wider when the columns are, and never larger than the screen's free
// area (a title bar allowed for): on a small screen at a large scale the grid scrolls instead.
void TFprincipal::ajustaTamanho() {
    int colunas = 0;
    for (int coluna = 0; coluna < StrGridAgenda->columnCount(); ++coluna)
        colunas += StrGridAgenda->columnWidth(coluna);
    const int extra = 2 * StrGridAgenda->frameWidth() +
                      StrGridAgenda->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12;
    const double escala = escalaDoTexto(*this);
    QSize tamanho(std::max(716, colunas + extra), static_cast<int>(std::lround(490 * escala)));
    tamanho = tamanho.expandedTo(minimumSizeHint());
    if (QScreen* tela = screen()) {
        const QRect livre = tela->availableGeometry();
        tamanho = tamanho.boundedTo(
            QSize(livre.width() - kMoldura.width(), livre.height() - kMoldura.height()));
    }
    resize(tamanho);
}

void TFprincipal::montaBandeja() {
    SystrayIcon = new QSystemTrayIcon(this);
    SystrayIcon->setObjectName(QStringLiteral("SystrayIcon"));
    SystrayIcon->setIcon(programIcon());
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // What a person wants to know at a glance, above the menu's commands; the core words them.
    MenuProximo = PopupMenu1->addAction(QString());
    MenuProximo->setObjectName(QStringLiteral("MenuProximo"));
    MenuProximo->setEnabled(false);
    MenuUltimo = PopupMenu1->addAction(QString());
    MenuUltimo->setObjectName(QStringLiteral("MenuUltimo"));
    MenuUltimo->setEnabled(false);
    MenuExecutarAgora = PopupMenu1->addMenu(QStringLiteral("Executar agora"));
    MenuExecutarAgora->setObjectName(QStringLiteral("MenuExecutarAgora"));
    PopupMenu1->addSeparator();
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TFprincipal::atualizaMenuDaBandeja);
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
    // A tray may start after the program (a session still coming up) or go away (its panel
    // restarted); the desktop gives no signal for it.
    if (!options_.systemTray && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        vigiaBandeja_ = new QTimer(this);
        vigiaBandeja_->setObjectName(QStringLiteral("vigiaBandeja"));
        vigiaBandeja_->setInterval(2000);
        connect(vigiaBandeja_, &QTimer::timeout, this, [this] {
            const bool agora = QSystemTrayIcon::isSystemTrayAvailable();
            if (agora != temBandeja_)
                bandejaMudou(agora);
        });
        vigiaBandeja_->start();
    }
}

void TFprincipal::bandejaMudou(bool disponivel) {
    temBandeja_ = disponivel;
    if (core_.parametros().ParamExecBkp)
        return;
    if (disponivel) {
        // Shown again so the icon is put into the new tray.
        SystrayIcon->hide();
        SystrayIcon->show();
        return;
    }
    // Nothing would bring a window hidden in the tray back: it shows, in the taskbar too.
    if (!isVisible()) {
        setWindowFlag(Qt::Tool, false);
        Opo11Click();
    }
}

void TFprincipal::mostraAPedido() {
    if (core_.parametros().ParamExecBkp)
        return;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    Opo11Click();
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        const QByteArray linha =
            (TituloApp + QStringLiteral(": outra cópia do programa foi iniciada; esta continua "
                                        "em execução e mostrou a sua janela\n"))
                .toUtf8();
        std::fwrite(linha.constData(), 1, static_cast<std::size_t>(linha.size()), stderr);
        std::fflush(stderr);
    }
}

void TFprincipal::FormCreate() {
    // Dates are always written "dd/mm/yyyy" by the clock's formatters, so
    // there is no process-wide short date format to fix here.
    versaoExe_ = VersaoArquivo(core_.exePath());
    lbversao->setText(QStringLiteral("Versão : ") + versaoExe_);
    setWindowTitle(TituloApp);
    tituloBalao_ = TituloApp;
    SystrayIcon->setToolTip(TituloApp);
    SystrayIcon->show();

    bool agendadorLigado = false;
    try {
        agendadorLigado = core_.start();
    } catch (const std::exception& e) {
        prompts_.message(UserPrompts::Icon::Error, QStringLiteral("Mensagem"),
                         QStringLiteral("Problemas Iniciando "));
        throw StartupFailure(std::string("Erro: ") + e.what());
    }
    // The caption says the scheduler runs from the start, not only after a first pause.
    if (agendadorLigado)
        RetomaMonitoramento();
    // Hidden with no tray to open it from, the program could not be reached.
    if (!temBandeja_ && !core_.parametros().ParamExecBkp)
        Opo11Click();
}

void TFprincipal::jobsChanged() {
    PreencheGrade();
    atualizaMenuDaBandeja();
}

// "Executar agora" names each job of the table; its run starts as "Executar" in the grid does.
void TFprincipal::atualizaMenuDaBandeja() {
    if (!MenuProximo)
        return;
    MenuProximo->setText(qs(core_.linhaDoProximo()));
    MenuUltimo->setText(qs(core_.linhaDoUltimo()));
    MenuExecutarAgora->clear();
    for (const model::Job& job : core_.agenda().rows()) {
        QAction* executar =
            MenuExecutarAgora->addAction(qs(job.DESCRICAO.empty() ? "Backup" : job.DESCRICAO));
        executar->setObjectName(QStringLiteral("ExecutarAgora") + qs(job.ID));
        connect(executar, &QAction::triggered, this, [this, id = job.ID] {
            if (const int linha = linhaDoJob(id); linha >= 0)
                core_.runJob(static_cast<std::size_t>(linha));
        });
    }
    MenuExecutarAgora->setEnabled(!core_.agenda().rows().empty());
}

void TFprincipal::PreencheGrade() {
    StrGridAgenda->setRowCount(0);
    const auto& linhas = core_.agenda().rows();
    StrGridAgenda->setRowCount(static_cast<int>(linhas.size()));
    for (int i = 0; i < static_cast<int>(linhas.size()); ++i) {
        const model::Job& job = linhas[static_cast<std::size_t>(i)];
        auto* fixa = new QTableWidgetItem;
        fixa->setFlags(Qt::ItemIsEnabled);
        fixa->setBackground(palette().button());
        StrGridAgenda->setItem(i, 0, fixa);
        const QString textos[] = {qs(job.DIA), qs(job.HORARIO), qs(job.DESCRICAO),
                                  qs(core_.situacaoMostrada(static_cast<std::size_t>(i))),
                                  qs(job.DATA_EXECUCAO)};
        for (int coluna = 1; coluna <= 5; ++coluna)
            StrGridAgenda->setItem(i, coluna, new QTableWidgetItem(textos[coluna - 1]));
    }
    marcaSaudeNaGrade();
}

int TFprincipal::linhaDoJob(const std::string& id) const {
    const auto& linhas = core_.agenda().rows();
    for (std::size_t i = 0; i < linhas.size(); ++i)
        if (linhas[i].ID == id)
            return i < static_cast<std::size_t>(StrGridAgenda->rowCount()) ? static_cast<int>(i)
                                                                           : -1;
    return -1;
}

// While a run is under way the cell carries its bar and says how far it is; otherwise it says
// why the last run failed, when the job needs attention.
void TFprincipal::mostraAndamento(int linha) {
    QTableWidgetItem* item = StrGridAgenda->item(linha, 4);
    if (!item)
        return;
    const model::Job& job = core_.agenda().rows().at(static_cast<std::size_t>(linha));
    QString descricao = item->text();
    const auto andamento = andamentos_.find(job.ID);
    if (andamento != andamentos_.end()) {
        const auto fracao = core::fracaoDoProgresso(andamento->second.progresso);
        item->setData(StatusDelegate::FractionRole, fracao ? *fracao : StatusDelegate::kUnknown);
        descricao += QStringLiteral(". ") + qs(core::textoDoProgresso(andamento->second.nome,
                                                                      andamento->second.progresso));
    } else {
        item->setData(StatusDelegate::FractionRole, QVariant());
        const auto& atencoes = core_.atencoes();
        const auto i = static_cast<std::size_t>(linha);
        if (const auto nunca = job.porQueNuncaExecuta())
            descricao += QStringLiteral(". ") + qs(*nunca);
        if (i < atencoes.size() && atencoes[i].precisa)
            descricao += QStringLiteral(". Precisa de atenção. ") +
                         qs(atencoes[i].dica).replace(QLatin1Char('\n'), QStringLiteral(". "));
        if (i < atencoes.size() && !atencoes[i].medidas.empty())
            descricao += QStringLiteral(". ") +
                         qs(atencoes[i].medidas).replace(QLatin1Char('\n'), QStringLiteral(". "));
    }
    item->setData(Qt::AccessibleDescriptionRole, descricao);
}

// Each row's tooltip: when the job runs next (or why it never will) and, when it needs attention,
// why; the colour of a job needing attention, and a warning beside a day or time the clock never
// meets. A screen reader hears the same on whichever cell the keyboard is.
void TFprincipal::marcaSaudeNaGrade() {
    const auto& atencoes = core_.atencoes();
    const auto& jobs = core_.agenda().rows();
    const platform::LocalTime agora = core_.clock().now();
    minutoDasDicas_ = platform::formatHourMinute(agora);
    for (int i = 0; i < StrGridAgenda->rowCount(); ++i) {
        const auto linha = static_cast<std::size_t>(i);
        if (linha >= jobs.size())
            break;
        const bool precisa = linha < atencoes.size() && atencoes[linha].precisa;
        const bool nunca = jobs[linha].porQueNuncaExecuta().has_value();
        QStringList dicas;
        if (const std::string agenda = core::dicaDaAgenda(jobs[linha], agora); !agenda.empty())
            dicas << qs(agenda);
        if (precisa)
            dicas << qs(atencoes[linha].dica);
        const QString medidas = linha < atencoes.size() ? qs(atencoes[linha].medidas) : QString();
        if (!medidas.isEmpty())
            dicas << medidas;
        // The reason a job needs attention is said once, by the status cell (mostraAndamento);
        // the other cells only say that it does, so a reader moving along the row does not hear
        // the whole reason again in every cell. The description cell adds the job's figures.
        QStringList breve;
        if (nunca)
            breve << qs(*jobs[linha].porQueNuncaExecuta());
        if (precisa)
            breve << QStringLiteral("Precisa de atenção (o motivo está na Situação)");
        QStringList descricao = breve;
        if (!medidas.isEmpty())
            descricao << QString(medidas).replace(QLatin1Char('\n'), QStringLiteral(". "));
        for (int coluna = 1; coluna <= 5; ++coluna) {
            QTableWidgetItem* item = StrGridAgenda->item(i, coluna);
            if (!item)
                continue;
            item->setBackground(precisa ? QBrush(kAtencao) : QBrush());
            item->setToolTip(dicas.join(QLatin1Char('\n')));
            item->setData(Qt::AccessibleDescriptionRole,
                          (coluna == 3 ? descricao : breve).join(QStringLiteral(". ")));
        }
        if (QTableWidgetItem* dia = StrGridAgenda->item(i, 1))
            dia->setIcon(nunca ? style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
        mostraAndamento(i);
    }
}

// The tray's tooltip: the program, how many jobs need attention, and each run under way.
void TFprincipal::atualizaDicaDaBandeja() {
    QStringList linhas;
    if (core_.parametros().ParamExecBkp) {
        linhas << QStringLiteral("Efetuando BackUp");
    } else {
        linhas << TituloApp;
        const std::size_t quantos = core_.jobsComAtencao();
        if (quantos == 1)
            linhas << QStringLiteral("1 agendamento precisa de atenção");
        else if (quantos > 1)
            linhas << QString::number(quantos) +
                          QStringLiteral(" agendamentos precisam de atenção");
    }
    for (const auto& [id, andamento] : andamentos_)
        linhas << qs(core::textoDoProgresso(andamento.nome, andamento.progresso));
    SystrayIcon->setToolTip(linhas.join(QLatin1Char('\n')));
}

void TFprincipal::escreveNoTerminal(const QString& linha) {
    const QByteArray texto = (linha + QLatin1Char('\n')).toUtf8();
    std::fwrite(texto.constData(), 1, static_cast<std::size_t>(texto.size()), stderr);
    std::fflush(stderr);
}

void TFprincipal::progressChanged(const std::string& id, const std::string& nome,
                                  const core::RunProgress& progress) {
    andamentos_[id] = {nome, progress};
    if (const int linha = linhaDoJob(id); linha >= 0)
        mostraAndamento(linha);
    atualizaDicaDaBandeja();
    if (semTela_)
        if (const auto linha = linhasDeProgresso_.linha(id, nome, progress))
            escreveNoTerminal(qs(*linha));
}

void TFprincipal::runEnded(const std::string& id) {
    andamentos_.erase(id);
    linhasDeProgresso_.termina(id);
    if (const int linha = linhaDoJob(id); linha >= 0)
        mostraAndamento(linha);
    atualizaDicaDaBandeja();
    atualizaMenuDaBandeja();
}

// The grid's marks, the tray's icon and tooltip; headless, one line on stderr per change.
void TFprincipal::healthChanged() {
    marcaSaudeNaGrade();
    if (core_.parametros().ParamExecBkp)
        return;
    const std::size_t quantos = core_.jobsComAtencao();
    const QString resumo = quantos == 0   ? QString()
                           : quantos == 1 ? QStringLiteral("1 agendamento precisa de atenção")
                                          : QString::number(quantos) +
                                                QStringLiteral(" agendamentos precisam de atenção");
    SystrayIcon->setIcon(quantos == 0 ? programIcon() : attentionIcon());
    atualizaDicaDaBandeja();
    if (resumo == saudeInformada_ || !semTela_)
        return;
    QString linha =
        TituloApp + QStringLiteral(": ") +
        (quantos == 0 ? QStringLiteral("nenhum agendamento precisa de atenção") : resumo);
    const auto& linhas = core_.agenda().rows();
    for (std::size_t i = 0; i < linhas.size() && i < core_.atencoes().size(); ++i)
        if (core_.atencoes()[i].precisa)
            linha += QStringLiteral("\n  ") + qs(linhas[i].DESCRICAO) + QStringLiteral(": ") +
                     qs(core_.atencoes()[i].dica).replace(QLatin1Char('\n'), QStringLiteral("; "));
    escreveNoTerminal(linha);
    saudeInformada_ = resumo;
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
        escondeNaBandeja();
    });
}

void TFprincipal::escondeNaBandeja() {
    hide();
    setWindowFlag(Qt::Tool, true);
}

void TFprincipal::SystrayIconClick() {
    if (core_.parametros().ParamExecBkp)
        return;
    Opo11Click();
}

void TFprincipal::Opo11Click() {
    show();
    raise();
    activateWindow();
}

namespace {

const QString kPerguntaComBackups =
    QStringLiteral("Há backups em andamento, que serão interrompidos se o programa for "
                   "encerrado agora. Encerrar mesmo assim?");

} // namespace

// A run under way would be stopped half done: the user is asked first. A signal (sair) is not
// asked: whoever sent it has decided.
void TFprincipal::Sair1Click() {
    if (core_.execucoesEmCurso() && !prompts_.ask(QStringLiteral("Mensagem"), kPerguntaComBackups))
        return;
    sair();
}

void TFprincipal::sair() {
    saindo_ = true;
    close();
}

void TFprincipal::MenuItem1Click() {
    const int linha = StrGridAgenda->currentRow();
    if (linha >= 0)
        core_.runJob(static_cast<std::size_t>(linha));
}

void TFprincipal::MenuItem3Click() {
    if (core_.recusaSeBackupAtivo())
        return;
    const int linha = StrGridAgenda->currentRow();
    if (linha < 0)
        return;
    PausaMonitoramento();
    const model::Job& job = core_.agenda().rows().at(static_cast<std::size_t>(linha));
    if (prompts_.ask(QStringLiteral("Mensagem"),
                     QStringLiteral("Excluir o agendamento ‘%1’?").arg(qs(job.DESCRICAO)))) {
        const int proxima = linha;
        core_.deleteJob(static_cast<std::size_t>(linha));
        // The row that took its place (or the new last one) keeps the keyboard's place.
        const int linhas = StrGridAgenda->rowCount();
        if (linhas > 0) {
            StrGridAgenda->setCurrentCell(std::min(proxima, linhas - 1), 1);
            StrGridAgenda->setFocus();
        }
    }
    RetomaMonitoramento();
}

void TFprincipal::abreMenuDaGrade(const QPoint& global) {
    const bool temLinha = StrGridAgenda->currentRow() >= 0;
    for (QAction* acao : {MenuItem1, MenuItem2, MenuItem3, MenuVerRegistro, MenuHistorico})
        acao->setEnabled(temLinha);
    PopupMenu2->popup(global);
    for (QAction* acao : PopupMenu2->actions()) {
        if (!acao->isSeparator() && acao->isEnabled()) {
            PopupMenu2->setActiveAction(acao);
            break;
        }
    }
}

void TFprincipal::abreMenuDaGradePeloTeclado() {
    QPoint onde(0, 0);
    if (QTableWidgetItem* item = StrGridAgenda->currentItem())
        onde = StrGridAgenda->visualItemRect(item).bottomLeft();
    abreMenuDaGrade(StrGridAgenda->viewport()->mapToGlobal(onde));
}

void TFprincipal::selecionaJob(const std::string& id) {
    const auto& linhas = core_.agenda().rows();
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        if (linhas[i].ID == id) {
            StrGridAgenda->setCurrentCell(static_cast<int>(i), 1);
            StrGridAgenda->setFocus();
            return;
        }
    }
}

void TFprincipal::MenuVerRegistroClick() {
    const int linha = StrGridAgenda->currentRow();
    if (linha < 0)
        return;
    const core::UltimoRegistro achado = core_.ultimoRegistro(static_cast<std::size_t>(linha));
    if (!achado.registro) {
        message(Icon::Information, "Mensagem", "Nenhum registro de execução deste agendamento.");
        return;
    }
    QList<TFRegistro::Arquivo> arquivos{{QStringLiteral("Registro da execução"),
                                         QString::fromStdString(achado.registro->string())}};
    if (achado.registroFtp)
        arquivos.append({QStringLiteral("Registro do FTP"),
                         QString::fromStdString(achado.registroFtp->string())});
    const model::Job& job = core_.agenda().rows().at(static_cast<std::size_t>(linha));
    auto* janela = new TFRegistro(qs(job.DESCRICAO), arquivos,
                                  QString::fromStdString(achado.pasta.string()), prompts_, this);
    janela->show();
    janela->raise();
    janela->activateWindow();
}

void TFprincipal::MenuHistoricoClick() {
    const int linha = StrGridAgenda->currentRow();
    if (linha < 0)
        return;
    const std::vector<store::RunHistoryEntry> execucoes =
        core_.historico(static_cast<std::size_t>(linha));
    if (execucoes.empty()) {
        message(Icon::Information, "Mensagem", "Nenhuma execução registrada deste agendamento.");
        return;
    }
    std::vector<core::LinhaDoHistorico> linhas;
    for (const store::RunHistoryEntry& execucao : execucoes)
        linhas.push_back(core::linhaDoHistorico(execucao));
    const model::Job& job = core_.agenda().rows().at(static_cast<std::size_t>(linha));
    auto* janela = new TFHistorico(qs(job.DESCRICAO), linhas, this);
    janela->show();
    janela->raise();
    janela->activateWindow();
}

void TFprincipal::MenuItem2Click() {
    if (core_.recusaSeBackupAtivo())
        return;
    const int linha = StrGridAgenda->currentRow();
    if (linha < 0)
        return;
    const model::Job& job = core_.agenda().rows().at(static_cast<std::size_t>(linha));
    comandoProtegido([this, &job] { abreCadastro(model::StrToInt(job.ID)); });
}

void TFprincipal::SpeedButton2Click() {
    if (core_.recusaSeBackupAtivo())
        return;
    abreCadastro(0);
}

// The clock stays paused while the editor is open, so no run starts from a
// job half edited; it is resumed whatever the editor did.
void TFprincipal::abreCadastro(int IdAgendamento) {
    PausaMonitoramento();
    comandoProtegido([this, IdAgendamento] {
        // A save reloads the table through the job service.
        TFCadastro FCadastro(core_.jobs(), prompts_, IdAgendamento, core_.exePath().parent_path(),
                             this);
        if (FCadastro.exec() == TFCadastro::Gravado)
            selecionaJob(std::to_string(FCadastro.idGravado()));
    });
    RetomaMonitoramento();
}

// Runs keep going while the settings are edited; they see the new values
// from their next read after "Gravar".
void TFprincipal::SpeedButton1Click() {
    comandoProtegido([this] {
        TFconfigurar Fconfigurar(core_.configuracoes(), prompts_, this);
        if (Fconfigurar.exec() == TFconfigurar::Gravado)
            core_.reloadSettings();
    });
}

// A command's error goes to the user, never through the event loop.
void TFprincipal::comandoProtegido(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        message(Icon::Error, core::AppCore::TituloApp, error.what());
    }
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
        core_.tick();
    } catch (const std::exception& error) {
        message(Icon::Error, core::AppCore::TituloApp, error.what());
    }
    // "Próxima execução" moves on with the clock.
    if (platform::formatHourMinute(core_.clock().now()) != minutoDasDicas_)
        marcaSaudeNaGrade();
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
    if (efeito.stamp) {
        escreve(5, *efeito.stamp);
        marcaSaudeNaGrade(); // the next run moves on
    }
    mostraAndamento(linha);
}

// A failure's balloon is not replaced by an ordinary one for a while: those wait, in order.
void TFprincipal::balloon(const core::Balao& balao) {
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    if (balao.aviso) {
        if (esperaDoAviso_.count() > 0)
            avisoAte_ = agora.addMSecs(esperaDoAviso_.count());
        mostraBalao(balao);
        return;
    }
    if (!avisoAte_.isValid() || agora >= avisoAte_) {
        mostraBalao(balao);
        return;
    }
    baloesEmEspera_.push_back(balao);
    if (baloesEmEspera_.size() > 1)
        return;
    QTimer::singleShot(static_cast<int>(agora.msecsTo(avisoAte_)) + 1, this, [this] {
        std::vector<core::Balao> esperando;
        esperando.swap(baloesEmEspera_);
        for (const core::Balao& b : esperando)
            balloon(b);
    });
}

void TFprincipal::mostraBalao(const core::Balao& balao) {
    tituloBalao_ = qs(balao.titulo);
    prompts_.balloon(SystrayIcon, tituloBalao_, qs(balao.texto), balao.aviso);
}

void TFprincipal::message(Icon icon, const std::string& caption, const std::string& text) {
    prompts_.message(icon == Icon::Error ? UserPrompts::Icon::Error
                                         : UserPrompts::Icon::Information,
                     qs(caption), qs(text));
}

void TFprincipal::unattendedStarted() {
    SystrayIcon->setContextMenu(nullptr);
    atualizaDicaDaBandeja();
}

void TFprincipal::unattendedFinished() {
    Timer2->start();
}

// The close box hides the window to the tray, as minimising does, and says so the first time;
// "Sair" ends the program. Without a tray, closing would stop the scheduler: the user is asked.
void TFprincipal::closeEvent(QCloseEvent* event) {
    if (!saindo_ && !core_.parametros().ParamExecBkp) {
        if (temBandeja_) {
            event->ignore();
            escondeNaBandeja();
            if (!avisouFechamento_) {
                avisouFechamento_ = true;
                prompts_.balloon(SystrayIcon, TituloApp,
                                 QStringLiteral("O programa continua em execução na bandeja e "
                                                "os backups agendados continuam. Para "
                                                "encerrar, use \"Sair\" no menu do ícone."));
            }
            return;
        }
        const QString pergunta =
            core_.execucoesEmCurso()
                ? kPerguntaComBackups
                : QStringLiteral("Encerrar o Vardelo Back-Up? Os backups agendados não serão "
                                 "executados enquanto o programa estiver fechado.");
        if (!prompts_.ask(QStringLiteral("Mensagem"), pergunta)) {
            event->ignore();
            return;
        }
    }
    event->accept();
    QCoreApplication::quit();
}

// Enter on a focused button presses it, as Space does.
void TFprincipal::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto* botao = qobject_cast<QAbstractButton*>(focusWidget())) {
            botao->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

} // namespace vardelo::ui
