// Not a test: opens the main window with a few jobs (one needing attention), its context menu
// from the keyboard, the delete question, then the job editor and the settings window over it,
// a run packing, a failed run and the log viewer, and saves a picture of the whole screen for
// each (scripts/screenshots.sh runs it under Xvfb, beside a tray). The runs' stages are pretend
// ones, so nothing but the program's own windows is needed.
#include "core/fake_stages.h"
#include "settings/settings_file.h"
#include "store/sqlite_db.h"
#include "ui/gui_fixture.h"
#include "ui/qt_translations.h"
#include "ui/status_delegate.h"
#include "ui/tfhistorico.h"
#include "ui/tfregistro.h"
#include "ui/user_prompts.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QtTest/QTest>
#include <atomic>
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

// Takes the picture once the modal window has been painted (after `prepare`, such as turning to
// a page), then closes it.
void whenModalOpens(const QString& file, std::function<void(QWidget*)> prepare = {}) {
    auto* poll = new QTimer;
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, [poll, file, prepare] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        poll->stop();
        poll->deleteLater();
        if (prepare)
            prepare(modal);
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
    // Packing holds at 45 % while the picture of a run is taken; the copy fails as a server
    // refusing the login would make it.
    vardelo::core::test::FakeStages stages;
    vardelo::core::test::Gate packed;
    std::atomic<bool> holdPacking{false};
    stages.during = [&](vardelo::model::Step step, vardelo::model::ProgressSink& progress,
                        std::stop_token) {
        if (step != vardelo::model::Step::Pack || !holdPacking)
            return;
        progress.report({vardelo::model::Step::Pack, 45, 100});
        packed.wait(std::chrono::seconds(60));
    };
    stages.failWith(vardelo::model::Step::Send,
                    "Login recusado pelo servidor: 530 Login incorrect.");
    stages.copyLog = folder.dir / "vendas" / "bkp_05032024_1_ftp.txt";
    std::filesystem::create_directories(folder.dir / "vendas");
    folder.stages = &stages;
    vardelo::ui::WidgetPrompts widgets;
    folder.otherPrompts = &widgets;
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
    weekly.ARQUIVOSALVO = (folder.dir / "vendas" / "bkp").string();
    const int loja = folder.addJob(morning);
    folder.addJob(weekly);
    folder.addJob(firebirdJob("/srv/backup/empresa/bkp"));
    // A day typed by an older program: the clock never meets it, and the row says so.
    vardelo::model::Job typedByHand = firebirdJob("/srv/backup/filial/bkp");
    typedByHand.DIA = "ter";
    typedByHand.DESCRICAO = "Filial (dia digitado à mão)";
    folder.addJob(typedByHand);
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
    {
        vardelo::settings::SettingsText ftp;
        ftp[vardelo::settings::Setting::EnviaFtp] = "1";
        ftp[vardelo::settings::Setting::FtpServidor] = "ftp.exemplo.com.br";
        ftp[vardelo::settings::Setting::FtpUsuario] = "loja";
        ftp[vardelo::settings::Setting::LimparApos] = "7";
        vardelo::settings::writeSettingsFile(folder.dir / "vardelo-backup.ini", ftp,
                                             vardelo::platform::SecretBox(folder.keyFile()));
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

    // The second page: drills, metrics and the off-site copy's age recipients.
    {
        vardelo::settings::SettingsText values;
        values[vardelo::settings::Setting::EnviaFtp] = "1";
        values[vardelo::settings::Setting::FtpServidor] = "ftp.exemplo.com.br";
        values[vardelo::settings::Setting::FtpUsuario] = "loja";
        values[vardelo::settings::Setting::LimparApos] = "7";
        values[vardelo::settings::Setting::ConferenciaAtiva] = "1";
        values[vardelo::settings::Setting::ConfMysqlUsuario] = "conferente";
        values[vardelo::settings::Setting::ConfFbPasta] = "/var/lib/firebird/conferencia";
        values[vardelo::settings::Setting::MetricasPasta] = "/var/lib/prometheus/node-exporter";
        values[vardelo::settings::Setting::Destinatarios] =
            "age1rpcj5aqrs64nu897dnv0s77vfvfucpz3dyegsssfq9cg94ew9drqq2dmw7";
        vardelo::settings::writeSettingsFile(folder.dir / "vardelo-backup.ini", values,
                                             vardelo::platform::SecretBox(folder.keyFile()));
    }
    whenModalOpens(out + QStringLiteral("/settings-conferencia.png"), [](QWidget* modal) {
        modal->findChild<QTabWidget*>(QStringLiteral("abas"))->setCurrentIndex(1);
    });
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
        vardelo::settings::SettingsText values;
        values[vardelo::settings::Setting::FtpServidor] = "ftp.exemplo.com.br";
        values[vardelo::settings::Setting::FtpUsuario] = "loja";
        values[vardelo::settings::Setting::FtpSenha] = "alheia";
        values[vardelo::settings::Setting::EnviaFtp] = "1";
        values[vardelo::settings::Setting::AvisoSmtpServidor] = "smtp.exemplo.com.br";
        values[vardelo::settings::Setting::AvisoSmtpPorta] = "587";
        values[vardelo::settings::Setting::AvisoSmtpUsuario] = "avisos";
        values[vardelo::settings::Setting::AvisoSmtpSenha] = "alheia";
        values[vardelo::settings::Setting::AvisoSmtpTls] = "1";
        values[vardelo::settings::Setting::AvisoDe] = "backup@loja.com.br";
        values[vardelo::settings::Setting::AvisoPara] = "ti@loja.com.br";
        values[vardelo::settings::Setting::AvisoUrl] = "https://monitor.exemplo.com.br/aviso";
        vardelo::settings::writeSettingsFile(
            folder.dir / "vardelo-backup.ini", values,
            vardelo::platform::SecretBox(folder.dir / "outra" / "key"));
    }
    whenModalOpens(out + QStringLiteral("/settings-password-warning.png"));
    window->findChild<QPushButton*>("SpeedButton1")->click();

    auto* tray = window->findChild<QSystemTrayIcon*>("SystrayIcon");
    auto* verRegistro = window->findChild<QAction*>("MenuVerRegistro");
    // A run packing: the bar behind its status text and the tray's tooltip.
    holdPacking = true;
    grid->setCurrentCell(0, 1);
    window->findChild<QAction*>("MenuItem1")->trigger();
    for (int i = 0;
         i < 200 && !grid->item(0, 4)->data(vardelo::ui::StatusDelegate::FractionRole).isValid();
         ++i)
        pause(50);
    grid->setCurrentCell(2, 1);
    QToolTip::showText(tray->geometry().isValid() ? tray->geometry().topLeft() - QPoint(260, 60)
                                                  : window->geometry().bottomRight(),
                       tray->toolTip());
    pause(800);
    ok = saveScreen(out + QStringLiteral("/progresso.png")) && ok;
    QToolTip::hideText();
    packed.open();
    holdPacking = false;
    while (window->execucoesEmCurso())
        pause(50);

    // A failed copy: the warning balloon, and the reason in the row's tooltip.
    grid->setCurrentCell(1, 1);
    window->findChild<QAction*>("MenuItem1")->trigger();
    while (window->execucoesEmCurso())
        pause(50);
    pause(500);
    QTableWidgetItem* failed = grid->item(1, 3);
    QToolTip::showText(grid->viewport()->mapToGlobal(grid->visualItemRect(failed).center()),
                       failed->toolTip(), grid);
    pause(800);
    ok = saveScreen(out + QStringLiteral("/falha.png")) && ok;
    QToolTip::hideText();

    // The last run's logs.
    vardelo::testing::writeFile(
        stages.copyLog,
        "Iniciando\r\nServidor conectado ftp.exemplo.com.br\r\nPorta usada 21\r\n"
        "Exception: Login recusado pelo servidor: 530 Login incorrect.\r\n"
        "Current FTP directory: \r\nApagando arquivo do servidor\r\n"
        "Iniciando o envio " +
            (folder.dir / "vendas" / "bkp_05032024_1.zip").string() +
            " tamanho 48213 para /vendas/bkp_05032024_1.zip\r\n"
            "Falha no envio: sem conexão com o servidor\r\nErro enviado arquivo\r\n"
            "Limpeza não executada: o arquivo não chegou inteiro ao servidor\r\nSair.\r\n");
    verRegistro->trigger();
    // It places itself over the main window.
    if (auto* viewer = window->findChild<vardelo::ui::TFRegistro*>())
        viewer->activateWindow();
    pause(800);
    ok = saveScreen(out + QStringLiteral("/registro.png")) && ok;
    if (auto* viewer = window->findChild<vardelo::ui::TFRegistro*>())
        viewer->close();

    // The failed copy's job's history, over the main window.
    window->findChild<QAction*>("MenuHistorico")->trigger();
    if (auto* historico = window->findChild<vardelo::ui::TFHistorico*>())
        historico->activateWindow();
    pause(800);
    ok = saveScreen(out + QStringLiteral("/historico.png")) && ok;
    if (auto* historico = window->findChild<vardelo::ui::TFHistorico*>())
        historico->close();

    // The tray's menu, opened by its icon.
    auto* bandeja = window->findChild<QMenu*>("PopupMenu1");
    bandeja->popup(tray->geometry().isValid()
                       ? tray->geometry().topLeft() - QPoint(0, bandeja->sizeHint().height())
                       : window->geometry().bottomRight());
    pause(800);
    ok = saveScreen(out + QStringLiteral("/bandeja.png")) && ok;
    bandeja->close();
    return ok ? 0 : 1;
}
