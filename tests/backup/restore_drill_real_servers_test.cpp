// Restore drills against the real MariaDB server the tests start on 127.0.0.1
// (tests/servers/servers.sh), with the real mysqldump and mysql client.
#include "backup/dump_stage.h"
#include "backup/firebird_drill.h"
#include "backup/gera_backup.h"
#include "backup/mysql_drill.h"
#include "platform/mysql_session.h"
#include "support/ci_skip.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <stop_token>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::backup {
namespace {

using testing::TempDir;
using testing::writeFile;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class MysqlDrillTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (env("VARDELO_MARIADB_PORT").empty())
            VARDELO_SKIP_OR_FAIL("the test MariaDB server is not running (tests/servers)");
        login.host = "127.0.0.1";
        login.port = std::stoi(env("VARDELO_MARIADB_PORT"));
        login.user = env("VARDELO_MARIADB_USER");
        login.password = env("VARDELO_MARIADB_PASSWORD");
        jobId = "7" + std::to_string(::getpid());
        source = "vbk_origem_" + jobId;
        platform::MysqlSession admin(login);
        admin.execute("DROP DATABASE IF EXISTS " + source);
        admin.execute("CREATE DATABASE " + source);
        admin.execute("CREATE TABLE " + source + ".clientes (id int primary key, nome text)");
        admin.execute("INSERT INTO " + source + ".clientes VALUES (1,'Ana'),(2,'João'),(3,'Zoë')");
        admin.execute("CREATE TABLE " + source + ".pedidos (id int primary key, valor int)");
        admin.execute("INSERT INTO " + source + ".pedidos SELECT seq, seq * 2 FROM " + source +
                      ".seq_1_to_5000");
        for (const char* folder : {"w", "destino", "ferramentas"})
            fs::create_directory(root / folder);
        dumpEnv.workingFolder = root / "w";
        dumpEnv.clock = &clock;
        // The drill finds the mysql client beside the dump tool, as the program does.
        fs::create_symlink("/usr/bin/mysql", root / "ferramentas" / "mysql");
        drillEnv.workingFolder = root / "w";
        drillEnv.toolFolder = (root / "ferramentas").string() + "/";
    }

    void TearDown() override {
        if (login.host.empty())
            return;
        platform::MysqlSession admin(login);
        admin.execute("DROP DATABASE IF EXISTS " + source);
    }

    model::Job job() const {
        model::Job j = dumpJob(1, source, (root / "destino" / "bkp").string(), "127.0.0.1",
                               login.user, login.password, std::to_string(login.port));
        j.ID = jobId;
        return j;
    }

    // A wrapper in place of mysqldump: the real tool, its output through the filter.
    void wrapMysqldump(const std::string& filter) {
        const fs::path tool = root / "ferramentas" / "mysqldump";
        writeFile(tool, "#!/bin/sh\n/usr/bin/mysqldump \"$@\" | " + filter + "\n");
        fs::permissions(tool, fs::perms::owner_all);
        dumpEnv.CfgMysqldump = (root / "ferramentas").string() + "/";
    }

    // The dump stage with the drill's source count right after the dump, as a run does.
    fs::path dumpWithCount(MysqlDrill& drill) {
        GeraBackup stage(job(), dumpEnv);
        EXPECT_TRUE(stage.dump(model::noProgress()).ok);
        drill.countSource();
        EXPECT_TRUE(stage.pack(model::noProgress()).ok);
        EXPECT_TRUE(stage.verify(model::noProgress()).ok);
        EXPECT_TRUE(stage.publish().ok);
        return stage.archive();
    }

    std::vector<std::string> scratchDatabases() {
        platform::MysqlSession admin(login);
        std::vector<std::string> names;
        for (const platform::MysqlRow& row :
             admin.query("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME "
                         "LIKE 'vbk\\_conferencia\\_" +
                         jobId + "\\_%'"))
            names.push_back(row.at(0).value_or(""));
        return names;
    }

    TempDir root;
    testing::FixedClock clock;
    platform::MysqlLogin login;
    std::string jobId, source;
    DumpEnvironment dumpEnv;
    DrillEnvironment drillEnv;
};

// The drill's reports, kept.
struct Reports final : model::ProgressSink {
    std::vector<model::Progress> seen;
    void report(const model::Progress& progress) noexcept override { seen.push_back(progress); }
};

TEST_F(MysqlDrillTest, AGoodDumpRestoresEqualAndLeavesNoScratchDatabase) {
    MysqlDrill drill(job(), drillEnv);
    const fs::path archive = dumpWithCount(drill);
    Reports progress;
    const model::StageOutcome outcome = drill.run(archive, progress);
    // The dump's bytes as they leave the archive, then the two tables counted.
    ASSERT_GE(progress.seen.size(), 3u);
    for (const model::Progress& p : progress.seen) {
        EXPECT_EQ(p.step, model::Step::Drill);
        EXPECT_LE(p.done, p.total);
    }
    EXPECT_GT(progress.seen.front().total, 1000u);
    EXPECT_EQ(progress.seen.back(), (model::Progress{model::Step::Drill, 2, 2}));
    EXPECT_TRUE(outcome.ok) << outcome.reason;
    EXPECT_EQ(outcome.notes, std::vector<std::string>{
                                 "Conferência por restauração: 2 tabelas, 5003 linhas, iguais à "
                                 "origem"});
    EXPECT_TRUE(scratchDatabases().empty());
    EXPECT_TRUE(fs::is_empty(root / "w"));
}

// The tool printed its closing line and exited 0, but one table's rows never reached the dump.
TEST_F(MysqlDrillTest, ADumpMissingOneTablesRowsFailsNamingItAndLeavesNothing) {
    // The whole INSERT statement goes, however many lines the tool gives it.
    wrapMysqldump("awk '/^INSERT INTO `pedidos`/ { skip = 1 } !skip { print } "
                  "skip && /;$/ { skip = 0 }'");
    MysqlDrill drill(job(), drillEnv);
    const fs::path archive = dumpWithCount(drill);
    const model::StageOutcome outcome = drill.run(archive, model::noProgress());
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.step, model::Step::Drill);
    EXPECT_EQ(outcome.reason, "Conferência por restauração: tabela pedidos: 0 linhas, origem 5000");
    EXPECT_TRUE(scratchDatabases().empty());
    EXPECT_TRUE(fs::is_empty(root / "w"));
    EXPECT_TRUE(fs::exists(archive)); // the archive stays published
}

// A client that never ends: the drill's own limit stops it like a quit would.
TEST_F(MysqlDrillTest, ALoadPastTheLimitIsStoppedAndTheScratchDatabaseGoes) {
    fs::remove(root / "ferramentas" / "mysql");
    writeFile(root / "ferramentas" / "mysql", "#!/bin/sh\nexec sleep 120\n");
    fs::permissions(root / "ferramentas" / "mysql", fs::perms::owner_all);
    drillEnv.limite = std::chrono::milliseconds(500);
    MysqlDrill drill(job(), drillEnv);
    const fs::path archive = dumpWithCount(drill);
    const model::StageOutcome outcome = drill.run(archive, model::noProgress());
    EXPECT_EQ(outcome.reason, "Conferência por restauração: o tempo limite de 500 ms acabou");
    EXPECT_TRUE(scratchDatabases().empty());
    EXPECT_TRUE(fs::is_empty(root / "w"));
}

TEST_F(MysqlDrillTest, AStopDuringTheLoadKillsTheClientAndDropsTheScratchDatabase) {
    // A client that stays until it is stopped, once the scratch database exists.
    const fs::path started = root / "iniciado";
    fs::remove(root / "ferramentas" / "mysql");
    writeFile(root / "ferramentas" / "mysql",
              "#!/bin/sh\ntouch '" + started.string() + "'\nexec sleep 120\n");
    fs::permissions(root / "ferramentas" / "mysql", fs::perms::owner_all);
    std::stop_source quit;
    drillEnv.stop = quit.get_token();
    MysqlDrill drill(job(), drillEnv);
    const fs::path archive = dumpWithCount(drill);
    std::jthread stopper([&](std::stop_token done) {
        for (int i = 0; i < 3000 && !done.stop_requested() && !fs::exists(started); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(scratchDatabases().size(), 1u);
        quit.request_stop();
    });
    const auto before = std::chrono::steady_clock::now();
    const model::StageOutcome outcome = drill.run(archive, model::noProgress());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.reason.find("interrompida"), std::string::npos) << outcome.reason;
    EXPECT_TRUE(scratchDatabases().empty());
    EXPECT_TRUE(fs::is_empty(root / "w"));
}

class FirebirdDrillTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (env("VARDELO_FIREBIRD_PORT").empty())
            VARDELO_SKIP_OR_FAIL("the test Firebird server is not running (tests/servers)");
        bin = env("VARDELO_FIREBIRD_BIN");
        for (const char* folder : {"w", "destino", "ferramentas"})
            fs::create_directory(root / folder);
        // The server may create databases only beside the sample one.
        pasta = fs::path(env("VARDELO_FIREBIRD_DATABASE")).parent_path();
        dumpEnv.workingFolder = root / "w";
        dumpEnv.clock = &clock;
        dumpEnv.CfgGbak = bin;
        drillEnv.workingFolder = root / "w";
        drillEnv.toolFolder = bin;
        drillEnv.pasta = pasta.string();
    }

    model::Job job() const {
        model::Job j =
            dumpJob(0, env("VARDELO_FIREBIRD_DATABASE"), (root / "destino" / "bkp").string(),
                    "127.0.0.1", env("VARDELO_FIREBIRD_USER"), env("VARDELO_FIREBIRD_PASSWORD"),
                    env("VARDELO_FIREBIRD_PORT"));
        j.ID = "8" + std::to_string(::getpid());
        return j;
    }

    fs::path dumpWithCount(FirebirdDrill& drill) {
        GeraBackup stage(job(), dumpEnv);
        const model::StageOutcome dumped = stage.dump(model::noProgress());
        EXPECT_TRUE(dumped.ok) << dumped.reason;
        drill.countSource();
        EXPECT_TRUE(stage.pack(model::noProgress()).ok);
        EXPECT_TRUE(stage.verify(model::noProgress()).ok);
        EXPECT_TRUE(stage.publish().ok);
        return stage.archive();
    }

    std::set<std::string> scratchFiles() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(pasta))
            if (entry.path().filename().string().starts_with("vbk_conferencia_"))
                names.insert(entry.path().filename().string());
        return names;
    }

    TempDir root;
    testing::FixedClock clock;
    std::string bin;
    fs::path pasta;
    DumpEnvironment dumpEnv;
    DrillEnvironment drillEnv;
};

TEST_F(FirebirdDrillTest, ABackupRestoresEqualIntoTheFolderAndTheScratchDatabaseGoes) {
    FirebirdDrill drill(job(), drillEnv);
    const fs::path archive = dumpWithCount(drill);
    const model::StageOutcome outcome = drill.run(archive, model::noProgress());
    EXPECT_TRUE(outcome.ok) << outcome.reason;
    EXPECT_EQ(outcome.notes,
              std::vector<std::string>{"Conferência por restauração: 1 tabelas, 3 linhas, iguais à "
                                       "origem"});
    EXPECT_TRUE(scratchFiles().empty());
    EXPECT_TRUE(fs::is_empty(root / "w"));
}

TEST_F(FirebirdDrillTest, ADamagedBackupFailsTheDrill) {
    // The real gbak, its backup cut in half afterwards; its restores pass through untouched.
    const fs::path tools = root / "ferramentas";
    writeFile(tools / "gbak", "#!/bin/sh\n'" + bin +
                                  "gbak' \"$@\"; st=$?\n"
                                  "case \" $* \" in *\" -b \"*)\n"
                                  "  for a in \"$@\"; do case \"$a\" in *.bck)\n"
                                  "    truncate -s $(( $(stat -c %s \"$a\") / 2 )) \"$a\";;\n"
                                  "  esac; done;;\n"
                                  "esac\nexit $st\n");
    fs::permissions(tools / "gbak", fs::perms::owner_all);
    fs::create_symlink(bin + "isql-fb", tools / "isql-fb");
    dumpEnv.CfgGbak = tools.string() + "/";
    drillEnv.toolFolder = dumpEnv.CfgGbak;
    FirebirdDrill drill(job(), drillEnv);
    const fs::path archive = dumpWithCount(drill);
    const model::StageOutcome outcome = drill.run(archive, model::noProgress());
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.reason.starts_with("Conferência por restauração: o gbak não restaurou"))
        << outcome.reason;
    EXPECT_TRUE(scratchFiles().empty());
    EXPECT_TRUE(fs::is_empty(root / "w"));
}

TEST(FirebirdDrillCounts, ReadsIsqlsListOutput) {
    EXPECT_EQ(parseIsqlCounts("\nN                               CLIENTE\n"
                              "C                               3\n\n"
                              "N                               ITENS DO PEDIDO\n"
                              "C                               0\n\n"),
              (TableCounts{{"CLIENTE", 3}, {"ITENS DO PEDIDO", 0}}));
}

TEST(MysqlDrillCompare, NamesEveryDifference) {
    EXPECT_EQ(compareCounts({{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 2}}), "");
    EXPECT_EQ(compareCounts({{"a", 1}, {"b", 2}}, {{"b", 3}, {"c", 0}}),
              "tabela a ausente na cópia restaurada; tabela b: 3 linhas, origem 2; tabela c não "
              "existe na origem");
    EXPECT_EQ(drillSuccessLine({}),
              "Conferência por restauração: 0 tabelas, 0 linhas, iguais à origem");
    const std::string name = scratchName("vbk_conferencia_", "1`; DROP");
    EXPECT_TRUE(name.starts_with("vbk_conferencia_1DROP_")) << name;
    EXPECT_EQ(
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"),
        std::string::npos);
    EXPECT_NE(name, scratchName("vbk_conferencia_", "1`; DROP"));
}

} // namespace
} // namespace vardelo::backup
