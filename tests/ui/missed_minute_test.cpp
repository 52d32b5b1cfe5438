// The job editor held open across a job's minute: the clock is paused meanwhile, and the job runs
// as soon as the editor closes and the clock ticks again.
#include "core/fake_stages.h"
#include "ui/gui_fixture.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <functional>

using vardelo::core::test::FakeStages;
using vardelo::testing::firebirdJob;
using vardelo::testing::ProgramFolder;

namespace {

// Must be called before the action that opens the modal window, since that action blocks until the
// window closes. The timer then fires in the modal's event loop and hands the window to the answer
// once.
void whenModalOpens(std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            // The lambda runs inside the timer's own signal, so the timer may only be deleted
            // later, from the event loop.
            poll->deleteLater();
            answer(modal);
        }
    });
    poll->start();
}

} // namespace

class MissedMinuteTest : public QObject {
    Q_OBJECT

private slots:
    void jobWhoseMinutePassedInTheEditorRunsWhenItCloses() {
        ProgramFolder folder;
        FakeStages stages;
        folder.stages = &stages;
        auto job = firebirdJob(folder.dir / "bkp");
        job.HORARIO = "14:07";
        // The last run was the day before at the same time, so today's is still to be done.
        job.DATA_EXECUCAO = "04/03/2024 14:07:02";
        folder.addJob(job);
        // Two seconds before the job's minute.
        folder.clock.set({2024, 3, 5, 14, 6, 58, 2});
        auto window = folder.window();
        window->FormCreate();
        auto* clockTimer = window->findChild<QTimer*>("Timer1");
        QSignalSpy ticks(clockTimer, &QTimer::timeout);
        // Waits for a tick at 14:06, so the clock has been running before the editor pauses it.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 1, 15000);

        bool tickingWhileOpen = true;
        whenModalOpens([&](QWidget* editor) {
            tickingWhileOpen = clockTimer->isActive();
            // Jumps past the whole of 14:07 while the clock is paused, so no tick ever sees that
            // minute.
            folder.clock.set({2024, 3, 5, 14, 9, 5, 2});
            editor->close();
        });
        window->findChild<QTableWidget*>("StrGridAgenda")->setCurrentCell(0, 1);
        window->findChild<QAction*>("MenuItem2")->trigger();
        QVERIFY(!tickingWhileOpen);
        // Nothing was dumped while the editor was open.
        QVERIFY(stages.dumped().empty());

        QTRY_VERIFY_WITH_TIMEOUT(stages.dumped().size() == 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->execucoesEmCurso(), 15000);
        // Later ticks of that minute start nothing again.
        ticks.clear();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 15000);
        QCOMPARE(stages.dumped().size(), std::size_t{1});
        // The stored time is that of the real start, 14:09:05, while the log also names the missed
        // 14:07.
        QCOMPARE(window->agenda().rows()[0].DATA_EXECUCAO, std::string("05/03/2024 14:09:05"));
        const std::string log =
            vardelo::testing::readFile(folder.dir / "LogBackUp" / "Log_Id1_05032024140905.txt");
        QVERIFY2(log.find("Execução recuperada (agendada para 05/03/2024 14:07)") !=
                     std::string::npos,
                 log.c_str());
    }
};

QTEST_MAIN(MissedMinuteTest)
#include "missed_minute_test.moc"
