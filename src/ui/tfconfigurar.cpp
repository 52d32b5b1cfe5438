#include "ui/tfconfigurar.h"

#include "core/notifier.h"
#include "core/packing_level.h"
#include "platform/secret_box.h"
#include "ui/user_prompts.h"
#include "ui/window_font.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <cstdio>

namespace vardelo::ui {

namespace {

const QString kTituloApp = QStringLiteral("Vardelo Back-Up");
constexpr int kLargura = 485;
constexpr int kAltura = 382;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string texto(const QLineEdit* campo) {
    return campo->text().toStdString();
}

} // namespace

TFconfigurar::TFconfigurar(std::filesystem::path iniFile, const platform::SecretBox& secrets,
                           UserPrompts& prompts, QWidget* parent)
    : EnterTabDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      iniFile_(std::move(iniFile)), secrets_(secrets), prompts_(prompts) {
    setObjectName(QStringLiteral("Fconfigurar"));
    setWindowTitle(QStringLiteral("Configurações"));
    setFont(fonteDaJanela());
    montaJanela();
    semBotaoPadrao();
    setFixedSize(kLargura, kAltura);
    lerini();
}

TFconfigurar::~TFconfigurar() = default;

QLineEdit* TFconfigurar::campoDePasta(const char* objeto, int top, const QString& titulo) {
    auto* campo = posiciona(new QLineEdit(this), 32, top, 424, 22);
    campo->setObjectName(QLatin1String(objeto));
    QAction* escolher = campo->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                         QLineEdit::TrailingPosition);
    escolher->setObjectName(QLatin1String(objeto) + QStringLiteral("Escolher"));
    escolher->setToolTip(QStringLiteral("Escolher a pasta"));
    connect(escolher, &QAction::triggered, this, [this, campo, titulo] {
        const QString pasta = prompts_.chooseFolder(this, titulo);
        if (!pasta.isEmpty())
            campo->setText(pasta);
    });
    return campo;
}

void TFconfigurar::montaJanela() {
    auto texto = [this](const char* objeto, int left, int top, int width) {
        auto* campo = posiciona(new QLineEdit(this), left, top, width, 22);
        campo->setObjectName(QLatin1String(objeto));
        return campo;
    };
    edgbak = campoDePasta("edgbak", 40, QStringLiteral("Caminho para o GBAK"));
    edmysqldump = campoDePasta("edmysqldump", 88, QStringLiteral("Caminho para MYSQLDUMP"));
    chftp = posiciona(new QCheckBox(QStringLiteral("Enviar para FTP"), this), 32, 116, 104, 19);
    chftp->setObjectName(QStringLiteral("chftp"));
    chftp->resize(std::max(104, chftp->sizeHint().width()), 19);
    cbCompressao = posiciona(new QComboBox(this), 344, 114, 112, 22);
    cbCompressao->setObjectName(QStringLiteral("cbCompressao"));
    cbCompressao->addItems({QStringLiteral("normal"), QStringLiteral("rapida")});
    edftpservidor = texto("edftpservidor", 32, 160, 341);
    edftpporta = texto("edftpporta", 376, 160, 80);
    edftpusuario = texto("edftpusuario", 32, 216, 280);
    edftpsenha = texto("edftpsenha", 320, 216, 136);
    edftpsenha->setEchoMode(QLineEdit::Password);
    edftppasta = texto("edftppasta", 32, 272, 307);
    edtLimparApos = texto("edtLimparApos", 344, 272, 112);
    BitBtn1 = posiciona(new QPushButton(QStringLiteral("Gravar"), this), 32, 320, 144, 38);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = posiciona(new QPushButton(QStringLiteral("Sair"), this), 184, 320, 144, 38);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    rotulo(QStringLiteral("Caminho para o &GBAK"), 32, 24, edgbak);
    rotulo(QStringLiteral("Caminho para &MYSQLDUMP"), 32, 72, edmysqldump);
    rotulo(QStringLiteral("FTP &Servidor"), 32, 144, edftpservidor);
    rotulo(QStringLiteral("FTP P&orta"), 376, 144, edftpporta);
    rotulo(QStringLiteral("FTP &Usuário"), 32, 200, edftpusuario);
    rotulo(QStringLiteral("FTP S&enha"), 320, 200, edftpsenha);
    rotulo(QStringLiteral("&Pasta Padrão no FTP"), 32, 256, edftppasta);
    rotulo(QStringLiteral("&Limpar apos"), 344, 256, edtLimparApos);
    rotulo(QStringLiteral("&Compressão"), 256, 117, cbCompressao);

    // The database group: kept beside the file's other keys, never edited here.
    cbprotocolo = posiciona(new QComboBox(this), 512, 120, 128, 22);
    cbprotocolo->setObjectName(QStringLiteral("cbprotocolo"));
    cbprotocolo->addItems({QStringLiteral("mysql-5"), QStringLiteral("mysql-4.1"),
                           QStringLiteral("mysql"), QStringLiteral("firebird-2.5"),
                           QStringLiteral("firebird-2.1"), QStringLiteral("firebird-2.0"),
                           QStringLiteral("firebird-1.5")});
    edservidor = texto("edservidor", 648, 120, 120);
    edporta = texto("edporta", 776, 120, 72);
    edbasedados = texto("edbasedados", 512, 168, 400);
    BitBtn3 = posiciona(new QPushButton(this), 914, 168, 24, 23);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    edusuario = texto("edusuario", 512, 216, 112);
    edsenha = texto("edsenha", 632, 216, 80);
    edsenha->setEchoMode(QLineEdit::Password);
    rotulo(QStringLiteral("Protocolo"), 512, 104, cbprotocolo);
    rotulo(QStringLiteral("Servidor"), 648, 104, edservidor);
    rotulo(QStringLiteral("Porta"), 776, 104, edporta);
    rotulo(QStringLiteral("Banco de dados"), 512, 152, edbasedados);
    rotulo(QStringLiteral("Usuário"), 512, 200, edusuario);
    rotulo(QStringLiteral("Senha"), 632, 200, edsenha);
    for (QWidget* w : std::initializer_list<QWidget*>{cbprotocolo, edservidor, edporta, edbasedados,
                                                      BitBtn3, edusuario, edsenha})
        w->setEnabled(false);

    QWidget* ordem[] = {edgbak,       edmysqldump,   chftp,        cbprotocolo, edservidor,
                        edporta,      edftpservidor, edftpporta,   edbasedados, BitBtn3,
                        edftpusuario, edftpsenha,    edusuario,    edsenha,     edftppasta,
                        BitBtn1,      BitBtn2,       edtLimparApos, cbCompressao};
    for (std::size_t i = 1; i < std::size(ordem); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);

    avisoSenha = new QLabel(this);
    avisoSenha->setObjectName(QStringLiteral("avisoSenha"));
    avisoSenha->setWordWrap(true);
    avisoSenha->setGeometry(32, kAltura - 16, 424, 40);
    avisoSenha->setStyleSheet(QStringLiteral("color: #a00000;"));
    avisoSenha->hide();

    // The notices are set in the file's [AVISOS] section; these send one of each to check it.
    btnTestarEmail =
        posiciona(new QPushButton(QStringLiteral("Testar e-mail"), this), 336, 320, 120, 19);
    btnTestarEmail->setObjectName(QStringLiteral("btnTestarEmail"));
    btnTestarEmail->setToolTip(QStringLiteral("Envia um aviso de teste por e-mail ([AVISOS])"));
    btnTestarWeb =
        posiciona(new QPushButton(QStringLiteral("Testar aviso web"), this), 336, 339, 120, 19);
    btnTestarWeb->setObjectName(QStringLiteral("btnTestarWeb"));
    btnTestarWeb->setToolTip(QStringLiteral("Chama a URL de [AVISOS] com um aviso de teste"));
    connect(btnTestarEmail, &QPushButton::clicked, this, [this] { testaAviso(true); });
    connect(btnTestarWeb, &QPushButton::clicked, this, [this] { testaAviso(false); });

    connect(BitBtn1, &QPushButton::clicked, this, &TFconfigurar::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFconfigurar::BitBtn2Click);
    connect(edftpsenha, &QLineEdit::textEdited, this, [this] {
        ftpSenhaIlegivel_ = false;
        mostraAvisoSenhas();
    });
}

void TFconfigurar::lerini() {
    settings::SettingsFileLoad lido;
    try {
        lido = settings::readSettingsFile(iniFile_, secrets_);
    } catch (const std::exception& error) {
        prompts_.message(UserPrompts::Icon::Error, kTituloApp, QString::fromUtf8(error.what()));
    }
    const settings::SettingsFileValues& v = lido.values;
    edgbak->setText(qs(v.gbak));
    edmysqldump->setText(qs(v.mysqldump));
    // Outside the list's range the first item stands; -1 leaves none chosen.
    cbprotocolo->setCurrentIndex(
        v.protocolo >= -1 && v.protocolo < cbprotocolo->count() ? v.protocolo : 0);
    edservidor->setText(qs(v.servidor));
    edporta->setText(qs(v.porta));
    edbasedados->setText(qs(v.baseDados));
    edusuario->setText(qs(v.usuario));
    edsenha->setText(qs(v.senha));
    chftp->setChecked(v.enviaFtp);
    edftpservidor->setText(qs(v.ftpServidor));
    edftpporta->setText(qs(v.ftpPorta));
    edftpusuario->setText(qs(v.ftpUsuario));
    edftpsenha->setText(qs(v.ftpSenha));
    edftppasta->setText(qs(v.ftpPasta));
    edtLimparApos->setText(qs(v.limparApos));
    // Shown as the packer reads it ("rapida" in any case, blanks around it), so a save keeps it.
    cbCompressao->setCurrentIndex(core::compressaoRapida(v.compressao) ? 1 : 0);
    senhaIlegivel_ = v.senhaIlegivel;
    ftpSenhaIlegivel_ = v.ftpSenhaIlegivel;
    for (const std::string& aviso : lido.warnings)
        std::fprintf(stderr, "%s\n", aviso.c_str());
    mostraAvisoSenhas();
}

// The database password cannot be typed here, so its warning stays until
// the file is fixed; the FTP one goes once a new password is typed.
void TFconfigurar::mostraAvisoSenhas() {
    QStringList quais;
    if (ftpSenhaIlegivel_)
        quais << QStringLiteral("a senha do FTP");
    if (senhaIlegivel_)
        quais << QStringLiteral("a senha do banco de dados");
    if (quais.isEmpty()) {
        avisoSenha->hide();
        setFixedSize(kLargura, kAltura);
        return;
    }
    avisoSenha->setText(QStringLiteral("Não foi possível abrir ") +
                        quais.join(QStringLiteral(" e ")) +
                        QStringLiteral(" gravada (chave de outro usuário ou máquina). "
                                       "Gravar sem digitar uma nova mantém a senha gravada."));
    avisoSenha->show();
    setFixedSize(kLargura, kAltura + 30);
}

settings::SettingsFileValues TFconfigurar::valoresDaJanela() const {
    settings::SettingsFileValues v;
    v.gbak = texto(edgbak);
    v.mysqldump = texto(edmysqldump);
    v.protocolo = cbprotocolo->currentIndex();
    v.servidor = texto(edservidor);
    v.porta = texto(edporta);
    v.baseDados = texto(edbasedados);
    v.usuario = texto(edusuario);
    v.senha = texto(edsenha);
    v.senhaIlegivel = senhaIlegivel_;
    v.enviaFtp = chftp->isChecked();
    v.ftpServidor = texto(edftpservidor);
    v.ftpPorta = texto(edftpporta);
    v.ftpUsuario = texto(edftpusuario);
    v.ftpSenha = texto(edftpsenha);
    v.ftpSenhaIlegivel = ftpSenhaIlegivel_;
    v.ftpPasta = edftppasta->text().remove(QLatin1Char('/')).toStdString();
    v.limparApos = texto(edtLimparApos);
    v.compressao = cbCompressao->currentText().toStdString();
    return v;
}

void TFconfigurar::BitBtn1Click() {
    try {
        settings::writeSettingsFile(iniFile_, valoresDaJanela(), secrets_);
    } catch (const std::exception& error) {
        prompts_.message(UserPrompts::Icon::Error, kTituloApp, QString::fromUtf8(error.what()));
        return;
    }
    done(Gravado);
}

void TFconfigurar::BitBtn2Click() {
    done(Cancelado);
}

void TFconfigurar::reject() {
    done(Cancelado);
}

void TFconfigurar::showEvent(QShowEvent* event) {
    EnterTabDialog::showEvent(event);
    centraNaTela();
}

// Waits for the answer (each notice has one deadline) on the window's thread, so the scheduler's
// ticks and the reports of runs under way wait meanwhile, as they would for any message box. The
// notice goes out through the program's notifier, to the [AVISOS] settings as saved.
void TFconfigurar::testaAviso(bool email) {
    const QString titulo =
        email ? QStringLiteral("Testar e-mail") : QStringLiteral("Testar aviso web");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    core::Notifier::Teste teste;
    try {
        teste = core::Notifier::doArquivo(iniFile_, secrets_)
                    .testa(email ? core::Notifier::Canal::Email : core::Notifier::Canal::Web);
    } catch (const std::exception& error) {
        teste = {false, error.what()};
    }
    QApplication::restoreOverrideCursor();
    prompts_.message(teste.enviado ? UserPrompts::Icon::Information : UserPrompts::Icon::Error,
                     titulo, qs(teste.mensagem));
}

} // namespace vardelo::ui
