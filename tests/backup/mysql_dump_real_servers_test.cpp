// What a MySQL dump holds and how it reads a live database, against the real MariaDB of the test
// servers (tests/servers/servers.sh), with the real mysqldump and mysql client.
#include "backup/dump_stage.h"
#include "backup/gera_backup.h"
#include "platform/child_process.h"
#include "platform/mysql_session.h"
#include "support/ci_skip.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"
#include "support/zip_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::backup {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;
using Clock = std::chrono::steady_clock;

struct MariaDb {
    std::string port, user, password;
};

std::optional<MariaDb> serverFromEnvironment() {
    MariaDb s;
    const std::pair<const char*, std::string*> wanted[] = {
        {"VARDELO_MARIADB_PORT", &s.port},
        {"VARDELO_MARIADB_USER", &s.user},
        {"VARDELO_MARIADB_PASSWORD", &s.password},
    };
    for (const auto& [name, value] : wanted) {
        const char* text = std::getenv(name);
        if (!text || !*text)
            return std::nullopt;
        *value = text;
    }
    return s;
}

std::string unique() {
    static std::atomic<int> counter{0};
    return std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

// One row per line, fields joined by "|", sorted.
std::string rowsText(const std::vector<platform::MysqlRow>& rows) {
    std::vector<std::string> lines;
    for (const platform::MysqlRow& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += (i ? "|" : "") + row[i].value_or("NULL");
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

class MysqlDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::optional<MariaDb> found = serverFromEnvironment();
        if (!found)
            VARDELO_SKIP_OR_FAIL("VARDELO_MARIADB_* variables not set: run ./test, or "
                                 "tests/servers/start-servers.sh -- <test command>");
        server = *found;
        for (const fs::path& folder : {W, D, scratch})
            fs::create_directory(folder);
        env.workingFolder = W;
        env.clock = &clock;
        admin.emplace(login(server.user, server.password));
    }

    void TearDown() override {
        for (const fs::path& mountPoint : mounts)
            ::umount2(mountPoint.c_str(), MNT_DETACH);
        for (auto cleanUp = cleanUps.rbegin(); cleanUp != cleanUps.rend(); ++cleanUp)
            (*cleanUp)();
    }

    platform::MysqlLogin login(const std::string& user, const std::string& password,
                               const std::string& database = "") const {
        platform::MysqlLogin l;
        l.host = "127.0.0.1";
        l.port = std::stoi(server.port);
        l.user = user;
        l.password = password;
        l.database = database;
        return l;
    }

    // A database of the test's own, dropped at the end.
    std::string database(const std::string& stem, const std::string& options = "") {
        const std::string name = "vbk_" + stem + "_" + unique();
        admin->execute("CREATE DATABASE " + name + options);
        cleanUps.push_back([this, name] { admin->execute("DROP DATABASE IF EXISTS " + name); });
        return name;
    }
    void sql(const std::string& db, const std::vector<std::string>& statements) {
        platform::MysqlSession session(login(server.user, server.password, db));
        session.execute("SET NAMES utf8mb4");
        for (const std::string& statement : statements)
            session.execute(statement);
    }
    std::vector<platform::MysqlRow> query(const std::string& db, const std::string& statement) {
        platform::MysqlSession session(login(server.user, server.password, db));
        session.execute("SET NAMES utf8mb4");
        return session.query(statement);
    }

    model::Job job(const std::string& db) const {
        return dumpJob(1, db, (D / "bkp").string(), "127.0.0.1", server.user, server.password,
                       server.port);
    }

    // The `mysql` client loads the file into the database, as a person restoring would.
    void load(const fs::path& dump, const std::string& db) {
        const fs::path options = scratch / ("cliente_" + unique() + ".cnf");
        std::string quoted;
        for (char c : server.password)
            quoted +=
                (c == '\\' || c == '"' || c == '\'') ? std::string("\\") + c : std::string(1, c);
        writeFile(options, "[client]\npassword=\"" + quoted + "\"\n");
        fs::permissions(options, fs::perms::owner_read | fs::perms::owner_write);
        platform::ChildProcessRequest launch;
        launch.program = "mysql";
        launch.arguments = {"--defaults-extra-file=" + options.string(), "-h127.0.0.1",
                            "-P" + server.port, "-u" + server.user, db};
        launch.standardInput = dump;
        launch.standardError = scratch / "carga.erros";
        const platform::ChildOutcome outcome = platform::runChildProcess(launch);
        ASSERT_TRUE(outcome.succeeded()) << outcome.startError << readFile(scratch / "carga.erros");
    }

    std::string dumpIn(const fs::path& archive) {
        for (const testing::ArchiveEntryRead& entry : testing::readArchive(archive))
            if (entry.name.ends_with(".bck"))
                return entry.contents;
        ADD_FAILURE() << "no dump in " << archive;
        return {};
    }

    TempDir root;
    const fs::path W = root / "trabalho";
    const fs::path D = root / "destino";
    const fs::path scratch = root / "cliente";
    MariaDb server;
    testing::FixedClock clock;
    DumpEnvironment env;
    std::optional<platform::MysqlSession> admin;
    std::vector<fs::path> mounts;
    std::vector<std::function<void()>> cleanUps;
};

// A shop as it is: routines, an event, a trigger and a view of another user (DEFINER), emoji,
// a BLOB of every byte, a MyISAM table beside InnoDB ones. Backed up, then loaded by the `mysql`
// client into a fresh database created with the server's defaults (latin1 here): everything is
// there, the same, in the source's character set and collation.
TEST_F(MysqlDumpTest, ShopDatabaseComesBackWholeInAFreshDatabase) {
    const std::string owner = "vbk_dono_" + unique();
    admin->execute("CREATE USER '" + owner + "'@'127.0.0.1'");
    cleanUps.push_back(
        [this, owner] { admin->execute("DROP USER IF EXISTS '" + owner + "'@'127.0.0.1'"); });
    const std::string definer = "DEFINER = '" + owner + "'@'127.0.0.1' ";
    const std::string shop = database("loja", " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    std::string everyByte = "X'";
    for (int b = 0; b < 256; ++b) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        everyByte += {kHex[b >> 4], kHex[b & 15]};
    }
    everyByte += "'";
    admin->execute("GRANT ALL ON " + shop + ".* TO '" + owner + "'@'127.0.0.1'");
    sql(shop,
        {
            "CREATE TABLE clientes (id INT PRIMARY KEY, nome VARCHAR(100)) ENGINE=InnoDB",
            "CREATE TABLE vendas (id INT AUTO_INCREMENT PRIMARY KEY, cliente INT, valor "
            "DECIMAL(10,2), FOREIGN KEY (cliente) REFERENCES clientes(id)) ENGINE=InnoDB",
            "CREATE TABLE arquivos (id INT PRIMARY KEY, dados LONGBLOB) ENGINE=InnoDB",
            "CREATE TABLE historico (id INT AUTO_INCREMENT PRIMARY KEY, texto TEXT) ENGINE=MyISAM",
            "INSERT INTO clientes VALUES (1, 'Ana 😀 Souza'), (2, 'João Conceição 🛒'), (3, "
            "'Zoë')",
            "INSERT INTO arquivos VALUES (1, " + everyByte + "), (2, '')",
            "CREATE " + definer +
                "FUNCTION total_cliente(c INT) RETURNS DECIMAL(12,2) READS SQL "
                "DATA RETURN (SELECT COALESCE(SUM(valor), 0) FROM vendas WHERE cliente = c)",
            "CREATE " + definer +
                "PROCEDURE registra_venda(c INT, v DECIMAL(10,2)) MODIFIES SQL "
                "DATA INSERT INTO vendas (cliente, valor) VALUES (c, v)",
            "CREATE " + definer +
                "TRIGGER vendas_historico AFTER INSERT ON vendas FOR EACH ROW "
                "INSERT INTO historico (texto) VALUES (CONCAT('venda ', NEW.id, ' ✓'))",
            "CREATE " + definer +
                "EVENT limpa_historico ON SCHEDULE EVERY 1 DAY DISABLE DO "
                "DELETE FROM historico WHERE id < 0",
            "CREATE " + definer +
                "SQL SECURITY INVOKER VIEW resumo AS SELECT id, nome, "
                "total_cliente(id) AS total FROM clientes",
            "CALL registra_venda(1, 10.50)",
            "CALL registra_venda(2, 99.99)",
            "CALL registra_venda(1, 0.01)",
        });

    GeraBackup stage(job(shop), env);
    const model::StageOutcome dumped = stage.dump(model::noProgress());
    ASSERT_TRUE(dumped.ok) << dumped.reason;
    // Not every table has transactions: the dump locks them and the run log says which.
    EXPECT_EQ(dumped.notes,
              std::vector<std::string>{"Tabelas sem transação bloqueadas durante a extração: "
                                       "historico (MyISAM)"});
    ASSERT_TRUE(stage.pack(model::noProgress()).ok);
    ASSERT_TRUE(stage.verify(model::noProgress()).ok);
    ASSERT_TRUE(stage.publish().ok);
    const std::string dump = dumpIn(stage.archive());
    // On a machine with the archive only, the dump's first lines say it.
    EXPECT_TRUE(dump.starts_with("-- Base de origem: conjunto de caracteres utf8mb4, colação "
                                 "utf8mb4_unicode_ci\n"))
        << dump.substr(0, 200);

    // The view's definer may use the copy as it used the shop (it is checked on creation).
    const std::string copy = database("copia");
    admin->execute("GRANT ALL ON " + copy + ".* TO '" + owner + "'@'127.0.0.1'");
    const fs::path file = scratch / "loja.sql";
    writeFile(file, dump);
    load(file, copy);

    const std::string schema = "SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                               "information_schema.SCHEMATA WHERE SCHEMA_NAME = DATABASE()";
    EXPECT_EQ(rowsText(query(copy, schema)), "utf8mb4|utf8mb4_unicode_ci\n");
    // Every object by name and kind, each routine and view with its definer.
    const std::string objects =
        "SELECT 'tabela', TABLE_NAME, TABLE_TYPE, ENGINE, TABLE_COLLATION FROM "
        "information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() UNION ALL "
        "SELECT ROUTINE_TYPE, ROUTINE_NAME, DEFINER, '', '' FROM information_schema.ROUTINES "
        "WHERE ROUTINE_SCHEMA = DATABASE() UNION ALL "
        "SELECT 'gatilho', TRIGGER_NAME, DEFINER, EVENT_OBJECT_TABLE, '' FROM "
        "information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() UNION ALL "
        "SELECT 'evento', EVENT_NAME, DEFINER, STATUS, '' FROM information_schema.EVENTS "
        "WHERE EVENT_SCHEMA = DATABASE() UNION ALL "
        "SELECT 'visao', TABLE_NAME, DEFINER, SECURITY_TYPE, '' FROM information_schema.VIEWS "
        "WHERE TABLE_SCHEMA = DATABASE()";
    const std::string sourceObjects = rowsText(query(shop, objects));
    EXPECT_EQ(rowsText(query(copy, objects)), sourceObjects);
    for (const char* name : {"total_cliente", "registra_venda", "vendas_historico",
                             "limpa_historico", "resumo", "historico"})
        EXPECT_NE(sourceObjects.find(std::string("|") + name + "|"), std::string::npos) << name;

    const std::string checksums = "CHECKSUM TABLE clientes, vendas, arquivos, historico";
    auto withoutSchema = [](std::string text, const std::string& db) {
        for (std::size_t at; (at = text.find(db + ".")) != std::string::npos;)
            text.erase(at, db.size() + 1);
        return text;
    };
    EXPECT_EQ(withoutSchema(rowsText(query(copy, checksums)), copy),
              withoutSchema(rowsText(query(shop, checksums)), shop));
    // Text and bytes as they were, the view calling its function.
    EXPECT_EQ(rowsText(query(copy, "SELECT id, nome, total FROM resumo")),
              "1|Ana 😀 Souza|10.51\n2|João Conceição 🛒|99.99\n3|Zoë|0.00\n");
    EXPECT_EQ(rowsText(query(copy, "SELECT id, LENGTH(dados), MD5(dados) FROM arquivos")),
              rowsText(query(shop, "SELECT id, LENGTH(dados), MD5(dados) FROM arquivos")));
}

// A writer committing sales while the dump runs: never held up on an all-InnoDB database (one
// consistent read), held up for most of the dump where a MyISAM table makes the dump lock the
// tables, with the run-log line. Its longest wait is judged against the dump's own length.
TEST_F(MysqlDumpTest, WriterWaitsForTheDumpOnlyWhereATableHasNoTransactions) {
    struct Case {
        const char* what;
        const char* otherEngine;
        bool blocked;
    };
    // Enough rows that the dump takes many times longer than one sale.
    const std::string shop = database("vendas");
    // A sale's commit waits for no disk flush here: a disk busy with other work must not pass
    // for a lock (the server is the tests' own; the setting is put back).
    const std::string flush =
        query("", "SELECT @@GLOBAL.innodb_flush_log_at_trx_commit").at(0).at(0).value_or("1");
    admin->execute("SET GLOBAL innodb_flush_log_at_trx_commit = 2");
    cleanUps.push_back(
        [this, flush] { admin->execute("SET GLOBAL innodb_flush_log_at_trx_commit = " + flush); });
    sql(shop, {"CREATE TABLE itens (id INT PRIMARY KEY, descricao VARCHAR(1000)) ENGINE=InnoDB",
               "INSERT INTO itens SELECT seq, REPEAT(MD5(seq), 30) FROM seq_1_to_120000",
               "CREATE TABLE vendas (id INT AUTO_INCREMENT PRIMARY KEY, valor INT) ENGINE=InnoDB",
               "CREATE TABLE caixa (id INT PRIMARY KEY) ENGINE=InnoDB"});
    for (const Case& c :
         {Case{"all InnoDB", "InnoDB", false}, Case{"a MyISAM table", "MyISAM", true}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(D);
        fs::create_directory(D);
        sql(shop, {std::string("ALTER TABLE caixa ENGINE=") + c.otherEngine});
        platform::MysqlSession writer(login(server.user, server.password, shop));
        std::atomic<bool> dumping{false}, done{false};
        std::atomic<long long> longestWait{0}, salesDuring{0};
        std::jthread sales([&] {
            while (!done) {
                const auto start = Clock::now();
                const bool during = dumping;
                writer.execute("INSERT INTO vendas (valor) VALUES (1)");
                const auto waited =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start)
                        .count();
                if (during) {
                    longestWait = std::max<long long>(longestWait, waited);
                    ++salesDuring;
                }
            }
        });
        GeraBackup stage(job(shop), env);
        dumping = true;
        const auto start = Clock::now();
        const model::StageOutcome dumped = stage.dump(model::noProgress());
        const auto length =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        dumping = false;
        done = true;
        sales.join();
        ASSERT_TRUE(dumped.ok) << dumped.reason;

        const double ratio = double(longestWait) / double(length);
        if (c.blocked) {
            EXPECT_GT(ratio, 0.6) << longestWait << " µs of " << length << " µs";
            EXPECT_EQ(dumped.notes,
                      std::vector<std::string>{
                          "Tabelas sem transação bloqueadas durante a extração: caixa (MyISAM)"});
        } else {
            EXPECT_LT(ratio, 0.25) << longestWait << " µs of " << length << " µs";
            EXPECT_GT(salesDuring, 1);
            EXPECT_EQ(dumped.notes, std::vector<std::string>{});
        }
    }
}

// The working folder fills up while mysqldump writes: the reason carries the tool's own words,
// which the full disk could not take into its log.
TEST_F(MysqlDumpTest, FullWorkingFolderGivesTheToolsReason) {
    const std::string shop = database("cheia");
    sql(shop, {"CREATE TABLE itens (id INT PRIMARY KEY, descricao VARCHAR(1000)) ENGINE=InnoDB",
               "INSERT INTO itens SELECT seq, REPEAT(MD5(seq), 8) FROM seq_1_to_2000"});
    if (::mount("tmpfs", W.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        VARDELO_SKIP_OR_FAIL("cannot mount a tmpfs here");
    mounts.push_back(W);
    // A page for the dump's first lines; none for the rows nor the tool's complaint.
    const fs::path filler = W / "enchimento";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string page(4096, 'x');
    off_t written = 0;
    while (::write(fd, page.data(), page.size()) == ssize_t(page.size()))
        written += off_t(page.size());
    ASSERT_EQ(::ftruncate(fd, written - 4096), 0);
    ::close(fd);

    GeraBackup stage(job(shop), env);
    const model::StageOutcome dumped = stage.dump(model::noProgress());
    EXPECT_FALSE(dumped.ok);
    EXPECT_NE(dumped.reason.find("código de saída"), std::string::npos) << dumped.reason;
    EXPECT_NE(dumped.reason.find("errno 28"), std::string::npos) << dumped.reason;
}

} // namespace
} // namespace vardelo::backup
