// Desktops that change under the program: a tray that comes late or goes, and no tray at all,
// where balloons become the desktop's notices. Runs on a private session bus (dbus-run-session).
#include "ui/desktop_notifications.h"
#include "ui/gui_fixture.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSystemTrayIcon>
#include <QtTest>

using vardelo::testing::ProgramFolder;
using vardelo::ui::AvisosDaArea;

namespace {

// Stands in for a desktop's notification daemon, which needs a screen of its own.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        uint replaces;
        QString summary, body;
    };
    QList<Call> calls;

public slots:
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int) {
        calls.append({replaces, summary, body});
        return 40 + static_cast<uint>(calls.size());
    }
};

const QString kService = QStringLiteral("org.freedesktop.Notifications");

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void aTrayThatComesLateTakesOverAndOneThatGoesShowsTheWindow() {
        ProgramFolder folder;
        folder.systemTray = false;
        auto window = folder.window();
        window->FormCreate();
        QVERIFY(window->isVisible());

        window->bandejaMudou(true);
        window->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(!window->isVisible()); // minimising now goes to the tray
        emit window->findChild<QSystemTrayIcon*>("SystrayIcon")->activated(
            QSystemTrayIcon::Trigger);
        QVERIFY(window->isVisible());
        QVERIFY(!window->close()); // so does the close box
        QVERIFY(!window->isVisible());
        QCOMPARE(window->windowType(), Qt::Tool);

        window->bandejaMudou(false);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowType(), Qt::Window); // back in the taskbar
        QVERIFY(folder.prompts.questions.isEmpty());
    }

    void withoutATrayBalloonsBecomeDesktopNoticesReplacingEachOther() {
        QDBusConnection service =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("daemon"));
        QVERIFY2(service.isConnected(), "no session bus: run under dbus-run-session");
        FakeNotifications daemon;
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &daemon,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(kService));

        QStringList printed;
        AvisosDaArea area([&](const QString& t, const QString& x) { printed << t + ": " + x; });
        // Given at once, as a run's last stages are: the first is shown, the ones after it
        // wait for its number, and only the newest of those follows, replacing it.
        for (const char* text : {"Iniciando.", "Executando", "Executado com sucesso", "Fim"})
            area.mostra(QStringLiteral("Backup"), QString::fromUtf8(text));
        QTRY_COMPARE(daemon.calls.size(), 2);
        QCOMPARE(daemon.calls[0].replaces, 0u);
        QCOMPARE(daemon.calls[0].summary, QStringLiteral("Backup"));
        QCOMPARE(daemon.calls[0].body, QStringLiteral("Iniciando."));
        QCOMPARE(daemon.calls[1].replaces, 41u); // the first notice's number
        QCOMPARE(daemon.calls[1].body, QStringLiteral("Fim"));
        QVERIFY(printed.isEmpty());

        // The program's own prompts reach it when there is no tray to show a balloon.
        vardelo::ui::WidgetPrompts prompts;
        prompts.balloon(nullptr, QStringLiteral("Backup"), QStringLiteral("Executando"), false);
        QTRY_COMPARE(daemon.calls.size(), 3);
        QCOMPARE(daemon.calls[2].body, QStringLiteral("Executando"));

        // No notification service on the bus: the fallback says it.
        QVERIFY(service.unregisterService(kService));
        area.mostra(QStringLiteral("Backup"), QStringLiteral("Fim"));
        QTRY_COMPARE(printed, QStringList{QStringLiteral("Backup: Fim")});
        QCOMPARE(daemon.calls.size(), 3);
    }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
