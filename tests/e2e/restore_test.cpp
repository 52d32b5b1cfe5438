// RESTAURAR driven through the built program: archives the program made of a stored job (by its
// unattended backup into the job's target), restored into new databases on the real MariaDB and
// Firebird of the test servers.
#include "e2e/program_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>
#include <unistd.h>

using vardelo::testing::ProgramCopy;
using vardelo::testing::readAll;
using vardelo::testing::uniqueProgramName;

namespace {

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// The MariaDB client's answer, one line per row, tab between fields; a failure fails the test.
QString mariadb(const QString& database, const QString& statements) {
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The client reads the password from MYSQL_PWD, which keeps it off the command line and out of
    // process listings.
    environment.insert("MYSQL_PWD", env("VARDELO_MARIADB_PASSWORD"));
    client.setProcessEnvironment(environment);
    // -N drops the column headings and -B gives tab-separated rows. Batch output also escapes line
    // breaks inside a value, so a multi-line routine body still takes one line.
    QStringList arguments{"--protocol=TCP",
                          "-h127.0.0.1",
                          "-P" + env("VARDELO_MARIADB_PORT"),
                          "-u" + env("VARDELO_MARIADB_USER"),
                          "--default-character-set=utf8mb4",
                          "-N",
                          "-B",
                          "-e",
                          statements};
    // The database is a positional argument. Without it the client has no default database, which
    // suits CREATE DATABASE, DROP DATABASE and the information_schema queries.
    if (!database.isEmpty())
        arguments << database;
    client.start("mariadb", arguments);
    if (!client.waitForFinished(60000) || client.exitCode() != 0)
        qWarning() << "mariadb:" << client.readAllStandardError();
    return QString::fromUtf8(client.readAllStandardOutput());
}

bool databaseExists(const QString& name) {
    return !mariadb({}, "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME='" +
                            name + "'")
                .trimmed()
                .isEmpty();
}

// Everything a restore must bring back: the database's character set and collation, each
// table's rows and checksum, the routines, triggers and views.
QString shape(const QString& db) {
    // The name goes into the SQL unescaped, so it must hold no quote or backtick. The sorted
    // queries below make the text independent of the order in which the server keeps its objects,
    // so two shapes can be compared as plain strings.
    const QString literal = "'" + db + "'";
    QString text = mariadb({}, "SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                               "information_schema.SCHEMATA WHERE SCHEMA_NAME=" +
                                   literal);
    const QStringList tables =
        mariadb({}, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA=" +
                        literal + " AND TABLE_TYPE='BASE TABLE' ORDER BY 1")
            .split('\n', Qt::SkipEmptyParts);
    for (const QString& table : tables) {
        // Two customers give the line "clientes", tab, "2". The table name is part of the text, so
        // a renamed or missing table shows up as a difference as well.
        text += mariadb(db, "SELECT '" + table + "', COUNT(*) FROM `" + table + "`");
        // The checksum's table name is the database's: only the number is compared.
        text += mariadb(db, "CHECKSUM TABLE `" + table + "`").section('\t', 1);
    }
    text += mariadb({}, "SELECT ROUTINE_TYPE, ROUTINE_NAME, ROUTINE_DEFINITION FROM "
                        "information_schema.ROUTINES WHERE ROUTINE_SCHEMA=" +
                            literal + " ORDER BY 2");
    text += mariadb({}, "SELECT TRIGGER_NAME, ACTION_STATEMENT FROM information_schema.TRIGGERS "
                        "WHERE TRIGGER_SCHEMA=" +
                            literal + " ORDER BY 1");
    // Views are compared by name only, since a stored view definition names its database and would
    // differ between the source and its copy.
    text += mariadb({}, "SELECT TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA=" +
                            literal + " ORDER BY 1");
    // Adds the customer names as readable text, so a difference in accents or emoji can be seen in
    // the output and not just in a checksum. It also means that shape needs a database with a
    // clientes table.
    text += mariadb(db, "SELECT nome FROM clientes ORDER BY id");
    return text;
}

// Creates the job store beside the copy's executable, holding one job with ID 7, the number used
// in the RESTAURAR words and in the restore log names. Call it before the copy's first run: the
// CREATE TABLE statements have no IF NOT EXISTS and fail on a store that already has these tables.
// The tests pass protocol 1 for MariaDB and 0 for Firebird.
void storeJob(const ProgramCopy& copy, int protocol, const QString& database, const QString& target,
              const QString& user, const QString& password, const QString& port) {
    sqlite3* db = nullptr;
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
    QCOMPARE(sqlite3_prepare_v2(db,
                                "INSERT INTO agendamento VALUES (7, 'Domingo', ?, ?, ?,"
                                " '127.0.0.1', ?, ?, ?, NULL, '23:59', 'Loja', 'N')",
                                -1, &insert, nullptr),
             SQLITE_OK);
    sqlite3_bind_int(insert, 1, protocol);
    const QByteArray values[] = {database.toUtf8(), target.toUtf8(), user.toUtf8(),
                                 password.toUtf8()};
    // SQLite numbers parameters from 1 and the protocol has taken the first, so i = 0 binds the
    // database to parameter 2 and i = 3 the password to parameter 5. The port follows as 6.
    // SQLITE_TRANSIENT makes SQLite keep its own copy of each text.
    for (int i = 0; i < 4; ++i)
        sqlite3_bind_text(insert, i + 2, values[i].constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 6, port.toInt());
    QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
    // The statement must be finalized first, because sqlite3_close refuses to close a connection
    // that still has one open.
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// What a finished run left behind. The code stays -1 after a timeout or a crash, so a check for
// exit code 0 or 1 fails in both cases.
struct Finished {
    int code = -1;
    QByteArray out, err;
};

// Runs the copy to its end and collects both output channels. After three minutes the process is
// killed and its output is dropped, so the caller sees code -1 and empty texts.
Finished run(const ProgramCopy& copy, const QStringList& arguments) {
    auto process = copy.start(arguments);
    Finished finished;
    if (!process->waitForFinished(180000)) {
        process->kill();
        process->waitForFinished(5000);
        return finished;
    }
    finished.code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    finished.out = process->readAllStandardOutput();
    finished.err = process->readAllStandardError();
    return finished;
}

// The program's unattended backup of the database into the job's target.
void backUp(const ProgramCopy& copy, const QString& words) {
    // The whole BDPARANS text goes in as a single argument, with no shell between, so its '#'
    // characters need no quoting.
    const Finished backup = run(copy, {"EXECBKP", words});
    QVERIFY2(backup.code == 0, backup.err.constData());
}

// Only logs of restores of job 7 match the pattern, so the backup logs in the same folder are not
// counted. A LogBackUp folder that does not exist yet gives an empty list.
QStringList restoreLogs(const ProgramCopy& copy) {
    return QDir(copy.folder() + "/LogBackUp")
        .entryList({"Restauracao_Id7_*.txt"}, QDir::Files, QDir::Name);
}

} // namespace

// Qt Test runs each private slot as a test, with init before every one of them. The tests share
// nothing but the servers: each has its own temporary folder and program copy, and the databases
// and files they create carry the process id in their names.
class RestoreTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (env("VARDELO_MARIADB_PORT").isEmpty() || env("VARDELO_FIREBIRD_PORT").isEmpty()) {
            // On CI missing servers are a failure, so a broken setup cannot pass as a row of
            // skipped tests. Elsewhere the test is only skipped.
            if (qgetenv("CI") == "true")
                QFAIL("the test servers are not running");
            QSKIP("the test servers are not running (start them through ./test)");
        }
    }

    // A shop with a routine, a trigger, a view, emoji and a BLOB of every byte, backed up twice
    // by the program: LISTAR gives the second first; RESTAURAR brings the newest back under a new
    // name, equal to the source in every table, object, character set and collation; the
    // source's own name is refused; a damaged archive and a load error leave no database.
    void mysqlShopComesBackUnderANewName() {
        const QString suffix = QString::number(::getpid());
        const QString shop = "vbk_loja_r" + suffix, copyName = "vbk_loja_rest" + suffix,
                      damagedName = "vbk_loja_dano" + suffix;
        const auto dropAll = [&] {
            mariadb({}, "DROP DATABASE IF EXISTS " + shop + "; DROP DATABASE IF EXISTS " +
                            copyName + "; DROP DATABASE IF EXISTS " + damagedName);
        };
        // Clears databases left by an earlier run that had the same process id. The restore needs
        // this, because it refuses a destination that already exists.
        dropAll();
        mariadb({},
                "CREATE DATABASE " + shop + " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
        // Builds the hexadecimal literal X'000102...FF', two digits for each of the 256 values.
        // Raw bytes could not be passed this way, since a command-line argument ends at the first
        // zero byte.
        QString everyByte = "X'";
        for (int b = 0; b < 256; ++b)
            everyByte += QString::asprintf("%02X", b);
        everyByte += "'";
        // The order matters: total_cliente must exist before the view that calls it, and the
        // trigger before the sales, so that each sale also writes a row to historico. The result
        // is 2 customers, 1 file, 2 sales and 2 history rows, 7 in all.
        mariadb(shop,
                "CREATE TABLE clientes (id INT PRIMARY KEY, nome VARCHAR(100)) ENGINE=InnoDB;"
                "CREATE TABLE vendas (id INT AUTO_INCREMENT PRIMARY KEY, cliente INT, valor "
                "DECIMAL(10,2)) ENGINE=InnoDB;"
                "CREATE TABLE arquivos (id INT PRIMARY KEY, dados LONGBLOB) ENGINE=InnoDB;"
                "CREATE TABLE historico (id INT AUTO_INCREMENT PRIMARY KEY, texto TEXT);"
                "INSERT INTO clientes VALUES (1, 'Ana 😀 Souza'), (2, 'João Conceição 🛒');"
                "INSERT INTO arquivos VALUES (1, " +
                    everyByte +
                    ");"
                    "CREATE FUNCTION total_cliente(c INT) RETURNS DECIMAL(12,2) READS SQL DATA "
                    "RETURN (SELECT COALESCE(SUM(valor), 0) FROM vendas WHERE cliente = c);"
                    "CREATE TRIGGER vendas_historico AFTER INSERT ON vendas FOR EACH ROW "
                    "INSERT INTO historico (texto) VALUES (CONCAT('venda ', NEW.id, ' ✓'));"
                    "CREATE VIEW resumo AS SELECT id, nome, total_cliente(id) AS total FROM "
                    "clientes;"
                    "INSERT INTO vendas (cliente, valor) VALUES (1, 10.50), (2, 99.99);");
        // Checks the reference itself first. If the setup had failed, two empty shapes would
        // compare as equal further down and prove nothing.
        const QString source = shape(shop);
        QVERIFY2(source.contains("utf8mb4_unicode_ci") && source.contains("😀") &&
                     source.contains("vendas_historico") && source.contains("resumo"),
                 qPrintable(source));

        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-restaurar"), dir.filePath("programa"));
        // The target is the start of a file name, not a folder: the program adds its own ending,
        // such as "_1.zip".
        const QString target = dir.filePath("saida/loja");
        storeJob(copy, 1, shop, target, env("VARDELO_MARIADB_USER"),
                 env("VARDELO_MARIADB_PASSWORD"), env("VARDELO_MARIADB_PORT"));
        // This form of arg fills all the places in one pass, so a '%' followed by a digit in a
        // password is not taken for another place. The target is the same one stored in job 7,
        // where RESTAURAR later looks for the archives.
        const QString words =
            QStringLiteral("BDPARANS#PROT=mysql#BASE=%1#HOST=127.0.0.1#USER=%2#PASS=%3#PORT=%4#"
                           "ARQU=%5#")
                .arg(shop, env("VARDELO_MARIADB_USER"), env("VARDELO_MARIADB_PASSWORD"),
                     env("VARDELO_MARIADB_PORT"), target);
        backUp(copy, words);
        // The second archive holds one more sale: the restore must take it.
        mariadb(shop, "INSERT INTO vendas (cliente, valor) VALUES (1, 0.01)");
        // Taken after the extra sale and before the second backup, so it describes exactly what
        // the second archive should hold.
        const QString newest = shape(shop);
        backUp(copy, words);

        const Finished list = run(copy, {"RESTAURAR#LISTAR=S#ID=7#"});
        QCOMPARE(list.code, 0);
        // The output ends with a line break; without trimmed, split would return an empty third
        // item and the count of two would fail.
        const QList<QByteArray> lines = list.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains("_2.zip  ") && lines[1].contains("_1.zip  ") &&
                     lines[0].endsWith("bytes  não cifrado"),
                 list.out.constData());

        // No ARQUIVO is given, so the program picks the archive itself. The extra sale added one
        // row to vendas and, through the trigger, one to historico: 7 + 2 makes the 9 rows
        // expected below. The older archive would give 7.
        const Finished restored = run(copy, {"RESTAURAR#ID=7#DESTINO=" + copyName + "#"});
        QVERIFY2(restored.code == 0, restored.err.constData());
        QVERIFY2(
            restored.err.contains("Restaurado em " + copyName.toUtf8() + ": 4 tabelas, 9 linhas"),
            restored.err.constData());
        QString copied = shape(copyName);
        QCOMPARE(copied, newest);
        QStringList logs = restoreLogs(copy);
        // Exactly one log: the restore wrote it, and the listing before it must not have left one
        // of its own.
        QCOMPARE(logs.size(), 1);
        const QByteArray log = readAll(copy.folder() + "/LogBackUp/" + logs[0]);
        QVERIFY(log.contains("Restaurado em " + copyName.toUtf8()));
        QVERIFY(!log.contains(env("VARDELO_MARIADB_PASSWORD").toUtf8()));

        // A destination that exists is never touched: the source itself, and the copy just made.
        for (const QString& existing : {shop, copyName}) {
            // The refusal must come before anything is written. Both databases are compared with
            // the newest shape after the loop to prove it.
            const Finished refused = run(copy, {"RESTAURAR#ID=7#DESTINO=" + existing + "#"});
            QCOMPARE(refused.code, 1);
            QVERIFY2(refused.err.contains("já existe"), refused.err.constData());
        }
        QCOMPARE(shape(copyName), newest);
        QCOMPARE(shape(shop), newest);

        // A damaged archive (one byte of the packed dump changed): refused, nothing left.
        const QString archive = QString::fromUtf8(lines[0].split(' ').first());
        QByteArray bytes = readAll(archive);
        QVERIFY(bytes.size() > 400);
        // An exclusive or with a value other than zero always changes the byte: 0x00 becomes 0x55
        // and 0xFF becomes 0xAA. The size check above makes sure there is a real archive to
        // damage.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
        const QString damaged = dir.filePath("danificado.zip");
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // ARQUIVO names the archive directly, here one outside the job's target; the job still
        // supplies the server and the login.
        const Finished broken =
            run(copy, {"RESTAURAR#ID=7#DESTINO=" + damagedName + "#ARQUIVO=" + damaged + "#"});
        QCOMPARE(broken.code, 1);
        QVERIFY2(broken.err.contains("Erro: "), broken.err.constData());
        QVERIFY(!databaseExists(damagedName));

        // A dump the server refuses half-way: the database made for it goes again.
        QFile bad(dir.filePath("carga.bck"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The first two statements are valid, so the new database already holds a table and a row
        // when the third one fails. That makes the clean-up visible.
        bad.write("CREATE TABLE a (x INT);\nINSERT INTO a VALUES (1);\nISTO NAO E SQL;\n");
        bad.close();
        QProcess zip;
        // -j stores the dump without its folder path, so the archive holds just carga.bck.
        zip.start("zip", {"-j", "-q", dir.filePath("carga.zip"), dir.filePath("carga.bck")});
        QVERIFY(zip.waitForFinished(30000) && zip.exitCode() == 0);
        const Finished refused = run(copy, {"RESTAURAR#ID=7#DESTINO=" + damagedName +
                                            "#ARQUIVO=" + dir.filePath("carga.zip") + "#"});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains("incompleta foi apagada"), refused.err.constData());
        QVERIFY(!databaseExists(damagedName));
        logs = restoreLogs(copy);
        // Five restores were started by now: one that worked, two onto existing databases and two
        // with bad archives. Asking for three logs or more leaves open whether a refused
        // destination writes one.
        QVERIFY(logs.size() >= 3);
        dropAll();
    }

    // SIGTERM while the dump loads (the server is held in a SLEEP): the loading client is
    // stopped, the database made for it goes, the exit code is 1.
    void stopMidLoadDropsTheDatabase() {
        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-restaurar-stop"), dir.filePath("programa"));
        // No backup is made here, so the job's database name is never used as a source. The job is
        // needed for its server and login, which the RESTAURAR words do not carry.
        storeJob(copy, 1, "nenhuma", dir.filePath("saida/loja"), env("VARDELO_MARIADB_USER"),
                 env("VARDELO_MARIADB_PASSWORD"), env("VARDELO_MARIADB_PORT"));
        QFile dump(dir.filePath("lenta.bck"));
        QVERIFY(dump.open(QIODevice::WriteOnly));
        // By the time the server sleeps, the table and its row exist, so the stop finds a database
        // that is partly loaded.
        dump.write("CREATE TABLE a (x INT);\nINSERT INTO a VALUES (1);\nSELECT SLEEP(60);\n");
        dump.close();
        QProcess zip;
        zip.start("zip", {"-j", "-q", dir.filePath("lenta.zip"), dir.filePath("lenta.bck")});
        QVERIFY(zip.waitForFinished(30000) && zip.exitCode() == 0);
        const QString name = "vbk_loja_parada" + QString::number(::getpid());
        mariadb({}, "DROP DATABASE IF EXISTS " + name);
        auto process = copy.start(
            {"RESTAURAR#ID=7#DESTINO=" + name + "#ARQUIVO=" + dir.filePath("lenta.zip") + "#"});
        QVERIFY(vardelo::testing::waitForStandardError(*process, "Carregando o backup", 60000));
        // The message on standard error only announces the load; the process list shows that the
        // server has really reached the SLEEP. The pattern is anchored at the start, so this
        // query, which begins with "SELECT ID", does not find itself.
        QTRY_VERIFY_WITH_TIMEOUT(
            !mariadb({}, "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                         "'SELECT SLEEP(60)%'")
                 .trimmed()
                 .isEmpty(),
            30000);
        process->terminate();
        // The limit of 20 seconds is well below the 60 of the SLEEP, so a program that merely
        // waited for the load to end would fail here.
        QVERIFY(process->waitForFinished(20000));
        QCOMPARE(process->exitCode(), 1);
        const QByteArray said = process->readAllStandardError();
        QVERIFY2(said.contains("incompleta foi apagada"),
                 "no drop reported");
        QVERIFY(!databaseExists(name));
        mariadb({}, "DROP DATABASE IF EXISTS " + name);
    }

    // A Firebird archive made by the program is restored with gbak -c into a new file that holds
    // the source's tables and rows; the same file is then refused as an existing DESTINO.
    void firebirdRestoreMakesANewFile() {
        QTemporaryDir dir;
        ProgramCopy copy(uniqueProgramName("vbk-restaurar-fb"), dir.filePath("programa"));
        // The settings file is named after the executable, so a copy called "x" reads "x.ini" in
        // its own folder. It must be there before the first run, because GBAK gives the folder in
        // which the program finds gbak.
        QFile ini(copy.folder() + "/" + QFileInfo(copy.executable()).fileName() + ".ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(("[CONFIG]\nGBAK=" + env("VARDELO_FIREBIRD_BIN") + "\n").toUtf8());
        ini.close();
        const QString target = dir.filePath("saida/fb");
        storeJob(copy, 0, env("VARDELO_FIREBIRD_DATABASE"), target, env("VARDELO_FIREBIRD_USER"),
                 env("VARDELO_FIREBIRD_PASSWORD"), env("VARDELO_FIREBIRD_PORT"));
        backUp(copy,
               QStringLiteral("BDPARANS#PROT=Firebird#BASE=%1#HOST=127.0.0.1#USER=%2#PASS=%3#"
                              "PORT=%4#ARQU=%5#")
                   .arg(env("VARDELO_FIREBIRD_DATABASE"), env("VARDELO_FIREBIRD_USER"),
                        env("VARDELO_FIREBIRD_PASSWORD"), env("VARDELO_FIREBIRD_PORT"), target));
        // For Firebird the DESTINO is a file path, not a database name. The new file goes beside
        // the source database, and the test reads it directly, so that folder must be reachable
        // under the same path by the server and by this process.
        const QString file = QFileInfo(env("VARDELO_FIREBIRD_DATABASE")).absolutePath() +
                             "/restaurada_" + QString::number(::getpid()) + ".fdb";
        // A file left from an earlier run with the same process id would make the restore refuse
        // its destination.
        QFile::remove(file);
        const Finished restored = run(copy, {"RESTAURAR#ID=7#DESTINO=" + file + "#"});
        QVERIFY2(restored.code == 0, restored.err.constData());
        QVERIFY2(restored.err.contains("Restaurado em " + file.toUtf8() + ": "),
                 restored.err.constData());
        QVERIFY(QFileInfo::exists(file));
        // The bytes are kept so that the refused second attempt can be shown to have left the file
        // exactly as it was.
        const QByteArray before = readAll(file);
        const Finished refused = run(copy, {"RESTAURAR#ID=7#DESTINO=" + file + "#"});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains("já existe"), refused.err.constData());
        QCOMPARE(readAll(file), before);
        QFile::remove(file);
    }
};

QTEST_GUILESS_MAIN(RestoreTest)
#include "restore_test.moc"
