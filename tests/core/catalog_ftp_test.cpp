// The catalog with the real upload and retention, against the pyftpdlib server of the test
// servers: two jobs whose targets share a file name never take each other's copy or prune each
// other's series, a name somebody else holds on the server is left alone, and a failed upload
// leaves the job's older copy of the name.
#include "core_fixture.h"
#include "offsite/encrypted_destination.h"
#include "offsite/file_hash.h"
#include "offsite/ftp_destination.h"
#include "offsite/remote_folder.h"
#include "platform/child_process.h"
#include "settings/settings_table.h"
#include "store/archive_catalog_table.h"
#include "support/ci_skip.h"
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::core::test {
namespace {

using testing::readFile;
using testing::writeFile;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// ddmmyyyy of the day `offset` days from today.
std::string dayDigits(int offset) {
    namespace ch = std::chrono;
    const platform::LocalTime now = platform::systemClock().now();
    const ch::year_month_day day{ch::sys_days{ch::year{now.year} / now.month / now.day} +
                                 ch::days{offset}};
    char text[16];
    std::snprintf(text, sizeof text, "%02u%02u%04d", static_cast<unsigned>(day.day()),
                  static_cast<unsigned>(day.month()), static_cast<int>(day.year()));
    return text;
}

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class CatalogFtp : public ::testing::Test {
protected:
    void SetUp() override {
        if (environment("VARDELO_FTP_PORT").empty())
            VARDELO_SKIP_OR_FAIL("VARDELO_FTP_* variables not set: run ./test, or "
                                 "tests/servers/start-servers.sh -- ctest ...");
        static std::atomic<int> counter{0};
        remote = "cat" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        fs::create_directories(serverFolder());
        catalog.cria();
    }
    void TearDown() override {
        std::error_code ignored;
        if (!remote.empty())
            fs::remove_all(serverFolder(), ignored);
    }

    fs::path serverFolder() const { return fs::path(environment("VARDELO_FTP_ROOT")) / remote; }

    offsite::FtpSettings settings(const std::string& limparApos,
                                  const char* userVariable = "VARDELO_FTP_USER") const {
        offsite::FtpSettings ftp;
        ftp.servidor = "127.0.0.1";
        ftp.porta = environment("VARDELO_FTP_PORT");
        ftp.usuario = environment(userVariable);
        ftp.senha = environment("VARDELO_FTP_PASSWORD");
        ftp.pasta = remote;
        ftp.limparApos = limparApos;
        return ftp;
    }

    // The job's archive of that day and number in its target folder.
    fs::path archive(const model::ArchiveOwner& owner, const std::string& day, int n,
                     std::size_t size) {
        const fs::path path = fs::path(owner.target).parent_path() /
                              ("bkp_" + day + "_" + std::to_string(n) + ".zip");
        fs::create_directories(path.parent_path());
        writeFile(path, randomBytes(size, static_cast<unsigned>(owner.job * 1000 + n + size)));
        return path;
    }

    model::Delivery send(const model::ArchiveOwner& owner, const fs::path& file,
                         const offsite::FtpSettings& ftp) {
        offsite::FtpDestination destination(ftp, {}, platform::systemClock());
        destination.useCatalog(&catalog, owner);
        return destination.deliver(file, model::noProgress(), {});
    }

    testing::TempDir dir;
    store::ArchiveCatalogTable catalog{dir / "agendamento.sdb"};
    std::string remote;
};

// Two jobs of different databases whose targets are both ".../bkp", one folder, the same day:
// both copies there byte for byte, each retention prunes its own series only, and the catalog
// holds each job's copy with its hash.
TEST_F(CatalogFtp, TwoJobsWithOneTargetNameKeepTheirOwnCopiesAndSeries) {
    const model::ArchiveOwner job1{1, (dir / "j1" / "bkp").string()};
    const model::ArchiveOwner job2{2, (dir / "j2" / "bkp").string()};
    const std::string old = dayDigits(-10), today = dayDigits(0);
    for (const auto* owner : {&job1, &job2})
        ASSERT_TRUE(send(*owner, archive(*owner, old, 1, 1000), settings("0")).sent.ok);
    EXPECT_EQ(namesIn(serverFolder()),
              (std::set<std::string>{"bkp_" + old + "_1.zip", "bkp-2_" + old + "_1.zip"}));

    // One after the other: the runs of one minute together are the scheduler test's below.
    const fs::path first = archive(job1, today, 1, 300 * 1024);
    const fs::path second = archive(job2, today, 1, 200 * 1024);
    const model::Delivery one = send(job1, first, settings("7"));
    const model::Delivery two = send(job2, second, settings("7"));
    ASSERT_TRUE(one.sent.ok) << one.sent.reason;
    ASSERT_TRUE(two.sent.ok) << two.sent.reason;
    ASSERT_TRUE(one.kept && one.kept->ok) << (one.kept ? one.kept->reason : "no retention") << "\n"
                                          << readFile(one.log);
    ASSERT_TRUE(two.kept && two.kept->ok) << (two.kept ? two.kept->reason : "no retention") << "\n"
                                          << readFile(two.log);

    const std::string name1 = "bkp_" + today + "_1.zip", name2 = "bkp-2_" + today + "_1.zip";
    EXPECT_EQ(namesIn(serverFolder()), (std::set<std::string>{name1, name2}));
    EXPECT_TRUE(readFile(serverFolder() / name1) == readFile(first));
    EXPECT_TRUE(readFile(serverFolder() / name2) == readFile(second));

    for (const auto& [owner, name, local] :
         {std::tuple{job1, name1, first}, std::tuple{job2, name2, second}}) {
        const auto entries = catalog.entries(owner.job);
        ASSERT_EQ(entries.size(), 1u) << "the pruned copy left the catalog";
        EXPECT_EQ(entries[0].remoteName, name);
        EXPECT_EQ(entries[0].localPath, local.string());
        EXPECT_EQ(entries[0].size, fs::file_size(local));
        EXPECT_EQ(entries[0].sha256, offsite::sha256OfFile(local));
        EXPECT_EQ(entries[0].destination, "ftp://" + environment("VARDELO_FTP_USER") +
                                              "@127.0.0.1:" + environment("VARDELO_FTP_PORT") +
                                              "~/" + remote + "/");
        EXPECT_TRUE(entries[0].sent);
        EXPECT_FALSE(entries[0].encrypted);
    }
}

// A file under the archive's name that the catalog does not give the job (another program's,
// another machine's) stays as it is: the copy takes the next free number, and the retention of
// the day leaves it too.
TEST_F(CatalogFtp, ANameSomebodyElseHoldsOnTheServerIsLeftAlone) {
    const model::ArchiveOwner job{1, (dir / "j1" / "bkp").string()};
    const std::string today = dayDigits(0);
    writeFile(serverFolder() / ("bkp_" + today + "_1.zip"), "not ours");
    const fs::path local = archive(job, today, 1, 5000);

    const model::Delivery delivery = send(job, local, settings("0"));

    ASSERT_TRUE(delivery.sent.ok) << delivery.sent.reason;
    EXPECT_TRUE(readFile(serverFolder() / ("bkp_" + today + "_1.zip")) == "not ours");
    EXPECT_TRUE(readFile(serverFolder() / ("bkp_" + today + "_2.zip")) == readFile(local));
    ASSERT_EQ(catalog.entries(1).size(), 1u);
    EXPECT_EQ(catalog.entries(1)[0].remoteName, "bkp_" + today + "_2.zip");
}

// The job's own copy of a name is replaced only by a whole new one: a server gone midway leaves
// it, and its catalog entry, as they were; the next good upload replaces both.
TEST_F(CatalogFtp, AFailedUploadLeavesTheJobsOlderCopyOfTheName) {
    const model::ArchiveOwner job{1, (dir / "j1" / "bkp").string()};
    const std::string today = dayDigits(0);
    const std::string name = "bkp_" + today + "_1.zip";
    // Under 1 MiB, what this user's server takes before it goes away.
    const fs::path local = archive(job, today, 1, 100 * 1024);
    const offsite::FtpSettings dropping = settings("7", "VARDELO_FTP_DROP_USER");
    ASSERT_TRUE(send(job, local, dropping).sent.ok);
    const std::string older = readFile(local);

    writeFile(local, randomBytes(3 * 1024 * 1024, 7)); // the day's archive made again
    const model::Delivery failed = send(job, local, dropping);
    EXPECT_FALSE(failed.sent.ok);
    EXPECT_FALSE(failed.kept) << "no retention after a failed copy";
    EXPECT_TRUE(readFile(serverFolder() / name) == older);
    ASSERT_EQ(catalog.entries(1).size(), 1u);
    EXPECT_EQ(catalog.entries(1)[0].sha256, offsite::sha256OfFile(serverFolder() / name));

    writeFile(local, randomBytes(50 * 1024, 8));
    ASSERT_TRUE(send(job, local, dropping).sent.ok);
    EXPECT_TRUE(readFile(serverFolder() / name) == readFile(local));
    const auto entries = catalog.entries(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].sha256, offsite::sha256OfFile(local));
}

// The encrypted copy is recorded as such, of the published archive, with the hash of what the
// server holds.
TEST_F(CatalogFtp, AnEncryptedCopyIsRecordedAsTheArchivesEncryptedCopy) {
    const fs::path keys = dir / "chaves";
    fs::create_directories(keys);
    ASSERT_TRUE(
        platform::runChildProcess({"age-keygen", {"-o", (keys / "chave.txt").string()}, {}, {}, {}})
            .succeeded());
    ASSERT_TRUE(platform::runChildProcess(
                    {"age-keygen",
                     {"-y", "-o", (keys / "publica.txt").string(), (keys / "chave.txt").string()},
                     {},
                     {},
                     {}})
                    .succeeded());
    std::string recipient = readFile(keys / "publica.txt");
    while (!recipient.empty() && (recipient.back() == '\n' || recipient.back() == '\r'))
        recipient.pop_back();
    const model::ArchiveOwner job{1, (dir / "j1" / "bkp").string()};
    const fs::path local = archive(job, dayDigits(0), 1, 4000);
    auto ftp = std::make_unique<offsite::FtpDestination>(settings("0"), offsite::DefaultFtpServer{},
                                                         platform::systemClock());
    ftp->useCatalog(&catalog, job);
    offsite::EncryptedDestination encrypted({recipient}, std::move(ftp));

    const model::Delivery delivery = encrypted.deliver(local, model::noProgress(), {});

    ASSERT_TRUE(delivery.sent.ok) << delivery.sent.reason;
    const std::string name = local.filename().string() + ".age";
    const auto entries = catalog.entries(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].remoteName, name);
    EXPECT_EQ(entries[0].localPath, local.string());
    EXPECT_TRUE(entries[0].encrypted);
    EXPECT_EQ(entries[0].size, fs::file_size(serverFolder() / name));
    EXPECT_EQ(entries[0].sha256, offsite::sha256OfFile(serverFolder() / name));
}

// The program's own runs, dumps and copies: a MariaDB job and a Firebird job whose targets are
// both ".../bkp", one PASTA, run by the scheduler in the same minute and then by the start-of-day
// word for each (whose archives are all "bkp_iniciar_…").
class CatalogRuns : public CoreTest {
protected:
    CatalogRuns() {
        stages.realLocalCopy = true;
        stages.realDestinations = true;
    }
    void SetUp() override {
        for (const char* name :
             {"VARDELO_FTP_PORT", "VARDELO_MARIADB_PORT", "VARDELO_FIREBIRD_PORT"})
            if (environment(name).empty())
                VARDELO_SKIP_OR_FAIL("the test servers are not running: run ./test, or "
                                     "tests/servers/start-servers.sh -- ctest ...");
        remote = "runs" + std::to_string(::getpid());
        fs::create_directories(serverFolder());
        settings::SettingsText values;
        values[settings::Setting::EnviaFtp] = "1";
        values[settings::Setting::FtpServidor] = "127.0.0.1";
        values[settings::Setting::FtpPorta] = environment("VARDELO_FTP_PORT");
        values[settings::Setting::FtpUsuario] = environment("VARDELO_FTP_USER");
        values[settings::Setting::FtpSenha] = environment("VARDELO_FTP_PASSWORD");
        values[settings::Setting::FtpPasta] = remote;
        values[settings::Setting::LimparApos] = "7";
        values[settings::Setting::Gbak] = environment("VARDELO_FIREBIRD_BIN");
        const std::vector<settings::Setting> keys = {
            settings::Setting::EnviaFtp,   settings::Setting::FtpServidor,
            settings::Setting::FtpPorta,   settings::Setting::FtpUsuario,
            settings::Setting::FtpSenha,   settings::Setting::FtpPasta,
            settings::Setting::LimparApos, settings::Setting::Gbak};
        platform::SecretBox secrets(dir / "key");
        settings::writeSettings(dir / "vardelo-backup.ini", values, keys, secrets);

        model::Job mariadb = dailyJob("Loja MariaDB", "14:07");
        mariadb.BASEDADOS = environment("VARDELO_MARIADB_DATABASE");
        mariadb.PORTA = environment("VARDELO_MARIADB_PORT");
        mariadb.USUARIO = environment("VARDELO_MARIADB_USER");
        mariadb.SENHA = environment("VARDELO_MARIADB_PASSWORD");
        mariadb.ARQUIVOSALVO = (dir / "j1" / "bkp").string();
        mariadb.FTPENVIAR = "S";
        model::Job firebird = dailyJob("Loja Firebird", "14:07");
        firebird.PROTOCOLO = "0";
        firebird.BASEDADOS = environment("VARDELO_FIREBIRD_DATABASE");
        firebird.PORTA = environment("VARDELO_FIREBIRD_PORT");
        firebird.USUARIO = environment("VARDELO_FIREBIRD_USER");
        firebird.SENHA = environment("VARDELO_FIREBIRD_PASSWORD");
        firebird.ARQUIVOSALVO = (dir / "j2" / "bkp").string();
        firebird.FTPENVIAR = "S";
        for (const char* folder : {"j1", "j2"})
            fs::create_directories(dir / folder);
        addJob(mariadb);
        addJob(firebird);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!remote.empty())
            fs::remove_all(serverFolder(), ignored);
    }
    fs::path serverFolder() const { return fs::path(environment("VARDELO_FTP_ROOT")) / remote; }

    // The server's copy of `name` is byte for byte the local archive.
    void expectCopy(const std::string& name, const fs::path& local) {
        ASSERT_TRUE(fs::exists(local)) << local;
        ASSERT_TRUE(fs::exists(serverFolder() / name)) << name;
        EXPECT_TRUE(readFile(serverFolder() / name) == readFile(local)) << name;
    }

    std::string remote;
};

TEST_F(CatalogRuns, SameTargetNameSchedulerAndStartOfDayKeepEveryJobsCopy) {
    makeCore();
    ASSERT_TRUE(core->start());
    // A run of each on an earlier day, for the retention to find.
    clock.set({2024, 2, 20, 10, 0, 0, 2});
    core->runJob(0);
    ASSERT_TRUE(runsEnd());
    core->runJob(1);
    ASSERT_TRUE(runsEnd());
    EXPECT_EQ(namesIn(serverFolder()),
              (std::set<std::string>{"bkp_20022024_1.zip", "bkp-2_20022024_1.zip"}));

    // Both due in one minute: the scheduler starts them together.
    clock.set({2024, 3, 5, 14, 7, 0, 2});
    core->tick();
    ASSERT_TRUE(runsEnd());
    EXPECT_EQ(namesIn(serverFolder()),
              (std::set<std::string>{"bkp_05032024_1.zip", "bkp-2_05032024_1.zip"}))
        << "each retention pruned its own old copy, and only that";
    expectCopy("bkp_05032024_1.zip", dir / "j1" / "bkp_05032024_1.zip");
    expectCopy("bkp-2_05032024_1.zip", dir / "j2" / "bkp_05032024_1.zip");
    core.reset();
    // Each run's published archive is in the catalog, as is each copy still on the server.
    store::ArchiveCatalogTable catalog(dir / "agendamento.sdb");
    for (int job : {1, 2}) {
        SCOPED_TRACE(job);
        const fs::path today = dir / ("j" + std::to_string(job)) / "bkp_05032024_1.zip";
        std::vector<std::string> published, sent;
        for (const model::CatalogEntry& entry : catalog.entries(job)) {
            if (!entry.destination.empty()) {
                sent.push_back(entry.remoteName);
                continue;
            }
            published.push_back(fs::path(entry.localPath).filename().string());
            if (entry.localPath == today.string()) {
                EXPECT_EQ(entry.size, fs::file_size(today));
                EXPECT_EQ(entry.sha256, offsite::sha256OfFile(today));
                EXPECT_EQ(entry.publishedAt, "2024-03-05 14:07:00");
            }
        }
        EXPECT_EQ(published,
                  (std::vector<std::string>{"bkp_20022024_1.zip", "bkp_05032024_1.zip"}));
        EXPECT_EQ(sent, std::vector<std::string>{job == 1 ? "bkp_05032024_1.zip"
                                                          : "bkp-2_05032024_1.zip"});
    }

    // The start-of-day word for each stored job, one program after the other.
    for (const char* word : {"INICIAREXEC#ID=1#", "INICIAREXEC#ID=2#"}) {
        SCOPED_TRACE(word);
        makeCore({word});
        ASSERT_TRUE(core->start());
        ASSERT_TRUE(runsEnd());
        core.reset();
    }
    expectCopy("bkp_iniciar_05032024_1.zip", dir / "j1" / "bkp_iniciar_05032024_1.zip");
    expectCopy("bkp_iniciar-2_05032024_1.zip", dir / "j2" / "bkp_iniciar_05032024_1.zip");
    EXPECT_EQ(
        namesIn(serverFolder()),
        (std::set<std::string>{"bkp_05032024_1.zip", "bkp-2_05032024_1.zip",
                               "bkp_iniciar_05032024_1.zip", "bkp_iniciar-2_05032024_1.zip"}));
}

} // namespace
} // namespace vardelo::core::test
