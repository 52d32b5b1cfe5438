/*
 * Works the main window through its menu actions and timers, and checks what comes out in the
 * grid, the balloons, the prompts and the files on disk. Each test fills a ProgramFolder with its
 * jobs and tools first, then asks it for the window, calls FormCreate() and acts on widgets found
 * by object name. Runs go on in the background, so the tests poll execucoesEmCurso() before they
 * look at results. The clock is fixed at 05/03/2024 14:07:09, which makes the dates in grid texts
 * and file names predictable.
 */
#include "support/temp_dir.h"
#include "ui/gui_fixture.h"

#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>

using vardelo::model::Job;
using vardelo::testing::firebirdJob;
using vardelo::testing::ProgramFolder;
using vardelo::testing::writeFile;

namespace {

// Stands in for gbak: writes the dump and its -y log where the run asks.
void installFakeGbak(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // Each argument is looked at together with the one before it. For "-y run.log x.bck", "-y" is
    // only remembered, "run.log" then receives the closing line, and "x.bck" receives the dump.
    // The "6 bytes" agree with what echo writes: the five letters of "dados" and a newline.
    writeFile(folder / "gbak", "#!/bin/sh\n"
                               "prev=\n"
                               "for a in \"$@\"; do\n"
                               "  case \"$a\" in *.bck) echo dados > \"$a\";; esac\n"
                               "  [ \"$prev\" = -y ] && echo 'gbak:closing file, committing, and "
                               "finishing. 6 bytes written' > \"$a\"\n"
                               "  prev=$a\n"
                               "done\n"
                               "exit 0\n");
    ::chmod((folder / "gbak").c_str(), 0755);
}

// The GBAK setting names the folder holding the program, not the program itself. Tests call this
// before they create the window.
void useFakeTools(ProgramFolder& folder) {
    installFakeGbak(folder.dir / "tools");
    writeFile(folder.dir / "vardelo-backup.ini",
              "[CONFIG]\nGBAK=" + (folder.dir / "tools").string() + "\n");
}

} // namespace

class RunCommandTest : public QObject {
    Q_OBJECT

private slots:
    void runReportsReachTheGridInOrder() {
        ProgramFolder folder;
        useFakeTools(folder);
        folder.addJob(firebirdJob(folder.dir / "backup" / "bkp"));
        auto window = folder.window();
        window->FormCreate();
        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        auto* run = window->findChild<QAction*>("MenuItem1");

        // Run acts on the grid's current row, so a job has to be selected first.
        grid->setCurrentCell(0, 1);
        run->trigger();
        // The run is under way from the moment it started, though its first
        // report still carries "N".
        run->trigger();
        // The second trigger is refused with a message. That it started nothing is confirmed
        // further down, where only one "Iniciando" balloon is found.
        QCOMPARE(folder.prompts.messages.size(), 1);
        QCOMPARE(folder.prompts.messages[0].text,
                 QStringLiteral("Tarefa em execução,\r\nFavor aguarde o termino."));

        QTRY_VERIFY_WITH_TIMEOUT(!window->execucoesEmCurso(), 30000);
        // One balloon for the start, one for the outcome, each naming the job.
        QCOMPARE(folder.prompts.balloons, (QStringList{"Backup: Empresa: Iniciando.",
                                                       "Backup: Empresa: Executado com sucesso"}));
        QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("Executado com sucesso"));
        QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("05/03/2024 14:07:09"));
        // Back to "N" after the run, which leaves the job free to be started again.
        QCOMPARE(window->agenda().situacao(0), std::string("N"));
        // The name is made of the job's target, the date without slashes and a counter: "bkp",
        // 05/03/2024 and 1 give bkp_05032024_1.zip. A second run on the same day gets 2 and leaves
        // the first archive in place.
        QVERIFY(std::filesystem::exists(folder.dir / "backup" / "bkp_05032024_1.zip"));

        // Idle again: a second Run starts a second run.
        run->trigger();
        // Still the one message from before, so this run was accepted and not turned away as
        // already under way.
        QCOMPARE(folder.prompts.messages.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!window->execucoesEmCurso(), 30000);
        QVERIFY(std::filesystem::exists(folder.dir / "backup" / "bkp_05032024_2.zip"));
    }

    void runWithoutSelectionDoesNothing() {
        ProgramFolder folder;
        folder.addJob(firebirdJob(folder.dir / "backup" / "bkp"));
        auto window = folder.window();
        window->FormCreate();
        // Cell (-1, -1) leaves the grid with no current row although it holds a job. No tools are
        // installed, since nothing should start.
        window->findChild<QTableWidget*>("StrGridAgenda")->setCurrentCell(-1, -1);
        window->findChild<QAction*>("MenuItem1")->trigger();
        QVERIFY(!window->execucoesEmCurso());
        QVERIFY(folder.prompts.balloons.isEmpty());
    }

    // The job comes from the command line, not from the job list: "EXECBKP" followed by one string
    // of KEY=value fields, each closed by "#". ARQU carries the target that the archive's name is
    // built from.
    void unattendedRunHasNoTrayMenuAndIgnoresClicks() {
        ProgramFolder folder;
        useFakeTools(folder);
        const std::string target = (folder.dir / "saida" / "bkp").string();
        auto window = folder.window(
            {"EXECBKP", "BDPARANS#PROT=Firebird#BASE=/dados/a.fdb#HOST=127.0.0.1#USER=SYSDBA#"
                        "PASS=x#ARQU=" +
                            target + "#"});
        window->FormCreate();
        auto* tray = window->findChild<QSystemTrayIcon*>("SystrayIcon");
        QVERIFY(!tray->contextMenu());
        QCOMPARE(tray->toolTip(), QStringLiteral("Efetuando BackUp"));
        // Emits the tray icon's signal directly, standing in for a click, so the test does not
        // depend on the desktop having a tray.
        emit tray->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!window->isVisible());
        QVERIFY(!window->findChild<QTimer*>("Timer1")->isActive());
        QCOMPARE(window->windowTitle(), QStringLiteral("Vardelo Back-Up")); // nothing monitored

        QTRY_VERIFY_WITH_TIMEOUT(!window->execucoesEmCurso(), 30000);
        auto* exitTimer = window->findChild<QTimer*>("Timer2");
        QVERIFY(exitTimer->isActive());
        QCOMPARE(exitTimer->interval(), 3000);
        // Stopped before its 3 seconds are up, so that its handler does not run while the files
        // are still being checked.
        exitTimer->stop();
        QVERIFY(std::filesystem::exists(folder.dir / "saida" / "bkp_05032024_1.zip"));
        QVERIFY(std::filesystem::exists(folder.dir / "LogBackUp" / "Log_Id0_05032024140709.txt"));
    }

    // Deleting asks one question, which the prompts answer with yes by default. Afterwards the
    // monitoring must be active again.
    void deleteRemovesTheJobAndResumesMonitoring() {
        ProgramFolder folder;
        folder.addJob(firebirdJob(folder.dir / "a"));
        folder.addJob(firebirdJob(folder.dir / "b"));
        auto window = folder.window();
        window->FormCreate();
        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        grid->setCurrentCell(0, 1);
        window->findChild<QAction*>("MenuItem3")->trigger();
        QCOMPARE(grid->rowCount(), 1);
        // The remaining job keeps its ID "2" even though it is now row 0: row numbers shift on
        // deletion, IDs do not.
        QCOMPARE(window->agenda().rows()[0].ID, std::string("2"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Vardelo Back-Up Monitoramento : Ativo"));
        QVERIFY(window->findChild<QTimer*>("Timer1")->isActive());
        QVERIFY(folder.prompts.messages.isEmpty());
        QCOMPARE(folder.prompts.questions.size(), 1);
    }

    // The clock stands at Tuesday 05/03/2024 14:07:09 throughout.
    void schedulerStartsDueJobsAndHonoursThePause() {
        ProgramFolder folder;
        useFakeTools(folder);
        Job dailyA = firebirdJob(folder.dir / "a" / "bkp");
        dailyA.HORARIO = "14:07";
        Job dailyB = firebirdJob(folder.dir / "b" / "bkp");
        dailyB.HORARIO = "14:07";
        Job later = firebirdJob(folder.dir / "c" / "bkp");
        later.HORARIO = "14:08";
        // Three jobs are due at 14:07 and one at 14:08. This one is tied to a weekday, the case in
        // which an earlier run on the same day does not hold the job back.
        Job weekday = firebirdJob(folder.dir / "d" / "bkp");
        weekday.DIA = "Terca-feira";
        weekday.HORARIO = "14:07";
        for (const Job& job : {dailyA, dailyB, later, weekday})
            folder.addJob(job);
        auto window = folder.window();
        window->FormCreate();

        // Paused, the clock does not tick at all.
        auto* clockTimer = window->findChild<QTimer*>("Timer1");
        window->PausaMonitoramento();
        QCOMPARE(window->windowTitle(), QStringLiteral("Vardelo Back-Up Monitoramento : Pausado"));
        QVERIFY(!clockTimer->isActive());
        // Gives a tick that might be pending its chance to be handled. Without it, the missing
        // balloons would prove nothing.
        QCoreApplication::processEvents();
        QVERIFY(folder.prompts.balloons.isEmpty());

        window->RetomaMonitoramento();
        QCOMPARE(window->windowTitle(), QStringLiteral("Vardelo Back-Up Monitoramento : Ativo"));
        // Tells whether run n of a job left its archive: archive("a", 1) looks for
        // a/bkp_05032024_1.zip. Run 2 is how a repeated start would show.
        auto archive = [&](const char* job, int n) {
            return std::filesystem::exists(folder.dir / job /
                                           ("bkp_05032024_" + std::to_string(n) + ".zip"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(archive("a", 1) && archive("b", 1) && archive("d", 1), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->execucoesEmCurso(), 30000);
        // More ticks of the same minute start nothing again, the weekday job included. The spy
        // hears each tick after the window has handled it.
        QSignalSpy ticks(clockTimer, &QTimer::timeout);
        // The clock stands still, so both ticks fall in the same minute, 14:07, as the one that
        // started the jobs.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 15000);
        window->PausaMonitoramento();
        QTRY_VERIFY_WITH_TIMEOUT(!window->execucoesEmCurso(), 30000);
        // The due rule alone would start this job again, as it disregards today's run for weekday
        // jobs. Only the window can hold it back within the minute.
        QVERIFY(!archive("d", 2));
        QVERIFY(archive("a", 1) && !archive("a", 2));
        QVERIFY(archive("b", 1) && !archive("b", 2));
        // Its minute, 14:08, does not come while the clock stands still.
        QVERIFY(!archive("c", 1));
        QCOMPARE(window->agenda().rows()[0].DATA_EXECUCAO, std::string("05/03/2024 14:07:09"));
    }
};

QTEST_MAIN(RunCommandTest)
#include "run_command_test.moc"
