// The tray menu's lines above "Abrir" and "Sair": the next backup, the last result, and
// "Executar agora" with every job.
#include "core/fake_stages.h"
#include "ui/gui_fixture.h"

#include <QAction>
#include <QMenu>
#include <QTest>

using vardelo::core::test::FakeStages;
using vardelo::testing::firebirdJob;
using vardelo::testing::ProgramFolder;

// Drives the tray menu through a real main window with a fake clock and fake stages. One test
// reads the menu before a run, triggers a job from the submenu and waits for it to finish, then
// opens the menu after midnight. The steps build on each other: the last-result line checked at
// the end comes from the run made earlier.
class TrayMenuTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheNextAndTheLastAndRunsAJob() {
        ProgramFolder folder; // Tuesday 5 March 2024, 14:07
        FakeStages stages;
        folder.stages = &stages;
        auto vendas = firebirdJob(folder.dir / "vendas");
        vendas.DESCRICAO = "Vendas";
        vendas.HORARIO = "23:50";
        auto compras = firebirdJob(folder.dir / "compras");
        compras.DESCRICAO = "Compras";
        // Monday 03:00 has already passed on Tuesday 14:07, so this job is next due on 11 March
        // and Vendas, at 23:50 today, comes first.
        compras.DIA = "Segunda-feira";
        compras.HORARIO = "03:00";
        folder.addJob(vendas);
        const int idCompras = folder.addJob(compras);
        auto window = folder.window();
        window->FormCreate();

        auto* menu = window->findChild<QMenu*>("PopupMenu1");
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(entries, (QStringList{"Próximo: Vendas, hoje 23:50", "Último: nenhuma execução",
                                       "Executar agora", "-", "Abrir", "Sair"}));
        auto* agora = window->findChild<QMenu*>("MenuExecutarAgora");
        QStringList jobs;
        for (QAction* action : agora->actions())
            jobs << action->text();
        QCOMPARE(jobs, (QStringList{"Vendas", "Compras"}));

        // Moved on from 14:07, so the 14:20 expected below shows the time of the run, not of the
        // window's creation.
        folder.clock.set({2024, 3, 5, 14, 20, 0, 2});
        window->findChild<QAction*>("ExecutarAgora" + QString::number(idCompras))->trigger();
        // Keeps the event loop turning until the run ends, for up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!window->execucoesEmCurso(), 10000);
        QCOMPARE(stages.targets().size(), 1u);
        QCOMPARE(window->findChild<QAction*>("MenuUltimo")->text(),
                 QStringLiteral("Último: Compras, sucesso, hoje 14:20"));

        // Opening the menu words it for the moment it opens.
        folder.clock.set({2024, 3, 6, 0, 10, 0, 3});
        menu->popup(QPoint(0, 0));
        QTRY_VERIFY(menu->isVisible());
        // "hoje" now means Wednesday the 6th.
        QCOMPARE(window->findChild<QAction*>("MenuProximo")->text(),
                 QStringLiteral("Próximo: Vendas, hoje 23:50"));
        // Only 9 h 50 min have passed since 14:20, but the calendar day changed, hence "ontem".
        QCOMPARE(window->findChild<QAction*>("MenuUltimo")->text(),
                 QStringLiteral("Último: Compras, sucesso, ontem 14:20"));
        // Nothing clipped: the menu is as wide as its longest line.
        const QFontMetrics metrics(menu->font());
        for (QAction* action : menu->actions())
            QVERIFY2(metrics.horizontalAdvance(action->text()) < menu->width(),
                     qPrintable(action->text()));
        menu->close();
    }
};

QTEST_MAIN(TrayMenuTest)
#include "tray_menu_test.moc"
