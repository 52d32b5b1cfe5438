// The grid's warning marks and the tray's icon and tooltip for jobs needing attention.
#include "ui/gui_fixture.h"
#include "ui/program_icon.h"

#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

using vardelo::testing::ProgramFolder;

namespace {

// A row counts as marked only when columns 1 to 5 all have a background; one unpainted cell is
// enough for false. Column 0 is not looked at, and each cell looked at must have an item.
bool marked(QTableWidget* grid, int row) {
    for (int column = 1; column <= 5; ++column)
        if (grid->item(row, column)->background().style() == Qt::NoBrush)
            return false;
    return true;
}

// Standard error into a file while this lives.
class StderrCapture {
public:
    // Flushing first keeps text buffered earlier out of the file. The duplicate remembers where
    // standard error pointed, so that it can be put back.
    explicit StderrCapture(const std::filesystem::path& file) : file_(file) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        // After dup2 standard error keeps the file open by itself, so this descriptor can be
        // closed. Close-on-exec does not pass to the copy, so child processes still inherit
        // standard error.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    // A failed check returns from the test early, and the destructor still puts standard error
    // back.
    ~StderrCapture() { restore(); }
    // Reading ends the capture: whatever is written later goes to the real standard error, so call
    // this after the last output of interest.
    std::string text() {
        restore();
        return vardelo::testing::readFile(file_);
    }

private:
    // Runs from both text and the destructor. Setting saved_ to -1 makes the second call do
    // nothing.
    void restore() {
        if (saved_ < 0)
            return;
        // Flushed while the descriptor still points at the file, or buffered text would end up on
        // the real standard error.
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::filesystem::path file_;
    int saved_ = -1;
};

// QIcon has no comparison of its own, so icons are drawn at 32 pixels and compared as images.
QImage picture(const QIcon& icon) {
    return icon.pixmap(32).toImage();
}

} // namespace

// The tests write each job's health straight into the store, set the clock and then open the
// window, so that the marks come from stored records and not from runs. The last test writes no
// health at all and expects the plain look.
class HealthMarksTest : public QObject {
    Q_OBJECT

private slots:
    void failedAndOverdueJobsAreMarkedAndCounted() {
        ProgramFolder folder;
        auto row = vardelo::testing::firebirdJob("/backup/bkp");
        row.DESCRICAO = "Vendas";
        const int vendas = folder.addJob(row);
        row.DESCRICAO = "Estoque";
        const int estoque = folder.addJob(row);
        {
            // The same key file and database as addJob uses. The inner block closes this store
            // before the window opens its own.
            vardelo::platform::SecretBox secrets(folder.keyFile());
            vardelo::store::JobStore base(folder.dir / "agendamento.sdb", secrets);
            base.CriaTabelas();
            base.VerificaVersao();
            // The health tables are prepared after the schema steps and before saude is used.
            QVERIFY(base.PreparaSaude());
            auto saude = base.saude();
            saude.gravaSucesso(vendas, "2024-03-04 03:00:00");
            // The failure is a day newer than the success, so this job needs attention, while the
            // other one's latest result is a success.
            saude.gravaFalha(vendas, "2024-03-05 03:00:00", "Geração do backup",
                             "gbak: banco inexistente");
            saude.gravaSucesso(estoque, "2024-03-05 03:00:00");
        }
        // Tuesday 5 March 2024, 14:07:09. The daily 23:59 run is still ahead, so the tooltips give
        // the same day as the next run.
        folder.clock.set({2024, 3, 5, 14, 7, 9, 2});
        auto window = folder.window();
        // Starts before FormCreate so that the first count, said while the window is being set up,
        // is caught.
        StderrCapture headless(folder.dir / "stderr.txt");
        window->FormCreate();

        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        auto* tray = window->findChild<QSystemTrayIcon*>("SystrayIcon");
        QVERIFY(marked(grid, 0));
        // After a restart the status column still says how each job's last run ended.
        QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("Executado com Erro"));
        QCOMPARE(grid->item(1, 4)->text(), QStringLiteral("Executado com sucesso"));
        QCOMPARE(grid->item(0, 3)->toolTip(),
                 QStringLiteral("Próxima execução: terça-feira 05/03 23:59\n"
                                "Último backup bom: 04/03/2024 03:00:00\n"
                                "Última falha: 05/03/2024 03:00:00 (Geração do backup): "
                                "gbak: banco inexistente"));
        QVERIFY(!marked(grid, 1));
        // A row without a mark shows only the next run; its last good backup is left out although
        // the store has it.
        QCOMPARE(grid->item(1, 3)->toolTip(),
                 QStringLiteral("Próxima execução: terça-feira 05/03 23:59"));
        QCOMPARE(tray->toolTip(),
                 QStringLiteral("Vardelo Back-Up\n1 agendamento precisa de atenção"));
        QCOMPARE(picture(tray->icon()), picture(vardelo::ui::attentionIcon()));
        // Were the two icons alike, the comparison above would prove nothing.
        QVERIFY(picture(vardelo::ui::attentionIcon()) != picture(vardelo::ui::programIcon()));

        // A day and a bit later the clock's tick finds the other daily job overdue too.
        folder.clock.set({2024, 3, 6, 5, 1, 0, 3});
        // The timeout signal is private to QTimer and cannot be emitted from here, so it is
        // invoked by name. This gives a tick at once without waiting for the interval.
        QVERIFY(QMetaObject::invokeMethod(window->findChild<QTimer*>("Timer1"), "timeout"));
        // The clock now stands 26 hours and 1 minute after this job's last success, and past the
        // 23:59 run that never happened.
        QVERIFY(marked(grid, 1));
        QCOMPARE(tray->toolTip(),
                 QStringLiteral("Vardelo Back-Up\n2 agendamentos precisam de atenção"));
        // A third tick with the count still at 2 must add no line to the captured output.
        folder.clock.set({2024, 3, 6, 5, 2, 0, 3});
        QVERIFY(QMetaObject::invokeMethod(window->findChild<QTimer*>("Timer1"), "timeout"));

        // Headless, each change is said once.
        const QStringList said = QString::fromStdString(headless.text())
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                     .filter(QStringLiteral("Vardelo Back-Up: "));
        // Exactly two lines: one for the count of 1 at the start and one for the change to 2. The
        // filter drops other output that shares standard error.
        QCOMPARE(said, (QStringList{
                           QStringLiteral("Vardelo Back-Up: 1 agendamento precisa de atenção"),
                           QStringLiteral("Vardelo Back-Up: 2 agendamentos precisam de atenção")}));
    }

    // The last drill and the last archive's size show on every row that has them, marked or not,
    // for a screen reader too.
    void theLastDrillAndArchiveSizeShowOnTheRow() {
        ProgramFolder folder;
        auto row = vardelo::testing::firebirdJob("/backup/bkp");
        row.DESCRICAO = "Vendas";
        const int vendas = folder.addJob(row);
        row.DESCRICAO = "Estoque";
        const int estoque = folder.addJob(row);
        {
            vardelo::platform::SecretBox secrets(folder.keyFile());
            vardelo::store::JobStore base(folder.dir / "agendamento.sdb", secrets);
            base.CriaTabelas();
            base.VerificaVersao();
            QVERIFY(base.PreparaSaude());
            auto saude = base.saude();
            saude.gravaSucesso(estoque, "2024-03-05 03:00:00");
            vardelo::store::JobHealth figures;
            figures.ultimaConferencia = "2024-03-05 03:10:00";
            figures.conferenciaOk = true;
            // 12.5 × 1024 × 1024 bytes, shown as 12,5 MB. The 2048 bytes given to the other job
            // show as 2,0 KB.
            figures.ultimoArquivoBytes = 13107200;
            saude.gravaMedidas(estoque, figures);
            saude.gravaFalha(vendas, "2024-03-05 03:00:00", "Conferência por restauração",
                             "Conferência por restauração: tabela pedidos: 0 linhas, origem 5000");
            // The same record is used again for the other job, so the drill time carries over and
            // only the result and the size differ.
            figures.conferenciaOk = false;
            figures.ultimoArquivoBytes = 2048;
            saude.gravaMedidas(vendas, figures);
        }
        folder.clock.set({2024, 3, 5, 14, 7, 9, 2});
        auto window = folder.window();
        window->FormCreate();
        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        QVERIFY(marked(grid, 0));
        QVERIFY(!marked(grid, 1));
        QCOMPARE(grid->item(1, 3)->toolTip(),
                 QStringLiteral("Próxima execução: terça-feira 05/03 23:59\n"
                                "Última conferência por restauração: 05/03/2024 03:10:00 "
                                "(iguais à origem)\n"
                                "Último arquivo: 12,5 MB"));
        // Only the end is compared, since the marked row's tooltip has other lines before these.
        QVERIFY(grid->item(0, 3)->toolTip().endsWith(
            QStringLiteral("Última conferência por restauração: 05/03/2024 03:10:00 (falhou)\n"
                           "Último arquivo: 2,0 KB")));
        // The spoken description joins the lines with a full stop and a space where the tooltip
        // breaks them.
        QVERIFY(grid->item(1, 3)
                    ->data(Qt::AccessibleDescriptionRole)
                    .toString()
                    .contains(QStringLiteral("(iguais à origem). Último arquivo: 12,5 MB")));
    }

    // The job has neither a success nor a failure recorded, and that alone must not count as
    // needing attention.
    void aHealthyStoreKeepsTheUsualIconAndTooltip() {
        ProgramFolder folder;
        folder.addJob(vardelo::testing::firebirdJob("/backup/bkp"));
        auto window = folder.window();
        window->FormCreate();
        auto* tray = window->findChild<QSystemTrayIcon*>("SystrayIcon");
        QCOMPARE(tray->toolTip(), QStringLiteral("Vardelo Back-Up"));
        QCOMPARE(picture(tray->icon()), picture(vardelo::ui::programIcon()));
        QVERIFY(!marked(window->findChild<QTableWidget*>("StrGridAgenda"), 0));
    }
};

QTEST_MAIN(HealthMarksTest)
#include "health_marks_test.moc"
