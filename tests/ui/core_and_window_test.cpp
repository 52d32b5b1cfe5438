// The window is a view of a core made before it: a run goes on into the core while no window
// shows it, and a window attached later shows what the core kept.
#include "core/fake_stages.h"
#include "ui/gui_fixture.h"

#include <QAction>
#include <QTableWidget>
#include <QtTest>
#include <atomic>

using vardelo::core::test::FakeStages;
using vardelo::core::test::Gate;
using vardelo::testing::firebirdJob;
using vardelo::testing::ProgramFolder;
namespace model = vardelo::model;

class CoreAndWindowTest : public QObject {
    Q_OBJECT

private slots:
    void aRunOutlivesItsWindowAndTheNextWindowShowsItsEnd() {
        ProgramFolder folder;
        FakeStages stages;
        Gate release;
        std::atomic<bool> dumping{false};
        stages.during = [&](model::Step step, model::ProgressSink&, std::stop_token) {
            if (step != model::Step::Dump)
                return;
            dumping = true;
            release.wait();
        };
        folder.stages = &stages;
        folder.addJob(firebirdJob(folder.dir / "destino" / "bkp"));
        auto program = folder.window();
        program->FormCreate();
        program->findChild<QTableWidget*>("StrGridAgenda")->setCurrentCell(0, 1);
        program->findChild<QAction*>("MenuItem1")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(dumping, 10000);

        // The window goes first; the run's reports that come meanwhile reach no window.
        program.window.reset();
        release.open();
        QTRY_VERIFY_WITH_TIMEOUT(!program.core->execucoesEmCurso(), 10000);
        const std::size_t balloons = folder.prompts.balloons.size();

        vardelo::ui::MainWindowOptions options;
        options.prompts = &folder.prompts;
        program.window = std::make_unique<vardelo::ui::TFprincipal>(*program.core, options);
        program->show();
        auto* grid = program->findChild<QTableWidget*>("StrGridAgenda");
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("Executado com sucesso"));
        QVERIFY(!grid->item(0, 5)->text().isEmpty()); // the last-run time the run stored
        QCOMPARE(folder.prompts.balloons.size(), balloons);
    }
};

QTEST_MAIN(CoreAndWindowTest)
#include "core_and_window_test.moc"
