// Not a test: opens the main window with a few jobs, then the job editor and
// the settings window over it, and saves a picture of the whole screen for
// each (scripts/screenshots.sh runs it under Xvfb, beside a tray).
#include "settings/settings_file.h"
#include "store/sqlite_db.h"
#include "ui/gui_fixture.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>
#include <functional>

using vardelo::testing::firebirdJob;
using vardelo::testing::ProgramFolder;

namespace {

bool saveScreen(const QString& file) {
    QApplication::processEvents();
    QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    const bool saved = picture.save(file, "PNG");
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
    return saved;
}

// Takes the picture once the modal window has been painted, then closes it.
void whenModalOpens(const QString& file) {
    auto* poll = new QTimer;
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, [poll, file] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        poll->stop();
        poll->deleteLater();
        QTimer::singleShot(500, modal, [modal, file] {
            saveScreen(file);
            modal->close();
        });
    });
    poll->start();
}

void pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    ProgramFolder folder;
    vardelo::model::Job morning = firebirdJob("/srv/backup/loja/bkp");
    morning.DESCRICAO = "Loja centro - início do dia";
    morning.HORARIO = "08:30";
    morning.DATA_EXECUCAO = "";
    vardelo::model::Job weekly = firebirdJob("/srv/backup/vendas/bkp");
    weekly.DIA = "Sexta-feira";
    weekly.HORARIO = "18:45";
    weekly.DESCRICAO = "Vendas (MariaDB) semanal";
    weekly.PROTOCOLO = "1";
    weekly.PORTA = "3306";
    weekly.FTPENVIAR = "S";
    folder.addJob(morning);
    folder.addJob(weekly);
    folder.addJob(firebirdJob("/srv/backup/empresa/bkp"));
    auto window = folder.window();
    window->FormCreate();
    window->findChild<QAction*>("Opo11")->trigger();
    auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
    grid->setCurrentCell(1, 1);
    pause(1000);
    bool ok = saveScreen(out + QStringLiteral("/main.png"));

    whenModalOpens(out + QStringLiteral("/editor.png"));
    window->findChild<QAction*>("MenuItem2")->trigger();
    whenModalOpens(out + QStringLiteral("/settings.png"));
    window->findChild<QPushButton*>("SpeedButton1")->click();

    // A job whose stored password was protected under another user's key.
    {
        vardelo::platform::SecretBox other(folder.dir / "outra" / "key");
        vardelo::store::Database db(folder.dir / "agendamento.sdb");
        vardelo::store::Statement update(db, "update agendamento set SENHA = :S where ID = 2");
        update.bind("S", other.protect("alheia"));
        update.run();
    }
    whenModalOpens(out + QStringLiteral("/editor-password-warning.png"));
    window->findChild<QAction*>("MenuItem2")->trigger();

    {
        vardelo::settings::SettingsFileValues values;
        values.ftpServidor = "ftp.exemplo.com.br";
        values.ftpUsuario = "loja";
        values.ftpSenha = "alheia";
        values.enviaFtp = true;
        vardelo::settings::writeSettingsFile(
            folder.dir / "vardelo-backup.ini", values,
            vardelo::platform::SecretBox(folder.dir / "outra" / "key"));
    }
    whenModalOpens(out + QStringLiteral("/settings-password-warning.png"));
    window->findChild<QPushButton*>("SpeedButton1")->click();
    return ok ? 0 : 1;
}
