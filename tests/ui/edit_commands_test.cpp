// The main window's New, Edit and Settings commands with the real job editor
// and settings window, answered while they are open.
#include "settings/settings_holder.h"
#include "ui/editor_fixture.h"
#include "ui/gui_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <sys/stat.h>

using vardelo::testing::child;
using vardelo::testing::firebirdJob;
using vardelo::testing::ProgramFolder;
using vardelo::testing::readFile;
using vardelo::testing::writeFile;

namespace {

const QString kPaused = QStringLiteral("Vardelo Back-Up Monitoramento : Pausado");
const QString kActive = QStringLiteral("Vardelo Back-Up Monitoramento : Ativo");

// Runs answer with the modal window as soon as it is open.
void whenModalOpens(std::function<void(QWidget*)> answer) {
    // The timer has no parent and answers one modal window, then deletes itself. Call this before
    // the command that opens the window, because a modal window holds its caller until it closes.
    // A test that opens two windows queues two answers, one before each command.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopping before the answer keeps a second tick from answering again if the answer
            // itself runs the event loop. The timer is inside its own signal here, so it goes
            // through deleteLater rather than delete.
            poll->stop();
            poll->deleteLater();
            answer(modal);
        }
    });
    poll->start();
}

// child only warns and returns null for an unknown name, so the button must exist in the window
// under exactly this object name.
void click(QWidget* window, const char* button) {
    child<QPushButton>(window, button)->click();
}

// A gbak that holds its run in the "extracting" stage until told to finish.
void installHeldGbak(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "tools");
    // The script polls for the release file every 0.1 s, at most 600 times, so it ends by itself
    // after about a minute even if a failed check leaves the test before the file is written. It
    // then writes a small archive to each argument ending in .bck and exits with 0, which makes
    // the run look like a good dump.
    writeFile(dir / "tools" / "gbak",
              "#!/bin/sh\n"
              "i=0\n"
              "while [ ! -e '" +
                  (dir / "release").string() +
                  "' ] && [ $i -lt 600 ]; do\n"
                  "  sleep 0.1; i=$((i+1))\n"
                  "done\n"
                  "for a in \"$@\"; do case \"$a\" in *.bck) echo dados > \"$a\";; esac; done\n"
                  "exit 0\n");
    ::chmod((dir / "tools" / "gbak").c_str(), 0755);
    // GBAK names the folder that holds the program, not the program file itself.
    writeFile(dir / "vardelo-backup.ini", "[CONFIG]\nGBAK=" + (dir / "tools").string() + "\n");
}

} // namespace

// Each test builds its own program folder and window and triggers the commands through the real
// buttons and menu actions. Where a command should open a window, the answer is queued first and
// the results are checked after the command returns, when the window has closed. The refusal test
// queues none, since nothing may open there.
class EditCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void newSavesWithTheClockPausedAndReloadsTheGrid() {
        ProgramFolder folder;
        folder.addJob(firebirdJob(folder.dir / "a"));
        auto window = folder.window();
        window->FormCreate();
        window->show();
        // These start with values that fail the checks below, so a test whose editor never opened
        // cannot pass: the caption is empty, the timer counts as running and the offset is 99
        // pixels each way.
        QString captionWhileOpen;
        bool timerWhileOpen = true;
        QPoint offCentre(99, 99);
        // The answer captures locals by reference. That holds because the click below returns only
        // once the editor has closed, while they are all still alive.
        whenModalOpens([&](QWidget* editor) {
            offCentre = editor->frameGeometry().center() - window->frameGeometry().center();
            captionWhileOpen = window->windowTitle();
            timerWhileOpen = window->findChild<QTimer*>("Timer1")->isActive();
            child<QLineEdit>(editor, "edDescricao")->setText("Nova");
            child<QComboBox>(editor, "cbDia")->setCurrentText("Domingo");
            child<QLineEdit>(editor, "edHorario")->setText("07:15");
            child<QLineEdit>(editor, "edPorta")->setText("3050");
            child<QLineEdit>(editor, "edIp")->setText("127.0.0.1");
            child<QLineEdit>(editor, "edBasedados")->setText("/dados/nova.fdb");
            child<QLineEdit>(editor, "edArquivoSalvo")->setText("/backup/nova");
            click(editor, "bGravar");
        });
        child<QPushButton>(window.get(), "SpeedButton2")->click();

        QCOMPARE(captionWhileOpen, kPaused);
        QVERIFY(!timerWhileOpen);
        // Centres are whole pixels, so halving an odd width or height can shift each axis by one;
        // 1 + 1 gives the 2 allowed.
        QVERIFY(offCentre.manhattanLength() <= 2); // centred over the main window
        QCOMPARE(window->windowTitle(), kActive);
        QVERIFY(window->findChild<QTimer*>("Timer1")->isActive());
        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        // One job was stored before the window opened and the editor added the second, so the new
        // one is row 1 with ID 2. Column 3 holds the description.
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(1, 3)->text(), QStringLiteral("Nova"));
        QCOMPARE(window->agenda().rows().at(1).ID, std::string("2"));
        QVERIFY(folder.prompts.messages.isEmpty());
    }

    // Opens the same job twice, first leaving by the close box and then saving, so the same typed
    // text must first be dropped and then kept.
    void editOpensTheSelectedJobAndCancelLeavesTheGrid() {
        ProgramFolder folder;
        folder.addJob(firebirdJob(folder.dir / "a"));
        vardelo::model::Job second = firebirdJob(folder.dir / "b");
        second.DESCRICAO = "Segunda";
        folder.addJob(second);
        auto window = folder.window();
        window->FormCreate();
        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        // The edit command works on the current row. Choosing the second one shows that it does
        // not simply open the first job.
        grid->setCurrentCell(1, 1);
        QString shown;
        whenModalOpens([&](QWidget* editor) {
            shown = child<QLineEdit>(editor, "edDescricao")->text();
            child<QLineEdit>(editor, "edDescricao")->setText("Mudada");
            editor->close(); // the close box
        });
        window->findChild<QAction*>("MenuItem2")->trigger();
        QCOMPARE(shown, QStringLiteral("Segunda"));
        QCOMPARE(grid->item(1, 3)->text(), QStringLiteral("Segunda"));
        QCOMPARE(window->windowTitle(), kActive);

        // The earlier answer was used up by the first editor, so the second needs its own.
        whenModalOpens([&](QWidget* editor) {
            child<QLineEdit>(editor, "edDescricao")->setText("Mudada");
            click(editor, "bGravar");
        });
        window->findChild<QAction*>("MenuItem2")->trigger();
        QCOMPARE(grid->item(1, 3)->text(), QStringLiteral("Mudada"));
        QCOMPARE(window->windowTitle(), kActive);

        // No row selected: nothing opens, the clock is not paused.
        grid->setCurrentCell(-1, -1);
        // Pausing and resuming both write the caption, as the checks above show. A marker that
        // survives the command proves that neither happened, which a caption already reading as
        // active could not.
        window->setWindowTitle(QStringLiteral("x"));
        window->findChild<QAction*>("MenuItem2")->trigger();
        QCOMPARE(window->windowTitle(), QStringLiteral("x"));
    }

    void settingsSavedAreLoadedAgainWithoutPausing() {
        ProgramFolder folder;
        auto window = folder.window();
        window->FormCreate();
        QString captionWhileOpen;
        whenModalOpens([&](QWidget* settings) {
            captionWhileOpen = window->windowTitle();
            child<QLineEdit>(settings, "edgbak")->setText("/opt/fb/bin");
            click(settings, "BitBtn1");
        });
        child<QPushButton>(window.get(), "SpeedButton1")->click();
        // This is the plain caption from before any pause. The active caption appears only after
        // an editor has paused the clock and let it go on, so opening the settings touched neither
        // state.
        QCOMPARE(captionWhileOpen, QStringLiteral("Vardelo Back-Up"));
        // The folder was typed without a final slash and is loaded with one: /opt/fb/bin becomes
        // /opt/fb/bin/.
        QCOMPARE(vardelo::settings::processSettings().current()->CfgGbak,
                 std::string("/opt/fb/bin/"));
        QVERIFY(readFile(folder.dir / "vardelo-backup.ini").find("GBAK=/opt/fb/bin") !=
                std::string::npos);

        // Leaving by the other button must drop the typed folder, so the settings in use still
        // hold the one saved before.
        whenModalOpens([&](QWidget* settings) {
            child<QLineEdit>(settings, "edgbak")->setText("/outra");
            click(settings, "BitBtn2");
        });
        child<QPushButton>(window.get(), "SpeedButton1")->click();
        QCOMPARE(vardelo::settings::processSettings().current()->CfgGbak,
                 std::string("/opt/fb/bin/"));
    }

    void newEditAndDeleteAreRefusedWhileAJobExtracts() {
        ProgramFolder folder;
        // The settings file and the pretend gbak must be in place before the job is started below,
        // or the run would not be held.
        installHeldGbak(folder.dir.path());
        folder.addJob(firebirdJob(folder.dir / "a" / "bkp"));
        folder.addJob(firebirdJob(folder.dir / "b" / "bkp"));
        auto window = folder.window();
        window->FormCreate();
        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        grid->setCurrentCell(0, 1);
        window->findChild<QAction*>("MenuItem1")->trigger();
        // The refusals depend on a run being under way, so the test waits until the first job's
        // state says S, where the held gbak keeps it.
        QTRY_VERIFY_WITH_TIMEOUT(window->agenda().situacao(0) == "S", 15000);

        // The idle job is selected on purpose: a run of one job blocks the commands for the others
        // too.
        grid->setCurrentCell(1, 1);
        child<QPushButton>(window.get(), "SpeedButton2")->click();
        window->findChild<QAction*>("MenuItem2")->trigger();
        window->findChild<QAction*>("MenuItem3")->trigger();
        // One message for each of the three commands. No answer is queued, so an editor opening
        // here would hold the test instead of passing unseen.
        QCOMPARE(folder.prompts.messages.size(), 3);
        for (const auto& shown : folder.prompts.messages) {
            QCOMPARE(shown.caption, QStringLiteral("Mensagem"));
            QCOMPARE(shown.text, QStringLiteral("Tarefa em execução,\r\nFavor aguarde o termino."));
        }
        // Both jobs are still there, so the refused delete removed nothing.
        QCOMPARE(window->agenda().QtdeJobs(), 2u);
        QCOMPARE(window->windowTitle(), QStringLiteral("Vardelo Back-Up"));

        // Lets the script leave its loop, then waits for the run to end before the window and the
        // temporary folder are taken down.
        writeFile(folder.dir / "release", "");
        QTRY_VERIFY_WITH_TIMEOUT(!window->execucoesEmCurso(), 30000);
    }
};

QTEST_MAIN(EditCommandsTest)
#include "edit_commands_test.moc"
