#include "ui/tfcadastro.h"

#include "core/job_service.h"
#include "model/strict_int.h"
#include "ui/user_prompts.h"
#include "ui/window_font.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <thread>

namespace vardelo::ui {

namespace {

const QString kTituloApp = QStringLiteral("Vardelo Back-Up");
const QStringList kDias = {QStringLiteral("Diariamente"),   QStringLiteral("Domingo"),
                           QStringLiteral("Segunda-feira"), QStringLiteral("Terca-feira"),
                           QStringLiteral("Quarta-feira"),  QStringLiteral("Quinta-feira"),
                           QStringLiteral("Sexta-feira"),   QStringLiteral("Sabado")};

std::string texto(const QLineEdit* campo) {
    return campo->text().toStdString();
}

// Shown while a connection test runs; given back however the test ends.
class CursorOcupado {
public:
    CursorOcupado() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorOcupado() { QApplication::restoreOverrideCursor(); }
    CursorOcupado(const CursorOcupado&) = delete;
    CursorOcupado& operator=(const CursorOcupado&) = delete;
};

} // namespace

TFCadastro::TFCadastro(core::JobService& jobs, UserPrompts& prompts, int IdAgendamento,
                       std::filesystem::path programFolder, QWidget* parent,
                       TestaConexaoFn testaConexao)
    : EnterTabDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowCloseButtonHint),
      jobs_(jobs), prompts_(prompts), IdAgendamento_(IdAgendamento),
      programFolder_(std::move(programFolder)), testaConexao_(std::move(testaConexao)) {
    setObjectName(QStringLiteral("FCadastro"));
    setWindowTitle(QStringLiteral("Cadastro"));
    setFont(fonteDaJanela());
    montaJanela();
    semBotaoPadrao();
    setFixedSize(353, 397);
}

TFCadastro::~TFCadastro() = default;

void TFCadastro::montaJanela() {
    auto nome = [](QWidget* w, const char* objeto) {
        w->setObjectName(QLatin1String(objeto));
        return w;
    };
    edDescricao = posiciona(new QLineEdit(this), 24, 32, 304, 22);
    nome(edDescricao, "edDescricao");
    edDescricao->setMaxLength(200);

    cbDia = posiciona(new QComboBox(this), 24, 83, 145, 22);
    nome(cbDia, "cbDia");
    cbDia->setEditable(true);
    cbDia->setInsertPolicy(QComboBox::NoInsert);
    // A day typed by hand is kept as typed, not completed to a list item.
    cbDia->setCompleter(nullptr);
    cbDia->addItems(kDias);
    cbDia->setCurrentIndex(-1);
    cbDia->setEditText(QString());

    edHorario = posiciona(new QLineEdit(this), 175, 83, 80, 22);
    nome(edHorario, "edHorario");
    edHorario->setInputMask(QStringLiteral("##:##;_"));

    cbprotocolo = posiciona(new QComboBox(this), 24, 132, 128, 22);
    nome(cbprotocolo, "cbprotocolo");
    cbprotocolo->addItems({QStringLiteral("firebird"), QStringLiteral("mysql")});
    cbprotocolo->setCurrentIndex(0);

    edPorta = posiciona(new QLineEdit(this), 160, 132, 80, 22);
    nome(edPorta, "edPorta");
    edIp = posiciona(new QLineEdit(this), 24, 182, 96, 22);
    nome(edIp, "edIp");
    edIp->setMaxLength(120);
    edUsuario = posiciona(new QLineEdit(this), 128, 182, 96, 22);
    nome(edUsuario, "edUsuario");
    edUsuario->setMaxLength(80);
    edSenha = posiciona(new QLineEdit(this), 232, 182, 96, 22);
    nome(edSenha, "edSenha");
    edSenha->setMaxLength(80);
    edSenha->setEchoMode(QLineEdit::Password);
    // The mask character the window was designed with.
    edSenha->setStyleSheet(QStringLiteral("lineedit-password-character: 35"));

    edBasedados = posiciona(new QLineEdit(this), 24, 231, 273, 22);
    nome(edBasedados, "edBasedados");
    edBasedados->setMaxLength(200);
    DB = posiciona(new QPushButton(QStringLiteral("...."), this), 303, 228, 25, 25);
    nome(DB, "DB");
    DB->setToolTip(QStringLiteral("Escolher o arquivo da base"));
    DB->setAccessibleName(QStringLiteral("Escolher o arquivo da base"));

    edArquivoSalvo = posiciona(new QLineEdit(this), 24, 283, 273, 22);
    nome(edArquivoSalvo, "edArquivoSalvo");
    edArquivoSalvo->setMaxLength(120);
    Button3 = posiciona(new QPushButton(QStringLiteral("...."), this), 303, 280, 25, 25);
    nome(Button3, "Button3");
    Button3->setToolTip(QStringLiteral("Escolher a pasta e o nome do arquivo gerado"));
    Button3->setAccessibleName(QStringLiteral("Escolher a pasta e o nome do arquivo gerado"));

    bGravar = posiciona(new QPushButton(QStringLiteral("Gravar"), this), 176, 341, 72, 38);
    nome(bGravar, "bGravar");
    bCancelar = posiciona(new QPushButton(QStringLiteral("Cancelar"), this), 256, 341, 72, 38);
    nome(bCancelar, "bCancelar");
    BitBtn1 = posiciona(new QPushButton(QStringLiteral("Testar Conexão"), this), 24, 341, 104, 38);
    nome(BitBtn1, "BitBtn1");
    chkEnviarFtp = posiciona(new QCheckBox(QStringLiteral("Enviar Ftp"), this), 24, 312, 72, 19);
    nome(chkEnviarFtp, "chkEnviarFtp");
    // The designed width is too narrow for the text in some fonts.
    chkEnviarFtp->resize(std::max(72, chkEnviarFtp->sizeHint().width()), 19);

    rotulo(QStringLiteral("&Descrição"), 24, 14, edDescricao);
    rotulo(QStringLiteral("&Agendamento"), 24, 64, cbDia);
    rotulo(QStringLiteral("&Horário"), 175, 63, edHorario);
    rotulo(QStringLiteral("&Protocolo"), 24, 113, cbprotocolo);
    rotulo(QStringLiteral("P&orta"), 160, 113, edPorta);
    rotulo(QStringLiteral("&Servidor"), 24, 163, edIp);
    rotulo(QStringLiteral("&Usuário"), 128, 163, edUsuario);
    rotulo(QStringLiteral("S&enha"), 232, 163, edSenha);
    rotulo(QStringLiteral("&Base:"), 24, 212, edBasedados);
    rotulo(QStringLiteral("&Nome para o arquivo gerado:"), 24, 264, edArquivoSalvo);

    QWidget* ordem[] = {edDescricao, cbDia,     edHorario,   cbprotocolo, edPorta,        edIp,
                        edUsuario,   edSenha,   edBasedados, DB,          edArquivoSalvo, Button3,
                        bGravar,     bCancelar, BitBtn1,     chkEnviarFtp};
    for (std::size_t i = 1; i < std::size(ordem); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);

    // Shown only when the stored password could not be opened.
    avisoSenha = new QLabel(this);
    avisoSenha->setObjectName(QStringLiteral("avisoSenha"));
    avisoSenha->setWordWrap(true);
    avisoSenha->setGeometry(24, 389, 304, 40);
    avisoSenha->setStyleSheet(QStringLiteral("color: #a00000;"));
    avisoSenha->hide();

    connect(bGravar, &QPushButton::clicked, this, &TFCadastro::bGravarClick);
    connect(bCancelar, &QPushButton::clicked, this, &TFCadastro::bCancelarClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFCadastro::BitBtn1Click);
    connect(DB, &QPushButton::clicked, this, &TFCadastro::DBClick);
    connect(Button3, &QPushButton::clicked, this, &TFCadastro::Button3Click);
    connect(edSenha, &QLineEdit::textEdited, this, [this] {
        senhaIlegivel_ = false;
        avisoSenha->hide();
        setFixedSize(353, 397);
    });
}

QString TFCadastro::horario() const {
    QString valor = edHorario->displayText();
    valor.replace(QLatin1Char('_'), QLatin1Char(' '));
    return valor;
}

void TFCadastro::showEvent(QShowEvent* event) {
    EnterTabDialog::showEvent(event);
    if (!carregado_) {
        carregado_ = true;
        centraSobreAJanelaMae();
        FormShow();
    }
}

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
    if (protocolo >= 0 && protocolo < cbprotocolo->count())
        cbprotocolo->setCurrentIndex(protocolo);
    edSenha->setText(qs(job.SENHA));
    edUsuario->setText(qs(job.USUARIO));
    chkEnviarFtp->setChecked(job.FTPENVIAR == "S");

    if (lido.warning) {
        senhaIlegivel_ = true;
        std::fprintf(stderr, "%s\n", lido.warning->c_str());
        avisoSenha->setText(QStringLiteral(
            "A senha gravada não pôde ser aberta (chave de outro usuário ou máquina). "
            "Digite-a de novo, ou grave sem digitar para mantê-la como está."));
        avisoSenha->show();
        setFixedSize(353, 437);
    }
}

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
    done(Gravado);
}

void TFCadastro::bCancelarClick() {
    done(Cancelado);
}

// The close box and Escape cancel as "Cancelar" does.
void TFCadastro::reject() {
    done(Cancelado);
}

void TFCadastro::BitBtn1Click() {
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
    platform::ProbeResult resultado;
    {
        CursorOcupado cursor;
        QEventLoop espera;
        std::thread trabalho([&] {
            try {
                resultado = testaConexao_(pedido);
            } catch (const std::exception& error) {
                resultado.connected = false;
                resultado.reason = error.what();
            }
            QMetaObject::invokeMethod(&espera, &QEventLoop::quit, Qt::QueuedConnection);
        });
        espera.exec(QEventLoop::ExcludeUserInputEvents);
        trabalho.join();
    }
    BibliotecaCliente_ = resultado.library;
    if (resultado.connected) {
        prompts_.message(UserPrompts::Icon::Information, QStringLiteral("Mensagem"),
                         QStringLiteral("Conexão Ok"));
    } else {
        std::fprintf(stderr, "Testar Conexão: %s\n", resultado.reason.c_str());
        prompts_.message(UserPrompts::Icon::Error, QStringLiteral("Mensagem"),
                         QStringLiteral("Não possível realizar a conexão."));
    }
}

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

void TFCadastro::mostraErro(const QString& texto) {
    prompts_.message(UserPrompts::Icon::Error, kTituloApp, QStringLiteral("Erro: ") + texto);
}

} // namespace vardelo::ui
