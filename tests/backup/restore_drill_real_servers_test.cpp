// Restore drills against the real MariaDB server the tests start on 127.0.0.1
// (tests/servers/servers.sh), with the real mysqldump and mysql client.
#include "backup/backup_error.h"
#include "backup/definer_filter.h"
#include "backup/dump_stage.h"
#include "backup/firebird_drill.h"
#include "backup/gera_backup.h"
#include "backup/mysql_drill.h"
#include "backup/run_folder.h"
#include "backup/scratch_database.h"
#include "platform/mysql_session.h"
#include "support/ci_skip.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <stop_token>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::backup {
namespace {

using testing::TempDir;
using testing::writeFile;

// An unset variable and one set to nothing both read as the empty string, so callers test with
// empty(). The null check has to come first, because building a std::string from a null pointer is
// undefined.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Waits, within a bound, until the file exists (a tool wrapper writes it when it has begun).
bool waitForFile(const fs::path& file) {
    // The bound is 6000 rounds of 10 ms, about a minute plus the time the checks take.
    for (int i = 0; i < 6000 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Looked up once more, since the file may appear during the last sleep, after the loop's own
    // check.
    return fs::exists(file);
}

// Runs the drill in a child process and kills it (SIGKILL) once the tool wrapper wrote its PID
// to marker, the way a crash or kill -9 ends a drill; then ends the wrapper too.
void killDrillMidway(model::RestoreDrill& drill, const fs::path& archive, const fs::path& marker) {
    // The child gets a copy of the drill with the source counts already in it. Whatever run
    // changes in memory stays in the child, so the caller can use its own drill again afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The _exit after this call ends the child on the spot. Returning instead would carry on
        // with the test in a second process and run the fixture's clean-up while the parent still
        // needs its folders.
        drill.run(archive, model::noProgress());
        ::_exit(0);
    }
    // The result is kept and asserted further down, so that a wrapper that never began still gets
    // its drill killed and reaped first.
    const bool began = waitForFile(marker);
    ::kill(child, SIGKILL);
    // Once waitpid returns, the drill's process is surely gone, so what the caller then finds on
    // the server and on disk is what a dead drill left behind.
    int status = 0;
    ::waitpid(child, &status, 0);
    // ASSERT_TRUE leaves only this helper; the calling test goes on, and its own checks on the
    // leftovers then fail too.
    ASSERT_TRUE(began);
    // SIGKILL ends the drill alone, not the tool it started, so the tool is ended by the PID it
    // wrote.
    std::ifstream in(marker);
    pid_t wrapper = 0;
    in >> wrapper;
    // An unreadable marker leaves the PID at 0, and kill(0, ...) would signal the whole process
    // group, this test included.
    if (wrapper > 0)
        ::kill(wrapper, SIGKILL);
    // Without this a second call with the same marker would find the old file at once and kill the
    // drill before its tool had begun.
    fs::remove(marker);
}

// A script that writes its PID to marker once it has begun, then waits to be killed.
std::string hangingTool(const fs::path& marker, const std::string& before = "") {
    // The PID goes to a .new file that mv then renames, so a reader that sees the marker sees it
    // complete. exec lets sleep take over the shell's PID, so killing the PID in the marker ends
    // the sleep itself. The text in before runs ahead of the marker and so decides what is already
    // done when the drill is killed.
    return "#!/bin/sh\n" + before + "echo $$ > '" + marker.string() + ".new'; mv '" +
           marker.string() + ".new' '" + marker.string() + "'\nexec sleep 120\n";
}

// Gives each test its own source database, folders and tool folder on the shared server. The names
// carry the process ID, so test processes running side by side don't meet; tests within one
// process reuse the names one after another, which is why both SetUp and TearDown drop what they
// find.
class MysqlDrillTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This check comes before login.host is set, because TearDown takes an empty host to mean
        // that nothing was made.
        if (env("VARDELO_MARIADB_PORT").empty())
            VARDELO_SKIP_OR_FAIL("the test MariaDB server is not running (tests/servers)");
        login.host = "127.0.0.1";
        login.port = std::stoi(env("VARDELO_MARIADB_PORT"));
        login.user = env("VARDELO_MARIADB_USER");
        login.password = env("VARDELO_MARIADB_PASSWORD");
        // With process ID 4321 the job is 74321 and its source database vbk_origem_74321. The
        // Firebird fixture puts an 8 in front instead, so the two never share a job ID within one
        // process.
        jobId = "7" + std::to_string(::getpid());
        source = "vbk_origem_" + jobId;
        platform::MysqlSession admin(login);
        // A run that died before its TearDown may have left a database under the same process ID,
        // and CREATE DATABASE would then fail.
        admin.execute("DROP DATABASE IF EXISTS " + source);
        admin.execute("CREATE DATABASE " + source);
        admin.execute("CREATE TABLE " + source + ".clientes (id int primary key, nome text)");
        // The accented names matter: one test changes 'João' inside the dump and expects the
        // checksum to tell.
        admin.execute("INSERT INTO " + source + ".clientes VALUES (1,'Ana'),(2,'João'),(3,'Zoë')");
        admin.execute("CREATE TABLE " + source + ".pedidos (id int primary key, valor int)");
        // seq_1_to_5000 is a virtual table of MariaDB's Sequence engine. It gives ids 1 to 5000
        // with valor 2 to 10000, so the source holds 3 + 5000 = 5003 rows, the number the drill's
        // note has to show.
        admin.execute("INSERT INTO " + source + ".pedidos SELECT seq, seq * 2 FROM " + source +
                      ".seq_1_to_5000");
        for (const char* folder : {"w", "destino", "ferramentas"})
            fs::create_directory(root / folder);
        // Dump and drill share one working folder, so a single look at whether it is empty shows
        // that both tidied up.
        dumpEnv.workingFolder = root / "w";
        dumpEnv.clock = &clock;
        // The drill finds the mysql client beside the dump tool, as the program does.
        fs::create_symlink("/usr/bin/mysql", root / "ferramentas" / "mysql");
        drillEnv.workingFolder = root / "w";
        drillEnv.toolFolder = (root / "ferramentas").string() + "/";
    }

    void TearDown() override {
        // SetUp stopped before it had a server to log in to.
        if (login.host.empty())
            return;
        platform::MysqlSession admin(login);
        admin.execute("DROP DATABASE IF EXISTS " + source);
        // A drill that behaves leaves none of these; the loop is for tests that failed or were cut
        // short halfway.
        for (const std::string& name : scratchDatabases())
            admin.execute("DROP DATABASE " + name);
        // Accounts belong to the server, not to a database, so dropping the source doesn't remove
        // them.
        for (const std::string& user : users)
            admin.execute("DROP USER IF EXISTS " + user);
    }

    // A procedure, a function, a trigger, a view and an event, all of another user (DEFINER),
    // and a MyISAM table beside the InnoDB ones.
    void addObjects(bool viewCallsFunction) {
        platform::MysqlSession admin(login);
        const std::string owner = "'dono" + jobId + "'@'%'";
        admin.execute("CREATE USER IF NOT EXISTS " + owner);
        // Noted right after the account is made, so TearDown removes it even if a later statement
        // throws.
        users.push_back(owner);
        admin.execute("GRANT ALL ON " + source + ".* TO " + owner);
        // Made inside the database, so their names are unqualified as a shop's usually are.
        platform::MysqlLogin inSource = login;
        // A second login with the source as its default database, since the admin session has none
        // selected.
        inSource.database = source;
        platform::MysqlSession there(inSource);
        const std::string d = "CREATE DEFINER = " + owner + " ";
        there.execute(d + "PROCEDURE p_total() SELECT COUNT(*) FROM pedidos");
        there.execute(d + "FUNCTION f_dobro(x INT) RETURNS INT DETERMINISTIC RETURN x * 2");
        // The trigger sets the value to itself, so rows inserted later keep their contents and the
        // counts and checksums don't depend on it.
        there.execute(d + "TRIGGER t_pedidos BEFORE INSERT ON pedidos FOR EACH ROW "
                          "SET NEW.valor = NEW.valor");
        // A view that calls f_dobro works only where the function exists. The test that cuts the
        // routines out of the dump passes false, so that its view stays whole and only the two
        // routines are reported.
        there.execute(d + "VIEW v_pedidos AS SELECT id, " +
                      (viewCallsFunction ? "f_dobro(valor)" : "valor") + " AS d FROM pedidos");
        // No row has a negative id, so the source stays as it is even if the server runs the event
        // during a test.
        there.execute(d + "EVENT e_limpa ON SCHEDULE EVERY 1 MINUTE "
                          "DO DELETE FROM pedidos WHERE id < 0");
        there.execute("CREATE TABLE notas (id int primary key, t text) "
                      "ENGINE=MyISAM CHARACTER SET utf8mb4");
        // One more row, making 5004 over three tables. The emoji takes four bytes in UTF-8, which
        // only utf8mb4 can hold, so a wrong character set on the way would spoil this row.
        there.execute("INSERT INTO notas VALUES (1, '😀 ção')");
    }

    // A drill user made with the README's GRANT, word for word but for its name.
    void useReadmeDrillUser() {
        // From tests/backup/ and this file's name, three steps up lead to the project's root. The
        // path is the one the compiler was given, so the sources have to be there when the test
        // runs.
        std::ifstream readme(fs::path(__FILE__).parent_path().parent_path().parent_path() /
                             "README.md");
        std::stringstream text;
        text << readme.rdbuf();
        const std::string all = text.str();
        const std::size_t section = all.find("### Restore drills");
        // A failed find gives npos, and a search starting at npos fails as well. A missing heading
        // or GRANT therefore carries through to the two assertions below, and no separate check of
        // from is needed.
        const std::size_t from = all.find("GRANT ", section);
        const std::size_t to = all.find(';', from);
        ASSERT_NE(section, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        std::string grant = all.substr(from, to - from);
        // The rights a failing drill names are the ones the README gives.
        std::string listed = grant.substr(6, grant.find(" ON ") - 6);
        std::string expected;
        for (const std::string& right : kMysqlDrillRights)
            expected += (expected.empty() ? "" : ", ") + right;
        std::string flat;
        // Drops line breaks and folds runs of spaces, so a list wrapped in the README compares
        // equal to one on a single line: "SELECT,", a break and two spaces, then "INSERT" becomes
        // "SELECT, INSERT". A wrapped line needs an indent or a trailing space, or its words would
        // join.
        for (char c : listed)
            if (c != '\n' && !(c == ' ' && (flat.empty() || flat.back() == ' ')))
                flat += c;
        while (flat.ends_with(' '))
            flat.pop_back();
        // Compared as text, so the order of the rights counts as well as their names.
        EXPECT_EQ(flat, expected);
        const std::string readmeUser = "'conferente'@'host'";
        const std::size_t at = grant.find(readmeUser);
        ASSERT_NE(at, std::string::npos) << grant;
        const std::string user = "'conferente" + jobId + "'@'%'";
        // Only the account is replaced. The host becomes % so that it matches the user created
        // below, and the rights and the database pattern stay as the README has them.
        grant.replace(at, readmeUser.size(), user);
        platform::MysqlSession admin(login);
        admin.execute("CREATE USER " + user + " IDENTIFIED BY 'Conf s3nha'");
        users.push_back(user);
        admin.execute(grant);
        // From here on drills log in as this user, while the dump keeps the fixture's own login.
        // The environment has to be set before a test builds its MysqlDrill from it.
        drillEnv.usuario = "conferente" + jobId;
        drillEnv.senha = "Conf s3nha";
    }

    model::Job job() const {
        model::Job j = dumpJob(1, source, (root / "destino" / "bkp").string(), "127.0.0.1",
                               login.user, login.password, std::to_string(login.port));
        // The scratch databases carry the job's ID, and scratchDatabases finds them by it.
        j.ID = jobId;
        return j;
    }

    // A wrapper in place of mysqldump: the real tool, its output through the filter.
    void wrapMysqldump(const std::string& filter) {
        // The wrapper goes beside the mysql link, since the drill looks for its client in the dump
        // tool's folder. A pipe in sh ends with the status of its last command, so the dump stage
        // sees the filter's status and not that of mysqldump.
        const fs::path tool = root / "ferramentas" / "mysqldump";
        writeFile(tool, "#!/bin/sh\n/usr/bin/mysqldump \"$@\" | " + filter + "\n");
        fs::permissions(tool, fs::perms::owner_all);
        dumpEnv.CfgMysqldump = (root / "ferramentas").string() + "/";
    }

    // The dump stage with the drill's source count right after the dump, as a run does.
    fs::path dumpWithCount(MysqlDrill& drill) {
        // The two counts enclose the dump, so the copy must lie between them. They are kept in the
        // drill, so the test has to call run on the same object. The checks are EXPECT because
        // ASSERT can't be used in a function that returns a value.
        GeraBackup stage(job(), dumpEnv);
        drill.countSourceBefore();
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
        // An underscore stands for any character in LIKE, hence the backslashes. The underscore
        // after the job ID also keeps job 71 from picking up the databases of job 712.
        for (const platform::MysqlRow& row :
             admin.query("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME "
                         "LIKE 'vbk\\_conferencia\\_" +
                         jobId + "\\_%'"))
            names.push_back(row.at(0).value_or(""));
        return names;
    }

    // Members are destroyed in reverse order, so the folder goes last and the clock outlives
    // dumpEnv, which holds a pointer to it.
    TempDir root;
    testing::FixedClock clock;
    platform::MysqlLogin login;
    std::string jobId, source;
    // Whole account names with quotes and host, ready to paste into DROP USER.
    std::vector<std::string> users;
    DumpEnvironment dumpEnv;
    DrillEnvironment drillEnv;
};

// The drill's reports, kept.
struct Reports final : model::ProgressSink {
    // Copies in order of arrival, so a test can tell the first phase's reports from the last
    // one's.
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
        // The unit changes from bytes to tables on the way, so done is compared only with the
        // total of its own report.
        EXPECT_EQ(p.step, model::Step::Drill);
        EXPECT_LE(p.done, p.total);
    }
    // The first report counts the dump's bytes, well over a thousand here. Table counts would give
    // a total of 2, as the last report does.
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
    // dumpWithCount has already expected pack, verify and publish to succeed, so this loss gets
    // past the earlier stages and only the comparison with the source shows it.
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.step, model::Step::Drill);
    EXPECT_EQ(outcome.reason, "Conferência por restauração: tabela pedidos: 0 linhas, origem 5000");
    EXPECT_TRUE(scratchDatabases().empty());
    EXPECT_TRUE(fs::is_empty(root / "w"));
    EXPECT_TRUE(fs::exists(archive)); // the archive stays published
}

// A client that never ends: the drill's own limit stops it like a quit would.
TEST_F(MysqlDrillTest, ALoadPastTheLimitIsStoppedAndTheScratchDatabaseGoes) {
    // The name is a symlink to the real client, and opening it for writing would follow the link
    // to /usr/bin/mysql. It has to go before the script takes its place.
    fs::remove(root / "ferramentas" / "mysql");
    writeFile(root / "ferramentas" / "mysql", "#!/bin/sh\nexec sleep 120\n");
    fs::permissions(root / "ferramentas" / "mysql", fs::perms::owner_all);
    // Half a second against a client that sleeps for two minutes, so the limit is certain to end
    // the load.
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
    // The token goes into the environment before the drill is built from it.
    drillEnv.stop = quit.get_token();
    MysqlDrill drill(job(), drillEnv);
    const fs::path archive = dumpWithCount(drill);
    // Waits up to about 30 seconds for the client to begin. The stop is requested even if it never
    // does, so that run still ends. The database is looked up over this thread's own session. If
    // the test leaves early, the jthread's destructor sets done, which cuts the wait short, and
    // then joins.
    std::jthread stopper([&](std::stop_token done) {
        for (int i = 0; i < 3000 && !done.stop_requested() && !fs::exists(started); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(scratchDatabases().size(), 1u);
        quit.request_stop();
    });
    const auto before = std::chrono::steady_clock::now();
    const model::StageOutcome outcome = drill.run(archive, model::noProgress());
    // The client would sleep for 120 seconds, so ending within 60 shows that it was killed and not
    // waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.reason.find("interrompida"), std::string::npos) << outcome.reason;
    EXPECT_TRUE(scratchDatabases().empty());
    EXPECT_TRUE(fs::is_empty(root / "w"));
}

// The tool exits 0 with a whole dump but for its routines: the drill names each one missing.
TEST_F(MysqlDrillTest, ADumpWithoutItsRoutinesFailsNamingThem) {
    addObjects(false);
    // Skipping starts with the routines' heading and ends at the line that restores the time zone.
    // That line resets skip before the last pattern is tested, so it is printed, and the dump
    // keeps its normal ending.
    wrapMysqldump("awk '/^-- Dumping routines/ { skip = 1 } "
                  "/^\\/\\*!40103 SET TIME_ZONE=@OLD_TIME_ZONE/ { skip = 0 } !skip'");
    MysqlDrill drill(job(), drillEnv);
    // The argument is evaluated before run begins, so the source counts are in the drill by the
    // time it compares.
    const model::StageOutcome outcome = drill.run(dumpWithCount(drill), model::noProgress());
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.reason, "Conferência por restauração: função f_dobro ausente na cópia "
                              "restaurada; procedimento p_total ausente na cópia restaurada");
    EXPECT_TRUE(scratchDatabases().empty());
}

// Rows committed between the count before the dump and the one after it: the copy holds a
// number between the two, as a live shop's does.
TEST_F(MysqlDrillTest, AWriterDuringTheRunPasses) {
    // The snippet gives no password. It hands on the wrapper's first argument as the client's
    // first, the place where mysql accepts an option file.
    const std::string insert =
        "/usr/bin/mysql \"$1\" -h 127.0.0.1 --port=" + std::to_string(login.port) + " -u" +
        login.user + " " + source + " -e 'INSERT INTO pedidos VALUES (";
    const fs::path tool = root / "ferramentas" / "mysqldump";
    // The pedidos table has 5000 rows at the first count, 5001 in the dump and 5002 at the second
    // count. The 3 clientes added to the dump's 5001 make the 5004 of the note. A failed insert
    // exits with 9 so the dump can't pass without its writer, and st keeps mysqldump's status,
    // which the second insert would overwrite.
    writeFile(tool, "#!/bin/sh\n" + insert + "100001, 1)' || exit 9\n/usr/bin/mysqldump \"$@\"\n" +
                        "st=$?\n" + insert + "100002, 1)' || exit 9\nexit $st\n");
    fs::permissions(tool, fs::perms::owner_all);
    dumpEnv.CfgMysqldump = (root / "ferramentas").string() + "/";
    {
        MysqlDrill drill(job(), drillEnv);
        const model::StageOutcome outcome = drill.run(dumpWithCount(drill), model::noProgress());
        EXPECT_TRUE(outcome.ok) << outcome.reason;
        EXPECT_EQ(outcome.notes.back(),
                  "Conferência por restauração: 2 tabelas, 5004 linhas, iguais à origem");
    }

    // And a shop selling all the while, from before the first read to after the drill: a sale
    // (more rows) and a customer's change (the same rows, another checksum) after another.
    dumpEnv.CfgMysqldump.clear();
    // Declared before the thread that counts in it, so it is still there when the jthread joins at
    // the end of the test.
    std::atomic<int> sales{0};
    std::jthread shop([this, &sales](std::stop_token done) {
        platform::MysqlLogin inSource = login;
        inSource.database = source;
        platform::MysqlSession session(inSource);
        // The ids start far above the 5000 first rows and the two the wrapper added, so no insert
        // meets an existing key.
        for (int id = 200000; !done.stop_requested(); ++id) {
            session.execute("INSERT INTO pedidos VALUES (" + std::to_string(id) + ", 1)");
            session.execute("UPDATE clientes SET nome = 'Ana " + std::to_string(id) +
                            "' WHERE id = 1");
            ++sales;
        }
    });
    // Up to about a minute for three rounds, so the shop is surely writing before the drill's
    // first count.
    for (int i = 0; i < 60000 && sales < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(sales, 3);
    MysqlDrill drill(job(), drillEnv);
    const model::StageOutcome outcome = drill.run(dumpWithCount(drill), model::noProgress());
    // The thread is joined when the test body ends, before TearDown drops the database it writes
    // to.
    shop.request_stop();
    EXPECT_TRUE(outcome.ok) << outcome.reason;
}

// One value changed on its way into the dump: the rows are all there, the checksum is not.
TEST_F(MysqlDrillTest, ADamagedTableWhoseCountIsRightFailsByChecksum) {
    // The quotes are part of the pattern, so only the value in the clientes row matches. That
    // table still has 3 rows, and only its checksum can give the change away.
    wrapMysqldump("sed \"s/'João'/'Joao'/\"");
    MysqlDrill drill(job(), drillEnv);
    const model::StageOutcome outcome = drill.run(dumpWithCount(drill), model::noProgress());
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(contains(outcome.reason, "tabela clientes: 3 linhas como na origem, mas o "
                                         "CHECKSUM TABLE difere"))
        << outcome.reason;
    // The untouched table must not be dragged into the reason.
    EXPECT_FALSE(contains(outcome.reason, "pedidos")) << outcome.reason;
}

// A drill user with only the README's GRANT loads a database whose objects belong to someone
// else (their DEFINERs become the drill user's on the way in, the archive untouched), and the
// copy has every object. Without one of the rights, the reason names it.
TEST_F(MysqlDrillTest, TheReadmesDrillUserLoadsDefinerObjectsAndAMissingRightIsNamed) {
    addObjects(true);
    // Has to come before the drill is built, because it puts the user and password into drillEnv.
    useReadmeDrillUser();
    MysqlDrill drill(job(), drillEnv);
    const fs::path archive = dumpWithCount(drill);
    model::StageOutcome outcome = drill.run(archive, model::noProgress());
    EXPECT_TRUE(outcome.ok) << outcome.reason;
    // The rows are 3 clientes, 5000 pedidos and 1 nota. The other objects are the procedure, the
    // function, the trigger, the view and the event.
    EXPECT_EQ(outcome.notes.back(), "Conferência por restauração: 3 tabelas, 5004 linhas, 5 "
                                    "outros objetos, iguais à origem");
    EXPECT_TRUE(scratchDatabases().empty());

    const std::string user = "'conferente" + jobId + "'@'%'";
    for (const char* right : {"EVENT", "LOCK TABLES", "CREATE ROUTINE"}) {
        SCOPED_TRACE(right);
        platform::MysqlSession admin(login);
        // REVOKE has to name the database by the very pattern the GRANT used. The right is given
        // back at the end of the round, so each round lacks only its own. The archive and the
        // source counts are used again, since nothing changes in the source.
        admin.execute(std::string("REVOKE ") + right + " ON `vbk\\_conferencia\\_%`.* FROM " +
                      user);
        outcome = drill.run(archive, model::noProgress());
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(contains(outcome.reason, "faltam ao usuário conferente" + jobId +
                                                 " da conferência os direitos " + right))
            << outcome.reason;
        EXPECT_TRUE(scratchDatabases().empty());
        admin.execute(std::string("GRANT ") + right + " ON `vbk\\_conferencia\\_%`.* TO " + user);
    }
}

// kill -9 during the load: the scratch database and the run folder stay. The next start (dead
// run folders removed, then the drill servers' leftovers) and the next drill drop such
// databases, never one whose drill is alive.
TEST_F(MysqlDrillTest, AKilledDrillsScratchDatabaseGoesAtTheNextStart) {
    const fs::path marker = root / "carregando";
    fs::remove(root / "ferramentas" / "mysql");
    writeFile(root / "ferramentas" / "mysql", hangingTool(marker));
    fs::permissions(root / "ferramentas" / "mysql", fs::perms::owner_all);
    // Built after the hanging client is in place. The dump itself doesn't use that client, so it
    // completes normally.
    MysqlDrill drill(job(), drillEnv);
    const fs::path archive = dumpWithCount(drill);
    killDrillMidway(drill, archive, marker);
    const std::vector<std::string> left = scratchDatabases();
    ASSERT_EQ(left.size(), 1u);

    // A live drill's database of the same site.
    const std::string live = newDrillRun();
    // The folder object lives until the end of the test, so its run counts as alive while the
    // clean-up below goes over the same working folder.
    const RunFolder liveFolder(root / "w", drillFolderPrefix(live));
    const std::string liveName = scratchName(jobId, drillSite(root / "w"), live);
    platform::MysqlSession admin(login);
    admin.execute("CREATE DATABASE " + liveName);
    // Another machine's (or working folder's) abandoned one.
    const std::string other = scratchName(jobId, "0badc0de", newDrillRun());
    admin.execute("CREATE DATABASE " + other);

    const std::vector<fs::path> removed = removeAbandonedRunFolders(root / "w");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_TRUE(isDrillFolder(removed[0].filename().string())) << removed[0];
    platform::MysqlLogin drillLogin = mysqlDrillLogin(job(), drillEnv);
    EXPECT_EQ(dropAbandonedMysqlScratch(drillLogin, root / "w"),
              std::vector<std::string>{
                  "Base de conferência de uma execução interrompida apagada: " + left[0] +
                  " em 127.0.0.1"});
    // Both sides are sorted because the query asks for no order.
    std::vector<std::string> expected{liveName, other};
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> now = scratchDatabases();
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, expected);
    // Cleared away so that the second half finds only the database of the drill it kills.
    admin.execute("DROP DATABASE " + liveName);
    admin.execute("DROP DATABASE " + other);

    // And a drill looks before it begins, saying so in its run log.
    killDrillMidway(drill, archive, marker);
    ASSERT_EQ(scratchDatabases().size(), 1u);
    fs::remove(marker);
    fs::remove(root / "ferramentas" / "mysql");
    fs::create_symlink("/usr/bin/mysql", root / "ferramentas" / "mysql");
    // Read before the drill runs, since by the time its note can be checked the database is gone.
    const std::string killed = scratchDatabases().at(0);
    const model::StageOutcome outcome = drill.run(archive, model::noProgress());
    EXPECT_TRUE(outcome.ok) << outcome.reason;
    // The clean-up's note comes first and the result of the comparison second.
    ASSERT_EQ(outcome.notes.size(), 2u);
    EXPECT_EQ(outcome.notes[0], "Base de conferência de uma execução interrompida apagada: " +
                                    killed + " em 127.0.0.1");
    EXPECT_TRUE(scratchDatabases().empty());
}

// Works against the test server's sample database, or a copy of the employee one when a test calls
// useEmployeeDatabase. Scratch databases are files in a folder next to the sample, so the tests
// look for leftovers on disk and not in a server catalogue.
class FirebirdDrillTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (env("VARDELO_FIREBIRD_PORT").empty())
            VARDELO_SKIP_OR_FAIL("the test Firebird server is not running (tests/servers)");
        // Tool names are appended directly, as in bin + "isql-fb", so the variable has to end in a
        // slash.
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
        database = env("VARDELO_FIREBIRD_DATABASE");
    }

    void TearDown() override {
        // The name is empty unless useEmployeeDatabase set it, so the server's own sample database
        // is never dropped here.
        if (!employee.empty())
            isql("DROP DATABASE;\n", employee);
    }

    // Runs isql on a database of the test server; its output.
    std::string isql(const std::string& script, const fs::path& on,
                     const std::string& connect = "") {
        writeFile(root / "script.sql", connect + script);
        writeFile(root / "senha", env("VARDELO_FIREBIRD_PASSWORD"));
        const std::string target =
            on.empty() ? ""
                       : " '127.0.0.1/" + env("VARDELO_FIREBIRD_PORT") + ":" + on.string() + "'";
        // With -b isql stops at the first error and exits with a status other than 0, so a
        // half-run script can't pass for a good one. Error output goes into the same file as the
        // rest, and the check below prints it.
        const std::string command = "'" + bin + "isql-fb' -q -b -ch UTF8 -user SYSDBA " +
                                    "-fetch_password '" + (root / "senha").string() + "'" + target +
                                    " -i '" + (root / "script.sql").string() + "' > '" +
                                    (root / "isql.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(root / "isql.txt");
        std::stringstream out;
        out << in.rdbuf();
        EXPECT_EQ(status, 0) << out.str();
        return out.str();
    }

    // Firebird's own sample database (procedures, triggers, generators, views, indices), made
    // beside the test server's.
    void useEmployeeDatabase() {
        employee = pasta / ("vbk_empregados_" + std::to_string(::getpid()) + ".fdb");
        std::string password = env("VARDELO_FIREBIRD_PASSWORD");
        // Doubles each quote for the SQL string. In ab'c the quote is at 2; after the insert there
        // are quotes at 2 and 3, and the search goes on at 4. Starting any earlier would find the
        // same quote again and never end.
        for (std::size_t at = password.find('\''); at != std::string::npos;
             at = password.find('\'', at + 2))
            password.insert(at, 1, '\'');
        const std::string create = "create database '127.0.0.1/" + env("VARDELO_FIREBIRD_PORT") +
                                   ":" + employee.string() + "' user 'SYSDBA' password '" +
                                   password + "';";
        const int status =
            std::system(("zcat /usr/share/doc/firebird3.0-examples/examples/employee.sql.gz > '" +
                         (root / "employee.sql").string() + "'")
                            .c_str());
        ASSERT_EQ(status, 0) << "firebird3.0-examples installed?";
        std::ifstream in(root / "employee.sql");
        std::stringstream sql;
        sql << in.rdbuf();
        std::string script = sql.str();
        // The script's own statement would create the file without this server's address and
        // login, so it is replaced by one that names them. The rest of the script then runs on
        // that connection.
        const std::string original = "create database 'employee.fdb';";
        const std::size_t at = script.find(original);
        ASSERT_NE(at, std::string::npos);
        script.replace(at, original.size(), create);
        isql(script, {});
        // job() reads this field, so the helper has to be called before a test builds its drill or
        // dumps.
        database = employee.string();
    }

    model::Job job() const {
        model::Job j = dumpJob(0, database, (root / "destino" / "bkp").string(), "127.0.0.1",
                               env("VARDELO_FIREBIRD_USER"), env("VARDELO_FIREBIRD_PASSWORD"),
                               env("VARDELO_FIREBIRD_PORT"));
        j.ID = "8" + std::to_string(::getpid());
        return j;
    }

    fs::path dumpWithCount(FirebirdDrill& drill) {
        GeraBackup stage(job(), dumpEnv);
        drill.countSourceBefore();
        // Kept so that a failing dump shows its reason in the test's output.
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
        // Lists the scratch files of all jobs, not just this one. The checks for an empty or
        // single-entry set therefore need the folder to themselves.
        for (const auto& entry : fs::directory_iterator(pasta))
            if (entry.path().filename().string().starts_with("vbk_conferencia_"))
                names.insert(entry.path().filename().string());
        return names;
    }

    TempDir root;
    testing::FixedClock clock;
    std::string bin;
    fs::path pasta, employee;
    std::string database;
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
    // The spaces around $* make -b match only as an argument of its own. A backup file of 1000
    // bytes is left with 500, and the wrapper still returns gbak's own status, so the dump looks
    // successful.
    writeFile(tools / "gbak", "#!/bin/sh\n'" + bin +
                                  "gbak' \"$@\"; st=$?\n"
                                  "case \" $* \" in *\" -b \"*)\n"
                                  "  for a in \"$@\"; do case \"$a\" in *.bck)\n"
                                  "    truncate -s $(( $(stat -c %s \"$a\") / 2 )) \"$a\";;\n"
                                  "  esac; done;;\n"
                                  "esac\nexit $st\n");
    fs::permissions(tools / "gbak", fs::perms::owner_all);
    // Both tools are looked for in one folder, so isql-fb has to stand beside the wrapper.
    fs::create_symlink(bin + "isql-fb", tools / "isql-fb");
    dumpEnv.CfgGbak = tools.string() + "/";
    drillEnv.toolFolder = dumpEnv.CfgGbak;
    FirebirdDrill drill(job(), drillEnv);
    // The helper expects all its stages to succeed, so the damage goes unnoticed until the
    // restore.
    const fs::path archive = dumpWithCount(drill);
    const model::StageOutcome outcome = drill.run(archive, model::noProgress());
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.reason.starts_with("Conferência por restauração: o gbak não restaurou"))
        << outcome.reason;
    EXPECT_TRUE(scratchFiles().empty());
    EXPECT_TRUE(fs::is_empty(root / "w"));
}

TEST_F(FirebirdDrillTest, TheSampleDatabaseWithProceduresTriggersAndGeneratorsPasses) {
    useEmployeeDatabase();
    FirebirdDrill drill(job(), drillEnv);
    const model::StageOutcome outcome = drill.run(dumpWithCount(drill), model::noProgress());
    EXPECT_TRUE(outcome.ok) << outcome.reason;
    ASSERT_FALSE(outcome.notes.empty());
    // Its 10 procedures, 4 triggers, 2 generators and a view among the other objects.
    EXPECT_EQ(outcome.notes.back(), "Conferência por restauração: 10 tabelas, 265 linhas, 17 "
                                    "outros objetos, iguais à origem");
    EXPECT_TRUE(scratchFiles().empty());
}

// gbak -c reports success and leaves an index inactive; so does this wrapper, and the drill
// notices. Likewise a restore that lost a procedure, or one left shut down.
TEST_F(FirebirdDrillTest, ARestoreWithAnInactiveIndexALostProcedureOrOfflineFails) {
    useEmployeeDatabase();
    const fs::path tools = root / "ferramentas";
    fs::create_symlink(bin + "isql-fb", tools / "isql-fb");
    dumpEnv.CfgGbak = tools.string() + "/";
    drillEnv.toolFolder = dumpEnv.CfgGbak;
    writeFile(root / "senha", env("VARDELO_FIREBIRD_PASSWORD"));
    const std::string login = " -user SYSDBA -fetch_password '" + (root / "senha").string() + "'";
    // Builds a shell command for the wrapper below, which sets $last before running it. It calls
    // isql-fb by its full path and commits, so the change is in the restored file before the drill
    // looks at it.
    auto sql = [&](const char* statement) {
        return "echo '" + std::string(statement) + " COMMIT;' | '" + bin + "isql-fb' -q -b" +
               login + " \"$last\"";
    };
    const struct {
        std::string change; // run on the restored database ($last) after gbak -c succeeded
        const char* reason;
    } cases[] = {
        {sql("ALTER INDEX NAMEX INACTIVE;"), "índice NAMEX inativo ou ausente na cópia restaurada"},
        {sql("DROP PROCEDURE SUB_TOT_BUDGET;"), "procedimento SUB_TOT_BUDGET ausente na cópia"},
        {"'" + bin + "gfix' -shut multi -force 0" + login + " \"$last\"",
         "a cópia restaurada não está online (modo de desligamento 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // The loop leaves the last argument in last, which for gbak -c is the database it restores
        // to. A change that fails exits with 7, so it can't be mistaken for the fault the case is
        // about; backups pass through unchanged.
        writeFile(tools / "gbak", "#!/bin/sh\n'" + bin + "gbak' \"$@\" || exit $?\n" +
                                      "case \" $* \" in *\" -c \"*)\n" +
                                      "  for a; do last=$a; done\n  " + c.change +
                                      " || exit 7;;\nesac\n");
        fs::permissions(tools / "gbak", fs::perms::owner_all);
        FirebirdDrill drill(job(), drillEnv);
        const model::StageOutcome outcome = drill.run(dumpWithCount(drill), model::noProgress());
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(contains(outcome.reason, c.reason)) << outcome.reason;
        EXPECT_TRUE(scratchFiles().empty());
    }
}

// kill -9 during the restore (here once gbak has made the file): the file stays in FBPASTA until
// the next start or drill drops it.
TEST_F(FirebirdDrillTest, AKilledDrillsScratchFileGoesAtTheNextStart) {
    const fs::path tools = root / "ferramentas";
    const fs::path marker = root / "restaurando";
    fs::create_symlink(bin + "isql-fb", tools / "isql-fb");
    // For -c the wrapper lets gbak finish first, so the file exists, and then writes the marker
    // and hangs. substr(10) cuts off the ten characters of "#!/bin/sh" and its line break, because
    // the text goes inside a case branch. Other calls become the real gbak through exec.
    writeFile(tools / "gbak",
              "#!/bin/sh\ncase \" $* \" in *\" -c \"*)\n" +
                  hangingTool(marker, "'" + bin + "gbak' \"$@\" || exit $?\n").substr(10) +
                  ";;\nesac\nexec '" + bin + "gbak' \"$@\"\n");
    fs::permissions(tools / "gbak", fs::perms::owner_all);
    dumpEnv.CfgGbak = tools.string() + "/";
    drillEnv.toolFolder = dumpEnv.CfgGbak;
    FirebirdDrill drill(job(), drillEnv);
    const fs::path archive = dumpWithCount(drill);
    killDrillMidway(drill, archive, marker);
    const std::set<std::string> left = scratchFiles();
    ASSERT_EQ(left.size(), 1u);
    // Only the killed drill's folder is there to remove; the dump stage has left none.
    EXPECT_EQ(removeAbandonedRunFolders(root / "w").size(), 1u);
    EXPECT_EQ(
        dropAbandonedFirebirdScratch(job(), drillEnv),
        std::vector<std::string>{"Base de conferência de uma execução interrompida apagada: " +
                                 (pasta / *left.begin()).string()});
    EXPECT_TRUE(scratchFiles().empty());
}

TEST(FirebirdDrillCounts, ReadsIsqlsListOutputAndRefusesWhatIsNotACount) {
    // Records of a kind, a name and a count, in padded and in plain form. They include a name with
    // spaces, the largest 64-bit count and records whose name is empty.
    const std::string good = "\nK                               T\n"
                             "N                               CLIENTE\n"
                             "C                               3\n\n"
                             "K T\nN ITENS DO PEDIDO\nC 18446744073709551615\n"
                             "K P\nN SOMA\nC 0\nK I\nN NOMEX\nC 0\nK O\nN \nC 0\nK E\nN \nC 0\n";
    DatabaseState expected;
    expected.tables = {{"CLIENTE", {3, {}}}, {"ITENS DO PEDIDO", {UINT64_MAX, {}}}};
    expected.objects = {{"procedimento", {"SOMA"}}};
    expected.activeIndices = {"NOMEX"};
    expected.shutdownMode = 0;
    EXPECT_EQ(parseIsqlState(good), expected);
    // In turn: a negative count, one more than 64 bits hold, a null, an exponent, no digits, a
    // count without a record, output that stops before the closing K E, and nothing at all.
    // Refusing cut-off output keeps a broken isql run from passing as a small database.
    for (const char* bad : {"K T\nN A\nC -5\nK E\nC 0\n", "K T\nN A\nC 18446744073709551616\n",
                            "K T\nN A\nC <null>\nK E\nC 0\n", "K T\nN A\nC 1e3\n", "K T\nN A\nC \n",
                            "C 3\n", "K T\nN A\nC 3\n", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseIsqlState(bad), BackupError);
    }
}

TEST(DrillCompare, ACopyBetweenTheTwoReadsPassesAndEveryDifferenceIsNamed) {
    auto state = [](std::map<std::string, TableState> tables,
                    std::map<std::string, std::set<std::string>> objects = {}) {
        DatabaseState s;
        s.tables = std::move(tables);
        s.objects = std::move(objects);
        return s;
    };
    // Each table has its row count and checksum. From the first read to the second, a grows from
    // 10 to 12 rows, b stays the same, c keeps its 2 rows but changes its checksum, and event e2
    // disappears.
    const DatabaseState before = state({{"a", {10, "7"}}, {"b", {5, "1"}}, {"c", {2, "3"}}},
                                       {{"gatilho", {"t1"}}, {"evento", {"e1", "e2"}}});
    const DatabaseState after = state({{"a", {12, "8"}}, {"b", {5, "1"}}, {"c", {2, "4"}}},
                                      {{"gatilho", {"t1"}}, {"evento", {"e1"}}});
    const struct {
        const char* what;
        DatabaseState copy;
        // The live copy passes with 11 rows in a, and with a checksum in c that neither read had,
        // since the source itself changed there. Only b, equal in both reads, is held to its
        // checksum. e2 isn't demanded, because the second read no longer had it.
        std::string differences;
    } cases[] = {
        {"a live shop",
         state({{"a", {11, "9"}}, {"b", {5, "1"}}, {"c", {2, "0"}}},
               {{"gatilho", {"t1"}}, {"evento", {"e1"}}}),
         ""},
        {"differences",
         state({{"a", {13, "9"}}, {"b", {5, "2"}}, {"d", {0, "0"}}}, {{"evento", {"e1"}}}),
         "tabela a: 13 linhas, origem entre 10 e 12; tabela b: 5 linhas como na origem, mas o "
         "CHECKSUM TABLE difere (2, origem 1); tabela c ausente na cópia restaurada; tabela d não "
         "existe na origem; gatilho t1 ausente na cópia restaurada"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareDrill(before, after, c.copy), c.differences) << c.what;

    // Nothing counted is nothing proved.
    EXPECT_EQ(compareDrill({}, {}, {}), "nenhuma tabela contada na origem");
    // Tables and objects stay equal to the source, so only the index and the shutdown mode are
    // left to report.
    DatabaseState offline = before;
    offline.shutdownMode = 2;
    offline.activeIndices = {};
    DatabaseState indexed = before;
    indexed.activeIndices = {"NOMEX"};
    EXPECT_EQ(compareDrill(indexed, indexed, offline),
              "índice NOMEX inativo ou ausente na cópia restaurada; a cópia restaurada não está "
              "online (modo de desligamento 2)");
}

TEST(DefinerFilterTest, DefinersBecomeTheLoadersAndRowsPassUntouched) {
    // A doubled backtick is part of a quoted name, so `o``utro` is one user. The row that merely
    // contains DEFINER text must stay as it is, and so must the last line, whose name is never
    // closed and which has no line break.
    const std::string dump =
        "/*!50013 DEFINER=`dono`@`%` SQL SECURITY DEFINER */\n"
        "CREATE DEFINER=`o``utro`@`10.0.0.%` PROCEDURE `p`()\n"
        "/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER t */;;\n"
        "/*!50106 CREATE*/ /*!50117 DEFINER=`root`@`localhost`*/ /*!50106 EVENT `e` ON SCHEDULE "
        "EVERY 1 DAY ON COMPLETION NOT PRESERVE ENABLE DO DELETE FROM t */ ;;\n"
        "INSERT INTO `t` VALUES ('DEFINER=`a`@`b`');\n"
        "-- DEFINER=`half";
    // Besides the owners, the event changes from ENABLE to DISABLE, so that it can't fire in the
    // scratch copy and delete rows before they are counted.
    const std::string expected =
        "/*!50013 DEFINER=CURRENT_USER SQL SECURITY DEFINER */\n"
        "CREATE DEFINER=CURRENT_USER PROCEDURE `p`()\n"
        "/*!50003 CREATE*/ /*!50017 DEFINER=CURRENT_USER*/ /*!50003 TRIGGER t */;;\n"
        "/*!50106 CREATE*/ /*!50117 DEFINER=CURRENT_USER*/ /*!50106 EVENT `e` ON SCHEDULE "
        "EVERY 1 DAY ON COMPLETION NOT PRESERVE DISABLE DO DELETE FROM t */ ;;\n"
        "INSERT INTO `t` VALUES ('DEFINER=`a`@`b`');\n"
        "-- DEFINER=`half";
    // Whole, and in pieces of every size: a line cut anywhere still comes out the same.
    for (std::size_t piece : {dump.size(), std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
        SCOPED_TRACE(piece);
        // A new filter for each size, since it carries an unfinished line over from one feed to
        // the next.
        DefinerFilter filter;
        std::string out;
        for (std::size_t at = 0; at < dump.size(); at += piece)
            filter.feed(std::string_view(dump).substr(at, piece), out);
        // The last line has no line break to complete it, so finish has to release whatever is
        // still held.
        filter.finish(out);
        EXPECT_EQ(out, expected);
    }
}

TEST(ScratchNames, TieADatabaseToItsSiteAndRun) {
    const std::string site = drillSite("/tmp");
    // A trailing slash doesn't make another site. Otherwise the same working folder written in two
    // ways would not recognise its own leftovers.
    EXPECT_EQ(site, drillSite("/tmp/"));
    EXPECT_NE(site, drillSite("/var"));
    const std::string run = newDrillRun();
    // The job ID holds a backtick, a semicolon and a space. The name goes into SQL statements
    // unquoted, so these are dropped and 1DROP remains.
    const std::string name = scratchName("1`; DROP", site, run);
    EXPECT_EQ(name, "vbk_conferencia_1DROP_" + site + "_" + run);
    const std::optional<ScratchName> parts = parseScratchName(name);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->site, site);
    EXPECT_EQ(parts->run, run);
    // The six extra characters stand for the unique ending a run folder gets after its prefix.
    EXPECT_TRUE(isDrillFolder(drillFolderPrefix(run) + "aB3xYz"));
    // One name has no run in it and the other a run that is too short, so neither can be tied to a
    // drill.
    EXPECT_FALSE(isDrillFolder("conferenciaaB3xYz"));
    EXPECT_FALSE(isDrillFolder("conferencia_012345_aB3xYz"));
    // These lack the site, have a run of the wrong form, belong to an ordinary database, or leave
    // the job empty. A name that doesn't parse can't be traced to a site and run.
    for (const char* other : {"vbk_conferencia_7_0123456789ab", "vbk_conferencia_7_0123abcd_xyz",
                              "vendas", "vbk_conferencia__0123abcd_0123456789ab"})
        EXPECT_FALSE(parseScratchName(other)) << other;
}

} // namespace
} // namespace vardelo::backup
