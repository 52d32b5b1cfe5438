// The main window without a mouse, and what its close box does with and without a tray.
#include "core/fake_stages.h"
#include "ui/editor_fixture.h"
#include "ui/gui_fixture.h"
#include "ui/qt_translations.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <atomic>
#include <functional>

using vardelo::testing::child;
using vardelo::testing::firebirdJob;
using vardelo::testing::ProgramFolder;

namespace {

// Answers the modal window as soon as it is open; remembers its name.
void whenModalOpens(QString* opened) {
    // A modal window blocks the code that opens it, so this must be called beforehand; the timer
    // keeps firing in the modal window's own event loop. The string behind opened must live until
    // then.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the window is closed, so that no later tick closes another one.
            // deleteLater() is used because the timer is still delivering its own signal.
            poll->stop();
            poll->deleteLater();
            *opened = modal->objectName();
            modal->close();
        }
    });
    poll->start();
}

// A main window on its own program folder, shown and active. folder is declared before window so
// that it is destroyed after it; grid belongs to the window.
struct ShownWindow {
    ProgramFolder folder;
    vardelo::testing::Program window;
    QTableWidget* grid = nullptr;

    explicit ShownWindow(int jobs, std::optional<bool> tray = true,
                         vardelo::core::StageFactory* stages = nullptr) {
        for (int i = 0; i < jobs; ++i)
            folder.addJob(firebirdJob(folder.dir / ("job" + std::to_string(i))));
        // The jobs, the tray and the stages are put into the folder before the window is made from
        // it, and FormCreate runs before the first show.
        folder.systemTray = tray;
        folder.stages = stages;
        window = folder.window();
        window->FormCreate();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        grid = window->findChild<QTableWidget*>("StrGridAgenda");
    }
    QMenu* gridMenu() { return window->findChild<QMenu*>("PopupMenu2"); }
};

} // namespace

class KeyboardAndClosingTest : public QObject {
    Q_OBJECT

private slots:
    void tabLeavesTheGridAndReachesBothButtons() {
        ShownWindow w(2);
        w.grid->setCurrentCell(0, 1);
        w.grid->setFocus();
        QStringList visited;
        // The key goes to whichever widget has the focus at that moment, so three presses go once
        // round the ring and end on the grid. A table would by default use Tab to move between its
        // cells.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, (QStringList{"SpeedButton2", "SpeedButton1", "StrGridAgenda"}));
        QCOMPARE(w.grid->currentRow(), 0); // Tab moved the focus, not the cell
    }

    void enterPressesTheFocusedButton() {
        ShownWindow w(0);
        for (const char* button : {"SpeedButton2", "SpeedButton1"}) {
            QString opened;
            // Set up before the key press, because keyClick returns only after the window it
            // opened has been closed; opened is filled in by then.
            whenModalOpens(&opened);
            auto* pressed = child<QPushButton>(w.window.get(), button);
            pressed->setFocus();
            QTest::keyClick(pressed, Qt::Key_Return);
            QCOMPARE(opened, QString(button) == "SpeedButton2" ? QStringLiteral("FCadastro")
                                                               : QStringLiteral("Fconfigurar"));
        }
    }

    void shiftF10OpensTheGridMenuWithItsFirstUsableItemHighlighted() {
        ShownWindow w(2);
        QMenu* menu = w.gridMenu();
        QStringList entries;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                entries << action->text();
        QCOMPARE(entries, (QStringList{"Executar", "Editar", "Excluir", "Ver último registro",
                                       "Histórico", "Novo"}));

        const struct {
            int row;
            QKeyCombination key;
            const char* highlighted;
        } cases[] = {
            {1, Qt::SHIFT | Qt::Key_F10, "MenuItem1"},
            {1, QKeyCombination(Qt::Key_Menu), "MenuItem1"},
            // Without a row only "Novo" can be used.
            {-1, Qt::SHIFT | Qt::Key_F10, "MenuNovo"},
        };
        for (const auto& c : cases) {
            // Row -1 with column -1 leaves the table without a current cell, the state in which
            // the entries that act on a job must be disabled.
            w.grid->setCurrentCell(c.row, c.row < 0 ? -1 : 1);
            w.grid->setFocus();
            QTest::keyClick(w.grid, c.key.key(), c.key.keyboardModifiers());
            // The menu may come up only after events have been handled, so the test waits for it,
            // and below for its closing before the next case.
            QTRY_VERIFY(menu->isVisible());
            QVERIFY(menu->activeAction());
            QCOMPARE(menu->activeAction()->objectName(), QString(c.highlighted));
            QCOMPARE(action(menu, "MenuItem2")->isEnabled(), c.row >= 0);
            QCOMPARE(action(menu, "MenuVerRegistro")->isEnabled(), c.row >= 0);
            QCOMPARE(action(menu, "MenuHistorico")->isEnabled(), c.row >= 0);
            menu->close();
            QTRY_VERIFY(!menu->isVisible());
        }
        // "Novo" opens the editor for a new job.
        QString opened;
        whenModalOpens(&opened);
        action(menu, "MenuNovo")->trigger();
        QCOMPARE(opened, QStringLiteral("FCadastro"));
    }

    void deleteAsksFirstNamingTheJob() {
        ShownWindow w(2);
        w.grid->setCurrentCell(1, 1);
        QAction* excluir = action(w.gridMenu(), "MenuItem3");
        // A refusal comes first: the question is asked, both rows stay and the title still says
        // the monitoring is active.
        w.folder.prompts.answer = false;
        excluir->trigger();
        QCOMPARE(w.folder.prompts.questions,
                 QStringList{QStringLiteral("Mensagem: Excluir o agendamento ‘Empresa’?")});
        QCOMPARE(w.grid->rowCount(), 2);
        QCOMPARE(w.window->windowTitle(), QStringLiteral("Vardelo Back-Up Monitoramento : Ativo"));

        w.folder.prompts.answer = true;
        excluir->trigger();
        QCOMPARE(w.grid->rowCount(), 1);
        // The second row was the current one, so the job that is left must be number 1.
        QCOMPARE(w.window->agenda().rows().at(0).ID, std::string("1"));
        // The keyboard keeps its place on the row that is left.
        QCOMPARE(w.grid->currentRow(), 0);
        // The window's own focusWidget() is asked, which names the child that holds its focus even
        // while another window is active.
        QCOMPARE(w.window->focusWidget(), static_cast<QWidget*>(w.grid));
    }

    void theCloseBoxHidesToTheTrayAndSaysSoOnce() {
        ShownWindow w(0, true);
        // close() answers false because the window is hidden and not closed. The second round
        // hides it again after "Opo11" has brought it back, and the balloon count must still be 1.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!w.window->close());
            QVERIFY(!w.window->isVisible());
            w.window->findChild<QAction*>("Opo11")->trigger();
            QVERIFY(w.window->isVisible());
        }
        QCOMPARE(w.folder.prompts.balloons.size(), 1);
        QVERIFY(w.folder.prompts.balloons[0].contains("\"Sair\""));
        QVERIFY(w.folder.prompts.questions.isEmpty());
    }

    void withoutATrayTheCloseBoxAsksWhetherToStop() {
        ShownWindow w(0, false);
        // The answer decides: with no the window refuses to close and stays visible, with yes it
        // closes, and neither way shows a balloon.
        w.folder.prompts.answer = false;
        QVERIFY(!w.window->close());
        QVERIFY(w.window->isVisible());
        QCOMPARE(w.folder.prompts.questions.size(), 1);
        QVERIFY(w.folder.prompts.questions[0].startsWith("Mensagem: Encerrar o Vardelo Back-Up?"));

        w.folder.prompts.answer = true;
        QVERIFY(w.window->close());
        QVERIFY(!w.window->isVisible());
        QVERIFY(w.folder.prompts.balloons.isEmpty());
    }

    // "Sair" in the tray's menu during a run, and the close box without a tray, ask first:
    // stopping would leave the run half done. With no run, "Sair" ends at once.
    void quittingDuringARunAsksFirst() {
        for (const bool tray : {true, false}) {
            // The stages, the gate and the flag are declared before the window because the run
            // uses them; they must still exist while the window is being destroyed.
            vardelo::core::test::FakeStages stages;
            vardelo::core::test::Gate release;
            // Atomic because the hook sets it on the run's thread while the test's thread waits
            // for it. A hook on the test's own thread would block here for good.
            std::atomic<bool> dumping{false};
            stages.during = [&](vardelo::model::Step step, vardelo::model::ProgressSink&,
                                std::stop_token stop) {
                if (step != vardelo::model::Step::Dump)
                    return;
                dumping = true;
                // Holds the run in the dump step, looking every 10 ms for a stop request or an
                // open gate, so the window can be asked to quit while the run is certainly in
                // progress.
                while (!stop.stop_requested() && !release.wait(std::chrono::milliseconds(10))) {
                }
            };
            ShownWindow w(1, tray, &stages);
            ProgramFolder* folder = &w.folder;
            w.grid->setCurrentCell(0, 1);
            action(w.gridMenu(), "MenuItem1")->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(dumping, 10000);

            folder->prompts.answer = false;
            if (tray)
                w.window->findChild<QAction*>("Sair1")->trigger();
            else
                QVERIFY(!w.window->close());
            QCOMPARE(folder->prompts.questions.size(), 1);
            QVERIFY2(folder->prompts.questions[0].startsWith(
                         QStringLiteral("Mensagem: Há backups em andamento")),
                     qPrintable(folder->prompts.questions[0]));
            // Declining must change nothing: the window stays and the run goes on.
            QVERIFY(w.window->isVisible());
            QVERIFY(w.window->execucoesEmCurso());

            folder->prompts.answer = true;
            if (tray)
                w.window->findChild<QAction*>("Sair1")->trigger();
            else
                QVERIFY(w.window->close());
            QVERIFY(!w.window->isVisible());
            // Frees a dump that is still waiting, so the run can end before the window and the
            // gate are destroyed.
            release.open();
        }
        // Without a run the tray's "Sair" asks nothing.
        ShownWindow idle(1, true);
        idle.window->findChild<QAction*>("Sair1")->trigger();
        QVERIFY(!idle.window->isVisible());
        QVERIFY(idle.folder.prompts.questions.isEmpty());
    }

    // The question's own buttons are Qt's: they speak Portuguese, and "Não" is what Enter gives.
    void questionsAskInPortugueseAndDefaultToNo() {
        // Installed before the question is asked, since the message box looks up its button texts
        // when it is made.
        QVERIFY(vardelo::ui::instalaTraducoesDoQt(*QCoreApplication::instance()));
        vardelo::ui::WidgetPrompts prompts;
        QStringList buttons;
        QString byDefault;
        // ask() blocks until it is answered, so a timer reads the box and presses Enter from
        // inside its event loop. The locals captured by reference stay alive for that time.
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll->stop();
            poll->deleteLater();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text().remove('&');
            byDefault = box->defaultButton()->text().remove('&');
            QTest::keyClick(box, Qt::Key_Return);
        });
        poll->start();
        QVERIFY(!prompts.ask(QStringLiteral("Mensagem"), QStringLiteral("Excluir?")));
        // The order of the buttons depends on the platform's style, so the names are sorted before
        // they are compared.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"Não", "Sim"}));
        QCOMPARE(byDefault, QStringLiteral("Não"));
    }

private:
    // Finds an entry by object name, which does not change with the text shown. An unknown name
    // ends the program through qFatal, so callers use the result without a null check.
    static QAction* action(QMenu* menu, const char* name) {
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String(name))
                return action;
        qFatal("no action %s", name);
    }
};

QTEST_MAIN(KeyboardAndClosingTest)
#include "keyboard_and_closing_test.moc"
