/*
 * Starts the main window against a temporary program folder and checks its grid, its notes on the
 * next run, its sizes, its tray behaviour and a failed start. Jobs, the clock and the tray flag
 * are set on the folder before the window is made, because FormCreate loads the store and starts
 * the timers. Widgets are then looked up by object name, so renaming one in the program breaks
 * these tests. Messages go to recorded prompts, which lets a test count them and read their texts.
 */
#include "ui/gui_fixture.h"
#include "ui/program_icon.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using vardelo::model::Job;
using vardelo::testing::ProgramFolder;
using vardelo::ui::StartupFailure;
using vardelo::ui::UserPrompts;

namespace {

// Changes only the day, time and description of the fixture's Firebird job. The other values, such
// as the password checked below, come from the fixture.
Job job(const char* dia, const char* horario, const char* descricao) {
    Job row = vardelo::testing::firebirdJob("/backup/bkp");
    row.DIA = dia;
    row.HORARIO = horario;
    row.DESCRICAO = descricao;
    return row;
}

// A cell without an item gives an empty string, so the list has one entry per column and a failed
// comparison points at the right one.
QStringList rowTexts(QTableWidget* grid, int row) {
    QStringList texts;
    for (int column = 0; column < grid->columnCount(); ++column)
        texts << (grid->item(row, column) ? grid->item(row, column)->text() : QString());
    return texts;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startShowsStoredJobsInTheGrid() {
        ProgramFolder folder;
        folder.addJob(job("Diariamente", "08:30", "Inicio dia"));
        folder.addJob(job("Terca-feira", "12:00", "Manutenção semanal"));
        auto window = folder.window();
        window->FormCreate();

        // The scheduler runs, and the caption says so from the start.
        QCOMPARE(window->windowTitle(), QStringLiteral("Vardelo Back-Up Monitoramento : Ativo"));
        // With a tray the start leaves the window hidden; the test without a tray covers the other
        // case.
        QVERIFY(!window->isVisible());
        auto* version = window->findChild<QLabel*>("lbversao");
        QVERIFY(version->text().startsWith(QStringLiteral("Versão : ")));
        // Only the prefix is fixed. Something must follow it, but a new version number does not
        // break the test.
        QVERIFY(version->text().size() > QStringLiteral("Versão : ").size());

        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        QVERIFY(grid);
        // Checked first, because the loops below count to six and read the header items without
        // testing for null.
        QCOMPARE(grid->columnCount(), 6);
        QStringList headers;
        for (int column = 0; column < 6; ++column)
            headers << grid->horizontalHeaderItem(column)->text();
        QCOMPARE(headers, (QStringList{"", "Agendamento", "Horário", "Descrição", "Situação",
                                       "Últ.Execução"}));
        // The designed widths, or more where the program's own texts need it.
        const int widths[] = {15, 92, 70, 220, 151, 135};
        // These are lower bounds, since the width a text needs depends on the font at hand.
        for (int column = 0; column < 6; ++column)
            QVERIFY(grid->columnWidth(column) >= widths[column]);
        // The description column is the exception: it must keep its designed width exactly.
        QCOMPARE(grid->columnWidth(3), 220);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(grid->alternatingRowColors());

        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(rowTexts(grid, 0),
                 (QStringList{"", "Diariamente", "08:30", "Inicio dia", "Aguardando", ""}));
        // The rows keep the order in which the jobs were stored.
        QCOMPARE(rowTexts(grid, 1),
                 (QStringList{"", "Terca-feira", "12:00", "Manutenção semanal", "Aguardando", ""}));

        // The stored password comes back in plain form in memory.
        QCOMPARE(window->agenda().rows().at(0).SENHA, std::string("s3nha"));
        QVERIFY(folder.prompts.messages.isEmpty());
        // Timer1 is the clock that looks for due jobs. The failed start below checks that it stays
        // off.
        QVERIFY(window->findChild<QTimer*>("Timer1")->isActive());
    }

    // A stored day or time the clock never meets is marked; every other row says when it runs
    // next, and says it anew once the minute has passed.
    void eachRowSaysWhenItRunsNextOrThatItNeverWill() {
        ProgramFolder folder;
        folder.addJob(job("ter", "23:50", "Digitado à mão"));
        folder.addJob(job("Terca-feira", "23:50", "Semanal"));
        folder.addJob(job("Diariamente", "25:99", "Hora errada"));
        // The fields are year, month, day, hour, minute, second and weekday, with 2 for Tuesday.
        // It is one minute before 23:50, so the weekly job is still due the same day.
        folder.clock.set({2026, 12, 15, 23, 49, 0, 2});
        auto window = folder.window();
        window->FormCreate();
        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        // "ter" is not taken as short for "Terca-feira", and 25:99 is no time of day, so the first
        // and third rows can never be met by the clock. The middle row is the valid one for
        // comparison.
        const QString expected[] = {
            QStringLiteral("nunca será executado: dia ‘ter’ desconhecido"),
            QStringLiteral("Próxima execução: terça-feira 15/12 23:50"),
            QStringLiteral("nunca será executado: horário ‘25:99’ inválido"),
        };
        for (int row = 0; row < 3; ++row) {
            const bool never = row != 1;
            // Column 0, which has no heading, is left out. The other five carry the same tip, so
            // it shows wherever the pointer rests on the row.
            for (int column = 1; column <= 5; ++column)
                QCOMPARE(grid->item(row, column)->toolTip(), expected[row]);
            // The mark is an icon in the day column, and the valid row must have none.
            QCOMPARE(!grid->item(row, 1)->icon().isNull(), never);
            // The reason is also given to assistive tools through the description cell, but only
            // on the rows that never run.
            const QString description =
                grid->item(row, 3)->data(Qt::AccessibleDescriptionRole).toString();
            QCOMPARE(description.contains(expected[row]), never);
        }
        // The minute has passed, so the next run moves a week on, from 15/12 to 22/12. Nothing
        // here asks for a refresh: the window has to notice by itself, which is why the check
        // retries.
        folder.clock.set({2026, 12, 15, 23, 51, 0, 2});
        QTRY_COMPARE(grid->item(1, 2)->toolTip(),
                     QStringLiteral("Próxima execução: terça-feira 22/12 23:50"));
    }

    void nothingIsClippedWithARowSelected() {
        ProgramFolder folder;
        folder.addJob(job("Quarta-feira", "08:30", "Inicio dia"));
        auto window = folder.window();
        window->FormCreate();
        window->show();
        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        // The selection matters because a header that highlights its sections draws the selected
        // ones in bold, which is wider.
        grid->setCurrentCell(0, 2);
        // Lets pending layout and resize events finish, as sizes read before that could be out of
        // date.
        QApplication::processEvents();
        for (const char* name : {"Label11", "lbversao"}) {
            auto* label = window->findChild<QLabel*>(name);
            QVERIFY2(label->height() >= label->sizeHint().height(), name);
            QVERIFY2(label->parentWidget()->rect().contains(label->geometry()), name);
        }
        QHeaderView* header = grid->horizontalHeader();
        QVERIFY(!header->highlightSections()); // bold headers would not fit
        // Starts at 1 because the first heading is empty.
        for (int column = 1; column < grid->columnCount(); ++column) {
            const QString text = grid->horizontalHeaderItem(column)->text();
            const int needed = header->fontMetrics().horizontalAdvance(text);
            // Leaves eight pixels for the header's margins, the same allowance the layout checks
            // use.
            QVERIFY2(needed + 8 <= header->sectionSize(column), qPrintable(text));
        }
        QCOMPARE(window->font().pointSize(), 8);
    }

    void emptyStoreShowsTheHeaderOnly() {
        ProgramFolder folder;
        auto window = folder.window();
        window->FormCreate();
        QCOMPARE(window->findChild<QTableWidget*>("StrGridAgenda")->rowCount(), 0);
        // The start leaves a store file behind even when there is no job to put in it.
        QVERIFY(std::filesystem::exists(folder.dir / "agendamento.sdb"));
    }

    void trayMenuAndMinimiseToTray() {
        ProgramFolder folder;
        auto window = folder.window();
        window->FormCreate();
        auto* tray = window->findChild<QSystemTrayIcon*>("SystrayIcon");
        QCOMPARE(tray->toolTip(), QStringLiteral("Vardelo Back-Up"));
        // The program's own drawing, rendered from its SVG at tray size.
        const QImage drawn = vardelo::ui::programIcon().pixmap(22, 22).toImage();
        // Without this, two null images would compare as equal and the icon checks would pass with
        // nothing drawn.
        QVERIFY(!drawn.isNull());
        QCOMPARE(tray->icon().pixmap(22, 22).toImage(), drawn);
        QCOMPARE(window->windowIcon().pixmap(22, 22).toImage(), drawn);
        QMenu* menu = tray->contextMenu();
        QVERIFY(menu);
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << action->text();
        // The lines above them are the tray menu test's.
        QCOMPARE(entries.mid(entries.size() - 2), (QStringList{"Abrir", "Sair"}));

        window->findChild<QAction*>("Opo11")->trigger(); // "Abrir"
        QVERIFY(window->isVisible());
        window->setWindowState(Qt::WindowMinimized);
        // The window may hide itself in a later event, not within the state change, so the test
        // waits for it.
        QTRY_VERIFY(!window->isVisible());
        QCOMPARE(window->windowType(), Qt::Tool); // out of the taskbar
        // The minimised state is cleared as well, so that showing the window again does not bring
        // it back minimised.
        QVERIFY(!(window->windowState() & Qt::WindowMinimized));
    }

    void withoutATrayTheWindowShowsAtStartAndMinimisesNormally() {
        ProgramFolder folder;
        folder.systemTray = false;
        auto window = folder.window();
        window->FormCreate();
        QVERIFY(window->isVisible());
        window->setWindowState(Qt::WindowMinimized);
        // A deferred hide would be a posted event, handled here.
        QApplication::processEvents();
        // Qt counts a minimised window as visible, so this tells it apart from one hidden to the
        // tray.
        QVERIFY(window->isVisible());
        QVERIFY(window->windowState() & Qt::WindowMinimized);
        QVERIFY(window->windowType() != Qt::Tool);

        // An unattended run shows nothing, tray or not.
        ProgramFolder unattended;
        unattended.systemTray = false;
        // The second argument packs the job's values into one string: after the leading word come
        // NAME=value pairs, with # between them and at the end.
        auto quiet =
            unattended.window({"EXECBKP", "BDPARANS#PROT=firebird#BASE=/x.fdb#HOST=127.0.0.1#"
                                          "ARQU=" +
                                              (unattended.dir / "bkp").string() + "#"});
        quiet->FormCreate();
        QVERIFY(!quiet->isVisible());
        // The run writes into the folder, so it has to finish before the folder is removed at the
        // end of the test.
        QTRY_VERIFY_WITH_TIMEOUT(!quiet->execucoesEmCurso(), 30000);
        // Stopped while the window still exists, so Timer2 does nothing more in what is left of
        // the test.
        quiet->findChild<QTimer*>("Timer2")->stop();
    }

    void theWindowIsCentredOnTheDesktop() {
        ProgramFolder folder;
        auto window = folder.window();
        const QRect desktop = window->screen()->availableGeometry();
        // Halving odd sizes can shift the centre by a pixel, hence the margin of 1. FormCreate is
        // not called, so the position is already set when the window is made.
        QVERIFY(qAbs(window->geometry().center().x() - desktop.center().x()) <= 1);
        QVERIFY(qAbs(window->geometry().center().y() - desktop.center().y()) <= 1);
    }

    void failedStartReportsAndThrows() {
        ProgramFolder folder;
        // A folder where the store file should be makes opening it fail.
        std::filesystem::create_directory(folder.dir / "agendamento.sdb");
        auto window = folder.window();
        try {
            window->FormCreate();
            // QFAIL leaves the slot at once, so the checks after the catch block run only if the
            // start did throw.
            QFAIL("the start should have failed");
        } catch (const StartupFailure& failure) {
            // The exception carries the detailed reason, while the prompt shows only the general
            // text checked below.
            QVERIFY(QString(failure.what()).startsWith("Erro: "));
        }
        QCOMPARE(folder.prompts.messages.size(), 1);
        QCOMPARE(folder.prompts.messages[0].caption, QStringLiteral("Mensagem"));
        QCOMPARE(folder.prompts.messages[0].text, QStringLiteral("Problemas Iniciando "));
        QCOMPARE(folder.prompts.messages[0].icon, UserPrompts::Icon::Error);
        // The clock must stay off, or it would go on looking for jobs in a store that was never
        // opened.
        QVERIFY(!window->findChild<QTimer*>("Timer1")->isActive());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
