// The settings window's "Testar" buttons against loopback SMTP and HTTP servers.
#include "settings/settings_table.h"
#include "support/notice_servers.h"
#include "ui/editor_fixture.h"
#include "ui/tfconfigurar.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using vardelo::settings::Setting;
using vardelo::testing::child;

class NoticeTestButtonsTest : public QObject {
    Q_OBJECT

private slots:
    // Goes through refusal, success and failure in turn. The prompts are shared by both windows,
    // so the message count runs on from 2 to 4 to 5 and the indexes below follow it.
    void eachButtonSendsOneTestNoticeOrSaysWhyNot() {
        vardelo::testing::TempDir dir;
        vardelo::testing::RecordingPrompts prompts;
        vardelo::platform::SecretBox secrets(dir / "key");
        const auto ini = dir / "vardelo-backup.ini";
        vardelo::testing::NoticeServers servers(dir / "servidores");
        QVERIFY(servers.ready());

        // Made before the ini file has any values. The second window uses the same service, so it
        // must see what is written to the file later.
        vardelo::core::SettingsService service(ini, secrets, {});
        vardelo::ui::TFconfigurar empty(service, prompts);
        // With no settings stored, both buttons name the missing field and send nothing.
        child<QPushButton>(&empty, "btnTestarEmail")->click();
        child<QPushButton>(&empty, "btnTestarWeb")->click();
        QCOMPARE(prompts.messages.size(), 2);
        QCOMPARE(prompts.messages[0].text, QStringLiteral("Informe o Servidor SMTP."));
        QCOMPARE(prompts.messages[1].text, QStringLiteral("Informe a URL do aviso web."));

        vardelo::settings::SettingsText values;
        values[Setting::AvisoSmtpServidor] = "127.0.0.1";
        // The ports come from the running servers, so they are not fixed in the test.
        values[Setting::AvisoSmtpPorta] = std::to_string(servers.smtpPort);
        values[Setting::AvisoSmtpUsuario] = "avisos";
        values[Setting::AvisoSmtpSenha] = "senha-do-smtp";
        values[Setting::AvisoDe] = "backup@empresa.invalid";
        values[Setting::AvisoPara] = "ti@empresa.invalid";
        values[Setting::AvisoUrl] = "http://127.0.0.1:" + std::to_string(servers.httpPort) + "/t";
        const Setting keys[] = {Setting::AvisoSmtpServidor, Setting::AvisoSmtpPorta,
                                Setting::AvisoSmtpUsuario,  Setting::AvisoSmtpSenha,
                                Setting::AvisoDe,           Setting::AvisoPara,
                                Setting::AvisoUrl};
        // Uses the same secret box as the service, so what is stored here can be read back there.
        vardelo::settings::writeSettings(ini, values, keys, secrets);

        vardelo::ui::TFconfigurar window(service, prompts);
        child<QPushButton>(&window, "btnTestarEmail")->click();
        child<QPushButton>(&window, "btnTestarWeb")->click();
        QCOMPARE(prompts.messages.size(), 4);
        QCOMPARE(prompts.messages[2].text, QStringLiteral("Aviso de teste enviado por e-mail."));
        QCOMPARE(prompts.messages[3].text, QStringLiteral("Aviso de teste enviado à URL."));
        const auto mails = servers.received("mail", ".txt");
        QCOMPARE(mails.size(), std::size_t{1});
        QVERIFY(mails[0].find("Teste de aviso") != std::string::npos);
        // The password serves to log in to the server and must not turn up in the mail.
        QVERIFY(mails[0].find("senha-do-smtp") == std::string::npos);
        QCOMPARE(servers.received("web", ".json").size(), std::size_t{1});

        // What is typed counts, saved or not; the notice is sent off the window's thread (the
        // window's events go on meanwhile) and a failure shows its reason.
        child<QLineEdit>(&window, "edavisourl")->setText("http://127.0.0.1:1/t");
        bool eventsWentOn = false;
        // Fires only if events are handled while click() is still running, because the flag is
        // checked right after it returns.
        QTimer::singleShot(0, &window, [&] { eventsWentOn = true; });
        child<QPushButton>(&window, "btnTestarWeb")->click();
        QVERIFY(eventsWentOn);
        QCOMPARE(prompts.messages.size(), 5);
        QCOMPARE(prompts.messages[4].icon, vardelo::ui::UserPrompts::Icon::Error);
        QVERIFY2(prompts.messages[4].text.size() > 10, qPrintable(prompts.messages[4].text));
        // Still the one notice from before, so the failed attempt did not go to the stored address
        // instead.
        QCOMPARE(servers.received("web", ".json").size(), std::size_t{1});
        // The wait cursor must be taken back after a failure too, or the program would go on
        // looking busy.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

QTEST_MAIN(NoticeTestButtonsTest)
#include "notice_test_buttons_test.moc"
