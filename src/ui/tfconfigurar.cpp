/*
 * Shows the program's settings for editing and writes them back through the settings service. The
 * constructor builds the controls, and while building, the liga overloads record in campos_ one
 * entry per bound setting: its key, a function that shows a value and one that reads it back.
 * lerini then loads the file into those entries, so the controls must exist and be bound before it
 * runs. valoresDaJanela goes the other way, and both "Gravar" and the send test take their values
 * from it. The set ilegiveis_ holds the password keys that could not be opened; it feeds the red
 * warning and is handed to the service with a save.
 */
#include "ui/tfconfigurar.h"

#include "core/notifier.h"
#include "core/offsite_check.h"
#include "core/offsite_trial.h"
#include "core/packing_level.h"
#include "ui/labelled_list.h"
#include "ui/off_thread.h"
#include "ui/user_prompts.h"
#include "ui/window_font.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace vardelo::ui {

namespace {

// Title of the message boxes for load and save failures; the test buttons use their own titles, so
// the user can tell which action answered.
const QString kTituloApp = QStringLiteral("Vardelo Back-Up");
// The window's size as designed (at 8 pt and 96 dpi), before it held the notices.
const QSize kTamanho(485, 382);

// QString::fromStdString reads the bytes as UTF-8, which matches the toStdString calls that turn
// typed text back into settings values.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Used both for the on-screen notice and for the value read back for saving, so what the user is
// told and what is written cannot differ.
QString pastaSemBarrasNasPontas(const QString& pasta) {
    return QString::fromStdString(core::pastaGravada(pasta.toStdString()));
}

// Several methods below declare a local with this same name, which hides this function inside
// them. The QLineEdit overload of liga and testaAviso are the ones that use it.
std::string texto(const QLineEdit* campo) {
    return campo->text().toStdString();
}

} // namespace

// CustomizeWindowHint drops the default title bar buttons, so just the listed ones remain: title,
// system menu and close, with no minimize or maximize. The body's order matters: the font first,
// then the controls, then the values.
TFconfigurar::TFconfigurar(core::SettingsService& configuracoes, UserPrompts& prompts,
                           QWidget* parent)
    : EnterTabDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      configuracoes_(configuracoes), prompts_(prompts) {
    setObjectName(QStringLiteral("Fconfigurar"));
    setWindowTitle(QStringLiteral("Configurações"));
    // Set before montaJanela because control heights are measured while the window is built (see
    // the SSH key picker), and a size hint depends on the font in force at that moment.
    setFont(fonteDaJanela());
    montaJanela();
    semBotaoPadrao();
    // Needs campos_ filled and avisoSenha created, so it must stay after montaJanela. A setting
    // bound after this call would never receive its stored value.
    lerini();
    // The window opens on its first field, not on the pages' tabs that stand before it.
    edgbak->setFocus();
}

TFconfigurar::~TFconfigurar() = default;

// Turns a field the caller has already created into a folder row: names it, sizes it and puts a
// "..." button beside it. The returned layout has no parent yet, so the caller must add it to
// another layout. For "edgbak" the button is named "edgbakEscolher", and montaJanela finds it by
// that name for the tab order.
QHBoxLayout* TFconfigurar::campoDePasta(QLineEdit* campo, const char* objeto,
                                        const QString& titulo) {
    campo->setObjectName(QLatin1String(objeto));
    largura(campo, 399);
    auto* escolher = botao(new QPushButton(QStringLiteral("..."), this), 23, 22);
    escolher->setObjectName(QLatin1String(objeto) + QStringLiteral("Escolher"));
    // The button's visible text is just "...", so the tooltip and the accessible name carry the
    // field's title to tell one picker from another.
    const QString nome = QStringLiteral("Escolher a pasta: ") + titulo;
    escolher->setToolTip(nome);
    escolher->setAccessibleName(nome);
    connect(escolher, &QPushButton::clicked, this, [this, campo, titulo] {
        const QString pasta = prompts_.chooseFolder(this, titulo);
        // An empty answer leaves the field's text as it was, so a path typed earlier is not wiped.
        if (!pasta.isEmpty())
            campo->setText(pasta);
    });
    auto* linha = new QHBoxLayout;
    linha->setSpacing(px(2));
    linha->addWidget(campo);
    linha->addWidget(escolher);
    return linha;
}

// Builds the two pages and the button row, then sets the tab order and connects the buttons. The
// group builders must run before the tab order array, since it reads the member pointers they fill
// in.
void TFconfigurar::montaJanela() {
    BitBtn1 = botao(new QPushButton(QStringLiteral("Gravar"), this), 144, 38);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = botao(new QPushButton(QStringLiteral("Sair"), this), 144, 38);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    // Starts hidden; mostraAvisoSenhas sets its text and decides whether it is seen. It must exist
    // before lerini runs, because loading ends with that call.
    avisoSenha = new QLabel(this);
    avisoSenha->setObjectName(QStringLiteral("avisoSenha"));
    avisoSenha->setWordWrap(true);
    avisoSenha->setStyleSheet(QStringLiteral("color: #a00000;"));
    avisoSenha->hide();

    auto* colunas = new QHBoxLayout;
    colunas->setSpacing(px(24));
    colunas->addLayout(montaGrupoFtp());
    colunas->addWidget(montaGrupoAvisos());

    auto* botoes = new QHBoxLayout;
    botoes->setSpacing(px(8));
    botoes->addWidget(BitBtn1);
    botoes->addWidget(BitBtn2);
    // The passwords' warning beside the buttons, where the row has room, so a window with
    // every warning still fits a small screen.
    botoes->addSpacing(px(8));
    botoes->addWidget(avisoSenha, 1);
    botoes->addStretch();

    // Passing the window to the constructor installs this as its main layout, so the tabs and the
    // buttons added to it are sized with the window.
    auto* corpo = new QVBoxLayout(this);
    corpo->setContentsMargins(px(32), px(12), px(24), px(12));
    corpo->setSpacing(px(8));
    // The drills and the metrics on a page of their own: the window keeps the size that fits a
    // small screen at any scale.
    abas = new QTabWidget(this);
    abas->setObjectName(QStringLiteral("abas"));
    // Created without a parent because addTab below gives the page to the tab widget, which then
    // owns it. The same holds for the second page.
    auto* geral = new QWidget;
    auto* paginaGeral = new QVBoxLayout(geral);
    paginaGeral->setContentsMargins(px(6), px(6), px(6), px(6));
    paginaGeral->addLayout(colunas);
    auto* conferencia = new QWidget;
    auto* paginaConferencia = new QVBoxLayout(conferencia);
    paginaConferencia->setContentsMargins(px(6), px(6), px(6), px(6));
    paginaConferencia->setSpacing(px(8));
    paginaConferencia->addWidget(montaGrupoConferencia());
    // The retention beside the metrics and the recipients, so the page grows no taller.
    auto* baixo = new QHBoxLayout;
    baixo->setSpacing(px(12));
    // The stretch of 1 gives spare width to the metrics and recipients column, while the retention
    // group keeps its natural width and sits at the top of the row.
    baixo->addLayout(montaMetricasECriptografia(), 1);
    baixo->addWidget(montaGrupoRetencao(), 0, Qt::AlignTop);
    paginaConferencia->addLayout(baixo);
    paginaConferencia->addStretch();
    abas->addTab(geral, QStringLiteral("Geral"));
    abas->addTab(conferencia, QStringLiteral("Conferência, métricas e criptografia"));
    corpo->addWidget(abas);
    corpo->addLayout(botoes);

    // The order on screen: the pages' tabs, the first page (the left column top to bottom, the
    // notices), the drills' page (each page skipped while it is hidden), then the buttons, and
    // round to the tabs. The tab widget, which hands its focus to its tabs, stands first too:
    // the keyboard reaching it from the last button must not skip the page it shows.
    QWidget* ordem[] = {abas,
                        abas->tabBar(),
                        edgbak,
                        findChild<QPushButton*>(QStringLiteral("edgbakEscolher")),
                        edmysqldump,
                        findChild<QPushButton*>(QStringLiteral("edmysqldumpEscolher")),
                        chftp,
                        cbCompressao,
                        edftpservidor,
                        edftpporta,
                        edftpusuario,
                        edftpsenha,
                        edftppasta,
                        edtLimparApos,
                        cbtransporte,
                        edimpressao,
                        edchavessh,
                        findChild<QPushButton*>(QStringLiteral("edchavesshEscolher")),
                        btnTestarEnvio,
                        edsmtpservidor,
                        edsmtpporta,
                        edsmtpusuario,
                        edsmtpsenha,
                        chsmtptls,
                        edavisode,
                        edavisopara,
                        edavisourl,
                        chavisopings,
                        btnTestarEmail,
                        btnTestarWeb,
                        chconferencia,
                        edconfintervalo,
                        edconflimite,
                        edconfmysqlservidor,
                        edconfmysqlporta,
                        edconfmysqlusuario,
                        edconfmysqlsenha,
                        edconffbservidor,
                        edconffbporta,
                        edconffbusuario,
                        edconffbsenha,
                        edconffbpasta,
                        edmetricaspasta,
                        findChild<QPushButton*>(QStringLiteral("edmetricaspastaEscolher")),
                        eddestinatarios,
                        edretlocaldias,
                        edretminimo,
                        edretsemanais,
                        edretmensais,
                        BitBtn1,
                        BitBtn2};
    // Chains neighbours: abas to its tab bar, the tab bar to edgbak, and so on to the last button.
    // A control added to a page needs its place in the array too; left out, it keeps the position
    // its creation order gave it. The pickers are looked up by object name, so renaming a field
    // means changing its "Escolher" name here.
    for (std::size_t i = 1; i < std::size(ordem); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);

    // Besides creating the hidden controls, this binds the database settings to them, so it has to
    // run before the constructor reaches lerini.
    montaGrupoBanco();

    // One handler serves both notice buttons; the flag picks the channel, true for e-mail and
    // false for the web call.
    connect(btnTestarEmail, &QPushButton::clicked, this, [this] { testaAviso(true); });
    connect(btnTestarWeb, &QPushButton::clicked, this, [this] { testaAviso(false); });
    connect(btnTestarEnvio, &QPushButton::clicked, this, &TFconfigurar::testaEnvio);
    connect(BitBtn1, &QPushButton::clicked, this, &TFconfigurar::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFconfigurar::BitBtn2Click);
}

// The left column: the tool folders, the packing level, the FTP server and the transport.
QVBoxLayout* TFconfigurar::montaGrupoFtp() {
    using S = settings::Setting;
    // Makes a field with a width and an object name. Inside this method it hides the file's own
    // function of the same name, which reads a field's text instead.
    auto texto = [this](const char* objeto, int width) {
        auto* campo = largura(new QLineEdit(this), width);
        campo->setObjectName(QLatin1String(objeto));
        return campo;
    };
    // Puts labelled fields side by side. The closing stretch takes the spare width, so the fields
    // stay together at the left instead of spreading apart.
    auto linha = [this](std::initializer_list<QLayout*> blocos, int espaco) {
        auto* l = new QHBoxLayout;
        l->setSpacing(px(espaco));
        for (QLayout* bloco : blocos)
            l->addLayout(bloco);
        l->addStretch();
        return l;
    };
    edgbak = new QLineEdit(this);
    QHBoxLayout* linhaGbak = campoDePasta(edgbak, "edgbak", QStringLiteral("Caminho para o GBAK"));
    edmysqldump = new QLineEdit(this);
    QHBoxLayout* linhaMysqldump =
        campoDePasta(edmysqldump, "edmysqldump", QStringLiteral("Caminho para MYSQLDUMP"));
    chftp = new QCheckBox(QStringLiteral("Enviar para FTP"), this);
    chftp->setObjectName(QStringLiteral("chftp"));
    cbCompressao = largura(new LabelledList(this), 112);
    cbCompressao->setObjectName(QStringLiteral("cbCompressao"));
    // The item texts are also the values written to the settings, and index 1 must stay "rapida"
    // because the binding below selects by position. Translating or reordering the items would
    // change what is saved.
    cbCompressao->addItems({QStringLiteral("normal"), QStringLiteral("rapida")});
    edftpservidor = texto("edftpservidor", 341);
    edftpporta = texto("edftpporta", 80);
    edftpusuario = texto("edftpusuario", 280);
    edftpsenha = texto("edftpsenha", 136);
    edftpsenha->setEchoMode(QLineEdit::Password);
    edftppasta = texto("edftppasta", 307);
    edtLimparApos = texto("edtLimparApos", 112);
    cbtransporte = largura(new LabelledList(this), 80);
    cbtransporte->setObjectName(QStringLiteral("cbtransporte"));
    // These three must stay first and in capitals: the binding below compares a stored transport
    // with them in upper case, and treats index 3 and above as an unknown value added at load.
    cbtransporte->addItems({QStringLiteral("FTP"), QStringLiteral("FTPS"), QStringLiteral("SFTP")});
    cbtransporte->setAccessibleName(QStringLiteral("Transporte"));
    edimpressao = texto("edimpressao", 165);
    edimpressao->setAccessibleName(QStringLiteral("Impressão do servidor"));
    edimpressao->setToolTip(QStringLiteral(
        "FTPS: openssl x509 -noout -fingerprint -sha256 (AA:BB:…); SFTP: ssh-keygen -l "
        "(SHA256:…)"));
    edchavessh = texto("edchavessh", 140);
    edchavessh->setAccessibleName(QStringLiteral("Chave SSH"));
    auto* escolherChave = botao(new QPushButton(QStringLiteral("..."), this), 23, 22);
    // This picker chooses a file, so it does not go through campoDePasta, but it follows the same
    // naming pattern, which the tab order lookup depends on.
    escolherChave->setObjectName(QStringLiteral("edchavesshEscolher"));
    // As tall as the field, so the field lines up with "Impressão do servidor" beside it.
    escolherChave->setFixedHeight(edchavessh->sizeHint().height());
    escolherChave->setToolTip(QStringLiteral("Escolher a chave SSH"));
    escolherChave->setAccessibleName(QStringLiteral("Escolher a chave SSH"));
    connect(escolherChave, &QPushButton::clicked, this, [this] {
        const QString chave =
            prompts_.chooseFile(this, QStringLiteral("Chave SSH"), QStringLiteral("*"));
        // As with the folder pickers, an empty answer keeps the key path already in the field.
        if (!chave.isEmpty())
            edchavessh->setText(chave);
    });
    auto* linhaChave = new QHBoxLayout;
    linhaChave->setSpacing(px(2));
    linhaChave->addWidget(edchavessh);
    linhaChave->addWidget(escolherChave);

    // The remote folder is saved without its leading and trailing "/" (inner ones are folder
    // levels); the user sees it before saving.
    avisoPasta = new QLabel(this);
    avisoPasta->setObjectName(QStringLiteral("avisoPasta"));
    avisoPasta->setWordWrap(true);
    avisoPasta->setFixedWidth(px(424));
    avisoPasta->hide();
    // textChanged also fires when the program sets the text, so a stored folder with outer slashes
    // shows the notice as soon as lerini loads it, not just when the user types. avisoPasta must
    // therefore exist before the first value is shown.
    connect(edftppasta, &QLineEdit::textChanged, this, [this](const QString& pasta) {
        const QString gravada = pastaSemBarrasNasPontas(pasta);
        // Typing "/backup/loja/" shows the notice with "backup/loja", while "backup/loja" equals
        // its saved form and hides it.
        avisoPasta->setVisible(gravada != pasta);
        avisoPasta->setText(
            QStringLiteral("A pasta é gravada sem \"/\" no início e no fim: \"%1\"").arg(gravada));
        // The notice takes up room only while visible, so the window's size is worked out again
        // after each change of the text.
        ajustaTamanho(kTamanho);
    });

    auto* compressao = new QHBoxLayout;
    compressao->setSpacing(px(6));
    compressao->addWidget(chftp);
    compressao->addStretch();
    auto* rotuloCompressao = new QLabel(QStringLiteral("&Compressão"), this);
    // The "&" in a label's text makes an Alt shortcut, and the buddy is the control that receives
    // the focus when it is pressed.
    rotuloCompressao->setBuddy(cbCompressao);
    cbCompressao->setAccessibleName(QStringLiteral("Compressão"));
    compressao->addWidget(rotuloCompressao);
    compressao->addWidget(cbCompressao);

    auto* esquerda = new QVBoxLayout;
    esquerda->setSpacing(px(8));
    esquerda->addLayout(comRotulo(QStringLiteral("Caminho para o &GBAK"), edgbak, linhaGbak));
    esquerda->addLayout(
        comRotulo(QStringLiteral("Caminho para &MYSQLDUMP"), edmysqldump, linhaMysqldump));
    esquerda->addLayout(compressao);
    esquerda->addLayout(linha({comRotulo(QStringLiteral("FTP &Servidor"), edftpservidor),
                               comRotulo(QStringLiteral("FTP P&orta"), edftpporta)},
                              3));
    esquerda->addLayout(linha({comRotulo(QStringLiteral("FTP &Usuário"), edftpusuario),
                               comRotulo(QStringLiteral("FTP S&enha"), edftpsenha)},
                              8));
    esquerda->addLayout(linha({comRotulo(QStringLiteral("&Pasta Padrão no FTP"), edftppasta),
                               comRotulo(QStringLiteral("&Limpar apos"), edtLimparApos)},
                              5));
    esquerda->addWidget(avisoPasta);
    esquerda->addLayout(linha({comRotulo(QStringLiteral("Tra&nsporte"), cbtransporte),
                               comRotulo(QStringLiteral("&Impressão do servidor"), edimpressao),
                               comRotulo(QStringLiteral("C&have SSH"), edchavessh, linhaChave)},
                              5));
    btnTestarEnvio = botao(new QPushButton(QStringLiteral("Testar envio"), this), 120, 24);
    btnTestarEnvio->setObjectName(QStringLiteral("btnTestarEnvio"));
    btnTestarEnvio->setToolTip(QStringLiteral("Conecta ao servidor com os valores digitados, "
                                              "grava e apaga um pequeno arquivo de teste"));
    auto* envio = new QHBoxLayout;
    envio->addWidget(btnTestarEnvio);
    envio->addStretch();
    esquerda->addLayout(envio);
    esquerda->addStretch();

    // From here the fields are tied to their settings. A field without such a call would appear on
    // screen but be neither loaded nor saved, and the key would be written back as it was read.
    liga(S::Gbak, edgbak);
    liga(S::Mysqldump, edmysqldump);
    liga(S::EnviaFtp, chftp);
    // Bound with its own pair of functions because a list has a chosen item rather than free text.
    // Showing picks index 0 or 1, and reading returns the item's text, so a stored "RAPIDA" goes
    // back as "rapida".
    liga(
        S::Compressao,
        [this](const std::string& valor) {
            // Shown as the packer reads it ("rapida" in any case, blanks around it), so a save
            // keeps it.
            cbCompressao->setCurrentIndex(core::compressaoRapida(valor) ? 1 : 0);
        },
        [this] { return cbCompressao->currentText().toStdString(); });
    liga(S::FtpServidor, edftpservidor);
    liga(S::FtpPorta, edftpporta);
    liga(S::FtpUsuario, edftpusuario);
    // Since this is a password, the QLineEdit overload also watches for typing, so that a new one
    // replaces a stored password that could not be opened.
    liga(S::FtpSenha, edftpsenha);
    // Shows the folder as stored but reads it back without the outer slashes. The plain field
    // overload would save the text exactly as typed, against what the notice under the field says.
    liga(
        S::FtpPasta, [this](const std::string& valor) { edftppasta->setText(qs(valor)); },
        [this] { return pastaSemBarrasNasPontas(edftppasta->text()).toStdString(); });
    liga(S::LimparApos, edtLimparApos);
    // Stored "sftp" becomes "SFTP", is found at index 2 and is read back as "sftp". An empty value
    // selects "FTP" and is read back as "ftp". A stored "scp" is not in the list, so it is added
    // at index 3 and read back unchanged.
    liga(
        S::FtpTransporte,
        [this](const std::string& valor) {
            // A transport the list does not know stays as written, chosen, so "Gravar" says why
            // not.
            const QString transporte = qs(valor).trimmed().toUpper();
            // findText gives -1 when nothing matches, which is what the next test relies on. An
            // empty value skips the search, since it stands for the first item rather than an
            // unknown transport.
            int indice = transporte.isEmpty() ? 0 : cbtransporte->findText(transporte);
            if (indice < 0) {
                cbtransporte->addItem(qs(valor));
                indice = cbtransporte->count() - 1;
            }
            cbtransporte->setCurrentIndex(indice);
        },
        [this] {
            // The listed names are shown in capitals but saved in lower case. An added item keeps
            // its own spelling, so the service gets to check exactly what the file held. The 3 is
            // the number of built-in items and must change with the list.
            return cbtransporte->currentIndex() < 3
                       ? cbtransporte->currentText().toLower().toStdString()
                       : cbtransporte->currentText().toStdString();
        });
    liga(S::FtpImpressao, edimpressao);
    liga(S::FtpChaveSsh, edchavessh);
    return esquerda;
}

// The notices, with their test buttons.
QGroupBox* TFconfigurar::montaGrupoAvisos() {
    using S = settings::Setting;
    auto texto = [this](const char* objeto, int width) {
        auto* campo = largura(new QLineEdit(this), width);
        campo->setObjectName(QLatin1String(objeto));
        return campo;
    };
    auto linha = [this](std::initializer_list<QLayout*> blocos, int espaco) {
        auto* l = new QHBoxLayout;
        l->setSpacing(px(espaco));
        for (QLayout* bloco : blocos)
            l->addLayout(bloco);
        l->addStretch();
        return l;
    };
    // The notices, beside the test buttons that send one of each to what is typed here.
    grpAvisos = new QGroupBox(QStringLiteral("Avisos"), this);
    grpAvisos->setObjectName(QStringLiteral("grpAvisos"));
    edsmtpservidor = texto("edsmtpservidor", 200);
    edsmtpporta = texto("edsmtpporta", 60);
    edsmtpusuario = texto("edsmtpusuario", 130);
    edsmtpsenha = texto("edsmtpsenha", 130);
    // Hides the typed characters on screen; the binding still reads the real text, and testaAviso
    // takes the password from here as well.
    edsmtpsenha->setEchoMode(QLineEdit::Password);
    chsmtptls = new QCheckBox(QStringLiteral("Usar &TLS"), this);
    chsmtptls->setObjectName(QStringLiteral("chsmtptls"));
    edavisode = texto("edavisode", 266);
    edavisopara = texto("edavisopara", 266);
    edavisopara->setToolTip(QStringLiteral("Endereços separados por , ou ;"));
    edavisourl = texto("edavisourl", 266);
    edavisourl->setToolTip(QStringLiteral("Endereço http:// ou https:// chamado ao fim de cada "
                                          "execução"));
    chavisopings =
        new QCheckBox(QStringLiteral("URL no padrão de health-check (/start, /fail)"), this);
    chavisopings->setObjectName(QStringLiteral("chavisopings"));
    chavisopings->setToolTip(QStringLiteral("Chama <URL>/start no início, <URL> no sucesso e "
                                            "<URL>/fail na falha"));
    btnTestarEmail = botao(new QPushButton(QStringLiteral("Testar e-mail"), this), 120, 24);
    btnTestarEmail->setObjectName(QStringLiteral("btnTestarEmail"));
    btnTestarEmail->setToolTip(QStringLiteral("Envia um aviso de teste por e-mail"));
    btnTestarWeb = botao(new QPushButton(QStringLiteral("Testar aviso web"), this), 120, 24);
    btnTestarWeb->setObjectName(QStringLiteral("btnTestarWeb"));
    btnTestarWeb->setToolTip(QStringLiteral("Chama a URL com um aviso de teste"));

    auto* testes = new QHBoxLayout;
    testes->setSpacing(px(6));
    testes->addWidget(btnTestarEmail);
    testes->addWidget(btnTestarWeb);
    testes->addStretch();
    // Constructed on the group, so this becomes the group's layout and the rows added to it are
    // laid out inside its frame.
    auto* avisos = new QVBoxLayout(grpAvisos);
    avisos->setSpacing(px(8));
    avisos->addLayout(linha({comRotulo(QStringLiteral("Servidor SMT&P"), edsmtpservidor),
                             comRotulo(QStringLiteral("Porta SMTP"), edsmtpporta)},
                            6));
    avisos->addLayout(linha({comRotulo(QStringLiteral("Usuário SMTP"), edsmtpusuario),
                             comRotulo(QStringLiteral("Senha SMTP"), edsmtpsenha)},
                            6));
    avisos->addWidget(chsmtptls);
    avisos->addLayout(comRotulo(QStringLiteral("&Remetente"), edavisode));
    avisos->addLayout(comRotulo(QStringLiteral("&Destinatários"), edavisopara));
    avisos->addLayout(comRotulo(QStringLiteral("URL do a&viso web"), edavisourl));
    avisos->addWidget(chavisopings);
    // Takes the spare height, so the test buttons added after it stay at the bottom of the group
    // when the left column is taller.
    avisos->addStretch();
    avisos->addLayout(testes);

    // The keys bound here go through the same load and save as the left column; the test buttons
    // do not need them saved first, because testaAviso reads the controls directly.
    liga(S::AvisoSmtpServidor, edsmtpservidor);
    liga(S::AvisoSmtpPorta, edsmtpporta);
    liga(S::AvisoSmtpUsuario, edsmtpusuario);
    liga(S::AvisoSmtpSenha, edsmtpsenha);
    liga(S::AvisoSmtpTls, chsmtptls);
    liga(S::AvisoDe, edavisode);
    liga(S::AvisoPara, edavisopara);
    liga(S::AvisoUrl, edavisourl);
    liga(S::AvisoUrlPings, chavisopings);
    return grpAvisos;
}

// The metrics file's folder and the off-site copy's age recipients, under the drills.
QVBoxLayout* TFconfigurar::montaMetricasECriptografia() {
    // No width is given, unlike the folder field below, so this field grows with the column; a
    // list of public keys is long.
    eddestinatarios = new QLineEdit(this);
    eddestinatarios->setObjectName(QStringLiteral("eddestinatarios"));
    eddestinatarios->setToolTip(QStringLiteral("Chaves públicas age1… ou ssh-ed25519 …, separadas "
                                               "por espaço ou vírgula. Vazio: cópia sem "
                                               "criptografia"));
    edmetricaspasta = new QLineEdit(this);
    // The stored setting is bound further down; this call names the field, fixes its width and
    // adds the picker that the tab order later finds as "edmetricaspastaEscolher".
    QHBoxLayout* linhaMetricas = campoDePasta(edmetricaspasta, "edmetricaspasta",
                                              QStringLiteral("Pasta das métricas (Prometheus)"));
    // The page is wider than the field: the picker stays beside it, the room goes after both.
    linhaMetricas->addStretch();
    auto* coluna = new QVBoxLayout;
    coluna->setSpacing(px(8));
    coluna->addLayout(comRotulo(QStringLiteral("Pasta das métricas (Prometheus)"), edmetricaspasta,
                                linhaMetricas));
    coluna->addLayout(
        comRotulo(QStringLiteral("Destinatários da criptografia das cópias externas (age)"),
                  eddestinatarios));
    liga(settings::Setting::MetricasPasta, edmetricaspasta);
    liga(settings::Setting::Destinatarios, eddestinatarios);
    return coluna;
}

// [RETENCAO]: how many archives the target folder and the server keep.
QGroupBox* TFconfigurar::montaGrupoRetencao() {
    auto* grupo = new QGroupBox(QStringLiteral("Retenção dos arquivos"), this);
    grupo->setObjectName(QStringLiteral("grpRetencao"));
    // The hint goes through fromUtf8 because the texts contain accents, whereas the object name
    // goes through QLatin1String and must stay plain ASCII.
    auto campo = [this](const char* objeto, const char* dica) {
        auto* c = largura(new QLineEdit(this), 60);
        c->setObjectName(QLatin1String(objeto));
        c->setToolTip(QString::fromUtf8(dica));
        return c;
    };
    edretlocaldias = campo("edretlocaldias", "0: a pasta local guarda todos os arquivos");
    edretminimo = campo("edretminimo", "Os mais recentes sempre guardados, na pasta local e no "
                                       "FTP. Vazio: 3");
    // The placeholder is just drawn while the field is empty and is not part of its text. An
    // untouched field is therefore saved as an empty value, not as "3".
    edretminimo->setPlaceholderText(QStringLiteral("3"));
    edretsemanais = campo("edretsemanais", "Além dos dias, o mais recente de cada semana");
    edretmensais = campo("edretmensais", "Além dos dias, o mais recente de cada mês");
    auto* grade = new QGridLayout(grupo);
    grade->setHorizontalSpacing(px(12));
    grade->setVerticalSpacing(px(4));
    // A grid of two by two: days and minimum on the first row, weekly and monthly on the second.
    // The tab order visits them row by row in the same sequence.
    grade->addLayout(comRotulo(QStringLiteral("Dias na pasta local"), edretlocaldias), 0, 0);
    grade->addLayout(comRotulo(QStringLiteral("Mínimo"), edretminimo), 0, 1);
    grade->addLayout(comRotulo(QStringLiteral("Semanais"), edretsemanais), 1, 0);
    grade->addLayout(comRotulo(QStringLiteral("Mensais"), edretmensais), 1, 1);
    using S = settings::Setting;
    liga(S::RetencaoLocalDias, edretlocaldias);
    liga(S::RetencaoMinimo, edretminimo);
    liga(S::RetencaoSemanais, edretsemanais);
    liga(S::RetencaoMensais, edretmensais);
    return grupo;
}

// Ties a text field to a setting with no conversion either way: the stored value is shown as it is
// and the typed text is returned untouched. Range and format checks are left to the service when
// saving. Fields that need a conversion use the overload with two functions.
void TFconfigurar::liga(settings::Setting chave, QLineEdit* campo) {
    liga(
        chave, [campo](const std::string& valor) { campo->setText(qs(valor)); },
        [campo] { return texto(campo); });
    // A new password typed over one that could not be opened replaces it.
    if (settings::settingKey(chave).password())
        connect(campo, &QLineEdit::textEdited, this, [this, chave] {
            // textEdited fires for the user's typing but not for setText, so loading the values
            // does not clear the mark. Any edit counts as a new password, even one that leaves the
            // field empty again, and from then on the key is no longer passed to grava as
            // unreadable.
            ilegiveis_.erase(chave);
            mostraAvisoSenhas();
        });
}

// Ties a check box to a setting. It is always read back as "1" or "0", so a file that spelled the
// flag in another way is rewritten in this form on the next save.
void TFconfigurar::liga(settings::Setting chave, QCheckBox* marca) {
    liga(
        chave,
        [marca, chave](const std::string& valor) {
            // A throwaway SettingsText holding just this value lets flag() decide what counts as
            // on, so the window follows the settings' own reading of a flag instead of repeating
            // the rule here.
            settings::SettingsText t;
            t[chave] = valor;
            marca->setChecked(t.flag(chave));
        },
        [marca] { return std::string(1, marca->isChecked() ? '1' : '0'); });
}

// The other two overloads end here. Entries are shown and read in the order they were added, so if
// a key were bound twice, the later control would decide the saved value. The functions hold plain
// pointers to controls, which stay valid because the window owns them.
void TFconfigurar::liga(settings::Setting chave, std::function<void(const std::string&)> mostra,
                        std::function<std::string()> le) {
    campos_.push_back({chave, std::move(mostra), std::move(le)});
}

// Builds the group for the restore drills, with one row per database server, and binds its keys.
// Its two password fields take part in the unreadable-password warning like the FTP and SMTP ones.
QGroupBox* TFconfigurar::montaGrupoConferencia() {
    auto texto = [this](const char* objeto, int width) {
        auto* campo = largura(new QLineEdit(this), width);
        campo->setObjectName(QLatin1String(objeto));
        return campo;
    };
    auto linha = [this](std::initializer_list<QLayout*> blocos) {
        auto* l = new QHBoxLayout;
        l->setSpacing(px(6));
        for (QLayout* bloco : blocos)
            l->addLayout(bloco);
        l->addStretch();
        return l;
    };
    grpConferencia = new QGroupBox(QStringLiteral("Conferência por restauração"), this);
    grpConferencia->setObjectName(QStringLiteral("grpConferencia"));
    chconferencia = new QCheckBox(QStringLiteral("Conferir os backups restaurando-os"), this);
    chconferencia->setObjectName(QStringLiteral("chconferencia"));
    edconfintervalo = texto("edconfintervalo", 80);
    // Tells the user that zero is a meaningful interval, not an unset one; the field passes the
    // text on without interpreting it.
    edconfintervalo->setToolTip(QStringLiteral("0: depois de toda execução boa"));
    edconflimite = texto("edconflimite", 80);
    edconfmysqlservidor = texto("edconfmysqlservidor", 160);
    edconfmysqlservidor->setToolTip(QStringLiteral("Vazio: o servidor do agendamento"));
    edconfmysqlporta = texto("edconfmysqlporta", 60);
    edconfmysqlusuario = texto("edconfmysqlusuario", 120);
    edconfmysqlusuario->setToolTip(QStringLiteral("Vazio: o usuário do agendamento"));
    edconfmysqlsenha = texto("edconfmysqlsenha", 120);
    edconfmysqlsenha->setEchoMode(QLineEdit::Password);
    edconffbservidor = texto("edconffbservidor", 160);
    edconffbservidor->setToolTip(QStringLiteral("Vazio: o servidor do agendamento"));
    edconffbporta = texto("edconffbporta", 60);
    edconffbusuario = texto("edconffbusuario", 120);
    edconffbusuario->setToolTip(QStringLiteral("Vazio: o usuário do agendamento"));
    edconffbsenha = texto("edconffbsenha", 120);
    edconffbsenha->setEchoMode(QLineEdit::Password);
    edconffbpasta = texto("edconffbpasta", 300);
    edconffbpasta->setToolTip(QStringLiteral("Pasta no servidor Firebird onde a base de "
                                             "conferência é criada"));

    // The switch shares its row with the interval and the time limit, and the stretch at the end
    // keeps the three together at the left.
    auto* topo = new QHBoxLayout;
    topo->setSpacing(px(12));
    topo->addWidget(chconferencia);
    topo->addLayout(comRotulo(QStringLiteral("Intervalo (dias)"), edconfintervalo));
    topo->addLayout(comRotulo(QStringLiteral("Limite (minutos)"), edconflimite));
    topo->addStretch();
    auto* grupo = new QVBoxLayout(grpConferencia);
    grupo->setSpacing(px(8));
    grupo->addLayout(topo);
    grupo->addLayout(linha({comRotulo(QStringLiteral("Servidor MySQL"), edconfmysqlservidor),
                            comRotulo(QStringLiteral("Porta MySQL"), edconfmysqlporta),
                            comRotulo(QStringLiteral("Usuário MySQL"), edconfmysqlusuario),
                            comRotulo(QStringLiteral("Senha MySQL"), edconfmysqlsenha)}));
    grupo->addLayout(linha({comRotulo(QStringLiteral("Servidor Firebird"), edconffbservidor),
                            comRotulo(QStringLiteral("Porta Firebird"), edconffbporta),
                            comRotulo(QStringLiteral("Usuário Firebird"), edconffbusuario),
                            comRotulo(QStringLiteral("Senha Firebird"), edconffbsenha)}));
    grupo->addLayout(
        linha({comRotulo(QStringLiteral("Pasta no servidor Firebird"), edconffbpasta)}));
    using S = settings::Setting;
    // The empty fields explained by the tooltips are saved as empty text; no value from the job is
    // copied into them here.
    liga(S::ConferenciaAtiva, chconferencia);
    liga(S::ConferenciaIntervaloDias, edconfintervalo);
    liga(S::ConferenciaLimiteMinutos, edconflimite);
    liga(S::ConfMysqlServidor, edconfmysqlservidor);
    liga(S::ConfMysqlPorta, edconfmysqlporta);
    liga(S::ConfMysqlUsuario, edconfmysqlusuario);
    liga(S::ConfMysqlSenha, edconfmysqlsenha);
    liga(S::ConfFbServidor, edconffbservidor);
    liga(S::ConfFbPorta, edconffbporta);
    liga(S::ConfFbUsuario, edconffbusuario);
    liga(S::ConfFbSenha, edconffbsenha);
    liga(S::ConfFbPasta, edconffbpasta);
    return grpConferencia;
}

// The database group: kept beside the file's other keys, never edited here. Its controls stand
// where the design put them, right of the window, in a window of their own that is never
// shown: out of the tab order and out of what a screen reader walks.
void TFconfigurar::montaGrupoBanco() {
    // Qt::Window makes it a separate top-level window although it has a parent, so it takes no
    // space in the dialog's layout, yet it is still deleted together with the dialog.
    grupoBanco = new QWidget(this, Qt::Window);
    grupoBanco->setObjectName(QStringLiteral("grupoBanco"));
    grupoBanco->setEnabled(false);
    // Names, places and disables a control and returns the same pointer as a QWidget. The callers
    // cast it back, which holds because each one creates the control of that very type in the same
    // expression. The positions are used as given, without the scaling call used elsewhere.
    auto coloca = [this](QWidget* w, const char* objeto, int left, int top, int width, int height) {
        w->setObjectName(QLatin1String(objeto));
        w->setGeometry(left, top, width, height);
        w->setEnabled(false);
        return w;
    };
    auto texto = [&](const char* objeto, int left, int top, int width) {
        return static_cast<QLineEdit*>(
            coloca(new QLineEdit(grupoBanco), objeto, left, top, width, 22));
    };
    cbprotocolo = static_cast<QComboBox*>(
        coloca(new QComboBox(grupoBanco), "cbprotocolo", 512, 120, 128, 22));
    // The setting is saved as the position in this list, so the order is part of the file's
    // format: index 0 is "mysql-5" and index 3 is "firebird-2.5". Inserting or moving an item
    // would give stored numbers another meaning.
    cbprotocolo->addItems({QStringLiteral("mysql-5"), QStringLiteral("mysql-4.1"),
                           QStringLiteral("mysql"), QStringLiteral("firebird-2.5"),
                           QStringLiteral("firebird-2.1"), QStringLiteral("firebird-2.0"),
                           QStringLiteral("firebird-1.5")});
    edservidor = texto("edservidor", 648, 120, 120);
    edporta = texto("edporta", 776, 120, 72);
    edbasedados = texto("edbasedados", 512, 168, 400);
    BitBtn3 =
        static_cast<QPushButton*>(coloca(new QPushButton(grupoBanco), "BitBtn3", 914, 168, 24, 23));
    edusuario = texto("edusuario", 512, 216, 112);
    edsenha = texto("edsenha", 632, 216, 80);
    edsenha->setEchoMode(QLineEdit::Password);
    using S = settings::Setting;
    // Stored as a number but shown as a list item. A value read as 3 selects "firebird-2.5" and is
    // written back as "3"; -1 selects nothing and is written back as "-1". With seven items, a 7
    // is out of range, selects index 0 and is written back as "0".
    liga(
        S::Protocolo,
        [this](const std::string& valor) {
            settings::SettingsText t;
            t[S::Protocolo] = valor;
            const int protocolo = t.integer(S::Protocolo);
            // Outside the list's range the first item stands; -1 leaves none chosen.
            cbprotocolo->setCurrentIndex(
                protocolo >= -1 && protocolo < cbprotocolo->count() ? protocolo : 0);
        },
        [this] { return std::to_string(cbprotocolo->currentIndex()); });
    // These fields are disabled, so they hand back the text that loading put into them, which is
    // how the database keys pass through a save made in this window.
    liga(S::Servidor, edservidor);
    liga(S::Porta, edporta);
    liga(S::BaseDados, edbasedados);
    liga(S::Usuario, edusuario);
    liga(S::Senha, edsenha);
}

// Fills the window from the settings file. If reading throws, the error is shown and the window
// still opens, on the values of an empty load: the transport, for example, then stands on "FTP".
void TFconfigurar::lerini() {
    settings::SettingsFileLoad lido;
    try {
        lido = configuracoes_.le();
    } catch (const std::exception& error) {
        prompts_.message(UserPrompts::Icon::Error, kTituloApp, QString::fromUtf8(error.what()));
    }
    // The whole set is kept, not just the bound keys, because valoresDaJanela starts from it when
    // it builds what is saved.
    lidos_ = lido.values;
    // Showing a value can set off signals, such as the folder notice's textChanged, so the
    // controls those handlers use must already exist at this point.
    for (const Campo& campo : campos_)
        campo.mostra(lidos_[campo.chave]);
    ilegiveis_ = lido.unreadable;
    // Warnings from the load go to the error stream and do not interrupt the user; only a load
    // that fails outright opens a message box.
    for (const std::string& aviso : lido.warnings)
        std::fprintf(stderr, "%s\n", aviso.c_str());
    mostraAvisoSenhas();
}

// The database password cannot be typed here, so its warning stays until
// the file is fixed; the FTP one goes once a new password is typed.
void TFconfigurar::mostraAvisoSenhas() {
    using S = settings::Setting;
    // Sets the wording and the order in which the passwords are named. A new password setting
    // needs an entry here, since an unreadable key missing from this table would not be mentioned
    // in the warning.
    const std::pair<S, QString> nomes[] = {
        {S::FtpSenha, QStringLiteral("a senha do FTP")},
        {S::AvisoSmtpSenha, QStringLiteral("a senha SMTP")},
        {S::ConfMysqlSenha, QStringLiteral("a senha MySQL da conferência")},
        {S::ConfFbSenha, QStringLiteral("a senha Firebird da conferência")},
        {S::Senha, QStringLiteral("a senha do banco de dados")},
    };
    QStringList quais;
    for (const auto& [chave, nome] : nomes)
        if (ilegiveis_.contains(chave))
            quais << nome;
    if (quais.isEmpty()) {
        avisoSenha->hide();
        // The size is worked out again when the label disappears as well as when it appears,
        // because a wrapped warning can make the button row taller.
        ajustaTamanho(kTamanho);
        return;
    }
    // Taken before takeLast shortens the list: with two passwords the list holds one afterwards,
    // and a later test would choose the singular wording.
    const bool varias = quais.size() > 1;
    const QString ultima = quais.takeLast();
    // The last name is joined with " e " and the others with commas. For the FTP, SMTP and
    // database passwords it reads "a senha do FTP, a senha SMTP e a senha do banco de dados"; a
    // single name stands alone and takes the singular ending.
    avisoSenha->setText(
        QStringLiteral("Não foi possível abrir ") +
        (varias ? quais.join(QStringLiteral(", ")) + QStringLiteral(" e ") + ultima : ultima) +
        (varias ? QStringLiteral(" gravadas (chave de outro usuário ou máquina). Gravar sem "
                                 "digitar novas mantém as senhas gravadas.")
                : QStringLiteral(" gravada (chave de outro usuário ou máquina). Gravar sem "
                                 "digitar uma nova mantém a senha gravada.")));
    avisoSenha->show();
    ajustaTamanho(kTamanho);
}

settings::SettingsText TFconfigurar::valoresDaJanela() const {
    // Keys the window does not show are written back as they were read.
    settings::SettingsText valores = lidos_;
    // Each bound control overwrites its key in the copy. lidos_ itself is left as loaded, so this
    // can be called repeatedly, by a test and then by a save, with each call starting from the
    // same base.
    for (const Campo& campo : campos_)
        valores[campo.chave] = campo.le();
    return valores;
}

// Closes the window only after a save that went through. If the service returns a problem or
// throws, the message is shown and the window stays open with what was typed, so the user can
// correct it and try again.
void TFconfigurar::BitBtn1Click() {
    try {
        // grava returns a problem text when it refuses the values and nothing when it accepts
        // them. ilegiveis_ goes along so the service knows which password fields do not hold the
        // stored password.
        if (const auto problema = configuracoes_.grava(valoresDaJanela(), ilegiveis_)) {
            prompts_.message(UserPrompts::Icon::Error, kTituloApp, qs(*problema));
            return;
        }
    } catch (const std::exception& error) {
        prompts_.message(UserPrompts::Icon::Error, kTituloApp, QString::fromUtf8(error.what()));
        return;
    }
    done(Gravado);
}

void TFconfigurar::BitBtn2Click() {
    done(Cancelado);
}

// QDialog calls this for Esc and for the title bar's close button. Overriding it makes those exits
// give the same result as "Sair", so the caller has one value to test for a cancelled window.
void TFconfigurar::reject() {
    done(Cancelado);
}

// The base class handles the event first, then the window is centred; this happens on each show,
// not just the first.
void TFconfigurar::showEvent(QShowEvent* event) {
    EnterTabDialog::showEvent(event);
    centraNaTela();
}

// Waits for the answer (each notice has one deadline) on the window's thread, so the scheduler's
// ticks and the reports of runs under way wait meanwhile, as they would for any message box. The
// notice goes out through a notifier made from the notice fields as typed.
void TFconfigurar::testaAviso(bool email) {
    const QString titulo =
        email ? QStringLiteral("Testar e-mail") : QStringLiteral("Testar aviso web");
    // What is typed here, saved or not: the user checks the settings before keeping them.
    notify::AvisoConfig destino;
    // The controls are read here, before the wait begins. The work below uses just the notifier
    // and the flag, so it never touches a widget while the window is being kept alive.
    destino.smtpServidor = texto(edsmtpservidor);
    bool numero = false;
    const int porta = edsmtpporta->text().toInt(&numero);
    // "587" gives 587. An empty field or "abc" fails the conversion and falls back to 25 instead
    // of the 0 that toInt returns on failure. A typed "0" converts and is passed on as 0.
    destino.smtpPorta = numero ? porta : 25;
    destino.smtpUsuario = texto(edsmtpusuario);
    destino.smtpSenha = texto(edsmtpsenha);
    destino.smtpTls = chsmtptls->isChecked();
    destino.de = texto(edavisode);
    destino.para = texto(edavisopara);
    destino.url = texto(edavisourl);
    // Only the field that the chosen channel cannot do without is checked: an e-mail test does not
    // mind an empty URL, and a web test does not mind an empty SMTP server.
    if ((email ? destino.smtpServidor : destino.url).empty()) {
        prompts_.message(UserPrompts::Icon::Error, titulo,
                         email ? QStringLiteral("Informe o Servidor SMTP.")
                               : QStringLiteral("Informe a URL do aviso web."));
        return;
    }
    // A notice waits on its server (within the notifier's bounds): the window keeps painting.
    const core::Notifier notificador(destino);
    // The result is a value whether the test works or throws: an exception is caught inside the
    // work and becomes a failed Teste with its text as the message, so both outcomes reach the
    // same message box below.
    const core::Notifier::Teste teste = semTravarAJanela([&]() -> core::Notifier::Teste {
        try {
            return notificador.testa(email ? core::Notifier::Canal::Email
                                           : core::Notifier::Canal::Web);
        } catch (const std::exception& error) {
            return {false, error.what()};
        }
    });
    prompts_.message(teste.enviado ? UserPrompts::Icon::Information : UserPrompts::Icon::Error,
                     titulo, qs(teste.mensagem));
}

// The values as typed, saved or not, tried as a run would use them; the button stays disabled
// and the window keeps painting during the wait (each step within a run's bounds).
void TFconfigurar::testaEnvio() {
    const QString titulo = QStringLiteral("Testar envio");
    // Goes through the same conversions as a save, such as the folder without outer slashes and
    // the transport in lower case, so the test tries what "Gravar" would store. Taken before the
    // wait, it does not follow edits made meanwhile.
    const settings::SettingsText valores = valoresDaJanela();
    // Prevents a second test from being started while the window still handles events during this
    // one.
    btnTestarEnvio->setEnabled(false);
    const core::TesteDeEnvio teste = semTravarAJanela([&] {
        std::error_code error;
        std::filesystem::path temporaria = std::filesystem::temp_directory_path(error);
        // The overload with an error code does not throw; when the system gives no temporary
        // folder, its returned path is empty, and "/tmp" is used in its place.
        return core::testaEnvio(valores, error ? std::filesystem::path("/tmp") : temporaria);
    });
    btnTestarEnvio->setEnabled(true);
    QString texto;
    // Each step becomes one line: its outcome, its name and the answer received. The verdict
    // follows after a blank line, since each step ends with a line break and the verdict begins
    // with one.
    for (const core::PassoDoEnvio& passo : teste.passos)
        texto += (passo.ok ? QStringLiteral("OK — ") : QStringLiteral("FALHOU — ")) +
                 qs(passo.passo) + QStringLiteral(": ") + qs(passo.resposta) + QLatin1Char('\n');
    texto += teste.ok ? QStringLiteral("\nEnvio possível com estes valores.")
                      : QStringLiteral("\nUm envio com estes valores falharia.");
    if (!teste.impressaoApresentada.empty()) {
        // Pinned only when the person says so; "Gravar" keeps it.
        const QString impressao = qs(teste.impressaoApresentada);
        // The question carries the full report, so the plain message below is skipped and the user
        // sees one box, not two. Agreeing puts the fingerprint in its field, where the next test
        // already uses it; declining leaves the field as it was.
        if (prompts_.ask(titulo, texto +
                                     QStringLiteral("\n\nImpressão apresentada pelo "
                                                    "servidor:\n") +
                                     impressao + QStringLiteral("\n\nConfiar nesta impressão?")))
            edimpressao->setText(impressao);
        return;
    }
    // Reached when the server's fingerprint needs no decision; the icon follows the overall
    // result, while the text still shows how each step went.
    prompts_.message(teste.ok ? UserPrompts::Icon::Information : UserPrompts::Icon::Error, titulo,
                     texto);
}

} // namespace vardelo::ui
