// The off-site copy driven through the built program: a stored job with the upload asked for,
// started by the start-of-day word, against the real FTP servers that ./test starts.
#include "e2e/program_runner.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <sqlite3.h>

using vardelo::testing::ProgramCopy;
using vardelo::testing::readAll;
using vardelo::testing::runLogs;
using vardelo::testing::uniqueProgramName;
using vardelo::testing::waitForFile;

namespace {

// An unset variable reads as an empty string, which is what init() tests for.
QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// Splits at LF, drops the one empty piece a final newline leaves, then strips a CR from each line:
// "a\r\nb\r\n" splits into "a\r", "b\r" and "" and comes back as "a" and "b". Empty text gives an
// empty list, so callers that use last() have to rule that out first.
QByteArrayList linesOf(const QByteArray& text) {
    QByteArrayList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    return lines;
}

// The file is closed, and so flushed, when the helper returns, before the program is started. A
// failed QVERIFY leaves only this helper; the calling test runs on with the failure recorded.
void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// One MariaDB job, FTPENVIAR "S", its password written by hand (plain) as a user may.
void storeJob(const ProgramCopy& copy, const QString& target) {
    sqlite3* db = nullptr;
    // Opening creates the database file, so this has to come before the program's first start in
    // that folder, and only once per folder: the CREATE TABLE statements below fail on a second
    // call.
    QCOMPARE(sqlite3_open((copy.folder() + "/agendamento.sdb").toUtf8().constData(), &db),
             SQLITE_OK);
    const char* schema =
        "CREATE TABLE config (ID int(11) NOT NULL, VERSAODB int(11) NOT NULL, PRIMARY KEY (ID));"
        "INSERT INTO config VALUES (1, 2);"
        "CREATE TABLE agendamento (ID int(11) NOT NULL, DIA varchar(20), PROTOCOLO int(11),"
        " BASEDADOS varchar(255), ARQUIVOSALVO varchar(255), IP varchar(100),"
        " USUARIO varchar(100), SENHA varchar(255), PORTA int(11), DATA_EXECUCAO datetime,"
        " HORARIO varchar(5), DESCRICAO varchar(255), FTPENVIAR char(1) DEFAULT 'N',"
        " PRIMARY KEY (ID));";
    QCOMPARE(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    // There is no column list, so the values follow the order of the CREATE TABLE above and a
    // column added there must be added here too. ID 1 is the job the tests name in
    // "INICIAREXEC#ID=1#", and 'Vendas' is the description the progress lines begin with.
    QCOMPARE(sqlite3_prepare_v2(db,
                                "INSERT INTO agendamento VALUES (1, 'Diariamente', 1, ?, ?,"
                                " '127.0.0.1', ?, ?, ?, NULL, '23:59', 'Vendas', 'S')",
                                -1, &insert, nullptr),
             SQLITE_OK);
    // The order is that of the first four placeholders: BASEDADOS, ARQUIVOSALVO, USUARIO, SENHA.
    const QByteArray values[] = {env("VARDELO_MARIADB_DATABASE").toUtf8(), target.toUtf8(),
                                 env("VARDELO_MARIADB_USER").toUtf8(),
                                 env("VARDELO_MARIADB_PASSWORD").toUtf8()};
    // SQLite numbers parameters from 1, hence i + 1; the port, an integer, follows as parameter 5.
    for (int i = 0; i < 4; ++i)
        sqlite3_bind_text(insert, i + 1, values[i].constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 5, env("VARDELO_MARIADB_PORT").toInt());
    QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
    // The statement must be finalized before the close: sqlite3_close refuses with SQLITE_BUSY
    // while one is still open.
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// The suffix is added to the executable's whole file name, so each uniquely named copy has
// settings of its own.
QString iniPath(const ProgramCopy& copy) {
    return copy.folder() + "/" + QFileInfo(copy.executable()).fileName() + ".ini";
}

} // namespace

// Qt Test runs each private slot as a test, with init() before every one. Each test builds its own
// temporary folder, program copy and job, so none depends on another having run.
class OffsiteTest : public QObject {
    Q_OBJECT

private slots:
    // A QSKIP or QFAIL here also keeps the test function that would follow from running. Under CI
    // the missing servers count as a failure, since a skip would pass unnoticed.
    void init() {
        if (env("VARDELO_FTP_PORT").isEmpty() || env("VARDELO_MARIADB_PORT").isEmpty()) {
            if (qgetenv("CI") == "true")
                QFAIL("the test servers are not running");
            QSKIP("the test servers are not running (start them through ./test)");
        }
    }

    // The archive reaches the configured server byte for byte, or the default backup server in
    // its folder made level by level; the FTP log lies beside the archive and the run log tells
    // the upload.
    void uploadOfAScheduledJobsArchive() {
        // The millisecond stamp gives this run remote folders of its own, so an archive left by an
        // earlier run cannot satisfy the comparison.
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        struct Case {
            QString name;
            QByteArray ftpSection;
            QString remoteFolder; // under the server's root
        };
        const QByteArray user = env("VARDELO_FTP_USER").toUtf8();
        const QByteArray password = env("VARDELO_FTP_PASSWORD").toUtf8();
        const QByteArray port = env("VARDELO_FTP_PORT").toUtf8();
        // The second case leaves SERVIDOR empty under [FTP], which brings [SERVIDORPADRAO] into
        // play. With stamp 123, its PASTA "/base123/" and the job's "loja123" must end up as one
        // path under the server's root, with the fixed levels between them and no doubled slash.
        const Case cases[] = {
            {"configured server",
             "[FTP]\nENVIAFTP=1\nSERVIDOR=127.0.0.1\nPORTA=" + port + "\nUSUARIO=" + user +
                 "\nSENHA=" + password + "\nPASTA=e2e" + stamp.toUtf8() + "\nLIMPARAPOS=0\n",
             "e2e" + stamp},
            {"default backup server",
             "[FTP]\nENVIAFTP=1\nSERVIDOR=\nPASTA=loja" + stamp.toUtf8() +
                 "\nLIMPARAPOS=0\n[SERVIDORPADRAO]\nSERVIDOR=127.0.0.1\nPORTA=" + port +
                 "\nUSUARIO=" + user + "\nSENHA=" + password + "\nPASTA=/base" +
                 stamp.toUtf8() + "/\n",
             "base" + stamp + "/backupclientes/brintal/loja" + stamp},
        };
        for (const Case& c : cases) {
            // A fresh folder for each case: storeJob() needs a database that does not exist yet,
            // and the wait below counts run logs from none.
            QTemporaryDir dir;
            ProgramCopy copy(uniqueProgramName("vbk-ftp"), dir.filePath("programa"));
            // The configured folder and the default server's base folder are the server's to
            // have; the levels below the base are made by the upload.
            QDir().mkpath(env("VARDELO_FTP_ROOT") + "/e2e" + stamp);
            QDir().mkpath(env("VARDELO_FTP_ROOT") + "/base" + stamp);
            storeJob(copy, dir.filePath("saida/vendas"));
            writeFile(iniPath(copy), c.ftpSection);

            auto process = copy.start({"INICIAREXEC#ID=1#"});
            // The appearance of the run log is taken as the end of the run; only then is the
            // program told to quit, so that the signal does not cut the upload short.
            QTRY_VERIFY2_WITH_TIMEOUT(runLogs(copy).size() == 1, qPrintable(c.name), 60000);
            process->terminate();
            QVERIFY(process->waitForFinished(15000));

            // On 5 March 2024 this gives "bkp_iniciar_05032024_1", the stem shared by the archive
            // and its FTP log.
            const QString base = "bkp_iniciar_" + QDate::currentDate().toString("ddMMyyyy") + "_1";
            const QByteArray local = readAll(dir.filePath("saida/" + base + ".zip"));
            // Checked before the comparison, because two empty readings would compare equal.
            QVERIFY2(!local.isEmpty(), qPrintable(c.name));
            QCOMPARE(readAll(env("VARDELO_FTP_ROOT") + "/" + c.remoteFolder + "/" + base + ".zip"),
                     local);
            const QByteArrayList ftpLog = linesOf(readAll(dir.filePath("saida/" + base + "_ftp.txt")));
            QVERIFY2(!ftpLog.isEmpty() && ftpLog.last() == "Sair.", qPrintable(c.name));
            QVERIFY(ftpLog.contains("Envio concluído com sucesso"));
            const QByteArrayList runLog = linesOf(readAll(copy.folder() + "/LogBackUp/" + runLogs(copy)[0]));
            QVERIFY(runLog.contains("Enviando arquivo para Ftp"));
            QVERIFY(runLog.contains("Arquivo enviado para FTP"));
            QCOMPARE(runLog.last(), QByteArray("Executado com sucesso"));
            // The search covers the raw log, not single lines. An empty password would be found in
            // any text, so the variable must hold a real one.
            QVERIFY(!readAll(dir.filePath("saida/" + base + "_ftp.txt")).contains(password));
        }
    }

    // Headless, a slow upload (the server takes 1 MiB/s) says how far it is on standard error: a
    // line as each stage begins, then one every 10 s, the share sent rising.
    void slowUploadShowsItsRisingShareHeadless() {
        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-ftpslow"), dir.filePath("programa"));
        const QString tools = copy.folder() + "/tools";
        QDir().mkpath(tools);
        // Incompressible, so the archive takes about 22 s at the server's 1 MiB/s.
        writeFile(tools + "/mysqldump",
                  "#!/bin/sh\nhead -c 23068672 /dev/urandom\necho; echo '-- Dump completed'\n");
        // The owner needs both rights: execute to start the script and read for the shell to load
        // it.
        QFile(tools + "/mysqldump").setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QString folder = "progresso" + QString::number(QDateTime::currentMSecsSinceEpoch());
        QDir().mkpath(env("VARDELO_FTP_LISTING_ROOT") + "/" + folder);
        storeJob(copy, dir.filePath("saida/vendas"));
        writeFile(iniPath(copy), "[CONFIG]\nMYSQLDUMP=" + tools.toUtf8() +
                                     "\n[FTP]\nENVIAFTP=1\nSERVIDOR=127.0.0.1\nPORTA=" +
                                     env("VARDELO_FTP_LISTING_PORT").toUtf8() +
                                     "\nUSUARIO=" + env("VARDELO_FTP_USER").toUtf8() +
                                     "\nSENHA=" + env("VARDELO_FTP_PASSWORD").toUtf8() +
                                     "\nPASTA=" + folder.toUtf8() + "\nLIMPARAPOS=0\n");

        auto process = copy.start({"INICIAREXEC#ID=1#"});
        QTRY_VERIFY_WITH_TIMEOUT(runLogs(copy).size() == 1, 120000);
        process->terminate();
        QVERIFY(process->waitForFinished(15000));
        const QByteArrayList lines = linesOf(process->readAllStandardError());

        // Each stage must appear at least once; their order is not checked.
        for (const char* stage : {"Vendas: extraindo dados", "Vendas: compactando",
                                  "Vendas: verificando", "Vendas: enviando"}) {
            QVERIFY2(std::any_of(lines.begin(), lines.end(),
                                 [&](const QByteArray& line) { return line.startsWith(stage); }),
                     stage);
        }
        // "Vendas: enviando 10,5 MB de 23 MB (45 %), 1,0 MB/s"
        QList<int> shares;
        // Captures the percentage alone, 45 in the sample above. A line without the amounts adds
        // no share.
        const QRegularExpression sending(
            QStringLiteral("^Vendas: enviando [0-9,]+ MB de [0-9,]+ MB \\(([0-9]+) %\\)"));
        for (const QByteArray& line : lines)
            if (const auto match = sending.match(QString::fromUtf8(line)); match.hasMatch())
                shares << match.captured(1).toInt();
        // The dump is 23068672 bytes, 22 MiB, so at 1 MiB/s lines near 0, 10 and 20 s would show
        // about 0, 45 and 90 %. The bounds of 2 and 5 leave room for timing, yet a line every
        // second, about 22 of them, would fail.
        QVERIFY2(shares.size() >= 2, qPrintable(QString::fromUtf8(lines.join('\n'))));
        QVERIFY2(shares.size() <= 5, "at most one progress line every 10 s");
        // Strictly rising: a share shown twice fails as well.
        for (int i = 1; i < shares.size(); ++i)
            QVERIFY2(shares[i] > shares[i - 1], qPrintable(QString::fromUtf8(lines.join('\n'))));
        const QByteArrayList runLog =
            linesOf(readAll(copy.folder() + "/LogBackUp/" + runLogs(copy)[0]));
        QCOMPARE(runLog.last(), QByteArray("Executado com sucesso"));
    }

    // A quit while the archive travels (a slow server, under its temporary name) ends the program
    // within its bound; the FTP log ends with "Sair." and the server has nothing under the
    // archive's name.
    void quitDuringAnUpload() {
        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-ftpquit"), dir.filePath("programa"));
        const QString tools = copy.folder() + "/tools";
        QDir().mkpath(tools);
        // Incompressible, so the archive takes about 16 s at the server's 1 MiB/s.
        writeFile(tools + "/mysqldump",
                  "#!/bin/sh\nhead -c 16777216 /dev/urandom\necho; echo '-- Dump completed'\n");
        QFile(tools + "/mysqldump").setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QString folder = "lento" + QString::number(QDateTime::currentMSecsSinceEpoch());
        QDir().mkpath(env("VARDELO_FTP_LISTING_ROOT") + "/" + folder);
        storeJob(copy, dir.filePath("saida/vendas"));
        writeFile(iniPath(copy), "[CONFIG]\nMYSQLDUMP=" + tools.toUtf8() +
                                     "\n[FTP]\nENVIAFTP=1\nSERVIDOR=127.0.0.1\nPORTA=" +
                                     env("VARDELO_FTP_LISTING_PORT").toUtf8() + "\nUSUARIO=" +
                                     env("VARDELO_FTP_USER").toUtf8() + "\nSENHA=" +
                                     env("VARDELO_FTP_PASSWORD").toUtf8() + "\nPASTA=" +
                                     folder.toUtf8() + "\n");

        auto process = copy.start({"INICIAREXEC#ID=1#"});
        const QString base = "bkp_iniciar_" + QDate::currentDate().toString("ddMMyyyy") + "_1";
        const QString remote = env("VARDELO_FTP_LISTING_ROOT") + "/" + folder + "/" + base + ".zip";
        // A file that does not exist has size 0, so this also waits for the upload to begin. Past
        // 1 MiB of 16, some 15 s of sending remain, so the quit lands in the middle of it.
        // QFileInfo is built anew on each poll because it caches the size.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(remote + ".part").size() > 1024 * 1024, 60000);
        QElapsedTimer quitting;
        quitting.start();
        process->terminate();
        // The wait is longer than the 10 s bound below, which tells a program that ends late from
        // one that does not end.
        QVERIFY2(process->waitForFinished(15000), "the program did not end");
        QVERIFY(quitting.elapsed() < 10000);
        // Ending by an unhandled SIGTERM would be reported as CrashExit, so this shows that the
        // program handled the signal and left by itself.
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);

        const QByteArrayList ftpLog = linesOf(readAll(dir.filePath("saida/" + base + "_ftp.txt")));
        QVERIFY(!ftpLog.isEmpty());
        QCOMPARE(ftpLog.last(), QByteArray("Sair."));
        // Only the final name is checked; what becomes of the ".part" file is left open.
        QVERIFY(!QFileInfo::exists(remote));
        const QByteArrayList runLog = linesOf(readAll(copy.folder() + "/LogBackUp/" + runLogs(copy)[0]));
        QCOMPARE(runLog.last(), QByteArray("Execução interrompida"));
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include below is
// required because a Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(OffsiteTest)
#include "offsite_test.moc"
