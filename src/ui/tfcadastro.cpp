/*
 * Edits one backup job in a modal form. The constructor builds the controls, the first show fills
 * them from the job service, and saving packs them into a row and hands it back. The service
 * judges the row; this window turns the answer into a message, a focus change or its own closing.
 * senhaIlegivel_ links loading to saving: raised when the stored password could not be opened,
 * dropped at the first edit of that field, and passed along with the save. The connection test
 * uses what is typed, saved or not.
 */
#include "ui/tfcadastro.h"

#include "core/job_service.h"
#include "model/strict_int.h"
#include "settings/settings_holder.h"
#include "ui/labelled_list.h"
#include "ui/off_thread.h"
#include "ui/user_prompts.h"
#include "ui/window_font.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <thread>

namespace vardelo::ui {

namespace {

const QString kTituloApp = QStringLiteral("Vardelo Back-Up");
// The window's size as designed, at 8 pt and 96 dpi.
const QSize kTamanho(353, 397);
// The spelling must stay equal to mostradata()'s names and to the "Diariamente" in jobDevido():
// the scheduler compares plain strings, so "Sábado" would not match "Sabado".
const QStringList kDias = {QStringLiteral("Diariamente"),   QStringLiteral("Domingo"),
                           QStringLiteral("Segunda-feira"), QStringLiteral("Terca-feira"),
                           QStringLiteral("Quarta-feira"),  QStringLiteral("Quinta-feira"),
                           QStringLiteral("Sexta-feira"),   QStringLiteral("Sabado")};

std::string texto(const QLineEdit* campo) {
    return campo->text().toStdString();
}

} // namespace

// An IdAgendamento of 0 means a new job, whose form opens blank; another value names the row to
// load and save.
TFCadastro::TFCadastro(core::JobService& jobs, UserPrompts& prompts, int IdAgendamento,
                       std::filesystem::path programFolder, QWidget* parent,
                       TestaConexaoFn testaConexao)
    : EnterTabDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowCloseButtonHint),
      jobs_(jobs), prompts_(prompts), IdAgendamento_(IdAgendamento),
      programFolder_(std::move(programFolder)), testaConexao_(std::move(testaConexao)) {
    setObjectName(QStringLiteral("FCadastro"));
    setWindowTitle(QStringLiteral("Cadastro"));
    // The order counts: the font comes first because px() scales by the window's text,
    // semBotaoPadrao() reaches only buttons that already exist, and ajustaTamanho() reads the
    // finished layout.
    setFont(fonteDaJanela());
    montaJanela();
    semBotaoPadrao();
    ajustaTamanho(kTamanho);
}

TFCadastro::~TFCadastro() = default;

void TFCadastro::montaJanela() {
    auto nome = [](auto* w, const char* objeto) {
        w->setObjectName(QLatin1String(objeto));
        return w;
    };
    edDescricao = largura(nome(new QLineEdit(this), "edDescricao"), 304);
    edDescricao->setMaxLength(200);

    cbDia = largura(nome(new LabelledList(this), "cbDia"), 145);
    cbDia->setEditable(true);
    cbDia->setInsertPolicy(QComboBox::NoInsert);
    // Not completed while typing: the save takes a typed day as the list item it names (case
    // and accents aside) or refuses it.
    cbDia->setCompleter(nullptr);
    cbDia->addItems(kDias);
    // Filling an empty list selects its first item, so the choice is cleared: a new job starts
    // with no day instead of "Diariamente".
    cbDia->setCurrentIndex(-1);
    cbDia->setEditText(QString());

    edHorario = largura(nome(new QLineEdit(this), "edHorario"), 80);
    edHorario->setInputMask(QStringLiteral("##:##;_"));

    cbprotocolo = largura(nome(new LabelledList(this), "cbprotocolo"), 128);
    // An item's position is the code stored in PROTOCOLO, "0" for firebird and "1" for mysql, and
    // BitBtn1Click() tests for 1 as well. Reordering the items would change the meaning of saved
    // jobs.
    cbprotocolo->addItems({QStringLiteral("firebird"), QStringLiteral("mysql")});
    cbprotocolo->setCurrentIndex(0);

    edPorta = largura(nome(new QLineEdit(this), "edPorta"), 80);
    edIp = largura(nome(new QLineEdit(this), "edIp"), 96);
    edIp->setMaxLength(120);
    edUsuario = largura(nome(new QLineEdit(this), "edUsuario"), 96);
    edUsuario->setMaxLength(80);
    edSenha = largura(nome(new QLineEdit(this), "edSenha"), 96);
    edSenha->setMaxLength(80);
    edSenha->setEchoMode(QLineEdit::Password);
    // The mask character the window was designed with.
    edSenha->setStyleSheet(QStringLiteral("lineedit-password-character: 35"));

    edBasedados = largura(nome(new QLineEdit(this), "edBasedados"), 273);
    edBasedados->setMaxLength(200);
    DB = botao(nome(new QPushButton(QStringLiteral("...."), this), "DB"), 25, 25);
    DB->setToolTip(QStringLiteral("Escolher o arquivo da base"));
    DB->setAccessibleName(QStringLiteral("Escolher o arquivo da base"));

    edArquivoSalvo = largura(nome(new QLineEdit(this), "edArquivoSalvo"), 273);
    edArquivoSalvo->setMaxLength(120);
    Button3 = botao(nome(new QPushButton(QStringLiteral("...."), this), "Button3"), 25, 25);
    Button3->setToolTip(QStringLiteral("Escolher a pasta e o nome do arquivo gerado"));
    Button3->setAccessibleName(QStringLiteral("Escolher a pasta e o nome do arquivo gerado"));

    BitBtn1 =
        botao(nome(new QPushButton(QStringLiteral("Testar Conexão"), this), "BitBtn1"), 104, 38);
    bGravar = botao(nome(new QPushButton(QStringLiteral("Gravar"), this), "bGravar"), 72, 38);
    bCancelar = botao(nome(new QPushButton(QStringLiteral("Cancelar"), this), "bCancelar"), 72, 38);
    chkEnviarFtp = nome(new QCheckBox(QStringLiteral("Enviar Ftp"), this), "chkEnviarFtp");

    avisoFtp = nome(new QLabel(QStringLiteral("A cópia externa não será enviada: o envio por "
                                              "FTP está desligado nas configurações."),
                               this),
                    "avisoFtp");
    avisoFtp->setWordWrap(true);
    avisoFtp->setFixedWidth(px(304));
    avisoFtp->setStyleSheet(QStringLiteral("color: #a00000;"));
    avisoFtp->hide();
    // Read when the box changes: a save in the settings window counts from then on.
    connect(chkEnviarFtp, &QCheckBox::toggled, this, [this](bool marcado) {
        avisoFtp->setVisible(marcado && !settings::processSettings().current()->CfgEnviaFtp);
    });

    // Shown only when the stored password could not be opened.
    avisoSenha = nome(new QLabel(this), "avisoSenha");
    // FormShow() and the password's edit handler show or hide this label and call ajustaTamanho()
    // afterwards, as the window's size is fixed and does not follow the layout by itself.
    avisoSenha->setWordWrap(true);
    avisoSenha->setFixedWidth(px(304));
    avisoSenha->setStyleSheet(QStringLiteral("color: #a00000;"));
    avisoSenha->hide();

    auto linha = [this](std::initializer_list<QLayout*> blocos, int espaco) {
        auto* l = new QHBoxLayout;
        l->setSpacing(px(espaco));
        for (QLayout* bloco : blocos)
            l->addLayout(bloco);
        l->addStretch();
        return l;
    };
    // This row already holds the field, so it goes to comRotulo() as the third argument, which
    // then adds the row instead of the field alone.
    auto comBotao = [this](QWidget* campo, QWidget* escolher) {
        auto* l = new QHBoxLayout;
        l->setSpacing(px(6));
        l->addWidget(campo);
        l->addWidget(escolher);
        return l;
    };
    auto* botoes = new QHBoxLayout;
    botoes->setSpacing(px(8));
    botoes->addWidget(BitBtn1);
    botoes->addStretch();
    botoes->addWidget(bGravar);
    botoes->addWidget(bCancelar);

    auto* corpo = new QVBoxLayout(this);
    corpo->setContentsMargins(px(24), px(14), px(25), px(18));
    corpo->setSpacing(px(8));
    corpo->addLayout(comRotulo(QStringLiteral("&Descrição"), edDescricao));
    corpo->addLayout(linha({comRotulo(QStringLiteral("&Agendamento"), cbDia),
                            comRotulo(QStringLiteral("&Horário"), edHorario)},
                           6));
    corpo->addLayout(linha({comRotulo(QStringLiteral("&Protocolo"), cbprotocolo),
                            comRotulo(QStringLiteral("P&orta"), edPorta)},
                           8));
    corpo->addLayout(linha({comRotulo(QStringLiteral("&Servidor"), edIp),
                            comRotulo(QStringLiteral("&Usuário"), edUsuario),
                            comRotulo(QStringLiteral("S&enha"), edSenha)},
                           8));
    corpo->addLayout(comRotulo(QStringLiteral("&Base:"), edBasedados, comBotao(edBasedados, DB)));
    corpo->addLayout(comRotulo(QStringLiteral("&Nome para o arquivo gerado:"), edArquivoSalvo,
                               comBotao(edArquivoSalvo, Button3)));
    corpo->addWidget(chkEnviarFtp);
    corpo->addWidget(avisoFtp);
    corpo->addSpacing(px(2));
    corpo->addLayout(botoes);
    corpo->addWidget(avisoSenha);

    // The order on screen: the fields top to bottom, then the buttons left to right.
    QWidget* ordem[] = {edDescricao,  cbDia,   edHorario,   cbprotocolo, edPorta,        edIp,
                        edUsuario,    edSenha, edBasedados, DB,          edArquivoSalvo, Button3,
                        chkEnviarFtp, BitBtn1, bGravar,     bCancelar};
    // Each call links two widgets, so the chain is built pair by pair from the start; Enter
    // follows it too, through focusNextChild().
    for (std::size_t i = 1; i < std::size(ordem); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);

    connect(bGravar, &QPushButton::clicked, this, &TFCadastro::bGravarClick);
    connect(bCancelar, &QPushButton::clicked, this, &TFCadastro::bCancelarClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFCadastro::BitBtn1Click);
    connect(DB, &QPushButton::clicked, this, &TFCadastro::DBClick);
    connect(Button3, &QPushButton::clicked, this, &TFCadastro::Button3Click);
    // textEdited comes from the user's typing and not from setText(), so loading a job does not
    // trigger this. One keystroke is enough: from then on the save no longer reports the password
    // as unreadable, even if the field is emptied again.
    connect(edSenha, &QLineEdit::textEdited, this, [this] {
        senhaIlegivel_ = false;
        avisoSenha->hide();
        ajustaTamanho(kTamanho);
    });
}

QString TFCadastro::horario() const {
    // displayText() keeps the blanks that text() would drop, so each digit holds its position: an
    // "8" typed alone reads "8_:__" and comes out five characters long, with spaces for the
    // blanks.
    QString valor = edHorario->displayText();
    valor.replace(QLatin1Char('_'), QLatin1Char(' '));
    return valor;
}

// Loads on the first show only, so showing the window again does not overwrite what was typed. The
// flag is set before FormShow(), so a show event arriving during the load does not start a second
// one.
void TFCadastro::showEvent(QShowEvent* event) {
    EnterTabDialog::showEvent(event);
    if (!carregado_) {
        carregado_ = true;
        centraSobreAJanelaMae();
        FormShow();
    }
}

// With no job id there is nothing to read, and after a failed read the fields stay as the
// constructor left them.
void TFCadastro::FormShow() {
    if (IdAgendamento_ == 0)
        return;
    store::LoadedJob lido;
    try {
        lido = jobs_.le(IdAgendamento_);
    } catch (const std::exception& error) {
        mostraErro(QString::fromUtf8(error.what()));
        return;
    }
    const model::Job& job = lido.row;
    auto qs = [](const std::string& t) { return QString::fromStdString(t); };
    edArquivoSalvo->setText(qs(job.ARQUIVOSALVO));
    edBasedados->setText(qs(job.BASEDADOS));
    edDescricao->setText(qs(job.DESCRICAO));
    cbDia->setEditText(qs(job.DIA));
    edHorario->setText(qs(job.HORARIO));
    edIp->setText(qs(job.IP));
    edPorta->setText(qs(job.PORTA));
    // A code with no item of its own leaves "firebird" chosen.
    const int protocolo = model::StrToIntDef(job.PROTOCOLO, 0);
    // The code is an item index: "1" picks mysql, text that is no number counts as 0, and "7"
    // fails the range check because the list has two items.
    if (protocolo >= 0 && protocolo < cbprotocolo->count())
        cbprotocolo->setCurrentIndex(protocolo);
    edSenha->setText(qs(job.SENHA));
    edUsuario->setText(qs(job.USUARIO));
    chkEnviarFtp->setChecked(job.FTPENVIAR == "S");

    // A warning comes with a loaded row, so the other fields are filled as usual; the flag carries
    // the password's state to the next save, and the label tells the user.
    if (lido.warning) {
        senhaIlegivel_ = true;
        std::fprintf(stderr, "%s\n", lido.warning->c_str());
        avisoSenha->setText(QStringLiteral(
            "A senha gravada não pôde ser aberta (chave de outro usuário ou máquina). "
            "Digite-a de novo, ou grave sem digitar para mantê-la como está."));
        avisoSenha->show();
        ajustaTamanho(kTamanho);
    }
}

// Collects the fields and lets grava() judge them. An exception, a job that is gone and a refused
// value each show a message and return, so the window stays open with its contents; a completed
// save alone reaches done() here.
void TFCadastro::bGravarClick() {
    model::Job job;
    job.ARQUIVOSALVO = texto(edArquivoSalvo);
    job.BASEDADOS = texto(edBasedados);
    job.DESCRICAO = texto(edDescricao);
    job.DIA = cbDia->currentText().toStdString();
    job.HORARIO = horario().toStdString();
    job.IP = texto(edIp);
    job.PORTA = texto(edPorta);
    job.PROTOCOLO = std::to_string(cbprotocolo->currentIndex());
    job.SENHA = texto(edSenha);
    job.USUARIO = texto(edUsuario);
    job.FTPENVIAR = chkEnviarFtp->isChecked() ? "S" : "N";
    core::JobService::Gravacao gravacao;
    try {
        // senhaIlegivel_ still true means the user has not edited the password, so the service can
        // tell one that could not be read from one left empty on purpose.
        gravacao = jobs_.grava(IdAgendamento_, job, senhaIlegivel_);
    } catch (const std::exception& error) {
        mostraErro(QString::fromUtf8(error.what()));
        return;
    }
    using Resultado = core::JobService::Gravacao::Resultado;
    if (gravacao.resultado == Resultado::NaoExiste) {
        // Removed since the window opened: saying so keeps what was typed.
        mostraErro(QStringLiteral("o job %1 não existe mais").arg(IdAgendamento_));
        return;
    }
    if (gravacao.resultado == Resultado::Recusado) {
        const model::JobProblem& problema = *gravacao.problema;
        // The two arrays run in parallel: a column's position gives its widget, so "IP", the
        // fourth, leads to edIp. A new entry has to go into both at the same place. PROTOCOLO is
        // absent, so a problem with it moves no focus.
        QWidget* campos[] = {edDescricao, cbDia,          edHorario, edIp,
                             edBasedados, edArquivoSalvo, edPorta};
        const char* colunas[] = {"DESCRICAO", "DIA",          "HORARIO", "IP",
                                 "BASEDADOS", "ARQUIVOSALVO", "PORTA"};
        QWidget* campo = nullptr;
        for (std::size_t i = 0; i < std::size(colunas); ++i)
            if (problema.field == colunas[i])
                campo = campos[i];
        // A missing field is a notice; a value of the wrong kind an error.
        if (problema.field == "PORTA" || problema.field == "PROTOCOLO")
            mostraErro(QString::fromStdString(problema.message));
        else
            prompts_.message(UserPrompts::Icon::Information, kTituloApp,
                             QString::fromStdString(problema.message));
        if (campo)
            campo->setFocus();
        return;
    }
    // Set before done(), which ends the dialog, so the id is in place once the caller learns of
    // the save.
    idGravado_ = gravacao.id;
    done(Gravado);
}

void TFCadastro::bCancelarClick() {
    done(Cancelado);
}

// The close box and Escape cancel as "Cancelar" does.
void TFCadastro::reject() {
    // Gives the caller one result code for each way of leaving without a save.
    done(Cancelado);
}

void TFCadastro::BitBtn1Click() {
    // The fields are copied here, on the GUI thread, because the test runs on another thread,
    // where widgets must not be touched.
    platform::ProbeRequest pedido;
    pedido.kind = cbprotocolo->currentIndex() == 1 ? platform::DatabaseKind::MySql
                                                   : platform::DatabaseKind::Firebird;
    pedido.host = texto(edIp);
    pedido.user = texto(edUsuario);
    pedido.password = texto(edSenha);
    // A port that is not a whole number tries Firebird's default, for MySQL too.
    pedido.port = model::StrToIntDef(texto(edPorta), 3050);
    pedido.database = texto(edBasedados);
    pedido.programFolder = programFolder_;

    // The client libraries block until they connect or give up; the window
    // keeps painting meanwhile but takes no input.
    // The button stays disabled during the wait, so it shows the test is under way.
    BitBtn1->setEnabled(false);
    // semTravarAJanela() needs work that does not throw, since an exception leaving its thread
    // would end the program; a failure therefore becomes a result whose reason is the exception's
    // text. Capturing by reference holds because the thread is joined before the call returns.
    const platform::ProbeResult resultado = semTravarAJanela([&] {
        try {
            return testaConexao_(pedido);
        } catch (const std::exception& error) {
            platform::ProbeResult falha;
            falha.reason = error.what();
            return falha;
        }
    });
    BitBtn1->setEnabled(true);
    BibliotecaCliente_ = resultado.library;
    if (resultado.connected) {
        prompts_.message(UserPrompts::Icon::Information, QStringLiteral("Mensagem"),
                         QStringLiteral("Conexão Ok"));
    } else {
        // The reason on a line of its own, so the user can act on it.
        prompts_.message(UserPrompts::Icon::Error, QStringLiteral("Mensagem"),
                         QStringLiteral("Não possível realizar a conexão.\n") +
                             QString::fromStdString(resultado.reason));
    }
}

// An empty answer means nothing was chosen, so the field keeps its text. The filter gives each
// extension in both cases, since file names may be case-sensitive.
void TFCadastro::DBClick() {
    const QString escolhido =
        prompts_.chooseFile(this, QStringLiteral("Base de dados"),
                            QStringLiteral("*.GDB;*.FDB (*.GDB *.FDB *.gdb *.fdb)"));
    if (!escolhido.isEmpty())
        edBasedados->setText(escolhido);
}

void TFCadastro::Button3Click() {
    const QString escolhido =
        prompts_.chooseSaveFile(this, QStringLiteral("Nome para o arquivo gerado"));
    if (!escolhido.isEmpty())
        edArquivoSalvo->setText(escolhido);
}

// The prefix is added here, so callers pass the bare cause: "o job 5 não existe mais" is shown as
// "Erro: o job 5 não existe mais".
void TFCadastro::mostraErro(const QString& texto) {
    prompts_.message(UserPrompts::Icon::Error, kTituloApp, QStringLiteral("Erro: ") + texto);
}

} // namespace vardelo::ui
