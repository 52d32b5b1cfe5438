/*
 * Drives the job editor window as a user would, by typing, clicking and pressing Enter, then
 * checks what it shows, which prompts it raised and what reached the store. Editor opens the
 * window on a StoreFolder, with id 0 for a new job or the number of a stored one. The folder
 * carries the jobs, the scripted prompts and the store, so a test prepares it, acts through Editor
 * and reads the rows back from the same folder. A completed save ends the window with result 1,
 * cancelling or closing gives 2, and a refused save leaves it open.
 */
#include "model/strict_int.h"
#include "settings/settings_holder.h"
#include "ui/editor_fixture.h"
#include "ui/layout_checks.h"
#include "ui/tfcadastro.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using vardelo::platform::DatabaseKind;
using vardelo::platform::ProbeRequest;
using vardelo::platform::ProbeResult;
using vardelo::testing::child;
using vardelo::testing::focusName;
using vardelo::testing::labelOf;
using vardelo::testing::pressEnter;
using vardelo::testing::StoreFolder;
using vardelo::ui::TFCadastro;
using vardelo::ui::UserPrompts;

namespace {

// Keeps a window open on a store folder for the length of a test's scope. The folder is held by
// reference and must outlive the Editor; two Editors on one folder work on the same rows.
struct Editor {
    StoreFolder& folder;
    TFCadastro window;

    // The probe argument replaces the connection test; without it the window gets probeDatabase.
    // Waiting for activation matters because the focus checks and key presses in the tests count
    // on this being the active window.
    Editor(StoreFolder& f, int id,
           TFCadastro::TestaConexaoFn probe = vardelo::platform::probeDatabase)
        : folder(f), window(f.jobs, f.prompts, id, f.dir.path(), nullptr, std::move(probe)) {
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(&window, name); }
    QComboBox* combo(const char* name) { return child<QComboBox>(&window, name); }
    QCheckBox* check() { return child<QCheckBox>(&window, "chkEnviarFtp"); }
    void click(const char* button) { child<QPushButton>(&window, button)->click(); }
    // Adds to what the field holds and does not replace it: " 2" typed into "Empresa" gives
    // "Empresa 2". The field is looked up as a plain QWidget so that the day's combo box can be
    // typed into like the line edits.
    void type(const char* name, const QString& text) {
        QWidget* field = window.findChild<QWidget*>(QLatin1String(name));
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    // Replaces what the field holds, as select-all and typing would.
    void retype(const char* name, const QString& text) {
        // QTest types ASCII only: the day's accents are put in as a paste would.
        if (auto* combo = window.findChild<QComboBox*>(QLatin1String(name))) {
            combo->setFocus();
            combo->setEditText(text);
            return;
        }
        // type() keeps existing text, so without this a second value would be run together with
        // the first.
        edit(name)->clear();
        type(name, text);
    }
    // Every required field and the port, as a user would type them.
    void fillRequired() {
        // The protocol and the Ftp box stay as the window opened them; a test that cares about
        // them sets them itself.
        type("edDescricao", "Loja centro");
        type("cbDia", "Segunda-feira");
        // Digits only: the field supplies the colon, so "2230" is read back as "22:30".
        type("edHorario", "2230");
        type("edPorta", "3050");
        type("edIp", "127.0.0.1");
        type("edUsuario", "SYSDBA");
        type("edSenha", "s3nha#1");
        type("edBasedados", "/dados/loja.fdb");
        type("edArquivoSalvo", "/backup/loja");
    }
};

// A complete job for tests that open an existing row. It is daily at 08:30, so a refused save can
// be recognised by finding "Diariamente" and "08:30" still in the row.
vardelo::model::Job storedJob() {
    vardelo::model::Job job;
    job.DIA = "Diariamente";
    // The window shows this value as "firebird", and a save turns it into "0".
    job.PROTOCOLO = "2"; // no item of its own
    job.BASEDADOS = "/dados/empresa.fdb";
    job.ARQUIVOSALVO = "/backup/empresa";
    job.IP = "10.0.0.7";
    job.USUARIO = "SYSDBA";
    job.SENHA = "masterkey";
    job.PORTA = "3050";
    job.HORARIO = "08:30";
    job.DESCRICAO = "Empresa";
    job.FTPENVIAR = "S";
    return job;
}

} // namespace

// Qt Test runs each private slot as a test of its own. The tests build their own StoreFolder, so
// the rows of one do not show up in another; only the process-wide settings are shared between
// them.
class JobEditorTest : public QObject {
    Q_OBJECT

private slots:
    // At 96 dpi each field has its designed width and the design's rows; the window is at
    // least the designed 353 x 397 (the text's sizes may make it larger).
    void layoutNamesAndLabels() {
        StoreFolder folder;
        // Id 0 opens an empty form, which lets this test check the starting values too.
        Editor editor(folder, 0);
        QCOMPARE(editor.window.windowTitle(), QStringLiteral("Cadastro"));
        QVERIFY(editor.window.width() >= 353 && editor.window.height() >= 397);
        QVERIFY(!(editor.window.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(editor.window.windowFlags() & Qt::WindowMaximizeButtonHint));
        const struct {
            const char* name;
            int width;
            const char* label;
        } controls[] = {
            {"edDescricao", 304, "Descrição"},
            {"cbDia", 145, "Agendamento"},
            {"edHorario", 80, "Horário"},
            {"cbprotocolo", 128, "Protocolo"},
            {"edPorta", 80, "Porta"},
            {"edIp", 96, "Servidor"},
            {"edUsuario", 96, "Usuário"},
            {"edSenha", 96, "Senha"},
            {"edBasedados", 273, "Base:"},
            {"edArquivoSalvo", 273, "Nome para o arquivo gerado:"},
            {"BitBtn1", 104, nullptr},
            {"bGravar", 72, nullptr},
            {"bCancelar", 72, nullptr},
        };
        // The widths are lower limits, since larger text may widen a control. A null label marks a
        // button, which carries its own text and has no label to look up.
        for (const auto& c : controls) {
            QWidget* w = editor.window.findChild<QWidget*>(QLatin1String(c.name));
            QVERIFY2(w, c.name);
            QVERIFY2(w->width() >= c.width, c.name);
            if (c.label)
                QCOMPARE(labelOf(&editor.window, w), QString::fromUtf8(c.label));
        }
        // The inner lists give the design's rows. The result names what departs from them, and
        // joined with "; " it becomes the failure message.
        const QStringList misplaced = vardelo::testing::arrangementFaults(
            &editor.window, {{"edDescricao"},
                             {"cbDia", "edHorario"},
                             {"cbprotocolo", "edPorta"},
                             {"edIp", "edUsuario", "edSenha"},
                             {"edBasedados", "DB"},
                             {"edArquivoSalvo", "Button3"},
                             {"chkEnviarFtp"},
                             {"BitBtn1", "bGravar", "bCancelar"}});
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join("; ")));
        QCOMPARE(editor.check()->text(), QStringLiteral("Enviar Ftp"));
        QCOMPARE(editor.combo("cbDia")->count(), 8);
        QCOMPARE(editor.combo("cbDia")->currentText(), QString());
        QCOMPARE(editor.combo("cbprotocolo")->currentText(), QStringLiteral("firebird"));
        QCOMPARE(editor.edit("edDescricao")->maxLength(), 200);
        QCOMPARE(editor.edit("edIp")->maxLength(), 120);
        QCOMPARE(editor.edit("edSenha")->echoMode(), QLineEdit::Password);
        // An untouched time is not an empty string but a colon with two blanks on either side, so
        // code that looks for a time not filled in has to reckon with this form.
        QCOMPARE(editor.window.horario(), QStringLiteral("  :  "));
    }

    void aNewJobIsSavedWithTheNextNumber() {
        StoreFolder folder;
        // Takes number 1, so the new job has to come out as 2.
        folder.base.InsereJob(storedJob()); // number 1
        Editor editor(folder, 0);
        editor.fillRequired();
        editor.check()->setChecked(true);
        // The position in the list is what gets stored: index 1 becomes "1" in PROTOCOLO.
        editor.combo("cbprotocolo")->setCurrentIndex(1);
        editor.click("bGravar");

        QCOMPARE(editor.window.result(), 1);
        QVERIFY(!editor.window.isVisible());
        QVERIFY(folder.prompts.messages.isEmpty());
        const vardelo::model::Job row = folder.base.LeJob(2).row;
        QCOMPARE(row.DESCRICAO, std::string("Loja centro"));
        QCOMPARE(row.DIA, std::string("Segunda-feira"));
        QCOMPARE(row.HORARIO, std::string("22:30"));
        QCOMPARE(row.PROTOCOLO, std::string("1"));
        QCOMPARE(row.PORTA, std::string("3050"));
        QCOMPARE(row.IP, std::string("127.0.0.1"));
        QCOMPARE(row.USUARIO, std::string("SYSDBA"));
        QCOMPARE(row.SENHA, std::string("s3nha#1"));
        QCOMPARE(row.BASEDADOS, std::string("/dados/loja.fdb"));
        QCOMPARE(row.ARQUIVOSALVO, std::string("/backup/loja"));
        QCOMPARE(row.FTPENVIAR, std::string("S"));
        // raw() gives the column as it is stored. A job that has not run has no execution date,
        // and the password is kept protected although LeJob hands it back in plain text.
        QCOMPARE(folder.raw("DATA_EXECUCAO", 2), std::string("<NULL>"));
        QVERIFY(vardelo::platform::SecretBox::isProtected(folder.raw("SENHA", 2)));
    }

    void eachRequiredFieldInTurnWithItsMessageAndFocus() {
        StoreFolder folder;
        Editor editor(folder, 0);
        const struct {
            const char* field;
            const char* text;
            const char* message;
        } steps[] = {
            {"edDescricao", "Loja", "Descrição é obrigatório"},
            {"cbDia", "segunda", "Agendamento é obrigatório"},
            {"cbDia", "Segunda-feira", "Agendamento inválido: escolha um dia da lista"},
            {"edHorario", "0", "Horário é obrigatório"},
            {"edHorario", "2230", "Horário inválido"},
            {"edIp", "host", "IP é obrigatório"},
            {"edBasedados", "base", "Base é obrigatório"},
            {"edArquivoSalvo", "saida", "Nome para arquivo gerado é obrigatório"},
        };
        // The port is filled ahead of the loop because it has no step there: an empty one fails as
        // a number conversion, without a required-field message. User and password stay empty to
        // the end, and the last save still goes through.
        editor.type("edPorta", "3050");
        // Each pass expects the complaint about the form as it stands, then changes that field so
        // that the next save gets one check further. Day and time come up twice: "segunda" is not
        // empty but is no item of the list, and "0" is an unfinished time, so both pass the first
        // check and fail the second.
        for (const auto& step : steps) {
            folder.prompts.messages.clear();
            editor.click("bGravar");
            QCOMPARE(folder.prompts.messages.size(), 1);
            QCOMPARE(folder.prompts.messages[0].text, QString::fromUtf8(step.message));
            QCOMPARE(focusName(&editor.window), QString(step.field));
            QVERIFY(editor.window.isVisible());
            QCOMPARE(folder.count(), std::string("0"));
            editor.retype(step.field, step.text);
        }
        folder.prompts.messages.clear();
        editor.click("bGravar");
        QVERIFY(folder.prompts.messages.isEmpty());
        QCOMPARE(editor.window.result(), 1);
        const vardelo::model::Job row = folder.base.LeJob(1).row;
        QCOMPARE(row.DIA, std::string("Segunda-feira"));
        QCOMPARE(row.HORARIO, std::string("22:30"));
        // The Ftp box was never touched, and an unticked box is stored as "N".
        QCOMPARE(row.FTPENVIAR, std::string("N"));
    }

    void aPortThatIsNotANumberWritesNothingAndKeepsTheWindow() {
        StoreFolder folder;
        Editor editor(folder, 0);
        editor.fillRequired();
        // The form is otherwise complete, so the failure can come only from turning "" into a
        // number. The error quotes the text it could not convert, and no row may have been written
        // by then.
        editor.edit("edPorta")->clear();
        editor.click("bGravar");
        QCOMPARE(folder.prompts.messages.size(), 1);
        QCOMPARE(folder.prompts.messages[0].icon, UserPrompts::Icon::Error);
        QCOMPARE(folder.prompts.messages[0].text,
                 QStringLiteral("Erro: PORTA: \"\" não é um número inteiro válido"));
        QVERIFY(editor.window.isVisible());
        QCOMPARE(folder.count(), std::string("0"));
        QCOMPARE(editor.edit("edDescricao")->text(), QStringLiteral("Loja centro"));
        QCOMPARE(editor.window.horario(), QStringLiteral("22:30"));

        // Corrected, the same window saves.
        editor.type("edPorta", "3051");
        editor.click("bGravar");
        QCOMPARE(editor.window.result(), 1);
        QCOMPARE(folder.base.LeJob(1).row.PORTA, std::string("3051"));
    }

    void editingShowsTheJobAndRewritesIt() {
        StoreFolder folder;
        const int id = folder.base.InsereJob(storedJob());
        // Gives the job an execution date, without which the NULL expected at the end would prove
        // nothing: saving has to clear the date, not just leave the column alone.
        folder.base.GravaExecucao(std::to_string(id), "05/03/2024 14:07:09");
        Editor editor(folder, id);
        QCOMPARE(editor.edit("edDescricao")->text(), QStringLiteral("Empresa"));
        QCOMPARE(editor.combo("cbDia")->currentText(), QStringLiteral("Diariamente"));
        QCOMPARE(editor.window.horario(), QStringLiteral("08:30"));
        QCOMPARE(editor.combo("cbprotocolo")->currentText(), QStringLiteral("firebird"));
        QCOMPARE(editor.edit("edPorta")->text(), QStringLiteral("3050"));
        QCOMPARE(editor.edit("edSenha")->text(), QStringLiteral("masterkey"));
        QVERIFY(editor.check()->isChecked());
        QVERIFY(!child<QLabel>(&editor.window, "avisoSenha")->isVisible());

        // Saves with no field touched, so whatever differs afterwards is the window's doing. The
        // protocol goes from "2" to "0" and the execution date is dropped, while the password and
        // the Ftp mark survive the round trip.
        editor.click("bGravar");
        QCOMPARE(editor.window.result(), 1);
        const vardelo::model::Job row = folder.base.LeJob(id).row;
        QCOMPARE(row.PROTOCOLO, std::string("0"));
        QCOMPARE(row.FTPENVIAR, std::string("S"));
        QCOMPARE(row.SENHA, std::string("masterkey"));
        QCOMPARE(folder.raw("DATA_EXECUCAO", id), std::string("<NULL>"));
        // Still one row: saving a job that has a number rewrites its row and adds none.
        QCOMPARE(folder.count(), std::string("1"));
    }

    void aJobRemovedMeanwhileIsReportedAndTheWindowStays() {
        StoreFolder folder;
        const int id = folder.base.InsereJob(storedJob());
        Editor editor(folder, id);
        // The row goes after the window has read it, so the save finds nothing to rewrite. The
        // message has to give the job's number, and the fields keep their contents.
        folder.base.ExcluiJob(std::to_string(id));
        editor.click("bGravar");
        QCOMPARE(folder.prompts.messages.size(), 1);
        QCOMPARE(folder.prompts.messages[0].text,
                 QStringLiteral("Erro: o job %1 não existe mais").arg(id));
        QVERIFY(editor.window.isVisible());
        QCOMPARE(editor.edit("edDescricao")->text(), QStringLiteral("Empresa"));
    }

    // What is saved is a day and a time the clock meets: a day typed in any case, with or
    // without accents, as the list's item; anything else is refused and keeps the window.
    void theDayAndTimeAreSavedOnlyAsTheClockMeetsThem() {
        // The accepted times include both ends of the clock, 00:00 and 23:59. "2599" fills all
        // four places but names no hour, "123" leaves the last place blank, and "ter" shows that
        // the beginning of a day's name is not enough.
        const struct {
            const char* dia;
            const char* horario;
            const char* saved; // the stored day; null: refused with the message
            const char* message;
        } cases[] = {
            {"Terça-feira", "2350", "Terca-feira", nullptr},
            {"TERCA-FEIRA", "0000", "Terca-feira", nullptr},
            {"sábado", "2359", "Sabado", nullptr},
            {"ter", "2350", nullptr, "Agendamento inválido: escolha um dia da lista"},
            {"todo dia", "2350", nullptr, "Agendamento inválido: escolha um dia da lista"},
            {"Diariamente", "2599", nullptr, "Horário inválido"},
            {"Diariamente", "123", nullptr, "Horário inválido"}, // "12:3 "
        };
        for (const auto& c : cases) {
            StoreFolder folder;
            // A new store for each case starts from daily at 08:30 with no messages, so a refusal
            // is proved by reading those two values back and by counting exactly one message.
            const int id = folder.base.InsereJob(storedJob());
            Editor editor(folder, id);
            editor.retype("cbDia", QString::fromUtf8(c.dia));
            editor.retype("edHorario", c.horario);
            editor.click("bGravar");
            const vardelo::model::Job row = folder.base.LeJob(id).row;
            if (c.saved) {
                QVERIFY2(folder.prompts.messages.isEmpty(), c.dia);
                QCOMPARE(row.DIA, std::string(c.saved));
                continue;
            }
            QCOMPARE(folder.prompts.messages.size(), 1);
            QCOMPARE(folder.prompts.messages[0].text, QString::fromUtf8(c.message));
            QVERIFY(editor.window.isVisible());
            QCOMPARE(row.DIA, std::string("Diariamente"));
            QCOMPARE(row.HORARIO, std::string("08:30"));
        }
    }

    void cancelAndTheCloseBoxWriteNothing() {
        StoreFolder folder;
        Editor editor(folder, 0);
        // The form is ready to save, so an empty store afterwards is due to the way the window was
        // left. The close box must give the same result as the button.
        editor.fillRequired();
        editor.click("bCancelar");
        QCOMPARE(editor.window.result(), 2);
        Editor closed(folder, 0);
        closed.fillRequired();
        closed.window.close();
        QCOMPARE(closed.window.result(), 2);
        QCOMPARE(folder.count(), std::string("0"));
    }

    void enterMovesOnAsTab() {
        StoreFolder folder;
        Editor editor(folder, 0);
        editor.edit("edDescricao")->setFocus();
        const char* order[] = {"cbDia",     "edHorario", "cbprotocolo", "edPorta", "edIp",
                               "edUsuario", "edSenha",   "edBasedados", "DB"};
        // After each Enter the focus must be on the next name. Were Enter to press a default
        // button instead, the window would try to save, which the checks further down for a
        // visible window and no messages would reveal.
        for (const char* next : order) {
            pressEnter(&editor.window);
            QCOMPARE(focusName(&editor.window), QString(next));
        }
        editor.edit("edArquivoSalvo")->setFocus();
        pressEnter(&editor.window);
        QCOMPARE(focusName(&editor.window), QStringLiteral("Button3"));
        QVERIFY(editor.window.isVisible());
        QVERIFY(folder.prompts.messages.isEmpty());
        // Then on in the order on screen: the check box, then the buttons left to right.
        QStringList rest;
        // nextInFocusChain also returns widgets that take no focus, so the comparison demands
        // these four directly one after another, without a label in between.
        for (QWidget* w = editor.check(); rest.size() < 4; w = w->nextInFocusChain())
            rest << w->objectName();
        QCOMPARE(rest, (QStringList{"chkEnviarFtp", "BitBtn1", "bGravar", "bCancelar"}));
    }

    void filePickersFillTheirFields() {
        StoreFolder folder;
        Editor editor(folder, 0);
        // The prompts answer for the pickers: DB takes fileAnswer and Button3 takes saveAnswer.
        // The paths must arrive unchanged, with capitals kept and no extension added to the one
        // that has none.
        folder.prompts.fileAnswer = "/dados/LOJA.FDB";
        folder.prompts.saveAnswer = "/backup/loja sem extensao";
        editor.click("DB");
        editor.click("Button3");
        QCOMPARE(editor.edit("edBasedados")->text(), QStringLiteral("/dados/LOJA.FDB"));
        QCOMPARE(editor.edit("edArquivoSalvo")->text(),
                 QStringLiteral("/backup/loja sem extensao"));
        QVERIFY(folder.prompts.lastFilter.contains(QStringLiteral("*.FDB")));
        QVERIFY(folder.prompts.lastFilter.contains(QStringLiteral("*.GDB")));
        // Cancelled pickers change nothing.
        folder.prompts.fileAnswer.clear();
        folder.prompts.saveAnswer.clear();
        editor.click("DB");
        editor.click("Button3");
        QCOMPARE(editor.edit("edBasedados")->text(), QStringLiteral("/dados/LOJA.FDB"));
        QCOMPARE(editor.edit("edArquivoSalvo")->text(),
                 QStringLiteral("/backup/loja sem extensao"));
    }

    void connectionTestReportsWithTheChosenClient() {
        StoreFolder folder;
        // Declared ahead of the editor because the probe captures them by reference, so they have
        // to outlive the window that calls it.
        ProbeRequest asked;
        bool answer = true;
        bool busyDuringTheWait = false;
        QPushButton* button = nullptr;
        Editor editor(folder, 0, [&](const ProbeRequest& request) {
            asked = request;
            // Set before the probe's thread starts and cleared after it ends: it shows the wait.
            busyDuringTheWait = button && !button->isEnabled() && QApplication::overrideCursor() &&
                                QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            ProbeResult result;
            result.connected = answer;
            result.library = "/lib/" + vardelo::platform::clientLibraryName(request.kind);
            result.reason = answer ? "" : "recusada";
            return result;
        });
        editor.combo("cbprotocolo")->setCurrentIndex(1);
        // Letters in the port do not hold up the connection test: the request goes out with 3050.
        // An empty port, by contrast, does stop a save.
        editor.type("edPorta", "abc");
        editor.type("edIp", "127.0.0.1");
        editor.type("edUsuario", "root");
        editor.type("edSenha", "x y");
        editor.type("edBasedados", "vendas");
        // The button can be looked up only once the window exists, which is why the probe, made
        // earlier, tests the pointer for null.
        button = child<QPushButton>(&editor.window, "BitBtn1");
        editor.click("BitBtn1");
        // click() returns after the probe has answered, so the flag, the request and the message
        // can be checked without waiting.
        QVERIFY(busyDuringTheWait);
        QVERIFY(button->isEnabled());
        QCOMPARE(asked.kind, DatabaseKind::MySql);
        QCOMPARE(asked.port, 3050);
        QCOMPARE(asked.host, std::string("127.0.0.1"));
        QCOMPARE(asked.user, std::string("root"));
        QCOMPARE(asked.password, std::string("x y"));
        QCOMPARE(asked.database, std::string("vendas"));
        QCOMPARE(asked.programFolder, folder.dir.path());
        // The window keeps the library path that the probe reported. Index 1 asks for MySql, whose
        // client library is named libmariadb.so.3 here, and the probe puts "/lib/" in front.
        QCOMPARE(editor.window.BibliotecaCliente(), std::string("/lib/libmariadb.so.3"));
        QCOMPARE(folder.prompts.messages.size(), 1);
        QCOMPARE(folder.prompts.messages[0].caption, QStringLiteral("Mensagem"));
        QCOMPARE(folder.prompts.messages[0].text, QStringLiteral("Conexão Ok"));
        QCOMPARE(folder.prompts.messages[0].icon, UserPrompts::Icon::Information);

        // The probe reads this at each call, so the second attempt is refused. The changed
        // protocol and port must appear in the new request, which shows that the fields are read
        // afresh, and the reason follows the message after a line break.
        answer = false;
        editor.combo("cbprotocolo")->setCurrentIndex(0);
        editor.edit("edPorta")->setText("3051");
        editor.click("BitBtn1");
        QCOMPARE(asked.kind, DatabaseKind::Firebird);
        QCOMPARE(asked.port, 3051);
        QCOMPARE(folder.prompts.messages.size(), 2);
        QCOMPARE(folder.prompts.messages[1].text,
                 QStringLiteral("Não possível realizar a conexão.\nrecusada"));
        QCOMPARE(folder.prompts.messages[1].icon, UserPrompts::Icon::Error);
        QCOMPARE(folder.count(), std::string("0"));
        // The wait cursor has to come off after a failure too, or it would stay over the whole
        // application.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void aPasswordThatCannotBeOpenedIsKeptUntilANewOneIsTyped() {
        StoreFolder folder;
        const int id = folder.base.InsereJob(storedJob());
        // A box with a key file of its own makes a password that the folder's key cannot open.
        vardelo::platform::SecretBox other(folder.dir / "outra" / "key");
        const std::string foreign = other.protect("alheia");
        {
            // Written by SQL so that the column holds the foreign text exactly as made. With one
            // job stored the update needs no where clause, and the block ends the statement and
            // its connection before the editor opens.
            vardelo::store::Database db(folder.dir / "agendamento.sdb");
            vardelo::store::Statement update(db, "update agendamento set SENHA = :S");
            update.bind("S", foreign);
            update.run();
        }
        {
            Editor editor(folder, id);
            QCOMPARE(editor.edit("edSenha")->text(), QString());
            auto* warning = child<QLabel>(&editor.window, "avisoSenha");
            QVERIFY(warning->isVisible());
            QVERIFY(warning->text().contains(QStringLiteral("senha")));
            // isVisible() is also true for a label laid out past the window's edge, so its place
            // is checked as well.
            QVERIFY(editor.window.rect().contains(warning->geometry()));
            // Another field changes while the password stays empty. The save must keep the stored
            // text exactly, since writing the empty field over it would lose a password that the
            // right key could still open.
            editor.type("edDescricao", " 2");
            editor.click("bGravar");
            QCOMPARE(editor.window.result(), 1);
            QCOMPARE(folder.raw("SENHA", id), foreign);
            QCOMPARE(folder.base.LeJob(id).row.DESCRICAO, std::string("Empresa 2"));
        }
        // Typing takes the warning away, and the new password is then stored so that LeJob can
        // read it again.
        Editor typed(folder, id);
        typed.type("edSenha", "nova");
        QVERIFY(!child<QLabel>(&typed.window, "avisoSenha")->isVisible());
        typed.click("bGravar");
        QCOMPARE(folder.base.LeJob(id).row.SENHA, std::string("nova"));
    }

    // A job stored with "Enviar Ftp" opens with the warning while the settings' switch is off;
    // unticking the box, or the switch on, takes it away.
    void theFtpBoxSaysWhenTheSettingsSwitchIsOff() {
        StoreFolder folder;
        const int id = folder.base.InsereJob(storedJob());
        for (const bool ligado : {false, true}) {
            vardelo::settings::ConfigValues cfg;
            cfg.CfgEnviaFtp = ligado;
            // These settings belong to the whole process and are in place before the window opens.
            // The last statement of the test puts the defaults back for the tests that follow.
            vardelo::settings::processSettings().replace(cfg);
            Editor editor(folder, id);
            auto* warning = child<QLabel>(&editor.window, "avisoFtp");
            QCOMPARE(warning->isVisible(), !ligado);
            QVERIFY(warning->text().contains(QStringLiteral("desligado nas configurações")));
            // The stored job has the box ticked, so the first click unticks it and the second
            // ticks it again. With the switch off the warning goes and comes back; with it on, it
            // stays hidden throughout.
            editor.check()->click();
            QVERIFY(!warning->isVisible());
            editor.check()->click();
            QCOMPARE(warning->isVisible(), !ligado);
        }
        vardelo::settings::processSettings().replace({});
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included below it for
// its slots to be found.
QTEST_MAIN(JobEditorTest)
#include "job_editor_test.moc"
