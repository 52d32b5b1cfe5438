// "Histórico" in the grid's context menu: the job's ended runs, newest first, nothing clipped.
#include "core/fake_stages.h"
#include "ui/editor_fixture.h"
#include "ui/gui_fixture.h"
#include "ui/tfhistorico.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

using vardelo::core::test::FakeStages;
using vardelo::testing::child;
using vardelo::testing::firebirdJob;
using vardelo::testing::ProgramFolder;
using vardelo::ui::TFHistorico;

// Runs one job twice with pretend stages, first well and then failing, and leaves a second job
// without runs. The history window is then opened for both and its table read as the user sees it.
class HistoryWindowTest : public QObject {
    Q_OBJECT

    static QStringList row(QTableWidget* table, int line) {
        QStringList texts;
        for (int column = 0; column < table->columnCount(); ++column)
            texts << table->item(line, column)->text();
        return texts;
    }

private slots:
    void showsTheJobsRunsNewestFirst() {
        ProgramFolder folder;
        // The folder keeps only a pointer to the stages. They are declared before the window, so
        // they outlive the program that uses them.
        FakeStages stages;
        folder.stages = &stages;
        const auto target = folder.dir / "destino";
        std::filesystem::create_directory(target);
        folder.addJob(firebirdJob(target / "bkp"));
        folder.addJob(firebirdJob(target / "outro"));
        auto window = folder.window();
        window->FormCreate();
        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        auto* historico = window->findChild<QAction*>("MenuHistorico");
        QCOMPARE(historico->text(), QStringLiteral("Histórico"));

        grid->setCurrentCell(0, 1);
        window->findChild<QAction*>("MenuItem1")->trigger();
        // The first run has to end before the clock moves and the failure is set, or these could
        // affect the run meant to succeed.
        QTRY_VERIFY_WITH_TIMEOUT(!window->execucoesEmCurso(), 10000);
        // Gives the second run a later time of its own, which the check of the first line looks
        // for.
        folder.clock.set({2024, 3, 5, 15, 30, 0, 2});
        // The message is long on purpose: it must be too wide for one line so that the wrapping
        // can be checked below.
        stages.failWith(vardelo::model::Step::Dump,
                        "gbak: I/O error during \"open\" operation for file "
                        "\"/dados/LOJA.FDB\": No such file or directory, and more words to wrap");
        window->findChild<QAction*>("MenuItem1")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!window->execucoesEmCurso(), 10000);

        // A job that never ran has nothing to show, and says so.
        grid->setCurrentCell(1, 1);
        historico->trigger();
        QCOMPARE(folder.prompts.messages.size(), 1);
        QCOMPARE(folder.prompts.messages[0].text,
                 QStringLiteral("Nenhuma execução registrada deste agendamento."));
        // The message replaces the window; no empty history is left behind it.
        QVERIFY(!window->findChild<TFHistorico*>());

        grid->setCurrentCell(0, 1);
        historico->trigger();
        auto* janela = window->findChild<TFHistorico*>();
        QVERIFY(janela);
        // Column widths and row heights are measured below, so the window must really be on screen
        // and laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(janela));
        auto* table = child<QTableWidget>(janela, "tabela");
        QCOMPARE(table->rowCount(), 2);
        // The failed run is the later one, so it comes first and the good one second.
        const QStringList failed = row(table, 0);
        QCOMPARE(failed[0], QStringLiteral("05/03/2024 15:30:00"));
        QCOMPARE(failed[2], QStringLiteral("Falha"));
        QVERIFY2(failed[3].contains(QStringLiteral("No such file or directory")),
                 qPrintable(failed[3]));
        QCOMPARE(failed[4], QStringLiteral("—")); // no archive
        QCOMPARE(failed[5], QStringLiteral("—")); // not sent
        QCOMPARE(failed[6], QStringLiteral("manual"));
        const QStringList good = row(table, 1);
        QCOMPARE(good[2], QStringLiteral("Sucesso"));
        // A good run has no reason, so its cell stays empty instead of showing the dash used for a
        // missing archive.
        QCOMPARE(good[3], QString());
        QCOMPARE(good[6], QStringLiteral("manual"));

        // Nothing clipped: every text but the reason on one line within its column, the reason
        // wrapped in its row, and no column beyond the window.
        const QFontMetrics metrics(table->font());
        // Column 3, the reason, is left out because it may wrap. Elsewhere the text must be
        // strictly narrower than its column.
        for (int line = 0; line < table->rowCount(); ++line)
            for (int column = 0; column < table->columnCount(); ++column)
                if (column != 3)
                    QVERIFY2(metrics.horizontalAdvance(table->item(line, column)->text()) <
                                 table->columnWidth(column),
                             qPrintable(table->item(line, column)->text()));
        // The good run's empty reason keeps its row at one line, which makes it the measure for
        // the wrapped one.
        QVERIFY(table->rowHeight(0) > table->rowHeight(1)); // the long reason wraps
        // A scroll bar with a maximum of 0 has nowhere to go, so all columns fit in the view.
        QCOMPARE(table->horizontalScrollBar()->maximum(), 0);

        QTest::keyClick(janela, Qt::Key_Escape);
        // findChild sees the window until it is destroyed, not just hidden, so the check is
        // repeated while events run.
        QTRY_VERIFY(!window->findChild<TFHistorico*>());
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "history_window_test.moc"
