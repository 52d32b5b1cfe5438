// Not a test: opens the main window with a few jobs (one needing attention), its context menu
// from the keyboard, the delete question, then the job editor and the settings window over it,
// and saves a picture of the whole screen for each (scripts/screenshots.sh runs it under Xvfb,
// beside a tray).
#include "settings/settings_file.h"
#include "store/sqlite_db.h"
#include "ui/gui_fixture.h"
#include "ui/qt_translations.h"
#include "ui/user_prompts.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>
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
    vardelo::ui::instalaTraducoesDoQt(application);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    ProgramFolder folder;
    vardelo::store::JobRow morning = firebirdJob("/srv/backup/loja/bkp");
    morning.DESCRICAO = "Loja centro - início do dia";
    morning.HORARIO = "08:30";
    morning.DATA_EXECUCAO = "";
    vardelo::store::JobRow weekly = firebirdJob("/srv/backup/vendas/bkp");
    weekly.DIA = "Sexta-feira";
    weekly.HORARIO = "18:45";
    weekly.DESCRICAO = "Vendas (MariaDB) semanal";
    weekly.PROTOCOLO = "1";
    weekly.PORTA = "3306";
    weekly.FTPENVIAR = "S";
    const int loja = folder.addJob(morning);
    folder.addJob(weekly);
    folder.addJob(firebirdJob("/srv/backup/empresa/bkp"));
    // The first job's last run failed: its row is marked.
    {
        vardelo::platform::SecretBox secrets(folder.keyFile());
        vardelo::store::JobStore base(folder.dir / "agendamento.sdb", secrets);
        if (base.PreparaSaude()) {
            auto saude = base.saude();
            saude.gravaFalha(loja, "2024-03-05 08:30:00", "Teste do servidor",
                             "Endereço Ip :192.168.10.20 Não localizado.");
        }
    }
    auto window = folder.window();
    window->FormCreate();
    window->findChild<QAction*>("Opo11")->trigger();
    auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
    grid->item(0, 4)->setText(QStringLiteral("Endereço Ip :192.168.10.20\r\nNão localizado."));
    grid->setCurrentCell(1, 1);
    pause(1000);
    bool ok = saveScreen(out + QStringLiteral("/main.png"));

    // The grid's menu as the keyboard opens it (Shift+F10), its first item highlighted.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
    pause(500);
    ok = saveScreen(out + QStringLiteral("/menu.png")) && ok;
    window->findChild<QMenu*>("PopupMenu2")->close();

    // The question before a job is deleted, with Qt's own buttons.
    whenModalOpens(out + QStringLiteral("/excluir.png"));
    vardelo::ui::WidgetPrompts().ask(QStringLiteral("Mensagem"),
                                     QStringLiteral("Excluir o agendamento ‘Vendas (MariaDB) "
                                                    "semanal’?"));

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
        values.smtpServidor = "smtp.exemplo.com.br";
        values.smtpPorta = "587";
        values.smtpUsuario = "avisos";
        values.smtpSenha = "alheia";
        values.smtpTls = true;
        values.avisoDe = "backup@loja.com.br";
        values.avisoPara = "ti@loja.com.br";
        values.avisoUrl = "https://monitor.exemplo.com.br/aviso";
        vardelo::settings::writeSettingsFile(
            folder.dir / "vardelo-backup.ini", values,
            vardelo::platform::SecretBox(folder.dir / "outra" / "key"));
    }
    whenModalOpens(out + QStringLiteral("/settings-password-warning.png"));
    window->findChild<QPushButton*>("SpeedButton1")->click();
    return ok ? 0 : 1;
}
