// What a person sees of a run while it goes and when it fails: the bar behind the status text,
// the words a screen reader gets, the tray's tooltip, the failure's balloon and row tooltip.
#include "core/fake_stages.h"
#include "ui/gui_fixture.h"
#include "ui/status_delegate.h"

#include <QAction>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QtTest>

using vardelo::core::test::FakeStages;
using vardelo::core::test::Gate;
using vardelo::testing::firebirdJob;
using vardelo::testing::ProgramFolder;
using vardelo::ui::StatusDelegate;
namespace model = vardelo::model;

namespace {

// Close enough to the colour painted: the style may blend its own background in.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

} // namespace

class RunProgressTest : public QObject {
    Q_OBJECT

private slots:
    void aSlowStageShowsItsBarAndItsWords() {
        ProgramFolder folder;
        FakeStages stages;
        Gate release;
        stages.during = [&](model::Step step, model::ProgressSink& progress, std::stop_token) {
            if (step != model::Step::Pack)
                return;
            progress.report({model::Step::Pack, 45, 100});
            release.wait();
        };
        folder.stages = &stages;
        folder.addJob(firebirdJob(folder.dir / "destino" / "bkp"));
        auto window = folder.window();
        window->FormCreate();
        window->resize(900, 400);
        window->show();
        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        auto* tray = window->findChild<QSystemTrayIcon*>("SystrayIcon");
        grid->setCurrentCell(0, 1);
        window->findChild<QAction*>("MenuItem1")->trigger();

        QTableWidgetItem* cell = grid->item(0, 4);
        QTRY_COMPARE_WITH_TIMEOUT(cell->data(StatusDelegate::FractionRole), QVariant(0.45), 10000);
        QCOMPARE(cell->text(), QStringLiteral("Extraindo dados"));
        QCOMPARE(cell->data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("Extraindo dados. Empresa: compactando 45 %"));
        QVERIFY2(tray->toolTip().endsWith(QStringLiteral("\nEmpresa: compactando 45 %")),
                 qPrintable(tray->toolTip()));

        // The bar fills the cell's first 45 % behind the text, and no more.
        grid->clearSelection();
        const QRect rect = grid->visualItemRect(cell);
        const QImage picture = grid->viewport()->grab().toImage();
        const int y = rect.bottom() - 3;
        const QColor filled = picture.pixelColor(rect.left() + rect.width() / 5, y);
        const QColor empty = picture.pixelColor(rect.left() + rect.width() * 9 / 10, y);
        QVERIFY2(near(filled, StatusDelegate::barColour()), qPrintable(filled.name()));
        QVERIFY2(!near(empty, StatusDelegate::barColour()), qPrintable(empty.name()));

        release.open();
        QTRY_VERIFY_WITH_TIMEOUT(!window->execucoesEmCurso(), 10000);
        QVERIFY(!cell->data(StatusDelegate::FractionRole).isValid());
        QCOMPARE(cell->text(), QStringLiteral("Executado com sucesso"));
        QCOMPARE(tray->toolTip(), QStringLiteral("Vardelo Back-Up"));
    }

    void aFailureNamesTheJobAndSaysWhyWhereOneLooks() {
        ProgramFolder folder;
        FakeStages stages;
        stages.failWith(model::Step::Dump, "gbak: arquivo de dados corrompido");
        folder.stages = &stages;
        folder.balloonHold = std::chrono::milliseconds(300);
        folder.addJob(firebirdJob(folder.dir / "destino" / "bkp"));
        auto window = folder.window();
        window->FormCreate();
        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        grid->setCurrentCell(0, 1);
        window->findChild<QAction*>("MenuItem1")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!window->execucoesEmCurso(), 10000);

        // The start and the failure, and nothing after it: the run's end hands nothing more
        // over, so no "Fim" comes to pass for an all-clear once the hold is over.
        const QString failure = QStringLiteral("Backup: Empresa: Executado com Erro\n"
                                               "Geração do backup: gbak: arquivo de dados "
                                               "corrompido");
        QCOMPARE(folder.prompts.balloons,
                 (QStringList{QStringLiteral("Backup: Empresa: Iniciando."), failure}));
        QCOMPARE(folder.prompts.warnings, (QList<bool>{false, true}));

        const QString reason =
            QStringLiteral("(Geração do backup): gbak: arquivo de dados corrompido");
        QVERIFY2(grid->item(0, 3)->toolTip().contains(reason),
                 qPrintable(grid->item(0, 3)->toolTip()));
        const QString described = grid->item(0, 4)->data(Qt::AccessibleDescriptionRole).toString();
        QVERIFY2(described.startsWith(QStringLiteral("Executado com Erro. Precisa de atenção.")),
                 qPrintable(described));
        QVERIFY2(described.contains(reason), qPrintable(described));
    }
};

QTEST_MAIN(RunProgressTest)
#include "run_progress_test.moc"
