/*
 * Drives the real settings window over a settings file in a temporary folder and checks what it
 * shows, what it saves and where the keyboard goes. A test first writes the file, or leaves it
 * missing, then builds the window on it, edits controls by their object names, presses "Gravar" or
 * "Sair", and reads the file back either as text or through readSettingsFile. The file is thus the
 * link between one window and the next within a test. Prompts are recorded instead of shown, so
 * tests can supply a picker's answer beforehand and count the messages afterwards.
 */
#include "settings/settings_file.h"
#include "ui/editor_fixture.h"
#include "ui/layout_checks.h"
#include "ui/tfconfigurar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

using vardelo::settings::readSettingsFile;
using vardelo::settings::Setting;
using vardelo::settings::settingKey;
using vardelo::settings::SettingsText;
using vardelo::settings::writeSettingsFile;
using vardelo::testing::child;
using vardelo::testing::focusName;
using vardelo::testing::labelOf;
using vardelo::testing::pressEnter;
using vardelo::testing::readFile;
using vardelo::testing::TempDir;
using vardelo::testing::writeFile;
using vardelo::ui::TFconfigurar;

namespace {

// The world around one window: folder, recorded prompts, key, file path and service. Members
// initialise in declaration order and the later ones use the earlier ones: dir gives the paths of
// key and ini, and service takes ini and secrets. Moving service above secrets would hand it an
// object not yet constructed. Destruction runs the other way, so dir goes last.
struct SettingsFolder {
    // Both the key and the settings file live here, so each SettingsFolder starts without a
    // settings file, and a password sealed in one folder has nothing to do with another's.
    TempDir dir;
    // Tests set folderAnswer or fileAnswer before clicking a picker and read messages after a
    // save. The messages pile up for as long as the folder lives, so a test that opens several
    // windows on one folder clears them before counting.
    vardelo::testing::RecordingPrompts prompts;
    vardelo::platform::SecretBox secrets{dir / "key"};
    std::filesystem::path ini = dir / "vardelo-backup.ini";
    vardelo::core::SettingsService service{ini, secrets, {}};
};

// Shows a window over a SettingsFolder and reaches its controls by object name. The folder must
// outlive it, because the window works with the folder's service and prompts; declaring the folder
// first in a test ensures that. Tests put a Window in an inner block when the file is to be
// reopened by a fresh one.
struct Window {
    TFconfigurar window;
    explicit Window(SettingsFolder& f) : window(f.service, f.prompts) {
        window.show();
        window.activateWindow();
        // Key presses and focus checks need an active window, so construction waits for it.
        // QVERIFY leaves only the function it stands in: on a timeout the constructor returns and
        // the failure is recorded, but the calling test carries on with its next line.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(&window, name); }
    // QPushButton::click() runs directly connected handlers before it returns, so callers read the
    // file or result() on the next line. A disabled button ignores it.
    void click(const char* name) { child<QPushButton>(&window, name)->click(); }
};

// What "Gravar" writes when there was no file, compared character for character: section order,
// blank lines between sections and the final newline all count. Most keys are empty or 0; those
// with another default are COMPRESSAO=normal, LIMPARAPOS=7, TRANSPORTE=ftp, SMTPPORTA=25,
// INTERVALODIAS=7 and LIMITEMINUTOS=120. A new key, or a changed default, has to be entered here
// too.
const char* const kEmptyFile = "[CONFIG]\nGBAK=\nMYSQLDUMP=\nPROTOCOLO=0\nSERVIDOR=\n"
                               "PORTA=\nBASEDADOS=\nUSUARIO=\nSENHA=\nCOMPRESSAO=normal\n\n"
                               "[FTP]\nENVIAFTP=0\nSERVIDOR=\nPORTA=\nUSUARIO=\n"
                               "SENHA=\nPASTA=\nLIMPARAPOS=7\nTRANSPORTE=ftp\nIMPRESSAO=\n"
                               "CHAVESSH=\n\n"
                               "[RETENCAO]\nLOCALDIAS=0\nMINIMO=\nSEMANAIS=0\nMENSAIS=0\n\n"
                               "[AVISOS]\nSMTPSERVIDOR=\nSMTPPORTA=25\nSMTPUSUARIO=\n"
                               "SMTPSENHA=\nSMTPTLS=0\nDE=\nPARA=\nURL=\nURLPINGS=0\n\n"
                               "[CRIPTOGRAFIA]\nDESTINATARIOS=\n\n"
                               "[CONFERENCIA]\nATIVA=0\nINTERVALODIAS=7\nLIMITEMINUTOS=120\n"
                               "MYSQLSERVIDOR=\nMYSQLPORTA=\nMYSQLUSUARIO=\nMYSQLSENHA=\n"
                               "FBSERVIDOR=\nFBPORTA=\nFBUSUARIO=\nFBSENHA=\nFBPASTA=\n\n"
                               "[METRICAS]\nPASTA=\n";

} // namespace

// Each private slot is a test that QTest runs by itself, in order of declaration. The class has no
// fields: every test builds its own SettingsFolder, so none depends on what an earlier one saved.
class SettingsWindowTest : public QObject {
    Q_OBJECT

private slots:
    // At 96 dpi each field has its designed width and the design's rows on the left; the
    // notices stand beside them in their group.
    void layoutNamesAndLabels() {
        SettingsFolder folder;
        Window w(folder);
        QCOMPARE(w.window.windowTitle(), QStringLiteral("Configurações"));
        QVERIFY(w.window.width() >= 485 && w.window.height() >= 382);
        // Width is a minimum in pixels, so a larger font or a stretched layout still passes. A
        // width of 0 asks only that the control exists and has its label, as for the notice and
        // drills fields; a null label, as for the two buttons, skips the label comparison.
        const struct {
            const char* name;
            int width;
            const char* label;
        } visible[] = {
            {"edgbak", 399, "Caminho para o GBAK"},
            {"edmysqldump", 399, "Caminho para MYSQLDUMP"},
            {"edftpservidor", 341, "FTP Servidor"},
            {"edftpporta", 80, "FTP Porta"},
            {"edftpusuario", 280, "FTP Usuário"},
            {"edftpsenha", 136, "FTP Senha"},
            {"edftppasta", 307, "Pasta Padrão no FTP"},
            {"edtLimparApos", 112, "Limpar apos"},
            {"cbCompressao", 112, "Compressão"},
            {"cbtransporte", 80, "Transporte"},
            {"edimpressao", 165, "Impressão do servidor"},
            {"edchavessh", 140, "Chave SSH"},
            {"BitBtn1", 144, nullptr},
            {"BitBtn2", 144, nullptr},
            {"edsmtpservidor", 0, "Servidor SMTP"},
            {"edsmtpporta", 0, "Porta SMTP"},
            {"edsmtpusuario", 0, "Usuário SMTP"},
            {"edsmtpsenha", 0, "Senha SMTP"},
            {"edavisode", 0, "Remetente"},
            {"edavisopara", 0, "Destinatários"},
            {"edavisourl", 0, "URL do aviso web"},
            {"edmetricaspasta", 0, "Pasta das métricas (Prometheus)"},
            {"edconfintervalo", 0, "Intervalo (dias)"},
            {"edconflimite", 0, "Limite (minutos)"},
            {"edconfmysqlservidor", 0, "Servidor MySQL"},
            {"edconfmysqlporta", 0, "Porta MySQL"},
            {"edconfmysqlusuario", 0, "Usuário MySQL"},
            {"edconfmysqlsenha", 0, "Senha MySQL"},
            {"edconffbservidor", 0, "Servidor Firebird"},
            {"edconffbporta", 0, "Porta Firebird"},
            {"edconffbusuario", 0, "Usuário Firebird"},
            {"edconffbsenha", 0, "Senha Firebird"},
            {"edconffbpasta", 0, "Pasta no servidor Firebird"},
        };
        // findChild is used directly so that a missing control ends the test with its own name in
        // the message, before the pointer is used.
        for (const auto& c : visible) {
            QWidget* control = w.window.findChild<QWidget*>(QLatin1String(c.name));
            QVERIFY2(control, c.name);
            QVERIFY2(control->width() >= c.width, c.name);
            if (c.label)
                QCOMPARE(labelOf(&w.window, control), QString::fromUtf8(c.label));
        }
        // Each inner list names controls that share a row of the design, in reading order. The
        // helper returns descriptions of what is out of place, so an empty list is a pass and the
        // joined text tells which controls to look at.
        const QStringList misplaced = vardelo::testing::arrangementFaults(
            &w.window, {{"edgbak", "edgbakEscolher"},
                        {"edmysqldump", "edmysqldumpEscolher"},
                        {"chftp", "cbCompressao"},
                        {"edftpservidor", "edftpporta"},
                        {"edftpusuario", "edftpsenha"},
                        {"edftppasta", "edtLimparApos"},
                        {"cbtransporte", "edimpressao", "edchavessh", "edchavesshEscolher"},
                        {"BitBtn1", "BitBtn2"}});
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join("; ")));
        auto* group = child<QGroupBox>(&w.window, "grpAvisos");
        QCOMPARE(group->title(), QStringLiteral("Avisos"));
        QVERIFY(group->x() > w.edit("edgbak")->x() + w.edit("edgbak")->width());
        for (const char* inGroup :
             {"edsmtpservidor", "chsmtptls", "edavisourl", "btnTestarEmail", "btnTestarWeb"})
            QVERIFY2(group->isAncestorOf(w.window.findChild<QWidget*>(inGroup)), inGroup);
        // text() keeps the "&" that marks a mnemonic, so it is stripped before comparing. The
        // captions below are compared as they are, and giving one of them a mnemonic would make
        // this test fail.
        QCOMPARE(child<QCheckBox>(&w.window, "chsmtptls")->text().remove('&'),
                 QStringLiteral("Usar TLS"));
        QCOMPARE(child<QPushButton>(&w.window, "BitBtn1")->text(), QStringLiteral("Gravar"));
        QCOMPARE(child<QPushButton>(&w.window, "BitBtn2")->text(), QStringLiteral("Sair"));
        QCOMPARE(child<QCheckBox>(&w.window, "chftp")->text(), QStringLiteral("Enviar para FTP"));
        // The four visible password fields must mask what is typed. A new password field in the
        // window needs its own line here, since nothing in this test finds such fields by itself.
        QCOMPARE(w.edit("edftpsenha")->echoMode(), QLineEdit::Password);
        QCOMPARE(w.edit("edsmtpsenha")->echoMode(), QLineEdit::Password);
        QCOMPARE(w.edit("edconfmysqlsenha")->echoMode(), QLineEdit::Password);
        QCOMPARE(w.edit("edconffbsenha")->echoMode(), QLineEdit::Password);
        auto* drills = child<QGroupBox>(&w.window, "grpConferencia");
        QCOMPARE(drills->title(), QStringLiteral("Conferência por restauração"));
        for (const char* inGroup : {"chconferencia", "edconfmysqlsenha", "edconffbpasta"})
            QVERIFY2(drills->isAncestorOf(w.window.findChild<QWidget*>(inGroup)), inGroup);
        QVERIFY(group->isAncestorOf(w.window.findChild<QWidget*>("chavisopings")));
        // The database group cannot be seen or edited.
        for (const char* name : {"cbprotocolo", "edservidor", "edporta", "edbasedados", "BitBtn3",
                                 "edusuario", "edsenha"}) {
            // These controls must exist although they are hidden and disabled, because the
            // database values still pass through the window: other tests read the stored server
            // from edservidor and the protocol from cbprotocolo, and expect both back in the file
            // after a save.
            QWidget* control = w.window.findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(control, name);
            QVERIFY(!control->isEnabled());
            QVERIFY(!control->isVisible());
        }
        // Seven entries make 0 to 6 the valid indexes, which is why protocoloOutOfRange uses 7 as
        // the first value past the end.
        QCOMPARE(child<QComboBox>(&w.window, "cbprotocolo")->count(), 7);
        // Both folder fields offer their picker.
        folder.prompts.folderAnswer = "/opt/firebird/bin";
        w.click("edgbakEscolher");
        QCOMPARE(w.edit("edgbak")->text(), QStringLiteral("/opt/firebird/bin"));
        // An empty answer plays the part of a picker closed without a choice. The field must then
        // keep "/usr/bin" instead of being blanked.
        folder.prompts.folderAnswer.clear();
        w.edit("edmysqldump")->setText("/usr/bin");
        w.click("edmysqldumpEscolher");
        QCOMPARE(w.edit("edmysqldump")->text(), QStringLiteral("/usr/bin"));
    }

    // Every key the window keeps, from the rows: a value other than its default shows in a
    // field, "Gravar" writes it back as it was, and a value typed over it reaches the file.
    void everyWindowKeyRoundTrips() {
        SettingsFolder folder;
        SettingsText stored;
        // Values are made from each row's kind, so a key added for the window is covered without
        // touching this test: flags get "1", integers "42", and the rest "v " followed by the
        // key's name. Keys that take only certain values are overwritten afterwards.
        for (Setting key :
             vardelo::settings::settingsReadBy(vardelo::settings::SettingConsumers::Window)) {
            const vardelo::settings::SettingKey& row = vardelo::settings::settingKey(key);
            stored[key] = row.kind == vardelo::settings::SettingKind::Flag ? "1"
                          : row.kind == vardelo::settings::SettingKind::Integer
                              ? "42"
                              : "v " + std::string(row.key);
        }
        // The lists' own values, and what "Gravar" accepts.
        stored[Setting::Protocolo] = "3";
        // With a server set, SFTP needs a readable pin or "Gravar" refuses, so this row and the
        // next belong together. The pin must also stay readable with " novo" after it, because the
        // second half of the test appends that to nearly every field; a refusal there would keep
        // the typed values out of the file.
        stored[Setting::FtpTransporte] = "sftp";
        stored[Setting::FtpImpressao] = "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU";
        stored[Setting::Compressao] = "rapida";
        stored[Setting::Destinatarios] =
            "age1rpcj5aqrs64nu897dnv0s77vfvfucpz3dyegsssfq9cg94ew9drqq2dmw7";
        writeSettingsFile(folder.ini, stored, folder.secrets);
        // The expected content after typing starts as a copy of what is stored. Keys with no line
        // edit, such as the check boxes and the lists, keep these values because the second window
        // leaves them alone.
        SettingsText typed = stored;
        {
            Window w(folder);
            QStringList shown;
            // findChildren also returns hidden controls, so the database group and the fields of
            // the page not in front are included.
            for (auto* edit : w.window.findChildren<QLineEdit*>())
                shown << edit->text();
            // The lists show names in their own case, such as "SFTP" for a stored "sftp", so their
            // text is lowered before the comparison. The stored values used for lists here are
            // lower case already.
            for (auto* list : w.window.findChildren<QComboBox*>())
                shown << list->currentText().toLower();
            for (Setting key :
                 vardelo::settings::settingsReadBy(vardelo::settings::SettingConsumers::Window)) {
                // These two cannot be found as text: a flag shows as a check box, and the protocol
                // is stored as an index while its list shows a name, "mysql-5" for 0.
                if (settingKey(key).kind == vardelo::settings::SettingKind::Flag ||
                    key == Setting::Protocolo)
                    continue;
                // This proves only that the value appears somewhere in the window. Every integer
                // key holds "42", so one field showing it satisfies them all; it is the
                // comparisons of the whole file that tell a lost key.
                QVERIFY2(shown.contains(QString::fromStdString(stored[key])),
                         settingKey(key).key.data());
            }
            w.click("BitBtn1");
            QCOMPARE(readSettingsFile(folder.ini, folder.secrets).values, stored);
        }
        {
            Window w(folder);
            // Each field is matched to its keys by the text it holds, so the matching must come
            // before setText changes it. Several keys may hold the same text, for instance "42":
            // each field showing it marks all of them, with the same result every time because the
            // new value is built from stored and not from typed. Here "42" becomes "42 novo" in
            // both the field and the expectation.
            for (auto* edit : w.window.findChildren<QLineEdit*>()) {
                if (edit->objectName() == QStringLiteral("eddestinatarios"))
                    continue; // not shown, and must stay a recipient "Gravar" accepts
                for (Setting key :
                     vardelo::settings::settingsReadBy(vardelo::settings::SettingConsumers::Window))
                    if (edit->text() == QString::fromStdString(stored[key]))
                        typed[key] = stored[key] + " novo";
                edit->setText(edit->text() + QStringLiteral(" novo"));
            }
            w.click("BitBtn1");
        }
        // The whole set is compared, so a field that saved into another field's key would show up
        // as well. Integer keys are expected back as typed, "42 novo" included: the window saves
        // the text and does not reduce it to a number.
        QCOMPARE(readSettingsFile(folder.ini, folder.secrets).values, typed);
        // Makes sure the password field took part. Had its text matched no stored value, typed
        // would still hold the old password.
        QVERIFY(typed[Setting::FtpSenha] != stored[Setting::FtpSenha]);
    }

    // What the file holds shows in the notice fields, and "Gravar" writes it back as it was;
    // a change reaches the file.
    void theNoticeFieldsRoundTrip() {
        // The values differ from the defaults wherever there is one, such as port 587 against 25,
        // an interval of 0 against 7 and a limit of 30 against 120. A field that ignored the file
        // and showed its default would therefore be noticed.
        SettingsFolder folder;
        SettingsText stored;
        stored[Setting::AvisoSmtpServidor] = "smtp.loja.com.br";
        stored[Setting::AvisoSmtpPorta] = "587";
        stored[Setting::AvisoSmtpUsuario] = "avisos";
        stored[Setting::AvisoSmtpSenha] = "s3nha do smtp";
        stored[Setting::AvisoSmtpTls] = "1";
        stored[Setting::AvisoDe] = "backup@loja.com.br";
        stored[Setting::AvisoPara] = "ti@loja.com.br; dono@loja.com.br";
        stored[Setting::AvisoUrl] = "https://monitor.exemplo/aviso";
        stored[Setting::AvisoUrlPings] = "1";
        stored[Setting::MetricasPasta] = "/var/lib/prometheus/node-exporter";
        stored[Setting::ConferenciaAtiva] = "1";
        stored[Setting::ConferenciaIntervaloDias] = "0";
        stored[Setting::ConferenciaLimiteMinutos] = "30";
        stored[Setting::ConfMysqlServidor] = "127.0.0.1";
        stored[Setting::ConfMysqlPorta] = "3307";
        stored[Setting::ConfMysqlUsuario] = "conferente";
        stored[Setting::ConfMysqlSenha] = "s3nha da conferência";
        stored[Setting::ConfFbServidor] = "fb.loja";
        stored[Setting::ConfFbPorta] = "3051";
        stored[Setting::ConfFbUsuario] = "SYSDBA";
        stored[Setting::ConfFbSenha] = "chave fb";
        stored[Setting::ConfFbPasta] = "/var/lib/firebird/conferencia";
        writeSettingsFile(folder.ini, stored, folder.secrets);
        {
            Window w(folder);
            const std::pair<const char*, const char*> shown[] = {
                {"edsmtpservidor", "smtp.loja.com.br"},
                {"edsmtpporta", "587"},
                {"edsmtpusuario", "avisos"},
                {"edsmtpsenha", "s3nha do smtp"},
                {"edavisode", "backup@loja.com.br"},
                {"edavisopara", "ti@loja.com.br; dono@loja.com.br"},
                {"edavisourl", "https://monitor.exemplo/aviso"},
                {"edmetricaspasta", "/var/lib/prometheus/node-exporter"},
                {"edconfintervalo", "0"},
                {"edconflimite", "30"},
                {"edconfmysqlservidor", "127.0.0.1"},
                {"edconfmysqlporta", "3307"},
                {"edconfmysqlusuario", "conferente"},
                {"edconfmysqlsenha", "s3nha da conferência"},
                {"edconffbservidor", "fb.loja"},
                {"edconffbporta", "3051"},
                {"edconffbusuario", "SYSDBA"},
                {"edconffbsenha", "chave fb"},
                {"edconffbpasta", "/var/lib/firebird/conferencia"},
            };
            // The expected texts are UTF-8 because one password holds an accented letter; reading
            // them as Latin-1 would turn that letter into two and the comparison would fail.
            for (const auto& [field, text] : shown)
                QCOMPARE(w.edit(field)->text(), QString::fromUtf8(text));
            QVERIFY(child<QCheckBox>(&w.window, "chsmtptls")->isChecked());
            QVERIFY(child<QCheckBox>(&w.window, "chavisopings")->isChecked());
            QVERIFY(child<QCheckBox>(&w.window, "chconferencia")->isChecked());
            w.click("BitBtn1");
        }
        QCOMPARE(readSettingsFile(folder.ini, folder.secrets).values, stored);
        // Passwords must not stand in the file as plain text, although the comparison above reads
        // them back whole through the key. The second search stops before the accented letter, so
        // it does not depend on how that letter is encoded.
        QVERIFY(readFile(folder.ini).find("s3nha do smtp") == std::string::npos);
        QVERIFY(readFile(folder.ini).find("s3nha da conf") == std::string::npos);
        QVERIFY(readFile(folder.ini).find("chave fb") == std::string::npos);
        {
            Window w(folder);
            w.edit("edavisopara")->setText("suporte@loja.com.br");
            child<QCheckBox>(&w.window, "chsmtptls")->setChecked(false);
            w.click("BitBtn1");
        }
        // Only two controls were changed in the last window. The SMTP password was neither typed
        // nor touched, so finding it intact shows that a save carries a loaded password along.
        const SettingsText changed = readSettingsFile(folder.ini, folder.secrets).values;
        QCOMPARE(changed[Setting::AvisoPara], std::string("suporte@loja.com.br"));
        QVERIFY(!changed.flag(Setting::AvisoSmtpTls));
        QCOMPARE(changed[Setting::AvisoSmtpSenha], std::string("s3nha do smtp"));
    }

    // The window's keys: the fifteen, the packing choice and the notices.
    void gravarOnAMissingFileWritesEveryKey() {
        SettingsFolder folder;
        Window w(folder);
        // With no file the window fills itself from the defaults, and these are the same ones that
        // kEmptyFile expects on disk: LIMPARAPOS=7, and PROTOCOLO=0 for the first entry of the
        // list.
        QCOMPARE(w.edit("edtLimparApos")->text(), QStringLiteral("7"));
        QCOMPARE(child<QComboBox>(&w.window, "cbprotocolo")->currentText(),
                 QStringLiteral("mysql-5"));
        w.click("BitBtn1");
        // The window ends with 1 after "Gravar" and with 2 after "Sair" or the close box.
        QCOMPARE(w.window.result(), 1);
        QCOMPARE(QString::fromStdString(readFile(folder.ini)), QString::fromUtf8(kEmptyFile));
        QVERIFY(folder.prompts.messages.isEmpty());
    }

    // Saves over a file that somebody edited by hand. Its comment, an unknown key and an unknown
    // section must survive, and its plain-text passwords must load as they are and come out
    // protected. The file also lacks most keys, so the window has to open on a partial one.
    void gravarWritesTheFieldsAndKeepsForeignKeys() {
        SettingsFolder folder;
        writeFile(folder.ini, "; notas da loja\n[CONFIG]\nGBAK=/opt/fb\nEXTRA=mantida\n"
                              "SERVIDOR=10.0.0.5\nSENHA=masterkey\n[LOJA]\nCODIGO=17\n"
                              "[FTP]\nSERVIDOR=ftp.exemplo\nSENHA=aberta\n");
        Window w(folder);
        QCOMPARE(w.edit("edgbak")->text(), QStringLiteral("/opt/fb"));
        QCOMPARE(w.edit("edservidor")->text(), QStringLiteral("10.0.0.5"));
        QCOMPARE(w.edit("edftpsenha")->text(), QStringLiteral("aberta"));
        auto* pasta = child<QLabel>(&w.window, "avisoPasta");
        QVERIFY(!pasta->isVisible());
        w.edit("edftppasta")->setText("clientes/loja1");
        QVERIFY(!pasta->isVisible());
        w.edit("edftppasta")->setText("/clientes/loja1/");
        // Shown before saving: the folder goes to the file without "/" at its ends; the inner
        // one is a folder level.
        QVERIFY(pasta->isVisible());
        QVERIFY2(pasta->text().contains("\"clientes/loja1\""), qPrintable(pasta->text()));
        // The text is not a plain number on purpose: it is expected in the file exactly as typed,
        // "10 dias".
        w.edit("edtLimparApos")->setText("10 dias");
        child<QCheckBox>(&w.window, "chftp")->setChecked(true);
        w.click("BitBtn1");
        QCOMPARE(w.window.result(), 1);

        const std::string file = readFile(folder.ini);
        for (const char* kept : {"; notas da loja", "EXTRA=mantida", "[LOJA]", "CODIGO=17"})
            QVERIFY2(file.find(kept) != std::string::npos, kept);
        // Both passwords were plain text in the file written above. After the save neither is
        // found there, while readSettingsFile, given the folder's key, still returns "masterkey"
        // and "aberta" below.
        QVERIFY(file.find("masterkey") == std::string::npos);
        QVERIFY(file.find("aberta") == std::string::npos);
        SettingsText read = readSettingsFile(folder.ini, folder.secrets).values;
        QCOMPARE(read[Setting::FtpPasta], std::string("clientes/loja1"));
        QCOMPARE(read[Setting::LimparApos], std::string("10 dias"));
        QCOMPARE(read[Setting::Servidor], std::string("10.0.0.5"));
        QCOMPARE(read[Setting::Senha], std::string("masterkey"));
        QCOMPARE(read[Setting::FtpSenha], std::string("aberta"));
        QCOMPARE(read[Setting::FtpServidor], std::string("ftp.exemplo"));
        QVERIFY(read.flag(Setting::EnviaFtp));
    }

    // Both ways out without saving must drop a pending edit. The field is changed first, so a
    // window that saved on closing would put "outro" in the file, and the file is compared as text
    // to catch even a harmless rewrite. The last part checks that leaving does not create a file
    // where there was none.
    void sairAndTheCloseBoxWriteNothing() {
        SettingsFolder folder;
        writeFile(folder.ini, "[FTP]\nSERVIDOR=ftp.exemplo\n");
        {
            Window w(folder);
            w.edit("edftpservidor")->setText("outro");
            w.click("BitBtn2");
            QCOMPARE(w.window.result(), 2);
        }
        {
            Window w(folder);
            w.edit("edftpservidor")->setText("outro");
            w.window.close();
            QCOMPARE(w.window.result(), 2);
        }
        QCOMPARE(readFile(folder.ini), std::string("[FTP]\nSERVIDOR=ftp.exemplo\n"));
        SettingsFolder missing;
        {
            Window w(missing);
            w.click("BitBtn2");
        }
        QVERIFY(!std::filesystem::exists(missing.ini));
    }

    // A stored protocol that is no index of the list falls back to 0, and the save writes that 0:
    // "7" is one past the last entry, "-2" is below the range and "x" is no number. "-1" is the
    // exception. It is the combo box's own index for no selection, so it shows as -1 and is
    // written back as -1.
    void protocoloOutOfRange() {
        const struct {
            const char* stored;
            int shown;
            int written;
        } cases[] = {{"3", 3, 3}, {"7", 0, 0}, {"-2", 0, 0}, {"-1", -1, -1}, {"x", 0, 0}};
        // Each case gets a folder of its own, since the save rewrites the file. QCOMPARE returns
        // from the whole test at the first mismatch, so later cases are then not run.
        for (const auto& c : cases) {
            SettingsFolder folder;
            writeFile(folder.ini, std::string("[CONFIG]\nPROTOCOLO=") + c.stored + "\n");
            Window w(folder);
            QCOMPARE(child<QComboBox>(&w.window, "cbprotocolo")->currentIndex(), c.shown);
            w.click("BitBtn1");
            QCOMPARE(
                readSettingsFile(folder.ini, folder.secrets).values.integer(Setting::Protocolo),
                c.written);
        }
    }

    // "rapida" (any case, blanks around it) is the fast packer and shows so, and a save leaves it
    // so (it used to show, and save, as normal); a value the program does not know packs, and
    // shows, as normal.
    void compressionChoice() {
        // In shown, 0 is the normal packer and 1 the fast one. The second and third cases are
        // saved without touching the list, and still come out as plain "rapida": the save writes
        // the list's own spelling, not the text found in the file. The other cases choose an entry
        // first, in both directions.
        const struct {
            const char* stored;
            int shown;
            const char* chosen; // nullptr: saved as shown
            const char* written;
        } cases[] = {{"", 0, "rapida", "rapida"},
                     {"RAPIDA", 1, nullptr, "rapida"},
                     {" Rapida\t", 1, nullptr, "rapida"},
                     {"rapida", 1, "normal", "normal"},
                     {"qualquer", 0, "rapida", "rapida"}};
        for (const auto& c : cases) {
            SettingsFolder folder;
            // The empty case writes no file at all, so it tests the default and not a COMPRESSAO
            // key with nothing after it.
            if (*c.stored)
                writeFile(folder.ini, std::string("[CONFIG]\nCOMPRESSAO=") + c.stored + "\n");
            Window w(folder);
            auto* escolha = child<QComboBox>(&w.window, "cbCompressao");
            QCOMPARE(escolha->currentIndex(), c.shown);
            if (c.chosen)
                escolha->setCurrentText(QString::fromLatin1(c.chosen));
            w.click("BitBtn1");
            QCOMPARE(readSettingsFile(folder.ini, folder.secrets).values[Setting::Compressao],
                     std::string(c.written));
        }
    }

    // The transport, the pin and the key show what the file holds and go back as they were; a
    // transport or an age recipient a run would refuse is refused at "Gravar", the file
    // untouched.
    void theSecureTransportFieldsRoundTripAndBadValuesAreRefused() {
        SettingsFolder folder;
        SettingsText stored;
        stored[Setting::FtpTransporte] = "sftp";
        stored[Setting::FtpImpressao] = "SHA256:+N1oTMOar7gUs17B930p0ezBGwoSZFZ1X9xpqGkAq3c";
        stored[Setting::FtpChaveSsh] = "/root/.ssh/id_ed25519";
        stored[Setting::Destinatarios] =
            "age1rpcj5aqrs64nu897dnv0s77vfvfucpz3dyegsssfq9cg94ew9drqq2dmw7, ssh-ed25519 "
            "AAAAC3NzaC1lZDI1NTE5AAAAIAgm2oX0oIgFBdDZzl454VMblX3BwbdS9DBJY8Mvezs+ root@vm";
        writeSettingsFile(folder.ini, stored, folder.secrets);
        {
            Window w(folder);
            auto* transporte = child<QComboBox>(&w.window, "cbtransporte");
            QCOMPARE(transporte->currentText(), QStringLiteral("SFTP"));
            QCOMPARE(transporte->accessibleName(), QStringLiteral("Transporte"));
            QCOMPARE(w.edit("edimpressao")->text(),
                     QString::fromStdString(stored[Setting::FtpImpressao]));
            // The picker's answer replaces the stored key path in the field, so the path expected
            // in the file later is this one and not the one written at the start.
            folder.prompts.fileAnswer = "/home/backup/chave";
            w.click("edchavesshEscolher");
            QCOMPARE(w.edit("edchavessh")->text(), QStringLiteral("/home/backup/chave"));
            QCOMPARE(w.edit("eddestinatarios")->text(),
                     QString::fromStdString(stored[Setting::Destinatarios]));
            QCOMPARE(w.edit("eddestinatarios")->accessibleName(),
                     QStringLiteral("Destinatários da criptografia das cópias externas (age)"));
            // Entry 1 is the one saved as "ftps". Transport, key path and recipients are changed
            // in this window while the pin is left alone, so the comparison below also shows that
            // the pin survives a change of transport.
            transporte->setCurrentIndex(1);
            w.edit("eddestinatarios")
                ->setText(QStringLiteral(
                    "age1rpcj5aqrs64nu897dnv0s77vfvfucpz3dyegsssfq9cg94ew9drqq2dmw7"));
            w.click("BitBtn1");
        }
        SettingsText expected = stored;
        expected[Setting::FtpTransporte] = "ftps";
        expected[Setting::FtpChaveSsh] = "/home/backup/chave";
        expected[Setting::Destinatarios] =
            "age1rpcj5aqrs64nu897dnv0s77vfvfucpz3dyegsssfq9cg94ew9drqq2dmw7";
        QCOMPARE(readSettingsFile(folder.ini, folder.secrets).values, expected);

        // Values no run can use: a server pin no key or certificate has, an SFTP server with no
        // pin at all, a tool path that names the tool (here the settings file itself, a file).
        const std::string sftp = "[FTP]\nSERVIDOR=127.0.0.1\nTRANSPORTE=sftp\n";
        const std::string ftps = "[FTP]\nSERVIDOR=127.0.0.1\nTRANSPORTE=ftps\n";
        // The tool path cases point at the settings file itself because it certainly exists as a
        // file by the time the window opens: the loop writes it first. The second of them expects
        // the message to suggest the folder that holds it.
        const std::string arquivo = folder.ini.string();
        const struct {
            std::string ini;
            std::string reason;
        } refused[] = {
            {"[FTP]\nTRANSPORTE=scp\n", "Transporte inválido: \"scp\""},
            {"[CRIPTOGRAFIA]\nDESTINATARIOS=age1curta\n", "Destinatário inválido: \"age1curta\""},
            {"[CRIPTOGRAFIA]\nDESTINATARIOS=ssh-ed25519\n", "Destinatário inválido: chave"},
            {sftp, "Servidor SFTP sem impressão do servidor (IMPRESSAO)"},
            {sftp + "IMPRESSAO=AA:BB:CC\n",
             "Impressão do servidor SFTP ilegível (IMPRESSAO): \"AA:BB:CC\""},
            {sftp + "IMPRESSAO=SHA256:curta\n", "Impressão do servidor SFTP ilegível"},
            {ftps + "IMPRESSAO=AA:BB:CC\n",
             "Impressão do certificado FTPS ilegível (IMPRESSAO): \"AA:BB:CC\""},
            {"[CONFIG]\nGBAK=" + arquivo + "\n", "O caminho para o GBAK indica um arquivo"},
            {"[CONFIG]\nMYSQLDUMP=" + arquivo + "\n",
             "informe a pasta \"" + folder.ini.parent_path().string() + "\""},
        };
        // The refused value comes from the file and is not typed, so the file must be written
        // before the window is built. The folder is shared by all cases, hence the clearing of
        // messages. A refusal means three things together: the file is the same to the last
        // character, exactly one message was given, and the window is still open for correcting
        // the value.
        for (const auto& c : refused) {
            writeFile(folder.ini, c.ini);
            folder.prompts.messages.clear();
            Window w(folder);
            w.click("BitBtn1");
            QCOMPARE(readFile(folder.ini), c.ini);
            QCOMPARE(folder.prompts.messages.size(), 1);
            const QString shown = folder.prompts.messages.front().text;
            // Only a part of the message is compared, so its wording around the reason may change.
            // On a mismatch the full message is printed.
            QVERIFY2(shown.contains(QString::fromStdString(c.reason)), qPrintable(shown));
            QVERIFY(w.window.isVisible());
        }

        // The same fields with values a run takes: pins as people copy them, a tool folder, an
        // SFTP transport for the default server (which has a pin of its own).
        const std::string chave = "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU";
        // A pin may come with the text around it that key tools print, such as the key's size
        // before it and a comment after it. The FTPS pins are the same length in two styles: 64
        // hexadecimal digits run together, or 32 pairs with colons between them.
        for (const std::string& ini :
             {sftp + "IMPRESSAO=" + chave + "\n",
              sftp + "IMPRESSAO=256 " + chave + " root@loja (ED25519)\n",
              ftps + "IMPRESSAO=" + std::string(64, 'a') + "\n",
              ftps + "IMPRESSAO=sha256 Fingerprint=" +
                  [] {
                      std::string hex;
                      // The colon goes before every pair but the first, giving "9f:9f:...:9f": 32
                      // pairs and 31 colons, 95 characters in all. A colon at either end would
                      // make it a different form from the one meant here.
                      for (int i = 0; i < 32; ++i)
                          hex += std::string(i ? ":" : "") + "9f";
                      return hex;
                  }() +
                  "\n",
              std::string("[FTP]\nTRANSPORTE=sftp\n"),
              "[CONFIG]\nGBAK=" + folder.ini.parent_path().string() + "\n"}) {
            writeFile(folder.ini, ini);
            folder.prompts.messages.clear();
            Window w(folder);
            w.click("BitBtn1");
            QVERIFY2(
                folder.prompts.messages.isEmpty(),
                qPrintable(QString::fromStdString(ini) + folder.prompts.messages.front().text));
            QCOMPARE(w.window.result(), 1);
        }
    }

    // Enter (as Tab) follows the order on screen: the left column top to bottom, pickers
    // included, then the notices, then "Gravar", which Enter presses.
    void enterFollowsTheOrderOnScreen() {
        SettingsFolder folder;
        Window w(folder);
        w.edit("edgbak")->setFocus();
        // Pickers and the test buttons are left out, as the loop steps over those it meets. From
        // edchavessh, for example, Enter lands on edchavesshEscolher, one Tab goes to
        // btnTestarEnvio and a second to edsmtpservidor, the next name in the list.
        const char* order[] = {"edmysqldump",    "chftp",        "cbCompressao",  "edftpservidor",
                               "edftpporta",     "edftpusuario", "edftpsenha",    "edftppasta",
                               "edtLimparApos",  "cbtransporte", "edimpressao",   "edchavessh",
                               "edsmtpservidor", "edsmtpporta",  "edsmtpusuario", "edsmtpsenha",
                               "chsmtptls",      "edavisode",    "edavisopara",   "edavisourl"};
        for (const char* next : order) {
            pressEnter(&w.window);
            // Enter on a picker or on "Testar envio" would press it: Tab steps over it here.
            while (focusName(&w.window).endsWith("Escolher") ||
                   focusName(&w.window) == QStringLiteral("btnTestarEnvio"))
                QTest::keyClick(w.window.focusWidget(), Qt::Key_Tab);
            QCOMPARE(focusName(&w.window), QString(next));
        }
        // From here on Tab is used, because the walk reaches the two test buttons and Enter would
        // press them. The two presses in a row further down pass over btnTestarWeb to reach
        // "Gravar".
        QTest::keyClick(w.window.focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusName(&w.window), QStringLiteral("chavisopings"));
        QTest::keyClick(w.window.focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusName(&w.window), QStringLiteral("btnTestarEmail"));
        QTest::keyClick(w.window.focusWidget(), Qt::Key_Tab);
        QTest::keyClick(w.window.focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusName(&w.window), QStringLiteral("BitBtn1"));
        // The file is still missing after some twenty Enters, so none of them saved on the way.
        // Only the press on "Gravar" may create it.
        QVERIFY(!std::filesystem::exists(folder.ini));
        pressEnter(&w.window); // on "Gravar": saves
        QCOMPARE(w.window.result(), 1);
        QVERIFY(std::filesystem::exists(folder.ini));
        QCOMPARE(child<QPushButton>(&w.window, "BitBtn1")->nextInFocusChain(),
                 static_cast<QWidget*>(child<QPushButton>(&w.window, "BitBtn2")));
    }

    // On each page Tab goes from the pages' tabs through every field of the page as it stands
    // on screen, then the buttons, and round to the tabs again.
    void tabWalksEveryFieldOfThePageThenTheButtons() {
        SettingsFolder folder;
        Window w(folder);
        auto* tabs = child<QTabWidget>(&w.window, "abas");
        // The expected walk of each page, 28 names on the first and 19 on the second, with pickers
        // and test buttons included, unlike in the Enter test. "Gravar" and "Sair" are outside the
        // pages and are added to both lists when comparing. A new control must be entered here at
        // its place in the order.
        const QStringList pages[] = {
            {"edgbak",         "edgbakEscolher", "edmysqldump",    "edmysqldumpEscolher",
             "chftp",          "cbCompressao",   "edftpservidor",  "edftpporta",
             "edftpusuario",   "edftpsenha",     "edftppasta",     "edtLimparApos",
             "cbtransporte",   "edimpressao",    "edchavessh",     "edchavesshEscolher",
             "btnTestarEnvio", "edsmtpservidor", "edsmtpporta",    "edsmtpusuario",
             "edsmtpsenha",    "chsmtptls",      "edavisode",      "edavisopara",
             "edavisourl",     "chavisopings",   "btnTestarEmail", "btnTestarWeb"},
            {"chconferencia", "edconfintervalo", "edconflimite", "edconfmysqlservidor",
             "edconfmysqlporta", "edconfmysqlusuario", "edconfmysqlsenha", "edconffbservidor",
             "edconffbporta", "edconffbusuario", "edconffbsenha", "edconffbpasta",
             "edmetricaspasta", "edmetricaspastaEscolher", "eddestinatarios", "edretlocaldias",
             "edretminimo", "edretsemanais", "edretmensais"},
        };
        // At first the keyboard is on the first page's first field.
        QCOMPARE(focusName(&w.window), QStringLiteral("edgbak"));
        for (int page = 0; page < 2; ++page) {
            tabs->setCurrentIndex(page);
            tabs->tabBar()->setFocus();
            QStringList visited;
            // The limit only keeps a broken focus chain from looping for ever. The longer page
            // needs 31 presses: 28 controls, the two buttons and the return to the tabs. If the
            // tabs are not reached, the list ends up with 60 names and the comparison fails.
            for (int i = 0; i < 60; ++i) {
                QTest::keyClick(w.window.focusWidget(), Qt::Key_Tab);
                if (w.window.focusWidget() == tabs->tabBar())
                    break;
                visited << focusName(&w.window);
            }
            // Names and order must match exactly. This alone would miss a new control absent from
            // both the walk and the list, so the loop after it goes through the page's own
            // children. It skips those that hand their focus to another widget and those without
            // an object name, which the walk could not tell apart.
            QCOMPARE(visited, pages[page] + QStringList({"BitBtn1", "BitBtn2"}));
            // Every control of the page a key can reach is in the walk.
            for (QWidget* control : tabs->widget(page)->findChildren<QWidget*>())
                if (control->isVisible() && control->isEnabled() &&
                    (control->focusPolicy() & Qt::TabFocus) && !control->focusProxy() &&
                    !control->objectName().isEmpty())
                    QVERIFY2(visited.contains(control->objectName()),
                             qPrintable(control->objectName()));
        }
    }

    // On the drills' page the keyboard walks its fields in order, the metrics folder last.
    void theDrillsPageIsReachedFromItsTab() {
        SettingsFolder folder;
        Window w(folder);
        w.window.show();
        auto* tabs = child<QTabWidget>(&w.window, "abas");
        QCOMPARE(tabs->tabText(1), QStringLiteral("Conferência, métricas e criptografia"));
        tabs->tabBar()->setFocus();
        // The Right arrow on the focused tab bar changes the page, which shows that the second
        // page can be reached without a mouse. The focus stays on the bar, so the first Tab below
        // enters the page at its first field.
        QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
        QCOMPARE(tabs->currentIndex(), 1);
        const char* order[] = {"chconferencia",    "edconfintervalo",
                               "edconflimite",     "edconfmysqlservidor",
                               "edconfmysqlporta", "edconfmysqlusuario",
                               "edconfmysqlsenha", "edconffbservidor",
                               "edconffbporta",    "edconffbusuario",
                               "edconffbsenha",    "edconffbpasta",
                               "edmetricaspasta",  "edmetricaspastaEscolher",
                               "eddestinatarios",  "edretlocaldias",
                               "edretminimo",      "edretsemanais",
                               "edretmensais"};
        // The walk goes on past the metrics folder and its picker, to the recipients and the four
        // edret fields. Tab is used throughout, so the picker is passed like any other control and
        // not pressed.
        for (const char* next : order) {
            QTest::keyClick(w.window.focusWidget(), Qt::Key_Tab);
            QCOMPARE(focusName(&w.window), QString(next));
        }
    }

    // The password is sealed with another key, so the window cannot show it: the field stays empty
    // and a warning appears. The danger is in saving, since an empty field would normally mean an
    // empty password. The file must come out identical, with the sealed value still in it for
    // whoever holds the right key.
    void anFtpPasswordThatCannotBeOpenedIsKept() {
        SettingsFolder folder;
        SettingsText values;
        values[Setting::FtpSenha] = "alheia";
        writeSettingsFile(folder.ini, values,
                          vardelo::platform::SecretBox(folder.dir / "outra" / "key"));
        const std::string before = readFile(folder.ini);
        Window w(folder);
        QCOMPARE(w.edit("edftpsenha")->text(), QString());
        auto* warning = child<QLabel>(&w.window, "avisoSenha");
        QVERIFY(warning->isVisible());
        QVERIFY(w.window.rect().contains(warning->geometry()));
        // Saved with the password field untouched. Nothing else was changed either, so the rest of
        // the file must be reproduced exactly for the comparison to hold.
        w.click("BitBtn1");
        QCOMPARE(w.window.result(), 1);
        QCOMPARE(readFile(folder.ini), before);
    }

    // A failed save must be reported and must not close the window, or what was typed would be
    // lost. A folder in the file's place makes writing fail even for root, whom file permissions
    // would not stop.
    void aFileThatCannotBeWrittenKeepsTheWindowOpen() {
        SettingsFolder folder;
        std::filesystem::create_directory(folder.ini); // a folder where the file should be
        Window w(folder);
        // Opening may already have said something about the unreadable path. Clearing the messages
        // makes the count below that of "Gravar" alone.
        folder.prompts.messages.clear();
        w.click("BitBtn1");
        QCOMPARE(folder.prompts.messages.size(), 1);
        QVERIFY(w.window.isVisible());
    }
};

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the class is declared in this source file and not in a header: the generated code
// needs the full class above it.
QTEST_MAIN(SettingsWindowTest)
#include "settings_window_test.moc"
