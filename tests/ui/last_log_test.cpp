// "Ver último registro" and "Novo" in the grid's context menu.
#include "core/fake_stages.h"
#include "ui/editor_fixture.h"
#include "ui/gui_fixture.h"
#include "ui/tfregistro.h"

#include <QAction>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

using vardelo::core::test::FakeStages;
using vardelo::testing::child;
using vardelo::testing::firebirdJob;
using vardelo::testing::ProgramFolder;
using vardelo::ui::TFRegistro;

// Each slot makes its own temporary folder, so jobs, log files and recorded prompts don't carry
// over from one test to the next.
class LastLogTest : public QObject {
    Q_OBJECT

private slots:
    // Stores two jobs but runs only the first, so one window gives both cases: row 1 has no run to
    // show, and row 0 has an execution log and an FTP log.
    void opensTheLastRunLogAndItsFtpLogReadOnly() {
        ProgramFolder folder;
        FakeStages stages;
        const auto target = folder.dir / "destino";
        std::filesystem::create_directory(target);
        // The fake stages are given this path for the FTP log. The same path must come back as the
        // viewer's second file, and its folder as the one "bAbrirPasta" opens.
        stages.copyLog = target / "bkp_05032024_1_ftp.txt";
        folder.stages = &stages;
        // FTP is switched on in two places, ENVIAFTP in the ini file and FTPENVIAR in the job, and
        // both are set before the window is made.
        vardelo::testing::writeFile(folder.dir / "vardelo-backup.ini", "[FTP]\nENVIAFTP=1\n");
        auto job = firebirdJob(target / "bkp");
        job.FTPENVIAR = "S";
        folder.addJob(job);
        folder.addJob(firebirdJob(target / "outro"));
        auto window = folder.window();
        window->FormCreate();
        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        auto* verRegistro = window->findChild<QAction*>("MenuVerRegistro");
        QCOMPARE(verRegistro->text(), QStringLiteral("Ver último registro"));

        // A job that never ran has nothing to show, and says so.
        grid->setCurrentCell(1, 1);
        verRegistro->trigger();
        QCOMPARE(folder.prompts.messages.size(), 1);
        QCOMPARE(folder.prompts.messages[0].text,
                 QStringLiteral("Nenhum registro de execução deste agendamento."));
        // findChild would also find a hidden viewer, so this shows that none was created.
        QVERIFY(!window->findChild<TFRegistro*>());

        // The menu actions work on the grid's current row, so the row is chosen before each
        // trigger. Row 0 is the job added first.
        grid->setCurrentCell(0, 1);
        window->findChild<QAction*>("MenuItem1")->trigger();
        // The run goes on after trigger() has returned. Asking for the log before it ends could
        // find a file without its last line.
        QTRY_VERIFY_WITH_TIMEOUT(!window->execucoesEmCurso(), 10000);
        verRegistro->trigger();
        auto* viewer = window->findChild<TFRegistro*>();
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        // The name is made of the job's id and the start time with its separators left out:
        // 05032024140709 is 05/03/2024 14:07:09.
        const QString log = QString::fromStdString(
            (folder.dir / "LogBackUp" / "Log_Id1_05032024140709.txt").string());
        // The order counts: the execution log comes first and the FTP log second, and the tabs
        // below are checked by the same positions.
        QCOMPARE(viewer->caminhos(),
                 (QStringList{log, QString::fromStdString(stages.copyLog.string())}));
        auto* tabs = viewer->findChild<QTabWidget*>("abas");
        QCOMPARE(tabs->count(), 2);
        // Both text fields bear the name "texto", so each is looked up inside its own tab page. A
        // search from the viewer would give one of them only.
        const QList<QPlainTextEdit*> texts{tabs->widget(0)->findChild<QPlainTextEdit*>("texto"),
                                           tabs->widget(1)->findChild<QPlainTextEdit*>("texto")};
        for (QPlainTextEdit* text : texts) {
            QVERIFY(text->isReadOnly());
            // Columns line up: every character shown, and a narrow and a wide letter, take the
            // same width (some monospace fonts are not flagged as fixed pitch).
            const QFontMetricsF metrics(text->font());
            // The width of W is the measure for the rest. The loop adds "i." so that narrow
            // characters are tested even if the log had none, and skips line breaks, which have no
            // width of their own to compare.
            const qreal width = metrics.horizontalAdvance(QLatin1Char('W'));
            for (QChar c : text->toPlainText() + QStringLiteral("i."))
                if (c != QLatin1Char('\n'))
                    QVERIFY2(metrics.horizontalAdvance(c) == width, qPrintable(QString(c)));
        }
        QVERIFY2(texts[0]->toPlainText().endsWith(QStringLiteral("Executado com sucesso\n")),
                 qPrintable(texts[0]->toPlainText()));
        QVERIFY(!texts[0]->toPlainText().contains(QLatin1Char('\r')));
        QCOMPARE(texts[1]->toPlainText(), QStringLiteral("Iniciando\nSair.\n"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("Registro da execução"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Registro do FTP"));

        // The folder expected is that of the FTP log, destino, not LogBackUp where the execution
        // log lies. The prompts record the request, so the test can read it back.
        child<QPushButton>(viewer, "bAbrirPasta")->click();
        QCOMPARE(folder.prompts.foldersOpened,
                 QStringList{QString::fromStdString(target.string())});
        child<QPushButton>(viewer, "bFechar")->click();
        // Closing must delete the viewer, not just hide it. The deletion may wait for the event
        // loop, hence the retry, and the viewer pointer must not be used after this.
        QTRY_VERIFY(!window->findChild<TFRegistro*>());
    }

    // Bytes that are not UTF-8 show as replacement characters; a huge log shows its end.
    void readsAnyBytesAndKeepsToALimit() {
        vardelo::testing::TempDir dir;
        // The literal is split after \xff because a hex escape takes in every hex digit that
        // follows. Written in one piece, the b would become part of the escape.
        vardelo::testing::writeFile(dir / "a.txt", std::string("a\xff"
                                                               "b\r\nDados: ação\r\n"));
        // The lone byte FF becomes one replacement character and its neighbours a and b stay. Both
        // CR LF pairs become plain line breaks, and the accented letters, being valid UTF-8, come
        // through unchanged.
        QCOMPARE(TFRegistro::leArquivo(QString::fromStdString((dir / "a.txt").string())),
                 QStringLiteral("a\uFFFDb\nDados: ação\n"));
        // With "FIM" added the file has kLimite + 13 bytes, just enough over the limit for the
        // start to be dropped.
        std::string huge(static_cast<std::size_t>(TFRegistro::kLimite) + 10, 'x');
        huge += "FIM";
        vardelo::testing::writeFile(dir / "b.txt", huge);
        const QString shown =
            TFRegistro::leArquivo(QString::fromStdString((dir / "b.txt").string()));
        QVERIFY(shown.startsWith(QStringLiteral("(início do arquivo omitido)\n")));
        QVERIFY(shown.endsWith(QStringLiteral("xFIM")));
        // The 40 leaves room for the notice line, which takes 28 characters with its line break.
        // The content is plain ASCII, so here bytes and characters count the same.
        QVERIFY(shown.size() <= TFRegistro::kLimite + 40);
    }

    // Over the main window, long lines wrapped, Escape closes it; "Abrir pasta" with no file
    // manager says so.
    void theViewerOpensOverTheWindowWrapsAndClosesOnEscape() {
        vardelo::testing::TempDir dir;
        // The second line has 400 letters without a blank, so it fits a narrow viewer only if the
        // text may also break inside a word.
        vardelo::testing::writeFile(dir / "log.txt", "curto\n" + std::string(400, 'x') + " " +
                                                         std::string(50, 'y') + "\n");
        // Declared before main, so it outlives the viewer, which main owns and which is given a
        // reference to it.
        vardelo::testing::RecordingPrompts prompts;
        prompts.fileManager = false;
        QWidget main;
        main.setGeometry(0, 0, 600, 400);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // QPointer turns null when the viewer is deleted, which is what the last check waits for.
        QPointer<TFRegistro> viewer =
            new TFRegistro(QStringLiteral("Empresa"),
                           {{QStringLiteral("Registro da execução"),
                             QString::fromStdString((dir / "log.txt").string())}},
                           QString::fromStdString(dir.path().string()), prompts, &main);
        viewer->resize(400, 300);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        // Its centre on the main window's, not on the screen's.
        const QPoint off = viewer->frameGeometry().center() - main.frameGeometry().center();
        // The length is the sum of both offsets: 1 and 2 make 3 and pass, 2 and 2 make 4 and fail.
        // The small margin allows for rounding.
        QVERIFY2(off.manhattanLength() < 4,
                 qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));

        auto* text = viewer->findChild<QPlainTextEdit*>("texto");
        const QTextBlock longLine = text->document()->findBlockByNumber(1);
        QVERIFY(longLine.layout()->lineCount() > 1);
        // Together with the line count this rules out wrapping at blanks only. That would also
        // give more than one line, but the 400 letters would still need sideways scrolling.
        QVERIFY(text->horizontalScrollBar()->maximum() == 0);

        child<QPushButton>(viewer, "bAbrirPasta")->click();
        QCOMPARE(prompts.messages.size(), 1);
        QVERIFY2(prompts.messages[0].text.contains(QStringLiteral("gerenciador de arquivos")),
                 qPrintable(prompts.messages[0].text));

        viewer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        // The key goes to the text field, not to the window, so closing must work while the user
        // is in the read-only text.
        QTest::keyClick(text, Qt::Key_Escape);
        QTRY_VERIFY(!viewer);
    }

    void novoInTheMenuOpensTheEditorForANewJob() {
        ProgramFolder folder;
        folder.addJob(firebirdJob(folder.dir / "destino" / "bkp"));
        auto window = folder.window();
        window->FormCreate();
        QString opened;
        // novo->trigger() does not return until the editor is closed, so the answer has to come
        // from a timer that fires inside the editor's own event loop.
        auto* poll = new QTimer(window.get());
        poll->setInterval(10);
        connect(poll, &QTimer::timeout, [&opened, poll] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                // Stopped before the click, so that no later tick answers a second time.
                poll->stop();
                opened = modal->objectName() + QLatin1Char(' ') +
                         child<QLineEdit>(modal, "edDescricao")->text();
                child<QPushButton>(modal, "bCancelar")->click();
            }
        });
        poll->start();
        auto* novo = window->findChild<QAction*>("MenuNovo");
        QCOMPARE(novo->text(), QStringLiteral("Novo"));
        novo->trigger();
        // The blank with nothing after it means the editor opened with an empty description. Had
        // no modal window opened, the whole string would be empty.
        QCOMPARE(opened, QStringLiteral("FCadastro "));
    }
};

QTEST_MAIN(LastLogTest)
#include "last_log_test.moc"
