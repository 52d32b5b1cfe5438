// What a killed run leaves, what an unprivileged user's copy does, and what an unattended run
// with odd values writes: the built program, the real MariaDB server.
#include "e2e/program_runner.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using vardelo::testing::childNamed;
using vardelo::testing::filesHolding;
using vardelo::testing::processRuns;
using vardelo::testing::ProgramCopy;
using vardelo::testing::readAll;
using vardelo::testing::runLogs;
using vardelo::testing::uniqueProgramName;

namespace {

constexpr uid_t kNobody = 65534;

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

QString mariaDbWords(const QString& user, const QString& password, const QString& target) {
    return QStringLiteral("BDPARANS#PROT=mysql#BASE=%1#HOST=127.0.0.1#USER=%2#PASS=%3#PORT=%4#"
                          "ARQU=%5#")
        .arg(env("VARDELO_MARIADB_DATABASE"), user, password, env("VARDELO_MARIADB_PORT"), target);
}

bool serversAvailable() {
    return !env("VARDELO_MARIADB_PORT").isEmpty();
}

QString onlyLog(const ProgramCopy& copy) {
    const QStringList logs = runLogs(copy);
    return logs.size() == 1 ? QString::fromUtf8(readAll(copy.folder() + "/LogBackUp/" + logs[0]))
                            : QStringLiteral("(%1 run logs)").arg(logs.size());
}

// A folder nobody may use: made theirs, with every folder above it open to them.
void giveToNobody(const QString& folder) {
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chown(folder.toUtf8().constData(), kNobody, kNobody) == 0);
    for (QDir up = QFileInfo(folder).dir(); up.path() != QStringLiteral("/"); up.cdUp())
        ::chmod(up.path().toUtf8().constData(), 0755);
}

// The command run as the user nobody, in a network namespace of its own whose loopback is up
// (nothing of the test's own network), where ICMP is out of nobody's reach whatever the
// machine's ping_group_range: the kernel's default for a new namespace is "1 0".
std::unique_ptr<QProcess> startAsNobody(const QString& program, const QStringList& arguments,
                                        const QString& folder, const QStringList& environment) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment variables;
    variables.insert("PATH", "/usr/local/bin:/usr/bin:/bin");
    variables.insert("QT_QPA_PLATFORM", "offscreen");
    variables.insert("LC_ALL", "C.UTF-8");
    for (const QString& entry : environment)
        variables.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process->setProcessEnvironment(variables);
    process->setWorkingDirectory(folder);
    process->start("unshare",
                   QStringList{"--net", "sh", "-c",
                               "ip link set lo up && exec setpriv --reuid=65534 --regid=65534 "
                               "--clear-groups \"$0\" \"$@\"",
                               program} +
                       arguments);
    process->waitForStarted();
    return process;
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

const char* const kNoServers = "the test servers are not running (start them through ./test)";
const char* const kNotRoot = "needs root to run the program as nobody";

} // namespace

// Under CI a skip would hide what is missing.
#define SKIP_OR_FAIL(why)                                                                          \
    do {                                                                                           \
        if (qgetenv("CI") == "true")                                                               \
            QFAIL(why);                                                                            \
        QSKIP(why);                                                                                \
    } while (0)

class ProcessSafetyTest : public QObject {
    Q_OBJECT

private slots:
    // Masking used to spin for ever on a password that is part of "****" once the failure text
    // held an asterisk: the run never wrote its log and ignored SIGTERM.
    void asteriskPasswordsInAnUnattendedRun() {
        if (!serversAvailable())
            SKIP_OR_FAIL(kNoServers);
        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-asterisco"), dir.filePath("programa"));
        auto process = copy.start({"EXECBKP", mariaDbWords("a*", "*", dir.filePath("saida/bkp"))});
        QVERIFY2(process->waitForFinished(60000), "the unattended run did not end");
        QCOMPARE(process->exitCode(), 0);
        const QString log = onlyLog(copy);
        QVERIFY2(log.contains("Access denied for user 'a*'"), qPrintable(log));
        QVERIFY2(log.contains("Executado com Erro\r\nErro: "), qPrintable(log));
    }

    // An unattended run with a value no stage can use exits with 0 as ever, and its log says
    // why (it used to end the start with exit code 1 and stderr alone).
    void unusableValuesAreLoggedAndExitZero() {
        for (const char* words : {"BDPARANS#PROT=oracle#HOST=127.0.0.1#ARQU=%1#",
                                  "BDPARANS#PROT=mysql#PORT=33o6#HOST=127.0.0.1#ARQU=%1#"}) {
            QTemporaryDir dir;
            ProgramCopy copy(uniqueProgramName("vbk-valor"), dir.filePath("programa"));
            auto process =
                copy.start({"EXECBKP", QString::fromLatin1(words).arg(dir.filePath("saida/bkp"))});
            QVERIFY2(process->waitForFinished(60000), words);
            QCOMPARE(process->exitCode(), 0);
            const QString log = onlyLog(copy);
            QVERIFY2(log.contains("não é um número inteiro válido\r\n"), qPrintable(log));
        }
    }

    // kill -9 in the middle of a dump: the tool dies with the program, the password is in no
    // file, and the next start removes the run's folder with its part of the dump.
    void aKilledRunLeavesNothingBehind() {
        if (!serversAvailable())
            SKIP_OR_FAIL(kNoServers);
        QProcess locker;
        QProcessEnvironment lockerEnv = QProcessEnvironment::systemEnvironment();
        lockerEnv.insert("MYSQL_PWD", env("VARDELO_MARIADB_PASSWORD"));
        locker.setProcessEnvironment(lockerEnv);
        locker.start("mariadb",
                     {"--protocol=TCP", "-h127.0.0.1", "-P" + env("VARDELO_MARIADB_PORT"),
                      "-u" + env("VARDELO_MARIADB_USER"), "--unbuffered", "-N",
                      env("VARDELO_MARIADB_DATABASE")});
        QVERIFY(locker.waitForStarted(10000));
        locker.write("LOCK TABLES cliente WRITE; SELECT 'travada'; SELECT SLEEP(120);\n");
        QTRY_VERIFY_WITH_TIMEOUT(
            (locker.waitForReadyRead(100), locker.peek(4096).contains("travada")), 15000);

        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-morta"), dir.filePath("programa"));
        const QString password = env("VARDELO_MARIADB_PASSWORD");
        auto process = copy.start({"EXECBKP", mariaDbWords(env("VARDELO_MARIADB_USER"), password,
                                                           dir.filePath("saida/bkp"))});
        QString tool;
        QTRY_VERIFY_WITH_TIMEOUT(!(tool = childNamed(process->processId(), "mysqldump")).isEmpty(),
                                 20000);
        ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        QVERIFY(process->waitForFinished(10000));
        QTRY_VERIFY2_WITH_TIMEOUT(!processRuns(tool), "mysqldump runs on as an orphan", 10000);
        locker.kill();
        locker.waitForFinished(5000);

        const QStringList holding = filesHolding(dir.path(), password.toUtf8());
        QVERIFY2(holding.isEmpty(), qPrintable("password left in " + holding.join(", ")));
        const QStringList left =
            QDir(copy.folder()).entryList({"bkp_*"}, QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(left.size(), 1); // the dead run's folder

        auto next = copy.start({"EXECBKP", "BDPARANS#PROT=oracle#HOST=127.0.0.1#ARQU=" +
                                               dir.filePath("saida/outro") + "#"});
        QVERIFY(next->waitForFinished(60000));
        const QString said = QString::fromUtf8(next->readAllStandardError());
        QVERIFY2(said.contains("Pasta de trabalho de uma execução interrompida removida: " +
                               copy.folder() + "/" + left[0]),
                 qPrintable(said));
        QVERIFY(
            QDir(copy.folder()).entryList({"bkp_*"}, QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    // An unprivileged user's copy is not dumpable: the user's other processes cannot read its
    // memory, nor even its executable's path, and the instance guard still finds it.
    void anUnprivilegedCopyIsNotDumpableAndStillGuarded() {
        if (!runningAsRoot())
            SKIP_OR_FAIL(kNotRoot);
        QTemporaryDir dir;
        const QString folder = dir.filePath("programa");
        giveToNobody(folder);
        ProgramCopy copy(uniqueProgramName("vbk-nobody"), folder);
        QFile::setPermissions(copy.executable(), QFile::permissions(copy.executable()) |
                                                     QFile::ReadOther | QFile::ExeOther);
        const QStringList environment{"HOME=" + folder, "XDG_CONFIG_HOME=" + folder + "/config"};
        auto first = startAsNobody(copy.executable(), {}, folder, environment);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + "/agendamento.sdb"), 20000);
        QVERIFY(!first->waitForFinished(300));

        QProcess look;
        look.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "readlink",
                               QStringLiteral("/proc/%1/exe").arg(first->processId())});
        QVERIFY(look.waitForFinished(10000));
        QVERIFY2(look.exitCode() != 0, "another process of the user read the executable's path");

        auto second = startAsNobody(copy.executable(), {}, folder, environment);
        QVERIFY2(second->waitForFinished(10000), "a second interactive copy was not refused");
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(first->state() == QProcess::Running);
        first->terminate();
        QVERIFY(first->waitForFinished(15000));
    }

    // Where the working folder cannot be written the run log goes to the user's state folder,
    // and stderr says where; with no ICMP at hand the host test used the database port, and the
    // log says so.
    void unwritableWorkingFolderAndNoIcmp() {
        if (!runningAsRoot())
            SKIP_OR_FAIL(kNotRoot);
        QTemporaryDir dir;
        const QString folder = dir.filePath("programa");
        giveToNobody(folder);
        giveToNobody(dir.filePath("estado"));
        const QString working = dir.filePath("trabalho"); // root's, 0755
        QVERIFY(QDir().mkpath(working));
        ProgramCopy copy(uniqueProgramName("vbk-estado"), folder);
        QFile::setPermissions(copy.executable(), QFile::permissions(copy.executable()) |
                                                     QFile::ReadOther | QFile::ExeOther);
        auto process = startAsNobody(
            copy.executable(),
            {"EXECBKP", "BDPARANS#PROT=mysql#BASE=b#HOST=127.0.0.1#USER=u#PASS=p#ARQU=" +
                            dir.filePath("estado/saida/bkp") + "#"},
            working,
            {"HOME=" + folder, "XDG_CONFIG_HOME=" + folder + "/config",
             "XDG_STATE_HOME=" + dir.filePath("estado")});
        QVERIFY2(process->waitForFinished(60000), "the unattended run did not end");
        QCOMPARE(process->exitCode(), 0);
        const QStringList logs =
            QDir(dir.filePath("estado/vardelo-backup")).entryList({"Log_Id0_*"}, QDir::Files);
        QCOMPARE(logs.size(), 1);
        const QString log =
            QString::fromUtf8(readAll(dir.filePath("estado/vardelo-backup/") + logs[0]));
        QVERIFY2(log.contains("; servidor testado por conexão TCP à porta 3306: "),
                 qPrintable(log));
        QVERIFY2(log.contains("Erro: Não foi possível criar a pasta de trabalho em " + working),
                 qPrintable(log));
        const QString said = QString::fromUtf8(process->readAllStandardError());
        QVERIFY2(said.contains("o log foi gravado em " + dir.filePath("estado/vardelo-backup/") +
                               logs[0]),
                 qPrintable(said));
        QVERIFY(!QFileInfo::exists(working + "/LogBackUp"));
    }
};

QTEST_GUILESS_MAIN(ProcessSafetyTest)
#include "process_safety_test.moc"
