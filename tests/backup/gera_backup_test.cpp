#include "backup/backup_error.h"
#include "backup/dump_stage.h"
#include "backup/gera_backup.h"
#include "backup/zip_packer.h"
#include "support/ci_skip.h"
#include "support/fixed_clock.h"
#include "support/progress_watch.h"
#include "support/temp_dir.h"
#include "support/zip_reader.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sys/mount.h>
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

using Entry = testing::ArchiveEntryRead;
using testing::readArchive;

using testing::filesUnder;

// Fake dump tools: small scripts that note how they were called, then act as a test needs.
const char* const kFirebirdPrologue = R"(
printf '%s\n' "$@" > "$REC/args"
pwd > "$REC/cwd"
prev=
for a in "$@"; do
  if [ "$prev" = -fetch_password ]; then cat "$a" > "$REC/password"; stat -L -c %a "$a" > "$REC/mode"; fi
  if [ "$prev" = -y ]; then log=$a; fi
  case "$a" in *.bck) dump=$a ;; esac
  prev=$a
done
if [ -e "$log" ]; then exit 9; fi  # gbak refuses an existing log file
echo "gbak: log of $dump" > "$log"
)";

const char* const kMysqlPrologue = R"(
printf '%s\n' "$@" > "$REC/args"
f=${1#--defaults-extra-file=}
cat "$f" > "$REC/password"; stat -L -c %a "$f" > "$REC/mode"
echo "mysqldump: aviso" >&2
)";

class GeraBackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"w", "destino", "ferramentas", "registro"})
            fs::create_directory(root / folder);
        env.workingFolder = W;
        env.CfgGbak = (root / "ferramentas").string() + "/";
        env.CfgMysqldump = env.CfgGbak;
        env.clock = &clock;
        request = dumpJob(0, "/dados/empresa.fdb", (D / "bkp").string(), "127.0.0.1", "SYSDBA",
                          "chave secreta", "");
    }

    // A tool that gets past its act closes as the real one does: gbak's last log line,
    // mysqldump's closing comment (unless closes is false).
    void fakeTool(const std::string& name, const std::string& prologue, const std::string& act,
                  bool closes = true) {
        fs::path tool = root / "ferramentas" / name;
        const std::string epilogue =
            !closes ? ""
            : name == "gbak"
                ? "if [ -e \"$log\" ]; then echo 'gbak:closing file, committing, and finishing. "
                  "1 bytes written' >> \"$log\"; fi"
                : "echo '-- Dump completed on 2024-03-05 10:00:00'";
        writeFile(tool, "#!/bin/sh\nREC='" + (root / "registro").string() + "'\n" + prologue + act +
                            "\n" + epilogue + "\n");
        fs::permissions(tool, fs::perms::owner_all);
    }
    void fakeGbak(const std::string& act) { fakeTool("gbak", kFirebirdPrologue, act); }

    std::string run() {
        MsgErro.clear();
        return runDumpStage(MsgErro, request, env);
    }
    std::string recorded(const std::string& name) { return readFile(root / "registro" / name); }

    TempDir root;
    fs::path W = root / "w";
    fs::path D = root / "destino";
    testing::FixedClock clock;
    DumpEnvironment env;
    model::Job request;
    std::string MsgErro;
};

const char* const kFirebirdLog = "gbak: log of bkp_05032024_1.bck\n"
                                 "gbak:closing file, committing, and finishing. 1 bytes written\n";

TEST_F(GeraBackupTest, FirebirdSuccessPublishesArchiveAndLogAndCleansUp) {
    fakeGbak("printf 'FIREBIRD DUMP' > \"$dump\"");
    writeFile(D / "bkp_05032024_1.zip", "an older archive without its .txt");

    EXPECT_EQ(run(), (D / "bkp_05032024_1.zip").string());
    EXPECT_EQ(MsgErro, "");
    EXPECT_EQ(readArchive(D / "bkp_05032024_1.zip"),
              (std::vector<Entry>{{"bkp_05032024_1.bck", "FIREBIRD DUMP", ZIP_CM_DEFLATE},
                                  {"bkp_05032024_1.txt", kFirebirdLog, ZIP_CM_DEFLATE}}));
    EXPECT_EQ(readFile(D / "bkp_05032024_1.txt"), kFirebirdLog);
    EXPECT_EQ(filesUnder(D), (std::set<std::string>{"bkp_05032024_1.txt", "bkp_05032024_1.zip"}));
    EXPECT_TRUE(fs::is_empty(W));

    // The tool ran in a private folder inside W; the password came in an owner-only file it
    // was handed, which no folder holds.
    EXPECT_EQ(fs::path(recorded("cwd").substr(0, recorded("cwd").size() - 1)).parent_path(), W);
    EXPECT_EQ(recorded("password"), "chave secreta");
    EXPECT_EQ(recorded("mode"), "600\n");
    EXPECT_EQ(recorded("args").find("chave secreta"), std::string::npos);

    EXPECT_EQ(run(), (D / "bkp_05032024_2.zip").string()); // the next run of the day
}

TEST_F(GeraBackupTest, MysqlDumpAndToolMessagesGoIntoTheArchive) {
    fakeTool("mysqldump", kMysqlPrologue, "echo 'CREATE TABLE t (id int);'");
    request.PROTOCOLO = std::to_string(1);
    request.SENHA = "";
    EXPECT_EQ(run(), (D / "bkp_05032024_1.zip").string());
    EXPECT_EQ(
        readArchive(D / "bkp_05032024_1.zip"),
        (std::vector<Entry>{{"bkp_05032024_1.bck",
                             "CREATE TABLE t (id int);\n-- Dump completed on 2024-03-05 10:00:00\n",
                             ZIP_CM_DEFLATE},
                            {"bkp_05032024_1.txt", "mysqldump: aviso\n", ZIP_CM_DEFLATE}}));
    EXPECT_EQ(recorded("password"), "[client]\npassword=\n");
    EXPECT_EQ(recorded("mode"), "600\n");
    EXPECT_TRUE(fs::is_empty(W));
}

// A tool that exits 0 without its closing line was cut short or gave up: the dump step fails
// with the reason, and nothing is published.
TEST_F(GeraBackupTest, ADumpWithoutItsClosingLineFailsEvenWhenTheToolExitsZero) {
    fakeTool("gbak", kFirebirdPrologue, "printf 'FIREBIRD PART' > \"$dump\"", false);
    fakeTool("mysqldump", kMysqlPrologue,
             "echo 'CREATE TABLE t (id int);'; echo 'INSERT INTO t VALUES (1),'", false);
    for (int protocolo : {0, 1}) {
        request.PROTOCOLO = std::to_string(protocolo);
        EXPECT_EQ(run(), "Erro") << protocolo;
        EXPECT_NE(MsgErro.find(protocolo == 0 ? "closing file, committing, and finishing"
                                              : "-- Dump completed"),
                  std::string::npos)
            << MsgErro;
        EXPECT_NE(MsgErro.find("código 0"), std::string::npos) << MsgErro;
        for (const std::string& name : filesUnder(D))
            EXPECT_FALSE(name.ends_with(".zip")) << name;
        EXPECT_TRUE(fs::is_empty(W));
    }
}

// Every way the dump can fail: "Erro", the placeholder stays as the day's used number, nothing
// of the run stays in W, and MsgErro says why, with the tool's last lines where it wrote any.
TEST_F(GeraBackupTest, FailuresLeaveOnlyThePlaceholderAndSayWhy) {
    const std::string tenLines = "for i in 1 2 3 4 5 6 7 8 9 10; do echo \"gbak: linha $i\" >> "
                                 "\"$log\"; done; printf P > \"$dump\"; exit 1";
    struct Case {
        const char* what;
        int protocolo;
        std::string tool;              // "": no fake tool installed
        std::vector<std::string> says; // parts of MsgErro
        const char* toolFolder = nullptr;
    };
    const Case cases[] = {
        {"exits non-zero after half a dump",
         0,
         "echo 'gbak: ERROR: conexão perdida' >> \"$log\"; printf 'PART' > \"$dump\"; exit 2",
         {"código de saída 2", "últimas linhas",
          "\r\ngbak: log of bkp_05032024_1.bck\r\n"
          "gbak: ERROR: conexão perdida"}},
        {"killed", 0, "printf 'PART' > \"$dump\"; kill -KILL $$", {"sinal 9"}},
        {"exits non-zero after several chunks of dump, packed meanwhile",
         0,
         "yes 'INSERT INTO t VALUES (1);' | head -c 3000000 > \"$dump\"; exit 3",
         {"código de saída 3"}},
        {"writes nothing and exits 0", 0, "exit 0", {"sem gerar o arquivo de backup"}},
        {"writes an empty dump", 0, ": > \"$dump\"", {"vazio"}},
        {"leaves no log, so its closing line is missing",
         0,
         "rm \"$log\"; printf D > \"$dump\"",
         {"código 0", "closing file, committing, and finishing"}},
        {"complains on standard error before writing its log",
         0,
         "rm \"$log\"; echo 'gbak: ERROR:unknown switch \"-z\"' >&2; exit 1",
         {"código de saída 1", "\r\ngbak: ERROR:unknown switch \"-z\""}},
        {"echoes the password",
         0,
         "echo 'senha chave secreta recusada' >> \"$log\"; exit 1",
         {"\r\nsenha **** recusada"}},
        {"long log: only its last lines",
         0,
         tenLines,
         {"\r\ngbak: linha 6\r\ngbak: linha 7\r\ngbak: linha 8\r\ngbak: linha 9\r\ngbak: linha "
          "10"}},
        {"tool missing", 0, "", {"Não foi possível iniciar", "ferramentas/gbak", "No such file"}},
        {"tool folder misconfigured",
         0,
         "exit 0",
         {"Não foi possível iniciar", "/nao/existe/gbak"},
         "/nao/existe/"},
        {"mysql tool missing", 1, "", {"Não foi possível iniciar", "ferramentas/mysqldump"}},
        {"protocol without a tool",
         2,
         "exit 0",
         {"Não há ferramenta de backup para o protocolo 2"}},
    };
    const std::string tools = env.CfgGbak;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "ferramentas" / "gbak");
        fs::remove_all(D);
        fs::remove_all(W);
        fs::create_directory(W);
        if (!c.tool.empty())
            fakeGbak(c.tool);
        env.CfgGbak = c.toolFolder ? c.toolFolder : tools;
        request.PROTOCOLO = std::to_string(c.protocolo);

        EXPECT_EQ(run(), "Erro");
        for (const std::string& part : c.says)
            EXPECT_NE(MsgErro.find(part), std::string::npos) << MsgErro;
        EXPECT_EQ(MsgErro.find("chave secreta"), std::string::npos) << MsgErro;
        EXPECT_LE(std::count(MsgErro.begin(), MsgErro.end(), '\n'), 5) << MsgErro;
        EXPECT_EQ(filesUnder(D), std::set<std::string>{"bkp_05032024_1.txt"});
        EXPECT_EQ(readFile(D / "bkp_05032024_1.txt"), "Inicio\r\n");
        EXPECT_TRUE(fs::is_empty(W));
    }
}

// A request the tools would misread is refused before anything is written or run.
TEST_F(GeraBackupTest, UnsafeRequestsAreRefusedBeforeAnyTool) {
    fakeGbak("touch \"$REC/ran\"; printf D > \"$dump\"");
    fakeTool("mysqldump", kMysqlPrologue, "touch \"$REC/ran\"; echo dump");
    struct Case {
        const char* what;
        int protocolo;
        std::string usuario, senha;
        const char* says;
    };
    const Case cases[] = {
        {"long MySQL password", 1, "root", std::string(5000, 'p') + "\nresult-file=/tmp/x",
         "senha do MySQL"},
        {"MySQL password over the option line", 1, "root", std::string(4084, 'p'), "longa demais"},
        {"MySQL password with a line break", 1, "root", "a\nb", "quebra de linha"},
        {"Firebird user read as a switch", 0, "-se", "s", "não pode começar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        request.PROTOCOLO = std::to_string(c.protocolo);
        request.USUARIO = c.usuario;
        request.SENHA = c.senha;
        EXPECT_EQ(run(), "Erro");
        EXPECT_NE(MsgErro.find(c.says), std::string::npos) << MsgErro;
        EXPECT_FALSE(fs::exists(root / "registro" / "ran"));
        EXPECT_EQ(filesUnder(D), std::set<std::string>{});
        EXPECT_TRUE(fs::is_empty(W));
    }
}

// Archives, tool logs and placeholders hold or stand for the database: owner only, whatever the
// umask, also when the archive is copied onto another file system.
TEST_F(GeraBackupTest, PublishedFilesAreTheOwnersAlone) {
    const mode_t previous = ::umask(022);
    fakeGbak("echo 'gbak: aviso fora do log' >&2; printf D > \"$dump\"");
    fakeTool("mysqldump", kMysqlPrologue, "echo dump");
    const fs::path otherFileSystem = root / "outro";
    fs::create_directory(otherFileSystem);
    const bool mounted =
        ::mount("tmpfs", otherFileSystem.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0;
    struct Case {
        const char* what;
        int protocolo;
        fs::path target;
    };
    std::vector<Case> cases = {{"Firebird", 0, D / "fb" / "bkp"}, {"MySQL", 1, D / "my" / "bkp"}};
    if (mounted)
        cases.push_back({"copied across file systems", 1, otherFileSystem / "bkp"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        request.PROTOCOLO = std::to_string(c.protocolo);
        request.ARQUIVOSALVO = c.target.string();
        const std::string archive = run();
        ASSERT_NE(archive, "Erro") << MsgErro;
        const fs::path folder = c.target.parent_path();
        for (const std::string name : {"bkp_05032024_1.zip", "bkp_05032024_1.txt"})
            EXPECT_EQ(fs::status(folder / name).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write)
                << name;
        if (c.protocolo == 0) { // gbak's own complaints join its log
            EXPECT_NE(readFile(folder / "bkp_05032024_1.txt").find("gbak: aviso fora do log"),
                      std::string::npos);
        }
    }
    fakeGbak("exit 1");
    request.PROTOCOLO = std::to_string(0);
    request.ARQUIVOSALVO = (D / "falha" / "bkp").string();
    EXPECT_EQ(run(), "Erro");
    EXPECT_EQ(fs::status(D / "falha" / "bkp_05032024_1.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    if (mounted)
        ::umount2(otherFileSystem.c_str(), MNT_DETACH);
    ::umask(previous);
}

TEST_F(GeraBackupTest, TargetWithoutFolderStartsNoTool) {
    fakeGbak("touch \"$REC/ran\"; printf D > \"$dump\"");
    request.ARQUIVOSALVO = "bkp";
    EXPECT_EQ(run(), "Erro");
    EXPECT_NE(MsgErro.find("bkp"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "registro" / "ran"));
    EXPECT_TRUE(fs::is_empty(W));
}

TEST_F(GeraBackupTest, RelativeTargetLiesInTheWorkingFolder) {
    fakeGbak("printf D > \"$dump\"");
    request.ARQUIVOSALVO = "copias/bkp";
    EXPECT_EQ(run(), (W / "copias" / "bkp_05032024_1.zip").string());
}

// Same base name in two target folders on the same day: each run packs its own dump.
TEST_F(GeraBackupTest, ConcurrentRunsWithTheSameBaseNameKeepTheirOwnFiles) {
    fakeGbak("sleep 0.3; for a in \"$@\"; do case \"$a\" in *:*) db=$a ;; esac; done; "
             "printf '%s' \"$db\" > \"$dump\"");
    model::Job first = request, second = request;
    first.BASEDADOS = "/dados/a.fdb";
    first.ARQUIVOSALVO = (root / "um" / "bkp").string();
    second.BASEDADOS = "/dados/b.fdb";
    second.ARQUIVOSALVO = (root / "dois" / "bkp").string();
    std::string firstMsg, secondMsg, firstResult, secondResult;
    std::thread other([&] { secondResult = runDumpStage(secondMsg, second, env); });
    firstResult = runDumpStage(firstMsg, first, env);
    other.join();
    ASSERT_EQ(firstResult, (root / "um" / "bkp_05032024_1.zip").string()) << firstMsg;
    ASSERT_EQ(secondResult, (root / "dois" / "bkp_05032024_1.zip").string()) << secondMsg;
    EXPECT_EQ(readArchive(firstResult).at(0).contents, "127.0.0.1/3050:/dados/a.fdb");
    EXPECT_EQ(readArchive(secondResult).at(0).contents, "127.0.0.1/3050:/dados/b.fdb");
}

// An archive damaged after packing (a disk or a bug) never counts as a backup: the run fails
// with the check's reason, publishes nothing and, as every failed run, leaves no working file.
TEST_F(GeraBackupTest, ArchiveThatDoesNotReadBackIsNotPublished) {
    fakeGbak("head -c 65536 /dev/urandom > \"$dump\"");
    env.afterPacking = [](const fs::path& archive) {
        std::fstream file(archive, std::ios::binary | std::ios::in | std::ios::out);
        const std::streamoff middle = static_cast<std::streamoff>(fs::file_size(archive) / 2);
        file.seekg(middle);
        const char byte = static_cast<char>(file.get());
        file.seekp(middle);
        file.put(static_cast<char>(~byte));
    };

    EXPECT_EQ(run(), "Erro");
    EXPECT_NE(MsgErro.find("não passou na verificação"), std::string::npos) << MsgErro;
    EXPECT_NE(MsgErro.find("bkp_05032024_1.bck"), std::string::npos) << MsgErro;
    EXPECT_EQ(filesUnder(D), std::set<std::string>{"bkp_05032024_1.txt"});
    EXPECT_EQ(readFile(D / "bkp_05032024_1.txt"), "Inicio\r\n");
    EXPECT_TRUE(fs::is_empty(W));
}

// The dump's size is reported while the tool still writes it, so a long dump shows signs of life.
TEST_F(GeraBackupTest, TheDumpsGrowthIsReportedWhileTheToolRuns) {
    // The tool writes a first part, then waits (at most 20 s) for the test to have seen it.
    const fs::path seen = root / "registro" / "seen";
    fakeGbak("head -c 70000 /dev/zero > \"$dump\"\n"
             "i=0; while [ ! -e '" +
             seen.string() +
             "' ] && [ $i -lt 400 ]; do "
             "sleep 0.05; i=$((i+1)); done\n"
             "head -c 30000 /dev/zero >> \"$dump\"");
    struct Growth final : model::ProgressSink {
        fs::path seen;
        std::atomic<std::uint64_t> largest{0};
        void report(const model::Progress& progress) noexcept override {
            if (progress.step != model::Step::Dump || progress.done < largest)
                return;
            largest = progress.done;
            if (progress.done == 70000) {
                std::ofstream touch(seen);
            }
        }
    } growth;
    growth.seen = seen;
    GeraBackup stage(request, env);
    const model::StageOutcome outcome = stage.dump(growth);
    EXPECT_TRUE(outcome.ok) << outcome.reason;
    EXPECT_TRUE(fs::exists(seen)) << "no report while the tool waited";
}

// The compression setting and the quit request reach the packer.
TEST_F(GeraBackupTest, CompressionAndQuitReachThePacker) {
    fakeGbak("seq 1 30000 | awk '{ print \"INSERT INTO cliente VALUES (\" $1 \", \" $1 % 97 "
             "\");\" }' > \"$dump\"");
    EXPECT_EQ(run(), (D / "bkp_05032024_1.zip").string());
    env.compression = Compression::Rapida;
    EXPECT_EQ(run(), (D / "bkp_05032024_2.zip").string());
    EXPECT_EQ(readArchive(D / "bkp_05032024_2.zip").at(0).contents,
              readArchive(D / "bkp_05032024_1.zip").at(0).contents);
    EXPECT_GT(fs::file_size(D / "bkp_05032024_2.zip"), fs::file_size(D / "bkp_05032024_1.zip"))
        << "the fast compressor's larger archive";

    std::stop_source quit;
    quit.request_stop();
    env.stop = quit.get_token();
    // The quit reaches the first stage still to come (here the tool, already asked to stop).
    EXPECT_EQ(run(), "Erro");
    EXPECT_NE(MsgErro.find("interrompido"), std::string::npos) << MsgErro;
    EXPECT_FALSE(fs::exists(D / "bkp_05032024_3.zip"));
}

// The tool writes most of its dump, then waits for word through a FIFO (a minute at most):
// meanwhile the packer has read all there is, so packing follows the tool.
class FollowingToolTest : public GeraBackupTest {
protected:
    static constexpr std::size_t kFirstPart = 3'000'000; // about three chunks

    void SetUp() override {
        GeraBackupTest::SetUp();
        go = root / "registro" / "go";
        ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
        fakeGbak("yes 'INSERT INTO t VALUES (1);' | head -c " + std::to_string(kFirstPart) +
                 " > \"$dump\"; timeout 60 head -c 1 \"$REC/go\" > /dev/null || exit 7; "
                 "printf 'fim;' >> \"$dump\"; cp -p \"$dump\" \"$REC/dump.bck\"");
        env.packingProgress = watch.callback();
    }

    // Starts the run on a thread of its own and waits until the packer has caught up with the
    // tool's first part.
    void startAndWaitForThePacker() {
        result = std::async(std::launch::async, [this] { return run(); });
        ASSERT_TRUE(watch.waitForRead(kFirstPart)) << "the packer did not follow the tool";
    }

    fs::path go;
    testing::ProgressWatch watch;
    std::future<std::string> result;
};

TEST_F(FollowingToolTest, TheArchiveHoldsAllTheToolWrote) {
    startAndWaitForThePacker();
    writeFile(go, "x");
    EXPECT_EQ(result.get(), (D / "bkp_05032024_1.zip").string()) << MsgErro;
    std::string expected;
    while (expected.size() < kFirstPart)
        expected += "INSERT INTO t VALUES (1);\n";
    expected.resize(kFirstPart);
    expected += "fim;";
    const std::vector<Entry> archive = readArchive(D / "bkp_05032024_1.zip");
    ASSERT_EQ(archive.size(), 2u);
    EXPECT_TRUE(archive[0].contents == expected);
    EXPECT_EQ(watch.last().bytesPacked, expected.size());
    EXPECT_TRUE(fs::is_empty(W));

    // It is the archive packing the finished files gives (the tool kept a copy of its dump,
    // time and all; the log was published as it was packed).
    fs::permissions(root / "registro" / "dump.bck", fs::perms::owner_read | fs::perms::owner_write);
    packArchive(root / "afterwards.zip", {{root / "registro" / "dump.bck", "bkp_05032024_1.bck"},
                                          {D / "bkp_05032024_1.txt", "bkp_05032024_1.txt"}});
    EXPECT_TRUE(readFile(D / "bkp_05032024_1.zip") == readFile(root / "afterwards.zip"));
}

// The dump step reports only the dump (its text stays "extraindo dados" while the tool runs);
// packing is reported from the pack step on, rising to the dump and the log together.
TEST_F(FollowingToolTest, PackingIsReportedFromThePackStepOn) {
    struct Recording final : model::ProgressSink {
        std::mutex mutex;
        std::vector<model::Progress> reports;
        void report(const model::Progress& progress) noexcept override {
            std::lock_guard lock(mutex);
            reports.push_back(progress);
        }
    } sink;
    GeraBackup stage(request, env);
    auto dumping = std::async(std::launch::async, [&] { return stage.dump(sink); });
    ASSERT_TRUE(watch.waitForRead(kFirstPart)) << "the packer did not follow the tool";
    writeFile(go, "x");
    ASSERT_TRUE(dumping.get().ok);
    const std::size_t ofTheDump = sink.reports.size();
    for (std::size_t i = 0; i < ofTheDump; ++i)
        EXPECT_EQ(sink.reports[i].step, model::Step::Dump);
    ASSERT_TRUE(stage.pack(sink).ok);

    std::lock_guard lock(sink.mutex);
    ASSERT_GT(sink.reports.size(), ofTheDump);
    const std::uint64_t dumpSize = kFirstPart + 4;
    for (std::size_t i = ofTheDump; i < sink.reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink.reports[i].step, model::Step::Pack);
        if (i > ofTheDump) {
            EXPECT_GE(sink.reports[i].done, sink.reports[i - 1].done);
        }
        EXPECT_GT(sink.reports[i].total, dumpSize) << "the log is counted too";
        EXPECT_EQ(sink.reports[i].total, sink.reports.back().total);
    }
    EXPECT_EQ(sink.reports.back().done, sink.reports.back().total);
}

// A quit in the middle of the dump: the tool is stopped, packing gives up, nothing is left.
TEST_F(FollowingToolTest, AQuitMidDumpLeavesNothing) {
    std::stop_source quit;
    env.stop = quit.get_token();
    startAndWaitForThePacker();
    quit.request_stop();
    EXPECT_EQ(result.get(), "Erro");
    EXPECT_NE(MsgErro.find("interrompido"), std::string::npos) << MsgErro;
    EXPECT_EQ(filesUnder(D), std::set<std::string>{});
    EXPECT_TRUE(fs::is_empty(W));
}

// A target folder on a nearly full file system: the archive does not fit.
class FullDiskTest : public GeraBackupTest {
protected:
    void SetUp() override {
        GeraBackupTest::SetUp();
        fs::create_directory(D / "cheio");
        if (::mount("tmpfs", (D / "cheio").c_str(), "tmpfs", 0, "size=128k") != 0)
            VARDELO_SKIP_OR_FAIL("cannot mount a tmpfs here");
        mounted = true;
    }
    void TearDown() override {
        if (mounted)
            ::umount2((D / "cheio").c_str(), MNT_DETACH);
    }
    bool mounted = false;
};

TEST_F(FullDiskTest, EndsInErroAndLeavesEarlierArchivesWhole) {
    fakeGbak("head -c 1048576 /dev/urandom > \"$dump\"");
    const fs::path target = D / "cheio";
    writeFile(target / "bkp_05032024_1.zip", "earlier archive, no .txt: this run's final name");
    writeFile(target / "bkp_04032024_1.zip", "yesterday's archive");
    request.ARQUIVOSALVO = (target / "bkp").string();

    EXPECT_EQ(run(), "Erro");
    EXPECT_NE(MsgErro.find("No space left on device"), std::string::npos) << MsgErro;
    EXPECT_EQ(readFile(target / "bkp_05032024_1.zip"),
              "earlier archive, no .txt: this run's final name");
    EXPECT_EQ(readFile(target / "bkp_04032024_1.zip"), "yesterday's archive");
    // No placeholder of its own either: the next run takes the number once room is made.
    EXPECT_EQ(filesUnder(target),
              (std::set<std::string>{"bkp_04032024_1.zip", "bkp_05032024_1.zip"}));
    EXPECT_TRUE(fs::is_empty(W));
}

// Working folder and target on one small disk: a failed run gives all its space back, so the
// next run fits. A failed run that kept its dump would make every later run fail too.
TEST_F(FullDiskTest, AFailedRunLeavesRoomForTheNextOne) {
    const fs::path disk = D / "cheio";
    env.workingFolder = disk / "w";
    fs::create_directory(disk / "w");
    request.ARQUIVOSALVO = (disk / "bkp").string();

    fakeGbak("head -c 49152 /dev/urandom > \"$dump\"; echo 'gbak: ERROR: conexão perdida' >> "
             "\"$log\"; exit 1");
    EXPECT_EQ(run(), "Erro");
    EXPECT_NE(MsgErro.find("conexão perdida"), std::string::npos) << MsgErro;
    EXPECT_TRUE(fs::is_empty(disk / "w"));

    fakeGbak("head -c 40960 /dev/urandom > \"$dump\"");
    EXPECT_EQ(run(), (disk / "bkp_05032024_2.zip").string()) << MsgErro;
    EXPECT_EQ(readArchive(disk / "bkp_05032024_2.zip").at(0).contents.size(), 40960u);
    EXPECT_TRUE(fs::is_empty(disk / "w"));
}

} // namespace
} // namespace vardelo::backup
