// The dump stage against the real MariaDB and Firebird servers that ./test starts on
// 127.0.0.1 (tests/servers/servers.sh), with the real mysqldump and gbak.
#include "backup/dump_stage.h"
#include "backup/gera_backup.h"
#include "platform/child_process.h"
#include "support/ci_skip.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"
#include "support/zip_reader.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

namespace fs = std::filesystem;

namespace vardelo::backup {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The rows servers.sh puts in both sample databases, as "id|nome" lines.
const char* const kSampleRows = "1|Ana Souza\n2|João Conceição\n3|Zoë Müller & Cia\n";
const char* const kBase = "bkp_05032024_1"; // B for the fixed clock's day

struct Servers {
    std::string mariaPort, mariaUser, mariaPassword, mariaDatabase;
    std::string firebirdPort, firebirdUser, firebirdPassword, firebirdDatabase, firebirdBin;
};

std::optional<Servers> serversFromEnvironment() {
    Servers s;
    const std::pair<const char*, std::string*> wanted[] = {
        {"VARDELO_MARIADB_PORT", &s.mariaPort},
        {"VARDELO_MARIADB_USER", &s.mariaUser},
        {"VARDELO_MARIADB_PASSWORD", &s.mariaPassword},
        {"VARDELO_MARIADB_DATABASE", &s.mariaDatabase},
        {"VARDELO_FIREBIRD_PORT", &s.firebirdPort},
        {"VARDELO_FIREBIRD_USER", &s.firebirdUser},
        {"VARDELO_FIREBIRD_PASSWORD", &s.firebirdPassword},
        {"VARDELO_FIREBIRD_DATABASE", &s.firebirdDatabase},
        {"VARDELO_FIREBIRD_BIN", &s.firebirdBin},
    };
    for (const auto& [name, value] : wanted) {
        const char* text = std::getenv(name);
        if (!text || !*text)
            return std::nullopt;
        *value = text;
    }
    return s;
}

std::string uniqueSuffix() {
    static std::atomic<int> counter{0};
    return std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

using Entry = testing::ArchiveEntryRead;
using testing::readArchive;

using testing::filesUnder;

// Files under the folder whose contents hold the secret.
std::set<std::string> filesHolding(const fs::path& folder, const std::string& secret) {
    std::set<std::string> holding;
    for (const std::string& name : filesUnder(folder))
        if (readFile(folder / name).find(secret) != std::string::npos)
            holding.insert(name);
    return holding;
}

struct Captured {
    platform::ChildOutcome outcome;
    std::string output;
    std::string errors;
};

Captured runClient(const fs::path& scratch, const std::string& program,
                   std::vector<std::string> arguments) {
    const std::string suffix = uniqueSuffix();
    platform::ChildProcessRequest launch{program, std::move(arguments), scratch,
                                         scratch / ("saida_" + suffix),
                                         scratch / ("erros_" + suffix)};
    Captured captured{platform::runChildProcess(launch), readFile(launch.standardOutput),
                      readFile(launch.standardError)};
    fs::remove(launch.standardOutput);
    fs::remove(launch.standardError);
    return captured;
}

// "id|nome" lines out of whatever table-like output a client printed.
std::string sampleRowsIn(const std::string& output) {
    std::istringstream lines(output);
    std::string rows;
    for (std::string line; std::getline(lines, line);) {
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) &&
            line.find('|') != std::string::npos)
            rows += line + "\n";
    }
    return rows;
}

// A port on 127.0.0.1 that refuses connections for as long as the object lives: bound, never
// listening, so no other test can take it meanwhile.
class ClosedPort {
public:
    ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = std::to_string(ntohs(address.sin_port));
    }
    ~ClosedPort() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    const std::string& port() const { return port_; }

private:
    int fd_;
    std::string port_;
};

class RealServersTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::optional<Servers> found = serversFromEnvironment();
        if (!found)
            VARDELO_SKIP_OR_FAIL("VARDELO_* server variables not set: run ./test, or "
                                 "tests/servers/start-servers.sh -- <test command>");
        servers = *found;
        previousUmask = ::umask(022); // the usual one: files would be world-readable by default
        for (const fs::path& folder : {W, D, scratch})
            fs::create_directory(folder);
        env.workingFolder = W;
        env.CfgGbak = servers.firebirdBin;
        env.CfgMysqldump = ""; // found on PATH
        env.clock = &clock;
        mariaDbOptions = secretFile("cliente.cnf", mariaDbOptionText());
        firebirdPasswordFile = secretFile("firebird.senha", servers.firebirdPassword);
    }

    void TearDown() override {
        for (const fs::path& mountPoint : mounts)
            ::umount2(mountPoint.c_str(), MNT_DETACH);
        for (const auto& cleanUp : cleanUps)
            cleanUp();
        if (previousUmask)
            ::umask(*previousUmask);
    }

    model::Job mariaDbRequest() const {
        return dumpJob(1, servers.mariaDatabase, (D / "bkp").string(), "127.0.0.1",
                       servers.mariaUser, servers.mariaPassword, servers.mariaPort);
    }
    model::Job firebirdRequest() const {
        return dumpJob(0, servers.firebirdDatabase, (D / "bkp").string(), "127.0.0.1",
                       servers.firebirdUser, servers.firebirdPassword, servers.firebirdPort);
    }

    std::string run(const model::Job& request) {
        MsgErro.clear();
        return runDumpStage(MsgErro, request, env);
    }

    // Each secret reaches our own clients through a 0600 file, never a command line.
    fs::path secretFile(const std::string& name, const std::string& contents) {
        const fs::path file = scratch / name;
        writeFile(file, contents);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        return file;
    }
    std::string mariaDbOptionText() const {
        std::string quoted;
        for (char c : servers.mariaPassword) {
            if (c == '\\' || c == '"' || c == '\'')
                quoted += '\\';
            quoted += c;
        }
        return "[client]\npassword=\"" + quoted + "\"\n";
    }

    Captured mariaDb(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{"--defaults-extra-file=" + mariaDbOptions.string(),
                                     "-h127.0.0.1",
                                     "-P" + servers.mariaPort,
                                     "-u" + servers.mariaUser,
                                     "--default-character-set=utf8mb4",
                                     "-N",
                                     "-B"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runClient(scratch, "mariadb", all);
    }

    std::string firebirdAddress(const fs::path& database) const {
        return "127.0.0.1/" + servers.firebirdPort + ":" + database.string();
    }
    Captured firebirdQuery(const fs::path& database, const std::string& sql) {
        const fs::path script = scratch / ("consulta_" + uniqueSuffix() + ".sql");
        writeFile(script, sql);
        return runClient(scratch, servers.firebirdBin + "isql-fb",
                         {"-q", "-b", "-ch", "UTF8", "-user", servers.firebirdUser,
                          "-fetch_password", firebirdPasswordFile.string(), "-i", script.string(),
                          firebirdAddress(database)});
    }

    // A small tmpfs at the folder, unmounted in TearDown; false when mounting is not allowed.
    bool mountTmpfs(const fs::path& folder) {
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            return false;
        mounts.push_back(folder);
        return true;
    }
    // Fills the file system holding the folder until only `pagesLeft` pages stay free.
    void fill(const fs::path& folder, int pagesLeft) {
        const fs::path filler = folder / "enchimento";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string page(4096, 'x');
        off_t written = 0;
        while (::write(fd, page.data(), page.size()) == ssize_t(page.size()))
            written += off_t(page.size());
        ASSERT_EQ(::ftruncate(fd, std::max<off_t>(0, written - off_t(pagesLeft) * 4096)), 0);
        ::close(fd);
    }
    bool mountReadOnly(const fs::path& folder) {
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        mounts.push_back(folder);
        return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
    }

    void resetFolders() {
        for (const fs::path& folder : {W, D}) {
            fs::remove_all(folder);
            fs::create_directory(folder);
        }
    }

    // A failed run: "Erro", only the placeholder in D (no archive, not even a partial one under
    // another name), and no password in any file of the run.
    void expectFailedRunLeftOnlyThePlaceholder(const std::string& result,
                                               const model::Job& request) {
        EXPECT_EQ(result, "Erro");
        EXPECT_EQ(filesUnder(D), std::set<std::string>{std::string(kBase) + ".txt"});
        EXPECT_EQ(readFile(D / (std::string(kBase) + ".txt")), "Inicio\r\n");
        expectNoFileHolds(request.SENHA);
    }

    // What a run publishes holds the database: readable by its owner only, whatever the umask.
    void expectOwnerOnly(const fs::path& folder) {
        for (const std::string& name : filesUnder(folder))
            EXPECT_EQ(fs::status(folder / name).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write)
                << name;
    }

    // Our own clients' secret files live in scratch; the run's files are in W and D.
    void expectNoFileHolds(const std::string& password) {
        EXPECT_EQ(filesHolding(W, password), std::set<std::string>{});
        EXPECT_EQ(filesHolding(D, password), std::set<std::string>{});
    }

    TempDir root;
    const fs::path W = root / "trabalho";
    const fs::path D = root / "destino";
    const fs::path scratch = root / "cliente";
    Servers servers;
    testing::FixedClock clock;
    DumpEnvironment env;
    std::string MsgErro;
    fs::path mariaDbOptions, firebirdPasswordFile;
    std::vector<fs::path> mounts;
    std::vector<std::function<void()>> cleanUps;
    std::optional<mode_t> previousUmask;
};

TEST_F(RealServersTest, MariaDbArchiveHoldsADumpThatLoadsBackWithItsRows) {
    const std::string result = run(mariaDbRequest());
    ASSERT_EQ(result, (D / (std::string(kBase) + ".zip")).string()) << MsgErro;
    EXPECT_EQ(MsgErro, "");
    EXPECT_EQ(filesUnder(D),
              (std::set<std::string>{std::string(kBase) + ".txt", std::string(kBase) + ".zip"}));
    EXPECT_TRUE(fs::is_empty(W));
    expectOwnerOnly(D);

    const std::vector<Entry> entries = readArchive(result);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, std::string(kBase) + ".bck");
    EXPECT_EQ(entries[1].name, std::string(kBase) + ".txt");
    EXPECT_NE(entries[0].contents.find("CREATE TABLE `cliente`"), std::string::npos);
    EXPECT_NE(entries[0].contents.find("'João Conceição'"), std::string::npos);
    // The tool's messages (none on success), the same in the archive and beside it.
    EXPECT_EQ(readFile(D / (std::string(kBase) + ".txt")), entries[1].contents);
    expectNoFileHolds(servers.mariaPassword);

    const std::string copy = "vardelo_copia_" + uniqueSuffix();
    ASSERT_TRUE(mariaDb({"-e", "CREATE DATABASE " + copy}).outcome.succeeded());
    cleanUps.push_back([this, copy] { mariaDb({"-e", "DROP DATABASE IF EXISTS " + copy}); });
    const fs::path dump = scratch / "dump.sql";
    writeFile(dump, entries[0].contents);
    const Captured load = mariaDb({copy, "-e", "source " + dump.string()});
    ASSERT_TRUE(load.outcome.succeeded()) << load.errors;
    const Captured rows =
        mariaDb({copy, "-e", "SELECT CONCAT(id, '|', nome) FROM cliente ORDER BY id"});
    EXPECT_EQ(sampleRowsIn(rows.output), kSampleRows) << rows.errors;
}

TEST_F(RealServersTest, FirebirdArchiveHoldsABackupThatRestoresWithItsRows) {
    const std::string result = run(firebirdRequest());
    ASSERT_EQ(result, (D / (std::string(kBase) + ".zip")).string()) << MsgErro;
    EXPECT_EQ(MsgErro, "");
    EXPECT_EQ(filesUnder(D),
              (std::set<std::string>{std::string(kBase) + ".txt", std::string(kBase) + ".zip"}));
    EXPECT_TRUE(fs::is_empty(W));
    expectOwnerOnly(D);

    const std::vector<Entry> entries = readArchive(result);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, std::string(kBase) + ".bck");
    EXPECT_EQ(entries[1].name, std::string(kBase) + ".txt");
    // gbak's verbose log, published beside the archive in place of the placeholder.
    EXPECT_NE(entries[1].contents.find("gbak:closing file, committing, and finishing"),
              std::string::npos)
        << entries[1].contents;
    EXPECT_EQ(readFile(D / (std::string(kBase) + ".txt")), entries[1].contents);
    expectNoFileHolds(servers.firebirdPassword);

    const fs::path backup = scratch / "restaurar.fbk";
    writeFile(backup, entries[0].contents);
    const fs::path restored =
        fs::path(servers.firebirdDatabase).parent_path() / ("copia_" + uniqueSuffix() + ".fdb");
    cleanUps.push_back([restored] { fs::remove(restored); });
    const Captured restore =
        runClient(scratch, servers.firebirdBin + "gbak",
                  {"-c", "-user", servers.firebirdUser, "-fetch_password",
                   firebirdPasswordFile.string(), backup.string(), firebirdAddress(restored)});
    ASSERT_TRUE(restore.outcome.succeeded()) << restore.output << restore.errors;
    const Captured rows =
        firebirdQuery(restored, "SELECT id || '|' || nome FROM cliente ORDER BY id;\n");
    EXPECT_EQ(sampleRowsIn(rows.output), kSampleRows) << rows.output << rows.errors;
}

// The tool runs and fails: its own complaint comes back in MsgErro for the run log, and
// nothing of the run stays in W.
TEST_F(RealServersTest, ToolFailuresEndInErroWithTheToolsLastLines) {
    const ClosedPort closed;
    ASSERT_FALSE(closed.port().empty());
    struct Case {
        const char* what;
        std::function<model::Job()> request;
        const char* logSays;
    };
    const Case cases[] = {
        {"MariaDB, wrong password",
         [&] {
             model::Job r = mariaDbRequest();
             r.SENHA = "errada " + r.SENHA;
             return r;
         },
         "Access denied"},
        {"MariaDB, nothing listening",
         [&] {
             model::Job r = mariaDbRequest();
             r.PORTA = closed.port();
             return r;
         },
         "Can't connect"},
        {"MariaDB, no such database",
         [&] {
             model::Job r = mariaDbRequest();
             r.BASEDADOS = "nao_existe";
             return r;
         },
         "Unknown database"},
        {"Firebird, wrong password",
         [&] {
             model::Job r = firebirdRequest();
             r.SENHA = "errada " + r.SENHA;
             return r;
         },
         "user name and password are not defined"},
        {"Firebird, nothing listening",
         [&] {
             model::Job r = firebirdRequest();
             r.PORTA = closed.port();
             return r;
         },
         "Unable to complete network request"},
        {"Firebird, no such database file",
         [&] {
             model::Job r = firebirdRequest();
             r.BASEDADOS = (fs::path(r.BASEDADOS).parent_path() / "nao_existe.fdb").string();
             return r;
         },
         "nao_existe.fdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        const model::Job request = c.request();
        const std::string result = run(request);
        expectFailedRunLeftOnlyThePlaceholder(result, request);
        EXPECT_NE(MsgErro.find("código de saída"), std::string::npos) << MsgErro;
        EXPECT_NE(MsgErro.find(c.logSays), std::string::npos) << MsgErro;
        EXPECT_EQ(MsgErro.find(request.SENHA), std::string::npos) << MsgErro;
        EXPECT_TRUE(fs::is_empty(W));
    }
}

// No tool runs at all: nothing but the placeholder, W stays clean, and MsgErro says why.
TEST_F(RealServersTest, NoToolToRunEndsInErroWithItsReason) {
    struct Case {
        const char* what;
        int protocolo;
        std::string toolFolder;
        std::string says;
    };
    const std::string missingFolder = (root / "sem-ferramentas").string() + "/";
    const Case cases[] = {
        {"protocol 2 has no dump tool", 2, "", "Não há ferramenta de backup para o protocolo 2"},
        {"gbak missing from its folder", 0, missingFolder, missingFolder + "gbak"},
        {"mysqldump missing from its folder", 1, missingFolder, missingFolder + "mysqldump"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        model::Job request = c.protocolo == 1 ? mariaDbRequest() : firebirdRequest();
        request.PROTOCOLO = std::to_string(c.protocolo);
        env.CfgGbak = c.protocolo == 0 ? c.toolFolder : servers.firebirdBin;
        env.CfgMysqldump = c.protocolo == 1 ? c.toolFolder : "";
        expectFailedRunLeftOnlyThePlaceholder(run(request), request);
        EXPECT_NE(MsgErro.find(c.says), std::string::npos) << MsgErro;
        EXPECT_TRUE(fs::is_empty(W));
    }
}

// The day's name cannot be reserved: the stage stops before any tool or working file.
TEST_F(RealServersTest, TargetThatCannotTakeThePlaceholderStopsBeforeTheTool) {
    struct Case {
        const char* what;
        std::string target;
        bool readOnlyD;
    };
    const Case cases[] = {
        {"no folder in the target path", "bkp", false},
        {"read-only target folder", (D / "bkp").string(), true},
        {"missing folder inside a read-only one", (D / "novo" / "bkp").string(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readOnlyD && mounts.empty() && !mountReadOnly(D))
            VARDELO_SKIP_OR_FAIL("cannot make a read-only bind mount here");
        for (model::Job request : {mariaDbRequest(), firebirdRequest()}) {
            request.ARQUIVOSALVO = c.target;
            EXPECT_EQ(run(request), "Erro");
            EXPECT_NE(MsgErro, "");
            EXPECT_EQ(filesUnder(D), std::set<std::string>{});
            EXPECT_TRUE(fs::is_empty(W));
        }
    }
}

// A full file system where the archive goes, or where the tool writes its dump.
TEST_F(RealServersTest, FullFileSystemEndsInErroWithoutAPartialArchive) {
    struct Case {
        const char* what;
        int protocolo;
        bool fullTarget;        // else the working folder is full
        const char* reasonSays; // the disk, in the tool's or the system's words
    };
    const Case cases[] = {
        {"MariaDB, archive does not fit in the target folder", 1, true, "No space left"},
        {"MariaDB, dump does not fit in the working folder", 1, false, "No space left"},
        {"Firebird, dump does not fit in the working folder", 0, false, "está sem espaço"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        const fs::path full = c.fullTarget ? D : W;
        if (!mountTmpfs(full))
            VARDELO_SKIP_OR_FAIL("cannot mount a tmpfs here");
        // A page for the placeholder; in W, a page for the tool's password file only.
        fill(full, 1);
        const model::Job request = c.protocolo == 1 ? mariaDbRequest() : firebirdRequest();
        const std::string result = run(request);
        EXPECT_EQ(result, "Erro");
        EXPECT_NE(MsgErro.find(c.reasonSays), std::string::npos) << MsgErro;
        // Nor a placeholder of its own: the next run takes the number once room is made.
        std::set<std::string> expected;
        if (c.fullTarget)
            expected.insert("enchimento");
        EXPECT_EQ(filesUnder(D), expected);
        expectNoFileHolds(request.SENHA);
        ::umount2(full.c_str(), MNT_DETACH);
        mounts.pop_back();
    }
}

// The tool inherits the test's own VARDELO_* variables, which name the passwords; the rest
// of its environment is the program's doing.
std::string environmentOutsideTheTests(const std::string& environ) {
    std::string kept;
    std::istringstream entries(environ);
    for (std::string entry; std::getline(entries, entry, '\0');)
        if (!entry.starts_with("VARDELO_"))
            kept += entry + '\n';
    return kept;
}

// Samples /proc for dump tools started by this process while it runs.
class ToolWatcher {
public:
    ToolWatcher() : thread_([this](std::stop_token stop) { watch(stop); }) {}

    struct Seen {
        std::string name, commandLine, environment;
    };
    // Waits until a MySQL dump tool has been seen, or the time runs out.
    bool waitForMysqldump(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!sawMysqldump_ && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return sawMysqldump_;
    }

    std::vector<Seen> seen() {
        thread_.request_stop();
        thread_.join();
        std::vector<Seen> all;
        for (auto& [pid, s] : seen_)
            all.push_back(s);
        return all;
    }

private:
    void watch(std::stop_token stop) {
        const std::string parent = std::to_string(::getpid());
        while (!stop.stop_requested()) {
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
                const std::string pid = entry.path().filename().string();
                if (pid.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                const std::string stat = readFile(entry.path() / "stat");
                const auto open = stat.find('('), close = stat.rfind(')');
                if (open == std::string::npos || close == std::string::npos)
                    continue;
                const std::string name = stat.substr(open + 1, close - open - 1);
                std::istringstream rest(stat.substr(close + 1));
                std::string state, ppid;
                rest >> state >> ppid;
                if (ppid != parent ||
                    !(name == "mysqldump" || name == "mariadb-dump" || name == "gbak"))
                    continue;
                Seen s{name, readFile(entry.path() / "cmdline"),
                       readFile(entry.path() / "environ")};
                if (!s.commandLine.empty()) {
                    seen_.emplace(pid, s);
                    sawMysqldump_ = sawMysqldump_ || name != "gbak";
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::map<std::string, Seen> seen_; // by PID; read only after the thread has ended
    std::atomic<bool> sawMysqldump_{false};
    std::jthread thread_;
};

// The password must not show in the process list: sampled while mysqldump waits for a table
// another session holds locked, so the tool lives long enough to be seen for sure. The lock is
// let go once the tool has been seen (or after a minute), never after a fixed time.
TEST_F(RealServersTest, PasswordNeverOnTheToolsCommandLineNorInItsEnvironment) {
    const std::string hold = "SELECT SLEEP(120) AS segurando_cliente";
    std::jthread locker([this, hold] {
        mariaDb({servers.mariaDatabase, "-e", "LOCK TABLES cliente WRITE; " + hold});
    });
    const std::string lockingSession = "SELECT ID FROM information_schema.PROCESSLIST WHERE "
                                       "ID <> CONNECTION_ID() AND INFO LIKE '" +
                                       hold + "%'";
    std::string lockId;
    for (int tries = 0;; ++tries) {
        const Captured waiting = mariaDb({"-e", lockingSession});
        if (!waiting.output.empty()) {
            lockId = waiting.output.substr(0, waiting.output.find('\n'));
            break;
        }
        ASSERT_LT(tries, 1000) << "the locking session never started: " << waiting.errors;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    ToolWatcher watcher;
    std::jthread releaser([this, &watcher, lockId] {
        watcher.waitForMysqldump(std::chrono::seconds(60));
        mariaDb({"-e", "KILL " + lockId});
    });
    ASSERT_NE(run(mariaDbRequest()), "Erro") << MsgErro;
    ASSERT_NE(run(firebirdRequest()), "Erro") << MsgErro;
    const std::vector<ToolWatcher::Seen> seen = watcher.seen();

    bool sawMysqldump = false;
    for (const ToolWatcher::Seen& s : seen) {
        SCOPED_TRACE(s.name);
        sawMysqldump = sawMysqldump || s.name != "gbak";
        for (const std::string& password : {servers.mariaPassword, servers.firebirdPassword}) {
            EXPECT_EQ(s.commandLine.find(password), std::string::npos);
            EXPECT_EQ(environmentOutsideTheTests(s.environment).find(password), std::string::npos);
        }
    }
    EXPECT_TRUE(sawMysqldump) << "mysqldump was never seen running";
    expectNoFileHolds(servers.mariaPassword);
    expectNoFileHolds(servers.firebirdPassword);
}

} // namespace
} // namespace vardelo::backup
