#include "settings/settings_file.h"
#include "ui/editor_fixture.h"
#include "ui/tfconfigurar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using vardelo::settings::readSettingsFile;
using vardelo::settings::SettingsFileValues;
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

struct SettingsFolder {
    TempDir dir;
    vardelo::testing::RecordingPrompts prompts;
    vardelo::platform::SecretBox secrets{dir / "key"};
    std::filesystem::path ini = dir / "vardelo-backup.ini";
};

struct Window {
    TFconfigurar window;
    explicit Window(SettingsFolder& f) : window(f.ini, f.secrets, f.prompts) {
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(&window, name); }
    void click(const char* name) { child<QPushButton>(&window, name)->click(); }
};

const char* const kEmptyFile = "[CONFIG]\nGBAK=\nMYSQLDUMP=\nPROTOCOLO=0\nSERVIDOR=\n"
                               "PORTA=\nBASEDADOS=\nUSUARIO=\nSENHA=\nCOMPRESSAO=normal\n\n"
                               "[FTP]\nENVIAFTP=0\nSERVIDOR=\nPORTA=\nUSUARIO=\n"
                               "SENHA=\nPASTA=\nLIMPARAPOS=7\n";

} // namespace

class SettingsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void layoutNamesAndLabels() {
        SettingsFolder folder;
        Window w(folder);
        QCOMPARE(w.window.windowTitle(), QStringLiteral("Configurações"));
        QCOMPARE(w.window.size(), QSize(485, 382));
        const struct {
            const char* name;
            QRect place;
            const char* label;
        } visible[] = {
            {"edgbak", {32, 40, 424, 22}, "Caminho para o GBAK"},
            {"edmysqldump", {32, 88, 424, 22}, "Caminho para MYSQLDUMP"},
            {"chftp", {32, 116, 104, 19}, nullptr},
            {"edftpservidor", {32, 160, 341, 22}, "FTP Servidor"},
            {"edftpporta", {376, 160, 80, 22}, "FTP Porta"},
            {"edftpusuario", {32, 216, 280, 22}, "FTP Usuário"},
            {"edftpsenha", {320, 216, 136, 22}, "FTP Senha"},
            {"edftppasta", {32, 272, 307, 22}, "Pasta Padrão no FTP"},
            {"edtLimparApos", {344, 272, 112, 22}, "Limpar apos"},
            {"BitBtn1", {32, 320, 144, 38}, nullptr},
            {"BitBtn2", {184, 320, 144, 38}, nullptr},
        };
        for (const auto& c : visible) {
            QWidget* control = w.window.findChild<QWidget*>(QLatin1String(c.name));
            QVERIFY2(control, c.name);
            QCOMPARE(control->geometry().topLeft(), c.place.topLeft());
            QCOMPARE(control->height(), c.place.height());
            QVERIFY(control->width() >= c.place.width());
            QVERIFY(w.window.rect().contains(control->geometry()));
            if (c.label)
                QCOMPARE(labelOf(&w.window, control), QString::fromUtf8(c.label));
        }
        QCOMPARE(child<QPushButton>(&w.window, "BitBtn1")->text(), QStringLiteral("Gravar"));
        QCOMPARE(child<QPushButton>(&w.window, "BitBtn2")->text(), QStringLiteral("Sair"));
        QCOMPARE(child<QCheckBox>(&w.window, "chftp")->text(), QStringLiteral("Enviar para FTP"));
        QCOMPARE(w.edit("edftpsenha")->echoMode(), QLineEdit::Password);
        // The database group is out of view and cannot be edited.
        for (const char* name : {"cbprotocolo", "edservidor", "edporta", "edbasedados", "BitBtn3",
                                 "edusuario", "edsenha"}) {
            QWidget* control = w.window.findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(control, name);
            QVERIFY(!control->isEnabled());
            QVERIFY(control->x() >= 512);
        }
        QCOMPARE(child<QComboBox>(&w.window, "cbprotocolo")->count(), 7);
        // Both folder fields offer their picker.
        folder.prompts.folderAnswer = "/opt/firebird/bin";
        w.edit("edgbak")->actions().at(0)->trigger();
        QCOMPARE(w.edit("edgbak")->text(), QStringLiteral("/opt/firebird/bin"));
        folder.prompts.folderAnswer.clear();
        w.edit("edmysqldump")->setText("/usr/bin");
        w.edit("edmysqldump")->actions().at(0)->trigger();
        QCOMPARE(w.edit("edmysqldump")->text(), QStringLiteral("/usr/bin"));
    }

    // The window's keys, the packing choice among them.
    void gravarOnAMissingFileWritesEveryKey() {
        SettingsFolder folder;
        Window w(folder);
        QCOMPARE(w.edit("edtLimparApos")->text(), QStringLiteral("7"));
        QCOMPARE(child<QComboBox>(&w.window, "cbprotocolo")->currentText(),
                 QStringLiteral("mysql-5"));
        w.click("BitBtn1");
        QCOMPARE(w.window.result(), 1);
        QCOMPARE(QString::fromStdString(readFile(folder.ini)), QString::fromUtf8(kEmptyFile));
        QVERIFY(folder.prompts.messages.isEmpty());
    }

    void gravarWritesTheFieldsAndKeepsForeignKeys() {
        SettingsFolder folder;
        writeFile(folder.ini, "; notas da loja\n[CONFIG]\nGBAK=/opt/fb\nEXTRA=mantida\n"
                              "SERVIDOR=10.0.0.5\nSENHA=masterkey\n[LOJA]\nCODIGO=17\n"
                              "[FTP]\nSERVIDOR=ftp.exemplo\nSENHA=aberta\n");
        Window w(folder);
        QCOMPARE(w.edit("edgbak")->text(), QStringLiteral("/opt/fb"));
        QCOMPARE(w.edit("edservidor")->text(), QStringLiteral("10.0.0.5"));
        QCOMPARE(w.edit("edftpsenha")->text(), QStringLiteral("aberta"));
        w.edit("edftppasta")->setText("clientes/loja1/");
        w.edit("edtLimparApos")->setText("10 dias");
        child<QCheckBox>(&w.window, "chftp")->setChecked(true);
        w.click("BitBtn1");
        QCOMPARE(w.window.result(), 1);

        const std::string file = readFile(folder.ini);
        for (const char* kept : {"; notas da loja", "EXTRA=mantida", "[LOJA]", "CODIGO=17"})
            QVERIFY2(file.find(kept) != std::string::npos, kept);
        QVERIFY(file.find("masterkey") == std::string::npos);
        QVERIFY(file.find("aberta") == std::string::npos);
        SettingsFileValues read = readSettingsFile(folder.ini, folder.secrets).values;
        QCOMPARE(read.ftpPasta, std::string("clientesloja1"));
        QCOMPARE(read.limparApos, std::string("10 dias"));
        QCOMPARE(read.servidor, std::string("10.0.0.5"));
        QCOMPARE(read.senha, std::string("masterkey"));
        QCOMPARE(read.ftpSenha, std::string("aberta"));
        QCOMPARE(read.ftpServidor, std::string("ftp.exemplo"));
        QVERIFY(read.enviaFtp);
    }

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

    void protocoloOutOfRange() {
        const struct {
            const char* stored;
            int shown;
            int written;
        } cases[] = {{"3", 3, 3}, {"7", 0, 0}, {"-2", 0, 0}, {"-1", -1, -1}, {"x", 0, 0}};
        for (const auto& c : cases) {
            SettingsFolder folder;
            writeFile(folder.ini, std::string("[CONFIG]\nPROTOCOLO=") + c.stored + "\n");
            Window w(folder);
            QCOMPARE(child<QComboBox>(&w.window, "cbprotocolo")->currentIndex(), c.shown);
            w.click("BitBtn1");
            QCOMPARE(readSettingsFile(folder.ini, folder.secrets).values.protocolo, c.written);
        }
    }

    // "rapida" (any case, blanks around it) is the fast packer and shows so, and a save leaves it
    // so (it used to show, and save, as normal); a value the program does not know packs, and
    // shows, as normal.
    void compressionChoice() {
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
            if (*c.stored)
                writeFile(folder.ini, std::string("[CONFIG]\nCOMPRESSAO=") + c.stored + "\n");
            Window w(folder);
            auto* escolha = child<QComboBox>(&w.window, "cbCompressao");
            QCOMPARE(escolha->currentIndex(), c.shown);
            if (c.chosen)
                escolha->setCurrentText(QString::fromLatin1(c.chosen));
            w.click("BitBtn1");
            QCOMPARE(readSettingsFile(folder.ini, folder.secrets).values.compressao,
                     std::string(c.written));
        }
    }

    void enterOrderEndsAtGravar() {
        SettingsFolder folder;
        Window w(folder);
        w.edit("edgbak")->setFocus();
        const char* order[] = {"edmysqldump",  "chftp",      "edftpservidor", "edftpporta",
                               "edftpusuario", "edftpsenha", "edftppasta",    "BitBtn1"};
        for (const char* next : order) {
            pressEnter(&w.window);
            QCOMPARE(focusName(&w.window), QString(next));
        }
        QVERIFY(!std::filesystem::exists(folder.ini));
        pressEnter(&w.window); // on "Gravar": saves
        QCOMPARE(w.window.result(), 1);
        QVERIFY(std::filesystem::exists(folder.ini));
        QCOMPARE(child<QPushButton>(&w.window, "BitBtn2")->nextInFocusChain(),
                 static_cast<QWidget*>(w.edit("edtLimparApos")));
    }

    void anFtpPasswordThatCannotBeOpenedIsKept() {
        SettingsFolder folder;
        SettingsFileValues values;
        values.ftpSenha = "alheia";
        writeSettingsFile(folder.ini, values,
                          vardelo::platform::SecretBox(folder.dir / "outra" / "key"));
        const std::string before = readFile(folder.ini);
        Window w(folder);
        QCOMPARE(w.edit("edftpsenha")->text(), QString());
        auto* warning = child<QLabel>(&w.window, "avisoSenha");
        QVERIFY(warning->isVisible());
        QVERIFY(w.window.rect().contains(warning->geometry()));
        w.click("BitBtn1");
        QCOMPARE(w.window.result(), 1);
        QCOMPARE(readFile(folder.ini), before);
    }

    void aFileThatCannotBeWrittenKeepsTheWindowOpen() {
        SettingsFolder folder;
        std::filesystem::create_directory(folder.ini); // a folder where the file should be
        Window w(folder);
        folder.prompts.messages.clear();
        w.click("BitBtn1");
        QCOMPARE(folder.prompts.messages.size(), 1);
        QVERIFY(w.window.isVisible());
    }
};

QTEST_MAIN(SettingsWindowTest)
#include "settings_window_test.moc"
