// Each window laid out as the screen it runs on has it (CTest runs this at 96 dpi, at 144 dpi
// with the text grown and the windows not scaled, and scaled by 1.5 on a 1366x768 screen):
// nothing cut, nothing covered, and each window within the screen's free area.
#include "settings/settings_file.h"
#include "store/sqlite_db.h"
#include "ui/editor_fixture.h"
#include "ui/gui_fixture.h"
#include "ui/layout_checks.h"
#include "ui/tfcadastro.h"
#include "ui/tfconfigurar.h"

#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>

using vardelo::testing::firebirdJob;
using vardelo::testing::layoutFaults;
using vardelo::testing::ProgramFolder;

namespace {

// Room for a window manager's frame and title bar.
bool fitsTheScreen(QWidget* window) {
    const QRect free = window->screen()->availableGeometry();
    return window->width() + 16 <= free.width() && window->height() + 40 <= free.height();
}

QString described(const QStringList& faults, QWidget* window) {
    return QStringLiteral("%1 at %2 dpi, scale %3: %4")
        .arg(window->objectName())
        .arg(window->logicalDpiY())
        .arg(window->devicePixelRatioF())
        .arg(faults.join(QStringLiteral("; ")));
}

void expectLaidOut(QWidget* window) {
    if (!window->isVisible()) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    const QStringList faults = layoutFaults(window);
    QVERIFY2(faults.isEmpty(), qPrintable(described(faults, window)));
    QVERIFY2(fitsTheScreen(window), qPrintable(QStringLiteral("%1 is %2x%3")
                                                   .arg(window->objectName())
                                                   .arg(window->width())
                                                   .arg(window->height())));
}

// A password the tests' key cannot open, so each window shows its warning too.
std::string foreignPassword(const std::filesystem::path& dir) {
    return vardelo::platform::SecretBox(dir / "outra" / "key").protect("alheia");
}

} // namespace

class TextFitsTest : public QObject {
    Q_OBJECT

private slots:
    void mainWindow() {
        ProgramFolder folder;
        vardelo::model::Job job = firebirdJob(folder.dir / "a");
        job.DIA = "Segunda-feira";
        job.DESCRICAO = "Loja centro - início do dia";
        folder.addJob(job);
        folder.addJob(firebirdJob(folder.dir / "b"));
        auto window = folder.window();
        window->FormCreate();
        window->show(); // fills the grid afresh
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        // The longest texts a run writes there, one on two lines.
        grid->item(0, 4)->setText(
            QStringLiteral("Endereço Ip :192.168.100.200\r\nNão localizado."));
        grid->item(1, 4)->setText(QStringLiteral("Enviando arquivo para Ftp"));
        grid->item(1, 5)->setText(QStringLiteral("28/02/2024 23:59:59"));
        expectLaidOut(window.get());
    }

    void jobEditorWithItsPasswordWarning() {
        vardelo::testing::StoreFolder folder;
        const int id = folder.base.InsereJob(firebirdJob("/b/x"));
        {
            vardelo::store::Database db(folder.dir / "agendamento.sdb");
            vardelo::store::Statement update(db, "update agendamento set SENHA = :S");
            update.bind("S", foreignPassword(folder.dir.path()));
            update.run();
        }
        vardelo::ui::TFCadastro editor(folder.jobs, folder.prompts, id, folder.dir.path());
        expectLaidOut(&editor);
        QVERIFY(editor.findChild<QLabel*>("avisoSenha")->isVisible());
    }

    void settingsWindowWithEveryPasswordWarning() {
        vardelo::testing::TempDir dir;
        vardelo::testing::RecordingPrompts prompts;
        vardelo::platform::SecretBox secrets(dir / "key");
        vardelo::settings::SettingsText values;
        for (const vardelo::settings::SettingKey& key : vardelo::settings::settingsTable())
            if (key.password())
                values[key.id] = "alheia";
        vardelo::settings::writeSettingsFile(dir / "vardelo-backup.ini", values,
                                             vardelo::platform::SecretBox(dir / "outra" / "key"));
        vardelo::core::SettingsService service(dir / "vardelo-backup.ini", secrets, {});
        vardelo::ui::TFconfigurar settings(service, prompts);
        expectLaidOut(&settings);
        QVERIFY(settings.findChild<QLabel*>("avisoSenha")->isVisible());
        // The drills' page, in the same window.
        settings.findChild<QTabWidget*>("abas")->setCurrentIndex(1);
        expectLaidOut(&settings);
    }
};

QTEST_MAIN(TextFitsTest)
#include "text_fits_test.moc"
