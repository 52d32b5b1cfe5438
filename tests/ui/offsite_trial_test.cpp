// "Testar envio" in the settings window against the real FTP, FTPS and SFTP servers of the test
// scripts: what is typed is tried, each step shows its outcome and the server's answer, and a
// server's key or certificate is pinned only when the person confirms it.
#include "support/ci_skip.h"
#include "ui/editor_fixture.h"
#include "ui/tfconfigurar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

using vardelo::testing::child;

namespace {

// Gives an empty string for a variable that is unset, so unset and set-to-empty look the same to
// the caller, which is what ready() relies on.
QString env(const char* name) {
    const char* value = std::getenv(name);
    return value ? QString::fromUtf8(value) : QString();
}

// The initializers read the environment as the test object is constructed, before initTestCase()
// runs. A variable exported after the program has started is therefore not seen.
struct Servers {
    QString ftpPort = env("VARDELO_FTP_PORT"), ftpUser = env("VARDELO_FTP_USER"),
            ftpPassword = env("VARDELO_FTP_PASSWORD"), ftpRoot = env("VARDELO_FTP_ROOT"),
            ftpReadOnly = env("VARDELO_FTP_READONLY_USER"), ftpsPort = env("VARDELO_FTPS_PORT"),
            ftpsUser = env("VARDELO_FTPS_USER"), ftpsPassword = env("VARDELO_FTPS_PASSWORD"),
            ftpsHome = env("VARDELO_FTPS_HOME"), ftpsPin = env("VARDELO_FTPS_FINGERPRINT"),
            sftpPort = env("VARDELO_SFTP_PORT"), sftpUser = env("VARDELO_SFTP_USER"),
            sftpPassword = env("VARDELO_SFTP_PASSWORD"), sftpHome = env("VARDELO_SFTP_HOME"),
            sftpPin = env("VARDELO_SFTP_FINGERPRINT");
    // Looks at the three ports only. If a user, password, home or fingerprint is missing while the
    // ports are set, the tests still run and the gap shows up as a failed step or comparison.
    bool ready() const { return !ftpPort.isEmpty() && !ftpsPort.isEmpty() && !sftpPort.isEmpty(); }
};

// Another key's and another certificate's fingerprint, well formed.
const char* kOtherKey = "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU";
// The two literals join into one string of 32 hex pairs, the length of a SHA-256 digest. The colon
// closing the first half is needed, or "FF" and "00" would run together.
const char* kOtherCertificate = "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:"
                                "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF";

} // namespace

class OffsiteTrialTest : public QObject {
    Q_OBJECT

    vardelo::testing::TempDir dir;
    // Shared by every window these tests open. press() empties the messages and questions, but the
    // preset answer carries over from one press to the next until a test changes it.
    vardelo::testing::RecordingPrompts prompts;
    vardelo::platform::SecretBox secrets{dir / "key"};
    // Has to stay below dir and secrets: members are built in the order they are declared, and
    // this initializer uses both. The settings path lies in the temporary folder, so the tests do
    // not touch a real configuration.
    vardelo::core::SettingsService service{dir / "vardelo-backup.ini", secrets, {}};
    Servers servers;

    // Only fills in the widgets; nothing is tried until press(). Every field is written, even with
    // an empty value, so a window used for several cases keeps nothing from the one before.
    void type(vardelo::ui::TFconfigurar& w, int transport, const QString& port, const QString& user,
              const QString& password, const QString& folder, const QString& pin) {
        // The index is the transport: 0 for FTP, 1 for FTPS, 2 for SFTP. It is set ahead of the
        // text fields so that the typed values have the last word, whatever a change of transport
        // does to them.
        child<QComboBox>(&w, "cbtransporte")->setCurrentIndex(transport);
        child<QLineEdit>(&w, "edftpservidor")->setText("127.0.0.1");
        child<QLineEdit>(&w, "edftpporta")->setText(port);
        child<QLineEdit>(&w, "edftpusuario")->setText(user);
        child<QLineEdit>(&w, "edftpsenha")->setText(password);
        child<QLineEdit>(&w, "edftppasta")->setText(folder);
        child<QLineEdit>(&w, "edimpressao")->setText(pin);
    }

    // Presses "Testar envio" and gives back what it showed; the window's events go on meanwhile.
    QString press(vardelo::ui::TFconfigurar& w) {
        // Without this, the count of exactly one answer below would include earlier presses, and
        // front() would give back an old text.
        prompts.messages.clear();
        prompts.questions.clear();
        bool eventsWentOn = false;
        auto* button = child<QPushButton>(&w, "btnTestarEnvio");
        bool disabledDuringTheWait = false;
        // click() returns only after the button's handler has finished, so this zero timer can
        // fire in time only if the handler lets events through while the server is being tried. It
        // samples the button at that moment, which is how the disabled state during the wait is
        // seen.
        QTimer::singleShot(0, &w, [&] {
            eventsWentOn = true;
            disabledDuringTheWait = !button->isEnabled();
        });
        button->click();
        // The QtTest macros leave the enclosing function with a plain return when they fail, which
        // does not compile in a function returning QString. The lambda gives them a void function
        // to return from.
        [&] {
            QVERIFY(eventsWentOn);
            QVERIFY(disabledDuringTheWait);
            QVERIFY(button->isEnabled());
            QCOMPARE(QApplication::overrideCursor(), nullptr);
            // A press ends in one message or one question, not both and not neither. The choice
            // made in the return statement depends on this.
            QCOMPARE(prompts.messages.size() + prompts.questions.size(), 1);
        }();
        // A question comes back as "caption: text", a message as its text alone. Callers search
        // within the result and do not compare it whole.
        return prompts.messages.isEmpty() ? prompts.questions.front()
                                          : prompts.messages.front().text;
    }

private slots:
    // QtTest runs this before the tests, and a failure or skip here keeps them all from running.
    // Missing servers are a skip on a developer's machine but a failure under CI, where a silent
    // skip would pass for success.
    void initTestCase() {
        if (!servers.ready()) {
            // QFAIL returns from the function, so the skip below is reached only outside CI.
            if (vardelo::testing::underCi())
                QFAIL("VARDELO_FTP*/VARDELO_SFTP_* not set: run ./test");
            QSKIP("VARDELO_FTP*/VARDELO_SFTP_* not set: run ./test or "
                  "tests/servers/start-servers.sh");
        }
    }

    // Each transport with the right values, a wrong password, a wrong pin and a folder that
    // cannot be written: the step that failed and the server's reason are shown.
    void eachStepShowsItsOutcome() {
        // With a null failedStep the row is a success and its reason is not read. Otherwise the
        // row passes only if the named step is the one that fails, so a wrong password that got as
        // far as writing the file would be caught.
        const struct {
            const char* name;
            int transport;
            QString port, user, password, folder, pin;
            const char* failedStep; // nullptr: every step goes through
            const char* reason;
        } cases[] = {
            {"ftp", 0, servers.ftpPort, servers.ftpUser, servers.ftpPassword, "teste/loja1", "",
             nullptr, nullptr},
            {"ftp senha errada", 0, servers.ftpPort, servers.ftpUser, "errada", "", "",
             "Conexão, impressão do servidor e login", "Login recusado"},
            {"ftp sem escrita", 0, servers.ftpPort, servers.ftpReadOnly, servers.ftpPassword, "",
             "", "Gravar arquivo de teste", "STOR recusado: 550"},
            {"ftps", 1, servers.ftpsPort, servers.ftpsUser, servers.ftpsPassword, "loja1",
             servers.ftpsPin, nullptr, nullptr},
            {"ftps senha errada", 1, servers.ftpsPort, servers.ftpsUser, "errada", "",
             servers.ftpsPin, "Conexão, impressão do servidor e login", "Login recusado"},
            {"ftps outra impressão", 1, servers.ftpsPort, servers.ftpsUser, servers.ftpsPassword,
             "", kOtherCertificate, "Conexão, impressão do servidor e login",
             "não confere com a impressão configurada"},
            {"sftp", 2, servers.sftpPort, servers.sftpUser, servers.sftpPassword, "loja1",
             servers.sftpPin, nullptr, nullptr},
            {"sftp senha errada", 2, servers.sftpPort, servers.sftpUser, "errada", "",
             servers.sftpPin, "Conexão, impressão do servidor e login", ""},
            {"sftp outra impressão", 2, servers.sftpPort, servers.sftpUser, servers.sftpPassword,
             "", kOtherKey, "Conexão, impressão do servidor e login",
             "não confere com a impressão configurada"},
            {"sftp sem escrita", 2, servers.sftpPort, servers.sftpUser, servers.sftpPassword,
             "somente-leitura", servers.sftpPin, "Gravar arquivo de teste", "SFTP"},
        };
        // A folder of the SFTP account that the account cannot write (the test's own, mode 0555).
        const std::filesystem::path readOnly = servers.sftpHome.toStdString() + "/somente-leitura";
        // An existing folder is no error here, so the test can be repeated against the same server
        // although the folder stays behind.
        std::filesystem::create_directories(readOnly);
        // Mode 0555 leaves read and search but takes write away. The account can still log in and
        // enter the folder, so the failure falls on the writing step and not on an earlier one.
        std::filesystem::permissions(readOnly, std::filesystem::perms(0555));
        // One window serves all the rows, which also shows that a failed try does not spoil the
        // next one.
        vardelo::ui::TFconfigurar w(service, prompts);
        for (const auto& c : cases) {
            type(w, c.transport, c.port, c.user, c.password, c.folder, c.pin);
            const QString shown = press(w);
            // Every row that needs a pin supplies one, so no confirmation may come up. As press()
            // expects one answer, no question also means there is a message for front() to read.
            QVERIFY2(prompts.questions.isEmpty(), c.name);
            if (!c.failedStep) {
                QCOMPARE(prompts.messages.front().icon,
                         vardelo::ui::UserPrompts::Icon::Information);
                // "Pasta " is only the beginning of its line; what follows it is left open because
                // it differs between rows.
                for (const char* step : {"Conexão, impressão do servidor e login", "Pasta ",
                                         "Gravar arquivo de teste", "Apagar arquivo de teste"})
                    QVERIFY2(shown.contains(QStringLiteral("OK — ") + QString::fromUtf8(step)),
                             qPrintable(shown));
                QVERIFY2(!shown.contains(QStringLiteral("FALHOU")), qPrintable(shown));
                continue;
            }
            QVERIFY2(prompts.messages.front().icon == vardelo::ui::UserPrompts::Icon::Error,
                     qPrintable(QString::fromUtf8(c.name) + ": " + shown));
            // The failed step is the last line of steps, its reason on it.
            const QString failed =
                shown.section(QStringLiteral("FALHOU — "), 1).section('\n', 0, 0);
            // The colon after the step makes its whole name match, not just a beginning. For "ftp
            // senha errada" the line has to start with "Conexão, impressão do servidor e login: "
            // and hold "Login recusado" somewhere.
            QVERIFY2(failed.startsWith(QString::fromUtf8(c.failedStep) + QStringLiteral(": ")) &&
                         failed.contains(QString::fromUtf8(c.reason)),
                     qPrintable(QString::fromUtf8(c.name) + ": " + shown));
            QVERIFY2(shown.contains(QStringLiteral("falharia")), qPrintable(shown));
            // "errada" is the wrong password typed in some rows. It must not be repeated in the
            // text shown, not even as part of the server's answer.
            QVERIFY2(!shown.contains(QStringLiteral("errada")), qPrintable(shown));
        }
        // Every test file was removed; the folder asked for was made, level by level.
        QVERIFY(std::filesystem::is_directory(servers.ftpRoot.toStdString() + "/teste/loja1"));
        // is_empty() throws for a path that does not exist, so this also proves that the FTPS and
        // SFTP folders were made. A leftover test file in one of them fails the check.
        for (const QString& folder : {servers.ftpRoot + "/teste/loja1", servers.ftpsHome + "/loja1",
                                      servers.sftpHome + "/loja1"})
            QVERIFY2(std::filesystem::is_empty(folder.toStdString()), qPrintable(folder));
    }

    // No pin: the key or certificate the server showed is offered; declined, the field stays
    // empty; confirmed, the field holds it and the next try goes through. Nothing is saved.
    void withoutAPinThePresentedOneIsOfferedAndPinnedOnlyWhenConfirmed() {
        // Plain FTP has no row, having neither key nor certificate to confirm.
        const struct {
            int transport;
            QString port, user, password, expectedPin;
        } cases[] = {
            {1, servers.ftpsPort, servers.ftpsUser, servers.ftpsPassword, servers.ftpsPin},
            {2, servers.sftpPort, servers.sftpUser, servers.sftpPassword, servers.sftpPin},
        };
        for (const auto& c : cases) {
            // A new window for each transport, so the pin confirmed for FTPS cannot be in the
            // field when SFTP starts.
            vardelo::ui::TFconfigurar w(service, prompts);
            type(w, c.transport, c.port, c.user, c.password, "loja1", "");
            auto* pin = child<QLineEdit>(&w, "edimpressao");
            // Three presses follow: one declined, one confirmed, and one with the confirmed pin in
            // the field.
            prompts.answer = false;
            QString shown = press(w);
            QVERIFY2(shown.contains(QStringLiteral("Confiar nesta impressão?")), qPrintable(shown));
            QVERIFY2(shown.contains(c.expectedPin), qPrintable(shown));
            QVERIFY(pin->text().isEmpty());

            prompts.answer = true;
            shown = press(w);
            QVERIFY2(pin->text().contains(c.expectedPin), qPrintable(pin->text()));
            // The pin is now filled in, so this press must end in a message. A second question
            // would mean that the confirmed value was not used.
            shown = press(w);
            QVERIFY2(prompts.messages.size() == 1 && !shown.contains(QStringLiteral("FALHOU")),
                     qPrintable(shown));
            // The temporary folder is shared with the other test, so the file's absence shows that
            // neither trying nor confirming writes the settings.
            QVERIFY(!std::filesystem::exists(dir / "vardelo-backup.ini"));
        }
        prompts.answer = true;
    }
};

// Creates a QApplication, which the widgets need.
QTEST_MAIN(OffsiteTrialTest)
#include "offsite_trial_test.moc"
