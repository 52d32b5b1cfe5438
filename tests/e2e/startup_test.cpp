#include "e2e/program_runner.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using vardelo::testing::ProgramCopy;
using vardelo::testing::uniqueProgramName;
using vardelo::testing::waitForFile;

namespace {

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

// A copy that is up: it has opened (and so created) its job store.
void expectRunning(QProcess& process, const ProgramCopy& copy) {
    QVERIFY2(waitForFile(copy.folder() + "/agendamento.sdb", 10000),
             qPrintable(copy.executable() + " did not start"));
    QVERIFY(!process.waitForFinished(300));
}

void expectRefused(QProcess& process, const ProgramCopy& copy) {
    QVERIFY(process.waitForFinished(10000));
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
        const QString name = uniqueProgramName("vbk-guard");
        ProgramCopy first(name, dir.filePath("first"));
        ProgramCopy second(name, dir.filePath("second"));
        ProgramCopy third(name, dir.filePath("third"));
        ProgramCopy fourth(name, dir.filePath("fourth"));
        ProgramCopy otherName(name + "-other", dir.filePath("other"));

        auto interactive = first.start();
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

        for (QProcess* p : {interactive.get(), unattended.get(), other.get()}) {
            p->kill();
            p->waitForFinished(5000);
        }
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
        QVERIFY2(errors.contains("Erro: table sqlitestudio_temp_table already exists"),
                 qPrintable(errors));
        QVERIFY(errors.indexOf("Problemas Iniciando") < errors.indexOf("Erro: "));
    }

    // Quitting while a run waits on its dump tool ends the process at once,
    // without a crash, and leaves the job store whole.
    void quitWhileARunIsUnderWay() {
        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-quit"), dir.filePath("quit"));
        QDir().mkpath(copy.folder() + "/tools");
        QFile tool(copy.folder() + "/tools/gbak");
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\nexec sleep 30\n");
        tool.close();
        tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QFile ini(copy.folder() + "/" + QFileInfo(copy.executable()).fileName() + ".ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(("[CONFIG]\nGBAK=" + copy.folder() + "/tools\n").toUtf8());
        ini.close();

        auto process = copy.start(
            {"INICIAREXEC", "BDPARANS#PROT=0#BASE=/x.fdb#HOST=127.0.0.1#USER=u#PASS=p#ARQU=" +
                                copy.folder() + "/out/bkp#"});
        const QString marker = copy.folder() + "/out/bkp_iniciar_" +
                               QDate::currentDate().toString("ddMMyyyy") + "_1.txt";
        QVERIFY2(waitForFile(marker, 20000), "the run did not reach its dump tool");
        process->terminate();
        QVERIFY2(process->waitForFinished(5000), "the program did not end");
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
        runSql(copy.folder() + "/agendamento.sdb", "PRAGMA integrity_check;");
        QFile::remove(copy.folder() + "/tools/gbak");
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
