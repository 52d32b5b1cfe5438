/*
 * Checks how the built program starts, refuses to start and quits, by running real copies of it
 * and looking only at exit codes, output, files and processes. Each test makes its own temporary
 * folder and program name, because copies are counted by file name. The job store serves as the
 * sign of life: a copy that is up has created it, and a refused copy has not. The order of starts
 * matters, so a test waits until one copy is up before it launches the next.
 */
#include "e2e/program_runner.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using vardelo::testing::filesHolding;
using vardelo::testing::ProgramCopy;
using vardelo::testing::processRuns;
using vardelo::testing::readAll;
using vardelo::testing::uniqueProgramName;
using vardelo::testing::waitForFile;

namespace {

// Runs the statements on the file, which SQLite creates if it is missing. The error text is copied
// and the database closed before the final check, because a failing QVERIFY2 returns from the
// function at once.
void runSql(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    QString message = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

// A copy that is up: it has opened (and so created) its job store, which a refused copy never
// gets to.
void expectRunning(QProcess& process, const ProgramCopy& copy) {
    QVERIFY2(waitForFile(copy.folder() + "/agendamento.sdb", 30000),
             qPrintable(copy.executable() + " did not start"));
    QCOMPARE(process.state(), QProcess::Running);
}

// A refusal is a normal, silent end: exit code 0 and nothing on either channel. The copy's folder
// must hold no job store beforehand, since its absence is part of the proof.
void expectRefused(QProcess& process, const ProgramCopy& copy) {
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QVERIFY(!QFileInfo::exists(copy.folder() + "/agendamento.sdb"));
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void oneInteractiveCopyAndOneUnattendedBesideIt() {
        QTemporaryDir dir;
        // Four copies share this name in four folders, which shows that the file name counts and
        // the folder does not.
        const QString name = uniqueProgramName("vbk-guard");
        ProgramCopy first(name, dir.filePath("first"));
        ProgramCopy second(name, dir.filePath("second"));
        ProgramCopy third(name, dir.filePath("third"));
        ProgramCopy fourth(name, dir.filePath("fourth"));
        ProgramCopy otherName(name + "-other", dir.filePath("other"));

        auto interactive = first.start();
        // The first copy must be up before the second starts; otherwise either of them could be
        // the one that is refused.
        expectRunning(*interactive, first);

        // Same file name in another folder, no words: refused silently.
        auto refused = second.start();
        expectRefused(*refused, second);

        // EXECBKP (any case, inside a longer word) allows one more copy...
        auto unattended = third.start({"xxExecBkp#"});
        expectRunning(*unattended, third);

        // ...but not a third one.
        auto tooMany = fourth.start({"EXECBKP"});
        expectRefused(*tooMany, fourth);

        // A copy under another file name is not counted against them.
        auto other = otherName.start();
        expectRunning(*other, otherName);

        // Waiting for each process keeps it from writing into the temporary folder while that is
        // being removed.
        for (QProcess* p : {interactive.get(), unattended.get(), other.get()}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    // The refused second start asks the running copy, through its socket in the user's runtime
    // folder, to show its window; headless, the running copy says so on standard error.
    void aSecondStartBringsTheRunningCopyForward() {
        QTemporaryDir dir;
        const QString name = uniqueProgramName("vbk-raise");
        ProgramCopy first(name, dir.filePath("first"));
        ProgramCopy second(name, dir.filePath("second"));
        // Both copies must get the same runtime folder, or the second could not find the first
        // one's socket. A private one keeps other running copies out of the test.
        const QString runtime = dir.filePath("runtime");
        QVERIFY(QDir().mkpath(runtime));
        const QStringList environment = {"XDG_RUNTIME_DIR=" + runtime};

        auto running = first.start({}, environment);
        // The socket's file appears when the first copy listens. Starting the second copy earlier
        // would leave its request without a receiver.
        QVERIFY2(waitForFile(runtime + "/" + name + ".janela", 10000),
                 "the running copy does not listen");
        auto refused = second.start({}, environment);
        expectRefused(*refused, second);

        QByteArray said;
        // waitForReadyRead reports only on the current read channel, so it has to be standard
        // error. The message may arrive in pieces, hence the text is gathered until it holds the
        // phrase.
        running->setReadChannel(QProcess::StandardError);
        QDeadlineTimer deadline(10000);
        while (!said.contains("outra cópia do programa foi iniciada") && !deadline.hasExpired())
            if (running->waitForReadyRead(100))
                said += running->readAllStandardError();
        QVERIFY2(said.contains("Vardelo Back-Up: outra cópia do programa foi iniciada; esta "
                               "continua em execução e mostrou a sua janela\n"),
                 said.constData());
        QVERIFY(running->state() == QProcess::Running);

        running->terminate();
        QVERIFY(running->waitForFinished(15000));
        QCOMPARE(running->exitCode(), 0);
        // The socket goes with the copy that listened on it.
        QVERIFY(!QFileInfo::exists(runtime + "/" + name + ".janela"));
    }

    void failedStartShowsBothMessagesAndEnds() {
        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-broken"), dir.filePath("broken"));
        // A migration that stopped midway leaves its copy table behind.
        runSql(copy.folder() + "/agendamento.sdb",
               "CREATE TABLE config (ID int(11) NOT NULL, VERSAODB int(11) NOT NULL,"
               " PRIMARY KEY (ID));"
               "INSERT INTO config VALUES (1, 1);"
               "CREATE TABLE agendamento (ID int(11) NOT NULL, DIA varchar(20));"
               "CREATE TABLE sqlitestudio_temp_table (ID int(11), DIA varchar(20));");

        auto process = copy.start();
        QVERIFY(process->waitForFinished(15000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QVERIFY(process->exitCode() != 0);
        const QString errors = QString::fromUtf8(process->readAllStandardError());
        QVERIFY2(errors.contains("Mensagem: Problemas Iniciando \n"), qPrintable(errors));
        QVERIFY2(errors.contains("Erro: " + copy.folder() + "/agendamento.sdb: table sqlitestudio_temp_table already exists"),
                 qPrintable(errors));
        // The general message has to come before the cause.
        QVERIFY(errors.indexOf("Problemas Iniciando") < errors.indexOf("Erro: "));
    }

    // Quitting while a run waits on its dump tool stops the tool, leaves no password and no
    // placeholder behind, logs the interruption and ends the process normally; the next start
    // of the day runs the start-of-day backup again.
    void quitWhileARunIsUnderWay() {
        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-quit"), dir.filePath("quit"));
        const QString tools = copy.folder() + "/tools";
        QDir().mkpath(tools);
        writeTool(tools + "/gbak", "echo $$ > \"$(dirname \"$0\")/gbak.pid\"\nexec sleep 60\n");
        QFile ini(copy.folder() + "/" + QFileInfo(copy.executable()).fileName() + ".ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(("[CONFIG]\nGBAK=" + tools + "\n").toUtf8());
        ini.close();

        const QString password = QStringLiteral("SenhaQueNaoFica42");
        // The password appears only in the arguments; the test itself writes it to no file, so any
        // file found holding it later was written by the program's run.
        const QStringList words = {
            "INICIAREXEC", "BDPARANS#PROT=0#BASE=/x.fdb#HOST=127.0.0.1#USER=u#PASS=" + password +
                               "#ARQU=" + copy.folder() + "/out/bkp#"};
        auto process = copy.start(words);
        const QString marker = copy.folder() + "/out/bkp_iniciar_" +
                               QDate::currentDate().toString("ddMMyyyy") + "_1.txt";
        QVERIFY2(waitForFile(tools + "/gbak.pid", 60000), "the run did not reach its dump tool");
        // The shell creates the file before echo fills it, so its existence alone does not mean
        // that the id can be read.
        QTRY_VERIFY(!readAll(tools + "/gbak.pid").isEmpty());
        const QString toolPid = QString::fromUtf8(readAll(tools + "/gbak.pid")).trimmed();

        QElapsedTimer quitting;
        quitting.start();
        process->terminate();
        QVERIFY2(process->waitForFinished(15000), "the program did not end");
        // Stricter than the wait above and far below the tool's 60 seconds, so the program must
        // have stopped the tool and not waited for it.
        QVERIFY(quitting.elapsed() < 10000);
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);

        QVERIFY2(!processRuns(toolPid), "the dump tool was left running");
        // Searches the whole folder, including hidden files, the job store and the logs.
        const QStringList holding = filesHolding(copy.folder(), password.toUtf8());
        QVERIFY2(holding.isEmpty(), qPrintable("the password stayed in " + holding.join(", ")));
        QVERIFY(!QFileInfo::exists(marker));
        const QStringList logs = QDir(copy.folder() + "/LogBackUp").entryList(QDir::Files);
        QCOMPARE(logs.size(), 1);
        QVERIFY(readAll(copy.folder() + "/LogBackUp/" + logs[0])
                    .endsWith("Execução interrompida\r\n"));
        runSql(copy.folder() + "/agendamento.sdb", "PRAGMA integrity_check;");

        // The next start the same day: the start-of-day backup was not done, so it runs.
        writeTool(tools + "/gbak",
                  "for a in \"$@\"; do case \"$a\" in *.bck) echo dados > \"$a\";; *.txt) echo "
                  "'gbak:closing file, committing, and finishing.' > \"$a\";; esac; done\n");
        auto again = copy.start(words);
        // The number is again _1, because the interrupted run left nothing that would take that
        // place.
        QVERIFY2(waitForFile(copy.folder() + "/out/bkp_iniciar_" +
                                 QDate::currentDate().toString("ddMMyyyy") + "_1.zip",
                             60000),
                 "the start-of-day backup did not run again");
        again->terminate();
        QVERIFY(again->waitForFinished(15000));
    }

private:
    // Writes a shell script the program can run in place of gbak. The first line is added here, so
    // the body must not bring its own. Truncate lets a second call replace a longer script
    // completely, and the owner's execute permission is what makes it startable.
    static void writeTool(const QString& path, const QByteArray& body) {
        QFile tool(path);
        QVERIFY(tool.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tool.write("#!/bin/sh\n" + body);
        tool.close();
        tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
