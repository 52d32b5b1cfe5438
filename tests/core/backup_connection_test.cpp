// The editor's connection test ("Testar Conexão") against the real MariaDB and Firebird of the
// test servers: "Conexão Ok" only for a user whose backup would work.
#include "backup/dump_stage.h"
#include "backup/gera_backup.h"
#include "core/connection_test.h"
#include "platform/child_process.h"
#include "platform/mysql_session.h"
#include "support/ci_skip.h"
#include "support/temp_dir.h"
#include "support/zip_reader.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::core {
namespace {

// An unset variable reads as an empty string, since building a std::string from a null pointer is
// undefined; callers can't tell unset from empty.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Gives each test an administrator's session on MariaDB and an empty working folder. The helpers
// create databases and users through that session and register how to drop them.
class BackupConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before the ports are converted, as std::stoi throws on an empty string.
        if (environment("VARDELO_MARIADB_PORT").empty() ||
            environment("VARDELO_FIREBIRD_PORT").empty())
            VARDELO_SKIP_OR_FAIL("VARDELO_* server variables not set: run ./test, or "
                                 "tests/servers/start-servers.sh -- <test command>");
        platform::MysqlLogin login;
        login.host = "127.0.0.1";
        login.port = std::stoi(environment("VARDELO_MARIADB_PORT"));
        login.user = environment("VARDELO_MARIADB_USER");
        login.password = environment("VARDELO_MARIADB_PASSWORD");
        admin.emplace(login);
        previousFolder = fs::current_path();
        fs::current_path(folder.path()); // the tool's run folder goes in the working folder
    }
    // GoogleTest calls this even when SetUp stopped early, so it copes with no clean-ups and no
    // folder to return to. Clean-ups run newest first, while the administrator's session they use
    // is still open.
    void TearDown() override {
        for (auto cleanUp = cleanUps.rbegin(); cleanUp != cleanUps.rend(); ++cleanUp)
            (*cleanUp)();
        // Empty if SetUp ended before changing folder. Going back comes before the fixture's
        // temporary folder is destroyed, so the process isn't left in a removed one.
        if (!previousFolder.empty())
            fs::current_path(previousFolder);
    }

    // Creates a database with one object of each kind the backup must carry, and returns its name.
    // The flag changes the engine of the table caixa alone; vendas is InnoDB either way.
    std::string database(bool withMyIsam) {
        // The process id separates concurrent runs and the count of clean-ups separates calls
        // within a test, as each call adds one. For process 4321, a first database ends in
        // _4321_0, a user made next in _4321_1 and a second database in _4321_2.
        const std::string name =
            "vbk_loja_" + std::to_string(::getpid()) + "_" + std::to_string(cleanUps.size());
        admin->execute("CREATE DATABASE " + name);
        // Registered before the tables and routines are created, so the database is dropped even
        // if one of those statements throws. The name is captured by value because the clean-up
        // outlives this call.
        cleanUps.push_back([this, name] { admin->execute("DROP DATABASE IF EXISTS " + name); });
        // Order matters: the trigger and the view need vendas, and the view also calls dobro. The
        // event is created disabled, so it is there to be dumped but doesn't run.
        for (const std::string& statement :
             {"CREATE TABLE " + name + ".vendas (id INT PRIMARY KEY) ENGINE=InnoDB",
              "CREATE TABLE " + name + ".caixa (id INT PRIMARY KEY) ENGINE=" +
                  std::string(withMyIsam ? "MyISAM" : "InnoDB"),
              "CREATE FUNCTION " + name + ".dobro(x INT) RETURNS INT RETURN 2 * x",
              "CREATE EVENT " + name + ".limpa ON SCHEDULE EVERY 1 DAY DISABLE DO DELETE FROM " +
                  name + ".vendas WHERE id < 0",
              "CREATE TRIGGER " + name + ".confere BEFORE INSERT ON " + name +
                  ".vendas FOR EACH ROW SET NEW.id = ABS(NEW.id)",
              "CREATE VIEW " + name + ".resumo AS SELECT " + name + ".dobro(id) AS d FROM " + name +
                  ".vendas"})
            admin->execute(statement);
        return name;
    }

    // A user holding exactly the grants given, "@db" standing for the database.
    std::string user(const std::vector<std::string>& grants, const std::string& db) {
        const std::string name =
            "vbk_bk_" + std::to_string(::getpid()) + "_" + std::to_string(cleanUps.size());
        const std::string account = "'" + name + "'@'127.0.0.1'";
        admin->execute("CREATE USER " + account + " IDENTIFIED BY '" + password + "'");
        cleanUps.push_back([this, account] { admin->execute("DROP USER IF EXISTS " + account); });
        // Taken by copy, since the placeholder is replaced in place. Only the first "@db" of a
        // grant is replaced, inside its backquotes; a grant without it, such as the one on
        // mysql.proc, goes through unchanged. The TO clause is added here, so the lists of grants
        // leave it out.
        for (std::string grant : grants) {
            if (const auto at = grant.find("@db"); at != std::string::npos)
                grant.replace(at, 3, db);
            admin->execute(grant + " TO " + account);
        }
        return name;
    }

    platform::ProbeRequest mysqlRequest(const std::string& name, const std::string& db) const {
        platform::ProbeRequest request;
        request.kind = platform::DatabaseKind::MySql;
        request.host = "127.0.0.1";
        request.port = std::stoi(environment("VARDELO_MARIADB_PORT"));
        request.user = name;
        request.password = password;
        request.database = db;
        return request;
    }

    // The double quote and the spaces exercise quoting on the way to the tools. It must hold no
    // single quote or backslash, because user() puts it unescaped between single quotes in SQL.
    const std::string password = "Senha bk\"1 x";
    testing::TempDir folder;
    fs::path previousFolder;
    std::optional<platform::MysqlSession> admin;
    // Run in reverse by TearDown; its size also numbers the names of databases and users, so every
    // creation must add an entry.
    std::vector<std::function<void()>> cleanUps;
};

// The backup user's grants exactly as README.md gives them.
const std::vector<std::string> kReadmeGrants = {
    "GRANT SELECT, SHOW VIEW, TRIGGER, EVENT, LOCK TABLES, EXECUTE ON `@db`.*",
    "GRANT SELECT ON `mysql`.`proc`",
};

// The README's user passes the test, and its backup then holds every object of the database
// (the tool leaves out silently what a user may not see).
TEST_F(BackupConnectionTest, ReadmeGrantPassesAndItsBackupHoldsEveryObject) {
    // With a MyISAM table, so that the LOCK TABLES right is needed too.
    const std::string db = database(true);
    const std::string name = user(kReadmeGrants, db);
    const platform::ProbeResult result = testaConexao(mysqlRequest(name, db));
    ASSERT_TRUE(result.connected) << result.reason;
    // Looked at before the backup runs, because the backup writes its own folder, bkp, under this
    // one.
    EXPECT_TRUE(fs::is_empty(folder.path())) << "the tool's run folder is gone";

    backup::DumpEnvironment env;
    env.workingFolder = folder.path();
    // A lambda lets the result be const and the reason be reported where it is known. ASSERT_NE
    // can't be used inside it, since it returns no value from a function that must return one; the
    // check that ends the test follows outside.
    const std::string archive = [&] {
        std::string reason;
        const std::string made = backup::runDumpStage(
            reason,
            backup::dumpJob(1, db, (folder / "bkp").string(), "127.0.0.1", name, password,
                            environment("VARDELO_MARIADB_PORT")),
            env);
        EXPECT_NE(made, "Erro") << reason;
        return made;
    }();
    ASSERT_NE(archive, "Erro");
    const std::string dump = testing::readArchive(archive).at(0).contents;
    for (const char* object : {"FUNCTION `dobro`", "EVENT `limpa`", "confere BEFORE INSERT",
                               "VIEW `resumo`", "CREATE TABLE `caixa`"})
        EXPECT_NE(dump.find(object), std::string::npos) << object;
}

// A user short of one right the backup uses is refused, the right named.
TEST_F(BackupConnectionTest, UserWithoutARightTheBackupUsesIsRefusedWithIt) {
    struct Case {
        const char* what;
        bool withMyIsam;
        std::vector<std::string> grants;
        const char* missing; // nullptr: passes
    };
    // The first two cases differ in the engine of one table: LOCK TABLES is demanded with MyISAM
    // and not when all tables are InnoDB. The others take away one right at a time, save the
    // read-only user, who lacks several and is expected to hear at least of LOCK TABLES.
    const Case cases[] = {
        {"no LOCK TABLES, a MyISAM table",
         true,
         {"GRANT SELECT, SHOW VIEW, TRIGGER, EVENT, EXECUTE ON `@db`.*", kReadmeGrants[1]},
         "LOCK TABLES"},
        {"no LOCK TABLES, every table InnoDB (read in one transaction)",
         false,
         {"GRANT SELECT, SHOW VIEW, TRIGGER, EVENT, EXECUTE ON `@db`.*", kReadmeGrants[1]},
         nullptr},
        {"no EVENT",
         false,
         {"GRANT SELECT, SHOW VIEW, TRIGGER, LOCK TABLES, EXECUTE ON `@db`.*", kReadmeGrants[1]},
         "EVENT"},
        {"no TRIGGER",
         false,
         {"GRANT SELECT, SHOW VIEW, EVENT, LOCK TABLES, EXECUTE ON `@db`.*", kReadmeGrants[1]},
         "TRIGGER"},
        // The view calls a function: the tool's own run finds what the user lacks.
        {"no EXECUTE",
         false,
         {"GRANT SELECT, SHOW VIEW, TRIGGER, EVENT, LOCK TABLES ON `@db`.*", kReadmeGrants[1]},
         "execute command denied"},
        {"cannot read the routines", false, {kReadmeGrants[0]}, "mysql.proc"},
        {"read-only user", true, {"GRANT SELECT ON `@db`.*"}, "LOCK TABLES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new database and user for each case, so no right carries over from the one before; all
        // are dropped together in TearDown.
        const std::string db = database(c.withMyIsam);
        const platform::ProbeResult result = testaConexao(mysqlRequest(user(c.grants, db), db));
        if (!c.missing) {
            EXPECT_TRUE(result.connected) << result.reason;
            continue;
        }
        EXPECT_FALSE(result.connected);
        EXPECT_TRUE(result.reason.starts_with("a conexão abriu, mas o backup não funcionaria: "))
            << result.reason;
        EXPECT_NE(result.reason.find(c.missing), std::string::npos) << result.reason;
        // The reason is shown to the user and may quote a tool's output, so the password must not
        // appear in it.
        EXPECT_EQ(result.reason.find(password), std::string::npos);
    }
}

// Firebird: gbak reads the metadata of the sample database as its owner; a user who may
// connect but not back up is refused with gbak's words.
TEST_F(BackupConnectionTest, FirebirdBackupUserMustBeAbleToReadTheMetadata) {
    const testing::TempDir client; // our own client's files, apart from the working folder
    // isql reads the password from this file through -fetch_password, which keeps it off the
    // command line that other processes can list. Only the owner may read or write the file.
    const fs::path secret = client / "sysdba.senha";
    testing::writeFile(secret, environment("VARDELO_FIREBIRD_PASSWORD"));
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    const std::string target = "127.0.0.1/" + environment("VARDELO_FIREBIRD_PORT") + ":" +
                               environment("VARDELO_FIREBIRD_DATABASE");
    // Runs a script as the server's administrator and tells whether it succeeded. With -b isql
    // stops at the first error and exits with a failure code, without which a refused statement
    // could pass unnoticed. The script file is overwritten on each call.
    auto isql = [&](const std::string& sql) {
        const fs::path script = client / "usuario.sql";
        testing::writeFile(script, sql);
        platform::ChildProcessRequest launch{
            environment("VARDELO_FIREBIRD_BIN") + "isql-fb",
            {"-q", "-b", "-user", environment("VARDELO_FIREBIRD_USER"), "-fetch_password",
             secret.string(), "-i", script.string(), target},
            client.path(),
            {},
            {}};
        return platform::runChildProcess(launch).succeeded();
    };
    const std::string reader = "VBK_LEITOR_" + std::to_string(::getpid());
    ASSERT_TRUE(isql("CREATE OR ALTER USER " + reader + " PASSWORD 'leitor1';\nCOMMIT;\n"));
    // Drops the user however the test ends, even by an exception. It is declared after the client
    // folder and isql, so it is destroyed before them, while the secret file it needs still
    // exists.
    struct Dropped {
        std::function<void()> drop;
        ~Dropped() { drop(); }
    } dropped{[&] { isql("DROP USER " + reader + ";\nCOMMIT;\n"); }};

    struct Case {
        std::string user, password;
        const char* refusal; // nullptr: passes
    };
    const Case cases[] = {
        {environment("VARDELO_FIREBIRD_USER"), environment("VARDELO_FIREBIRD_PASSWORD"), nullptr},
        {reader, "leitor1", "SYSDBA or owner of the database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        platform::ProbeRequest request;
        request.kind = platform::DatabaseKind::Firebird;
        request.host = "127.0.0.1";
        request.port = std::stoi(environment("VARDELO_FIREBIRD_PORT"));
        request.user = c.user;
        request.password = c.password;
        request.database = environment("VARDELO_FIREBIRD_DATABASE");
        const platform::ProbeResult result = testaConexao(request);
        if (c.refusal) {
            EXPECT_FALSE(result.connected);
            EXPECT_NE(result.reason.find(c.refusal), std::string::npos) << result.reason;
        } else {
            EXPECT_TRUE(result.connected) << result.reason;
        }
        // Holds for both outcomes: a refused test must clear its run folder as well.
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }
}

} // namespace
} // namespace vardelo::core
