// The windows as a screen reader walks them (Qt's accessibility tree, which AT-SPI exposes):
// every control named as it is shown, nothing hidden exposed, the grid's marks spoken.
#include "settings/settings_file.h"
#include "ui/editor_fixture.h"
#include "ui/gui_fixture.h"
#include "ui/tfcadastro.h"
#include "ui/tfconfigurar.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using vardelo::testing::labelOf;
using vardelo::testing::ProgramFolder;

namespace {

void walk(QAccessibleInterface* node, QList<QAccessibleInterface*>& found) {
    if (!node)
        return;
    found << node;
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), found);
}

// Name by which a screen reader announces each control it reaches, by objectName (the text
// field inside an editable list as "<list>/edit"). Qt on Linux names a plain list by its value,
// and a reader also names it by the label related to it, so that is what counts for lists here
// (theListsAreNamedByTheirLabels checks the name itself).
QMap<QString, QString> spokenNames(QWidget* window) {
    QList<QAccessibleInterface*> nodes;
    walk(QAccessible::queryAccessibleInterface(window), nodes);
    QMap<QString, QString> names;
    for (QAccessibleInterface* node : nodes) {
        auto* w = qobject_cast<QWidget*>(node->object());
        if (!w || node->state().invisible)
            continue;
        QString key = w->objectName();
        if (key.isEmpty() && qobject_cast<QComboBox*>(w->parentWidget()))
            key = w->parentWidget()->objectName() + QStringLiteral("/edit");
        if (qobject_cast<QComboBox*>(w)) {
            const auto labels = node->relations(QAccessible::Label);
            names.insert(key, labels.isEmpty() ? QString()
                                               : labels.first().first->text(QAccessible::Name));
        } else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                   qobject_cast<QTableWidget*>(w)) {
            names.insert(key, node->text(QAccessible::Name));
        }
    }
    return names;
}

// Each control reached is named as it shows itself: a button by its text, a field by the
// label above it; the ones given a name of their own (pickers showing "....") by that name.
void expectNamedAsShown(QWidget* window, const QMap<QString, QString>& names) {
    QVERIFY(!names.isEmpty());
    for (auto at = names.cbegin(); at != names.cend(); ++at) {
        QVERIFY2(!at.value().isEmpty(), qPrintable(at.key() + " has no name"));
        if (at.key().endsWith(QStringLiteral("/edit"))) {
            QCOMPARE(at.value(), names.value(at.key().chopped(5)));
            continue;
        }
        QWidget* w = window->findChild<QWidget*>(at.key());
        QVERIFY2(w, qPrintable(at.key()));
        QString shown = w->accessibleName();
        if (shown.isEmpty()) {
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                shown = QString(button->text()).remove(QLatin1Char('&'));
            else
                shown = labelOf(window, w);
        }
        QCOMPARE(at.value(), shown);
    }
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void mainWindowControlsAndGridAreNamed() {
        ProgramFolder folder;
        folder.addJob(vardelo::testing::firebirdJob("/b/x"));
        auto window = folder.window();
        window->FormCreate();
        window->show();
        const QMap<QString, QString> names = spokenNames(window.get());
        expectNamedAsShown(window.get(), names);
        QCOMPARE(names.value("SpeedButton1"), QStringLiteral("Configurar"));
        QCOMPARE(names.value("SpeedButton2"), QStringLiteral("Novo"));
        QCOMPARE(names.value("StrGridAgenda"), QStringLiteral("Backups Agendados"));
    }

    void editorFieldsAndPickersAreNamed() {
        vardelo::testing::StoreFolder folder;
        vardelo::ui::TFCadastro editor(folder.jobs, folder.prompts, 0, folder.dir.path());
        editor.show();
        const QMap<QString, QString> names = spokenNames(&editor);
        expectNamedAsShown(&editor, names);
        QCOMPARE(names.value("cbDia"), QStringLiteral("Agendamento"));
        QCOMPARE(names.value("edArquivoSalvo"), QStringLiteral("Nome para o arquivo gerado:"));
        QCOMPARE(names.value("DB"), QStringLiteral("Escolher o arquivo da base"));
        QCOMPARE(names.value("BitBtn1"), QStringLiteral("Testar Conexão"));
    }

    void settingsNamesTheNoticeFieldsAndHidesTheDatabaseGroup() {
        vardelo::testing::TempDir dir;
        vardelo::testing::RecordingPrompts prompts;
        vardelo::platform::SecretBox secrets(dir / "key");
        vardelo::core::SettingsService service(dir / "vardelo-backup.ini", secrets, {});
        vardelo::ui::TFconfigurar settings(service, prompts);
        settings.show();
        const QMap<QString, QString> names = spokenNames(&settings);
        expectNamedAsShown(&settings, names);
        const QMap<QString, QString> notices = {
            {"edsmtpservidor", "Servidor SMTP"},
            {"edsmtpporta", "Porta SMTP"},
            {"edsmtpusuario", "Usuário SMTP"},
            {"edsmtpsenha", "Senha SMTP"},
            {"chsmtptls", "Usar TLS"},
            {"edavisode", "Remetente"},
            {"edavisopara", "Destinatários"},
            {"edavisourl", "URL do aviso web"},
            {"edgbakEscolher", "Escolher a pasta: Caminho para o GBAK"},
            {"edmysqldumpEscolher", "Escolher a pasta: Caminho para MYSQLDUMP"},
            {"cbCompressao", "Compressão"},
        };
        for (auto at = notices.cbegin(); at != notices.cend(); ++at)
            QCOMPARE(names.value(at.key()), at.value());
        // Kept for the file's sake, never shown: a screen reader does not reach it.
        for (const char* hidden : {"cbprotocolo", "edservidor", "edporta", "edbasedados", "BitBtn3",
                                   "edusuario", "edsenha"}) {
            QVERIFY2(!names.contains(hidden), hidden);
            QVERIFY(settings.findChild<QWidget*>(hidden));
        }
    }

    // A screen reader names each list by the label above it, not by the value chosen, which
    // stays its value.
    void theListsAreNamedByTheirLabels() {
        vardelo::testing::StoreFolder store;
        vardelo::ui::TFCadastro editor(store.jobs, store.prompts, 0, store.dir.path());
        editor.show();
        vardelo::testing::TempDir dir;
        vardelo::testing::RecordingPrompts prompts;
        vardelo::platform::SecretBox secrets(dir / "key");
        vardelo::core::SettingsService service(dir / "vardelo-backup.ini", secrets, {});
        vardelo::ui::TFconfigurar settings(service, prompts);
        settings.show();
        const struct {
            QWidget* window;
            const char* list;
            const char* name;
        } cases[] = {
            {&editor, "cbprotocolo", "Protocolo"},
            {&editor, "cbDia", "Agendamento"},
            {&settings, "cbtransporte", "Transporte"},
            {&settings, "cbCompressao", "Compressão"},
        };
        for (const auto& c : cases) {
            auto* list = c.window->findChild<QComboBox*>(c.list);
            QVERIFY2(list, c.list);
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(list);
            QCOMPARE(node->role(), QAccessible::ComboBox);
            QCOMPARE(node->text(QAccessible::Name), QString::fromUtf8(c.name));
            QCOMPARE(node->text(QAccessible::Value), list->currentText());
            QVERIFY(node->childCount() >= 1); // its items, which the reader reads out
        }
    }

    void theGridsWarningMarkAndReasonAreInTheCellsDescription() {
        ProgramFolder folder;
        const int vendas = folder.addJob(vardelo::testing::firebirdJob("/b/vendas"));
        folder.addJob(vardelo::testing::firebirdJob("/b/estoque"));
        {
            vardelo::platform::SecretBox secrets(folder.keyFile());
            vardelo::store::JobStore base(folder.dir / "agendamento.sdb", secrets);
            base.CriaTabelas();
            base.VerificaVersao();
            QVERIFY(base.PreparaSaude());
            auto saude = base.saude();
            saude.gravaFalha(vendas, "2024-03-05 03:00:00", "Geração do backup",
                             "gbak: banco inexistente");
        }
        folder.clock.set({2024, 3, 5, 14, 7, 9, 2});
        auto window = folder.window();
        window->FormCreate();
        window->show();
        auto* grid = window->findChild<QTableWidget*>("StrGridAgenda");
        QAccessibleTableInterface* table =
            QAccessible::queryAccessibleInterface(grid)->tableInterface();
        QVERIFY(table);
        // Every cell of the row says the job needs attention; only the status cell says why,
        // once, after its own text.
        for (int column = 1; column <= 5; ++column) {
            const QString marked = table->cellAt(0, column)->text(QAccessible::Description);
            QVERIFY2(marked.contains(QStringLiteral("Precisa de atenção")), qPrintable(marked));
            QCOMPARE(marked.count(QStringLiteral("gbak: banco inexistente")), column == 4 ? 1 : 0);
            const QString plain = table->cellAt(1, column)->text(QAccessible::Description);
            QVERIFY2(!plain.contains(QStringLiteral("atenção")), qPrintable(plain));
        }
        QVERIFY(table->cellAt(0, 4)
                    ->text(QAccessible::Description)
                    .startsWith(table->cellAt(0, 4)->text(QAccessible::Name)));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
