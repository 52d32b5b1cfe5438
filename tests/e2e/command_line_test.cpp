/*
 * Runs the real program as a separate process and judges it from outside: exit code, standard
 * error, run logs, archives and the rows of its job store. Each test makes a temporary folder and
 * a copy of the program under a unique name, starts it with a run mode and a BDPARANS# text that
 * describes the database, then waits for a visible sign before it takes the next step. The MariaDB
 * and Firebird test servers must be up, and their addresses come from VARDELO_* variables. Where
 * the day matters, the child gets a faked clock. Most helpers return an empty or zero answer on
 * failure, so they can be called again and again while waiting.
 */
#include "e2e/program_runner.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <sqlite3.h>

using vardelo::testing::childNamed;
using vardelo::testing::filesHolding;
using vardelo::testing::processRuns;
using vardelo::testing::ProgramCopy;
using vardelo::testing::readAll;
using vardelo::testing::runLogs;
using vardelo::testing::uniqueProgramName;
using vardelo::testing::waitForFile;
using vardelo::testing::waitForStandardError;
using vardelo::testing::waitForTerminationHandler;

namespace {

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// Both servers are asked for, even by tests that use only one, since init runs this before each
// test.
bool serversAvailable() {
    return !env("VARDELO_MARIADB_PORT").isEmpty() && !env("VARDELO_FIREBIRD_PORT").isEmpty();
}

// The day as archive and log names spell it: 5 March 2024 gives 05032024.
QString dayDigits(const QDate& day) {
    return day.toString(QStringLiteral("ddMMyyyy"));
}

// Fields are NAME=value, each closed by #. All five values go into one arg call, so a % in a
// password or path is not taken for a place marker.
QString firebirdWords(const QString& target) {
    return QStringLiteral("BDPARANS#PROT=Firebird#BASE=%1#HOST=127.0.0.1#USER=%2#PASS=%3#"
                          "PORT=%4#ARQU=%5#")
        .arg(env("VARDELO_FIREBIRD_DATABASE"), env("VARDELO_FIREBIRD_USER"),
             env("VARDELO_FIREBIRD_PASSWORD"), env("VARDELO_FIREBIRD_PORT"), target);
}

QString mariaDbWords(const QString& target) {
    return QStringLiteral("BDPARANS#PROT=mysql#BASE=%1#HOST=127.0.0.1#USER=%2#PASS=%3#PORT=%4#"
                          "ARQU=%5#")
        .arg(env("VARDELO_MARIADB_DATABASE"), env("VARDELO_MARIADB_USER"),
             env("VARDELO_MARIADB_PASSWORD"), env("VARDELO_MARIADB_PORT"), target);
}

// gbak found through the settings file in the working folder.
void writeSettings(const ProgramCopy& copy) {
    // Named after the executable, which has a different name in each test, so the name has to be
    // worked out from the copy.
    QFile ini(copy.folder() + "/" + QFileInfo(copy.executable()).fileName() + ".ini");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(("[CONFIG]\nGBAK=" + env("VARDELO_FIREBIRD_BIN") + "\n").toUtf8());
}

// First column of each row as text, with NULL as an empty string. A store that does not exist yet,
// or lacks the table, gives an empty list, which lets callers poll while the program is still
// creating it. Opening read-only also keeps the test from creating the file itself.
QStringList storeColumn(const QString& storeFile, const char* sql) {
    QStringList values;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(storeFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                auto text = sqlite3_column_text(statement, 0);
                values << (text ? QString::fromUtf8(reinterpret_cast<const char*>(text))
                                : QString());
            }
        }
        // Reached after a failed prepare too; finalizing a null statement does nothing.
        sqlite3_finalize(statement);
    }
    // SQLite usually hands out a handle even when the open fails, so it is closed on both paths.
    sqlite3_close(db);
    return values;
}

// Sessions of the MariaDB test server waiting for a table another session holds locked.
int sessionsWaitingOnALock() {
    // The password travels in the environment, not among the arguments.
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MYSQL_PWD", env("VARDELO_MARIADB_PASSWORD"));
    client.setProcessEnvironment(environment);
    client.start("mariadb", {"--protocol=TCP", "-h127.0.0.1", "-P" + env("VARDELO_MARIADB_PORT"),
                             "-u" + env("VARDELO_MARIADB_USER"), "-N", "-e",
                             "SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                             "WHERE STATE LIKE 'Waiting for table%'"});
    // A client that hangs counts as nobody waiting, as does output that is not a number. The
    // caller polls, so it simply asks again.
    if (!client.waitForFinished(10000))
        return 0;
    return client.readAllStandardOutput().trimmed().toInt();
}

// Asks with SIGTERM and gives the program five seconds to end in order; after that it is killed,
// so that no child outlives its test.
void stop(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Environment entries that load libfaketime into the child. The @ makes the clock start at the
// given time and run on from there, so a scheduled minute can really arrive. The monotonic clock
// stays real, which keeps timers and timeouts at their true length.
QStringList fakeTime(const QDateTime& start) {
    return {QStringLiteral("LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"),
            QStringLiteral("FAKETIME=@") + start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
            QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC=1")};
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, and a failure or skip here keeps that function
    // from running.
    void init() {
        if (!serversAvailable()) {
            // Under CI the servers must be there: a skip would hide that they are not.
            if (qgetenv("CI") == "true")
                QFAIL("the test servers are not running");
            QSKIP("the test servers are not running (start them through ./test)");
        }
    }

    // Follows one backup from start to finish: the command line while it runs, then the exit code,
    // the messages, the content of the archive, the log and the untouched store.
    void unattendedMysqlRunEndsByItself() {
        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-execbkp"), dir.filePath("programa"));
        const QString target = dir.filePath("saida/bkp");
        const QString words = mariaDbWords(target);
        const QDate today = QDate::currentDate();
        auto process = copy.start({"EXECBKP", words});
        // The password given on the command line does not stay in the process list: it is gone
        // by the time the run begins.
        QVERIFY(waitForStandardError(*process, ": Iniciando.", 30000));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(process->processId()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        const QByteArray shown = cmdline.readAll();
        // Shows that the command line was really read and still holds its words; otherwise the
        // missing password on the next line would prove nothing.
        QVERIFY(shown.contains("BDPARANS#"));
        QVERIFY(!shown.contains(env("VARDELO_MARIADB_PASSWORD").toUtf8()));
        QVERIFY2(process->waitForFinished(60000), "the unattended run did not end by itself");
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
        const QString errors = QString::fromUtf8(process->readAllStandardError());
        // Its two balloons name what it backs up; no "Fim" follows the outcome.
        const QString nome =
            QStringLiteral("Backup: MySQL 127.0.0.1:%1 %2 → %3")
                .arg(env("VARDELO_MARIADB_PORT"), env("VARDELO_MARIADB_DATABASE"), target);
        QVERIFY2(errors.contains(nome + ": Iniciando.\n"), qPrintable(errors));
        QVERIFY2(errors.contains(nome + ": Executado com sucesso\n"), qPrintable(errors));
        QVERIFY2(!errors.contains(": Fim\n"), qPrintable(errors));

        const QString archive = dir.filePath("saida/bkp_" + dayDigits(today) + "_1.zip");
        QVERIFY2(QFileInfo::exists(archive), qPrintable(archive));
        // The archive is opened and its dump searched for rows of a known table: a file of the
        // right name could still be empty.
        QProcess unzip;
        unzip.start("unzip", {"-p", archive, "bkp_" + dayDigits(today) + "_1.bck"});
        QVERIFY(unzip.waitForFinished(30000));
        QVERIFY(unzip.readAllStandardOutput().contains("INSERT INTO `cliente`"));

        const QStringList logs = runLogs(copy);
        QCOMPARE(logs.size(), 1);
        // The log carries id 0, whereas the jobs in the store are numbered from 1.
        QVERIFY(logs[0].startsWith("Log_Id0_" + dayDigits(today)));
        QFile log(copy.folder() + "/LogBackUp/" + logs[0]);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray lines = log.readAll();
        QVERIFY(lines.endsWith("Extraindo dados\r\nExecutado com sucesso\r\n"));
        QVERIFY(!lines.contains(env("VARDELO_MARIADB_PASSWORD").toUtf8()));
        // An unattended run records nothing in the job store.
        QCOMPARE(
            storeColumn(copy.folder() + "/agendamento.sdb", "select count(*) from agendamento"),
            QStringList{"0"});
    }

    // The real mysqldump waits on a table another session holds locked; a quit (SIGTERM, as a
    // service manager sends it) stops it and ends the program within its bound, leaving no
    // tool, no password file, no placeholder, and a log that says the run was interrupted.
    void quitStopsARealDumpWaitingOnALockedTable() {
        // This session takes the lock and keeps it until it is killed, after the program has
        // ended.
        QProcess locker;
        QProcessEnvironment lockerEnv = QProcessEnvironment::systemEnvironment();
        lockerEnv.insert("MYSQL_PWD", env("VARDELO_MARIADB_PASSWORD"));
        locker.setProcessEnvironment(lockerEnv);
        locker.start("mariadb",
                     {"--protocol=TCP", "-h127.0.0.1", "-P" + env("VARDELO_MARIADB_PORT"),
                      "-u" + env("VARDELO_MARIADB_USER"), "--unbuffered", "-N",
                      env("VARDELO_MARIADB_DATABASE")});
        QVERIFY(locker.waitForStarted(10000));
        // The word is selected after the lock, so once it shows up the lock is held. The sleep
        // then keeps the session busy for longer than the waits that follow.
        locker.write("LOCK TABLES cliente WRITE; SELECT 'travada'; SELECT SLEEP(120);\n");
        // waitForReadyRead lets the output arrive, and peek leaves it in the buffer, so a word
        // that comes in pieces is still found on a later try.
        QTRY_VERIFY_WITH_TIMEOUT(
            (locker.waitForReadyRead(100), locker.peek(4096).contains("travada")), 15000);

        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-travada"), dir.filePath("programa"));
        const QString words = mariaDbWords(dir.filePath("saida/bkp"));
        auto process = copy.start({"EXECBKP", words});
        QString tool;
        // Keeps what childNamed found while the tool is alive, because after the quit it is needed
        // to check that the same process is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!(tool = childNamed(process->processId(), "mysqldump")).isEmpty(),
                                 20000);
        // The quit must hit a dump that is truly blocked; sent earlier, it might only stop one
        // that was still connecting.
        QTRY_VERIFY_WITH_TIMEOUT(sessionsWaitingOnALock() > 0, 20000);
        QElapsedTimer quitting;
        quitting.start();
        process->terminate();
        // The wait is longer than the bound checked next, so a slow end is told apart from no end
        // at all.
        QVERIFY2(process->waitForFinished(15000), "the program did not end");
        QVERIFY(quitting.elapsed() < 10000);
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        // Only now is the lock released: the program had to end without the dump ever getting its
        // table.
        locker.kill();
        locker.waitForFinished(5000);

        QVERIFY2(!processRuns(tool), "mysqldump was left running");
        // Searches the whole temporary folder, program copy and logs included, not just the place
        // where a password file would be expected.
        const QStringList holding =
            filesHolding(dir.path(), env("VARDELO_MARIADB_PASSWORD").toUtf8());
        QVERIFY2(holding.isEmpty(), qPrintable("password left in " + holding.join(", ")));
        QVERIFY(QDir(dir.filePath("saida")).entryList(QDir::Files).isEmpty());
        const QStringList logs = runLogs(copy);
        QCOMPARE(logs.size(), 1);
        QVERIFY(
            readAll(copy.folder() + "/LogBackUp/" + logs[0]).endsWith("Execução interrompida\r\n"));
    }

    // An unattended backup describes its database on the command line: a job store that cannot
    // be opened is reported, and the backup runs all the same.
    void unattendedRunBesideABrokenStore() {
        struct Case {
            const char* name;
            std::function<void(const QString& store)> breakIt;
        };
        const Case cases[] = {
            {"corrupt file",
             [](const QString& store) {
                 // 4096 bytes of x lack the header of an SQLite file, so the store exists but is
                 // no database.
                 QFile file(store);
                 QVERIFY(file.open(QIODevice::WriteOnly));
                 file.write(QByteArray(4096, 'x'));
             }},
            {"a folder", [](const QString& store) { QVERIFY(QDir().mkpath(store)); }},
        };
        for (const Case& c : cases) {
            QTemporaryDir dir;
            ProgramCopy copy(uniqueProgramName("vbk-semagenda"), dir.filePath("programa"));
            // Done before the start, so the program meets the broken store at its first open.
            c.breakIt(copy.folder() + "/agendamento.sdb");
            const QString words = mariaDbWords(dir.filePath("saida/bkp"));
            auto process = copy.start({"EXECBKP", words});
            QVERIFY2(process->waitForFinished(60000), c.name);
            QCOMPARE(process->exitCode(), 0);
            const QString errors = QString::fromUtf8(process->readAllStandardError());
            // Standard error has to name the store file, while the exit code above stays 0: the
            // fault is reported but does not fail the backup.
            QVERIFY2(errors.contains("agendamento.sdb"), qPrintable(errors));
            QVERIFY2(QFileInfo::exists(
                         dir.filePath("saida/bkp_" + dayDigits(QDate::currentDate()) + "_1.zip")),
                     c.name);
            const QStringList logs = runLogs(copy);
            QCOMPARE(logs.size(), 1);
            const QByteArray log = readAll(copy.folder() + "/LogBackUp/" + logs[0]);
            QVERIFY2(log.contains("Erro: não foi possível abrir o agendamento"), log.constData());
            QVERIFY(log.endsWith("Executado com sucesso\r\n"));
        }
    }

    // Two cron entries in the same minute beside the scheduler, which is restarted meanwhile:
    // all do their work, and only a second window is refused. The target folder spells
    // run-mode words, which must stay a value.
    void unattendedCopiesRunBesideTheScheduler() {
        // The order matters: the scheduler makes the store, both runs begin, a second window is
        // tried, and only then is the scheduler stopped and started again.
        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-copias"), dir.filePath("programa"));
        const QString target = dir.filePath("IniciarExec-InicarDef/bkp");
        const QString words = mariaDbWords(target);
        const QDate today = QDate::currentDate();

        // The scheduler has made its store before the runs open it.
        auto scheduler = copy.start();
        // A version row that can be read shows that the store and its config table are in place.
        QTRY_COMPARE_WITH_TIMEOUT(
            storeColumn(copy.folder() + "/agendamento.sdb", "select VERSAODB from config"),
            QStringList{"2"}, 20000);
        auto first = copy.start({"EXECBKP", words});
        auto second = copy.start({"EXECBKP", words});
        // Both are past their start.
        QVERIFY(waitForStandardError(*first, ": Iniciando.", 30000));
        QVERIFY(waitForStandardError(*second, ": Iniciando.", 30000));

        // The refusal is a quiet one: it ends by itself with code 0 and writes nothing to standard
        // error.
        auto secondWindow = copy.start();
        QVERIFY2(secondWindow->waitForFinished(10000), "a second window was not refused");
        QCOMPARE(secondWindow->exitCode(), 0);
        QCOMPARE(secondWindow->readAllStandardError(), QByteArray());

        // The service restarted while both runs are under way.
        stop(*scheduler);
        auto restarted = copy.start();

        // The state is asked first because waitForFinished returns false for a process that has
        // already ended, which would look like a run that hangs.
        for (QProcess* unattended : {first.get(), second.get()}) {
            QVERIFY2(unattended->state() == QProcess::NotRunning ||
                         unattended->waitForFinished(60000),
                     "an unattended run did not end");
            const QString errors = QString::fromUtf8(unattended->readAllStandardError());
            QVERIFY2(errors.contains(": Executado com sucesso\n"), qPrintable(errors));
            QCOMPARE(unattended->exitCode(), 0);
        }
        // Both runs share target and day, so they must take different numbers, 1 and 2. Had they
        // chosen the same one, the second archive would be absent.
        for (int n : {1, 2})
            QVERIFY(
                QFileInfo::exists(dir.filePath(QStringLiteral("IniciarExec-InicarDef/bkp_%1_%2.zip")
                                                   .arg(dayDigits(today))
                                                   .arg(n))));
        // The restarted scheduler must still be up after both runs are over.
        QCOMPARE(restarted->state(), QProcess::Running);
        stop(*restarted);
    }

    // A run whose dump tool cannot run says why in its run log.
    void runLogSaysWhyNoToolRan() {
        struct Case {
            const char* protocol;
            const char* settings;
            const char* says;
        };
        // One case has no tool for its protocol, the other a tool path that does not exist.
        // Neither gets as far as the database, so made-up connection values are enough.
        const Case cases[] = {
            {"postgres", "", "Erro: Não há ferramenta de backup para o protocolo 2"},
            {"firebird", "[CONFIG]\nGBAK=/nao/existe\n",
             "Erro: Não foi possível iniciar a ferramenta de backup /nao/existe/gbak: No such "
             "file"},
        };
        for (const Case& c : cases) {
            QTemporaryDir dir;
            ProgramCopy copy(uniqueProgramName("vbk-motivo"), dir.filePath("programa"));
            QFile ini(copy.folder() + "/" + QFileInfo(copy.executable()).fileName() + ".ini");
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(c.settings);
            // The object stays in scope until the end of the round, so without this the text could
            // still sit in its buffer when the program reads the file.
            ini.close();
            auto process = copy.start(
                {"EXECBKP", QStringLiteral("BDPARANS#PROT=%1#BASE=/dados/a.fdb#HOST=127.0.0.1#"
                                           "USER=u#PASS=p#ARQU=%2#")
                                .arg(c.protocol, dir.filePath("saida/bkp"))});
            QVERIFY2(process->waitForFinished(60000), "the unattended run did not end");
            const QStringList logs = runLogs(copy);
            QCOMPARE(logs.size(), 1);
            QFile log(copy.folder() + "/LogBackUp/" + logs[0]);
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QString lines = QString::fromUtf8(log.readAll());
            // The reason must come directly after the line that reports the failure.
            QVERIFY2(lines.contains("Executado com Erro\r\n" + QString::fromUtf8(c.says)),
                     qPrintable(lines));
        }
    }

    // Three starts on a faked clock: the first backs up, the second on the same day does nothing,
    // the third on the next day backs up again.
    void startOfDayRunsOncePerDay() {
        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-iniciar"), dir.filePath("programa"));
        writeSettings(copy);
        // Only the folder of this target shows up in the result: the archives are expected as
        // bkp_iniciar, not qualquer.
        const QString words = firebirdWords(dir.filePath("inicio/qualquer"));
        // A fixed hour instead of the present one: the second start comes an hour later, at 11:00,
        // and must not slip into the next day when the test runs near midnight.
        const QDateTime today(QDate::currentDate(), QTime(10, 0));
        const QString marker =
            dir.filePath("inicio/bkp_iniciar_" + dayDigits(today.date()) + "_1.txt");

        auto first = copy.start({"INICIAREXEC", words}, fakeTime(today));
        QVERIFY2(waitForFile(marker, 20000), "the start-of-day run did not begin");
        // The text file only shows that the run began; the log and the archive are checked before
        // the program is stopped, as it does not end by itself in this mode.
        QTRY_VERIFY_WITH_TIMEOUT(runLogs(copy).size() == 1, 60000);
        QVERIFY(QFileInfo::exists(
            dir.filePath("inicio/bkp_iniciar_" + dayDigits(today.date()) + "_1.zip")));
        stop(*first);

        // The same day again: the marker is there, no run starts. A SIGTERM is handled once the
        // start is over, and a run begun there would still leave its log.
        auto second = copy.start({"INICIAREXEC", words}, fakeTime(today.addSecs(3600)));
        // Before its handler is in place, SIGTERM would simply kill the program, and the normal
        // exit checked below would fail.
        QVERIFY(waitForTerminationHandler(second->processId(), 20000));
        stop(*second);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(runLogs(copy).size(), 1);
        // A second run of that day would have taken number 2, so its text file must not exist
        // either.
        QVERIFY(!QFileInfo::exists(
            dir.filePath("inicio/bkp_iniciar_" + dayDigits(today.date()) + "_2.txt")));

        // The next day it runs again.
        const QDateTime tomorrow = today.addDays(1);
        auto third = copy.start({"INICIAREXEC", words}, fakeTime(tomorrow));
        QTRY_VERIFY_WITH_TIMEOUT(runLogs(copy).size() == 2, 60000);
        stop(*third);
        // Numbering starts again with the date, so the next day's archive is number 1 too.
        QVERIFY(QFileInfo::exists(
            dir.filePath("inicio/bkp_iniciar_" + dayDigits(tomorrow.date()) + "_1.zip")));
    }

    // Starts the same mode twice on one store: first to fill it, then with a faked clock to see a
    // job start by itself without the store being filled again.
    void defaultJobsAndTheSchedulerStartingOne() {
        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-padrao"), dir.filePath("programa"));
        writeSettings(copy);
        const QString store = copy.folder() + "/agendamento.sdb";
        // The target is left empty, and the jobs are expected to save under backup/bkp beside the
        // executable.
        const QString words = firebirdWords(QString());

        // Empty store: three daily jobs, numbered 1 to 3, beside the executable.
        auto seeding = copy.start({"INICARDEF", words});
        QTRY_COMPARE_WITH_TIMEOUT(
            storeColumn(store, "select DESCRICAO || ' ' || HORARIO || ' ' || DIA || ' ' || ID"
                               " from agendamento order by ID"),
            (QStringList{"Inicio dia 08:30 Diariamente 1", "Meio dia 12:00 Diariamente 2",
                         "Fim dia 17:30 Diariamente 3"}),
            15000);
        // With distinct, a single row proves that all three jobs share the one target.
        QCOMPARE(storeColumn(store, "select distinct ARQUIVOSALVO from agendamento"),
                 QStringList{copy.folder() + "/backup/bkp"});
        QVERIFY(QFileInfo(copy.folder() + "/backup").isDir());
        stop(*seeding);

        // Not empty: nothing is added. The clock is set three seconds before
        // the first job's minute, so the running scheduler starts it.
        const QDate day = QDate::currentDate();
        // The start is 08:29:57, so the program has about three seconds of its own clock to get
        // going before 08:30 begins.
        auto scheduled =
            copy.start({"INICARDEF", words}, fakeTime(QDateTime(day, QTime(8, 29, 57))));
        // The stamp is NULL until the job has run. value(0) gives an empty string for an empty
        // list as well, so a read that fails just means another try.
        QTRY_VERIFY_WITH_TIMEOUT(
            !storeColumn(store, "select DATA_EXECUCAO from agendamento where ID = 1")
                 .value(0)
                 .isEmpty(),
            30000);
        // The seconds are left open, since the job may start at any moment of its minute.
        QVERIFY(storeColumn(store, "select DATA_EXECUCAO from agendamento where ID = 1")
                    .value(0)
                    .startsWith(day.toString("dd/MM/yyyy") + " 08:30:"));
        QTRY_VERIFY_WITH_TIMEOUT(runLogs(copy).size() == 1, 60000);
        stop(*scheduled);
        QCOMPARE(storeColumn(store, "select count(*) from agendamento"), QStringList{"3"});
        // count of a column skips NULL, so 1 means that the jobs of 12:00 and 17:30 have not run.
        QCOMPARE(storeColumn(store, "select count(DATA_EXECUCAO) from agendamento"),
                 QStringList{"1"});
        QVERIFY(QFileInfo::exists(copy.folder() + "/backup/bkp_" + dayDigits(day) + "_1.zip"));
    }
};

// Needs no display, only a core application for the event loop. The include after it brings in the
// meta-object code that a Q_OBJECT class declared in a source file requires.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
