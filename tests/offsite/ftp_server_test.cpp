// The upload and the retention against the real FTP servers that ./test starts on 127.0.0.1
// (tests/servers/servers.sh): a pyftpdlib server whose folder is on this machine, with users
// that are refused STOR or renaming, hit a full disk or lose the server midway, and a second one
// with a scripted listing that refuses active mode, knows no SIZE and receives slowly.
#include "model/archive_name.h"
#include "offsite/envia_ftp.h"
#include "offsite/ftp_destination.h"
#include "offsite/ftp_log.h"
#include "offsite/limpa_ftp.h"
#include "platform/child_process.h"
#include "support/ci_skip.h"
#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <random>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::offsite {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Where the two servers listen and whom to log in as. The users share one password; each extra
// user makes the first server misbehave in its own way, and the listing fields belong to the
// second, scripted server.
struct FtpServers {
    std::string port, user, password, root, readonlyUser, fullUser, dropUser, shortUser,
        noRenameUser, halfUser, unreadableSizeUser, noReplaceUser;
    std::string listingPort, listingRoot, listingName;
};

// All or nothing: one variable unset or empty gives nullopt, so no test runs against a
// half-described server.
std::optional<FtpServers> serversFromEnvironment() {
    FtpServers s;
    // Pairs each variable with a pointer into `s`. A new field needs its row here; without one it
    // would stay empty and nothing would report it.
    const std::pair<const char*, std::string*> wanted[] = {
        {"VARDELO_FTP_PORT", &s.port},
        {"VARDELO_FTP_USER", &s.user},
        {"VARDELO_FTP_PASSWORD", &s.password},
        {"VARDELO_FTP_ROOT", &s.root},
        {"VARDELO_FTP_READONLY_USER", &s.readonlyUser},
        {"VARDELO_FTP_FULL_USER", &s.fullUser},
        {"VARDELO_FTP_DROP_USER", &s.dropUser},
        {"VARDELO_FTP_SHORT_USER", &s.shortUser},
        {"VARDELO_FTP_NORENAME_USER", &s.noRenameUser},
        {"VARDELO_FTP_HALF_USER", &s.halfUser},
        {"VARDELO_FTP_UNREADABLE_SIZE_USER", &s.unreadableSizeUser},
        {"VARDELO_FTP_NOREPLACE_USER", &s.noReplaceUser},
        {"VARDELO_FTP_LISTING_PORT", &s.listingPort},
        {"VARDELO_FTP_LISTING_ROOT", &s.listingRoot},
        {"VARDELO_FTP_LISTING_NAME", &s.listingName},
    };
    for (const auto& [name, value] : wanted) {
        const char* text = std::getenv(name);
        if (!text || !*text)
            return std::nullopt;
        *value = text;
    }
    return s;
}

// The counter separates the tests of one process, and the process id those of processes running
// side by side, where the counter starts at 0 again: t4711_0, t4711_1, then t4712_0.
std::string uniqueName() {
    static std::atomic<int> counter{0};
    return "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

// Seeded with the size, so a given size yields the same bytes in every run and a failure can be
// repeated. Two archives whose contents must differ therefore need different sizes.
std::string randomBytes(std::size_t size) {
    std::mt19937_64 generator(size);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

// Sets the file's time through the touch program, which understands phrases such as "30 days ago".
// A failed ASSERT_TRUE returns from this helper alone: the calling test is marked as failed but
// goes on.
void touch(const fs::path& file, const std::string& when) {
    const auto outcome =
        platform::runChildProcess({"touch", {"-d", when, file.string()}, {}, {}, {}});
    ASSERT_TRUE(outcome.succeeded()) << "touch -d " << when << " " << file;
}

// A loopback port that nothing listens on.
std::string closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0, so bind lets the kernel pick a free port and getsockname reads which one
    // it was. The socket never listens and is closed before the number is used, so a connection to
    // it finds nobody to accept it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return std::to_string(ntohs(address.sin_port));
}

// Splits at CR LF; a final CR LF adds no empty line. Text left without its ending is marked, so
// "a\r\nb" gives "a" and "b<sem CR LF>", and a log whose last line was cut cannot equal the
// expected one.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto end = text.find("\r\n", begin);
        if (end == std::string::npos) {
            lines.push_back(text.substr(begin) + "<sem CR LF>");
            break;
        }
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 2;
    }
    return lines;
}

// rfind with start 0 can match at the beginning of the line alone, which makes this a prefix test.
// Log lines that go on with a port or the server's own words can thus be checked by their fixed
// start.
bool contains(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// ddmmyyyy of the day `offset` days from today.
std::string dayDigits(int offset) {
    namespace ch = std::chrono;
    const platform::LocalTime now = platform::systemClock().now();
    // The sum is done on a count of days, so it carries over months and years: -1 from 01/03/2026
    // gives 28022026, and +3 from 30/12/2026 gives 02012027.
    const ch::year_month_day day{ch::sys_days{ch::year{now.year} / now.month / now.day} +
                                 ch::days{offset}};
    char text[16];
    std::snprintf(text, sizeof text, "%02u%02u%04d", static_cast<unsigned>(day.day()),
                  static_cast<unsigned>(day.month()), static_cast<int>(day.year()));
    return text;
}

// Bare names, folders included, without descending into them. The set makes comparisons
// independent of the order in which the directory is read.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Gives each test a folder of its own on the server, made in SetUp and removed in TearDown, and a
// temporary folder on this side. A test normally calls archive(), then send(), which runs a whole
// upload, then ftpLog() for what that run logged.
class FtpServer : public ::testing::Test {
protected:
    void SetUp() override {
        auto found = serversFromEnvironment();
        if (!found)
            VARDELO_SKIP_OR_FAIL("VARDELO_FTP_* variables not set: run ./test, or "
                                 "tests/servers/start-servers.sh -- ctest ...");
        servers = *found;
        remote = uniqueName();
        fs::create_directories(serverFolder());
    }
    void TearDown() override {
        // `remote` is still empty when SetUp stopped for want of servers. An empty name joined to
        // a root would mean the root itself, not one test's folder.
        if (!remote.empty()) {
            std::error_code ignored;
            // The error_code overload reports a failure without throwing, and a path that does not
            // exist is no error to it: tests that use the first server alone never make a folder
            // under listingRoot.
            fs::remove_all(fs::path(servers.root) / remote, ignored);
            fs::remove_all(fs::path(servers.listingRoot) / remote, ignored);
        }
    }

    fs::path serverFolder() const { return fs::path(servers.root) / remote; }

    // With "0" no retention runs and the log closes right after the upload; "7" runs it with seven
    // days. The folder is given without a leading "/", though the server reports it as "/" +
    // remote.
    FtpSettings configured(const std::string& limparApos = "0") const {
        FtpSettings ftp;
        ftp.servidor = "127.0.0.1";
        ftp.porta = servers.port;
        ftp.usuario = servers.user;
        ftp.senha = servers.password;
        ftp.pasta = remote;
        ftp.limparApos = limparApos;
        return ftp;
    }

    // An archive named as today's run n makes it, in the local folder.
    std::string archive(int n, std::size_t size) {
        // Run 2 on 5 December 2026 gives bkp_05122026_2.zip. A second call with the same n in one
        // test overwrites the first file.
        const std::string name = "bkp_" + platform::formatDayDigits(platform::systemClock().now()) +
                                 "_" + std::to_string(n) + ".zip";
        const fs::path path = local / name;
        writeFile(path, randomBytes(size));
        return path.string();
    }

    // The folder argument is derived from the same settings that are passed beside it, so the two
    // agree. By default there is no default server to fall back on, and the empty stop token can
    // never ask for a stop.
    UploadResult send(const std::string& arquivo, const FtpSettings& ftp,
                      const DefaultFtpServer& padrao = {}, std::stop_token stop = {}) {
        return EnviaFtp(arquivo, MontaPastaFtp(ftp), ftp, padrao, platform::systemClock(), stop);
    }

    // To be called once send() has returned: the file is read in one go, and a log still being
    // written would lack its closing "Sair.".
    std::vector<std::string> ftpLog(const std::string& arquivo) const {
        return linesOf(readFile(ftpLogPath(arquivo)));
    }

    FtpServers servers;
    std::string remote;
    TempDir local;
};

// An older copy of the name is replaced by the rename of the whole new one, never deleted first.
TEST_F(FtpServer, StoresTheArchiveByteForByteAndLogsItsSteps) {
    // 17 bytes beyond 3 MiB, 3145745 in all, so the file does not divide into whole blocks of a
    // power of two and its last piece is a short one.
    const std::string arquivo = archive(1, 3 * 1024 * 1024 + 17);
    const std::string name = fileNameOf(arquivo);
    writeFile(serverFolder() / name, "an older, longer copy under the same name: replaced");

    const UploadResult result = send(arquivo, configured("0"));
    ASSERT_TRUE(result.sent) << result.reason;
    EXPECT_EQ(result.reason, "");

    EXPECT_EQ(readFile(serverFolder() / name), readFile(arquivo));
    EXPECT_EQ(namesIn(serverFolder()), std::set<std::string>{name}); // no temporary copy left
    // These seven lines are what an upload without retention logs, and other tests count by them:
    // index 3 is the directory, and the first six end with the finished transfer. The directory
    // line shows the server's absolute path, the sending line the folder as configured.
    EXPECT_EQ(ftpLog(arquivo),
              (std::vector<std::string>{
                  "Iniciando", "Servidor conectado 127.0.0.1", "Porta usada " + servers.port,
                  "Current FTP directory: /" + remote,
                  "Iniciando o envio " + arquivo + " tamanho " +
                      std::to_string(3 * 1024 * 1024 + 17) + " para " + remote + "/" + name,
                  "Envio concluído com sucesso", "Sair."}));
    // The upload copies and does not move: the local archive outlives a success too.
    EXPECT_TRUE(fs::exists(arquivo));
}

// As a run sees the copy: the bytes sent as they go, then the retention, or the server's answer.
TEST_F(FtpServer, TheDestinationReportsTheBytesSentAndWhyACopyFailed) {
    struct Sent final : model::ProgressSink {
        std::vector<model::Progress> reports;
        void report(const model::Progress& p) noexcept override { reports.push_back(p); }
    };
    const std::string arquivo = archive(1, 1024 * 1024 + 5);
    FtpDestination good(configured("7"), {}, platform::systemClock());
    EXPECT_EQ(good.label(), "127.0.0.1");
    Sent sent;
    const model::Delivery delivery = good.deliver(arquivo, sent, {});
    EXPECT_TRUE(delivery.sent.ok) << delivery.sent.reason;
    // `kept` holds the retention's outcome when one ran and is empty after a failed copy, so its
    // presence is asserted before it is read.
    ASSERT_TRUE(delivery.kept);
    EXPECT_TRUE(delivery.kept->ok) << delivery.kept->reason;
    EXPECT_EQ(delivery.log, ftpLogPath(arquivo));
    // One report at 0 of 1048581 bytes opens the sending and one at the full size closes it, hence
    // at least two. How many come between them is left open.
    ASSERT_GE(sent.reports.size(), 2u);
    EXPECT_EQ(sent.reports.front(), (model::Progress{model::Step::Send, 0, 1024 * 1024 + 5}));
    EXPECT_EQ(sent.reports.back(),
              (model::Progress{model::Step::Send, 1024 * 1024 + 5, 1024 * 1024 + 5}));

    // Nothing but the password changes. The server's 530 has to reach the reason, and the step
    // tells the caller that the run failed while sending.
    FtpSettings refused = configured("7");
    refused.senha = "errada";
    const model::Delivery failed =
        FtpDestination(refused, {}, platform::systemClock()).deliver(arquivo, sent, {});
    EXPECT_FALSE(failed.sent.ok);
    EXPECT_EQ(failed.sent.step, model::Step::Send);
    EXPECT_NE(failed.sent.reason.find("530"), std::string::npos) << failed.sent.reason;
    EXPECT_FALSE(failed.kept) << "no retention after a failed copy";
}

TEST_F(FtpServer, DefaultServerCreatesItsFolderLevelByLevel) {
    fs::create_directories(serverFolder() / "base");
    // No servidor is set, so the default server is used and the folder is put together from its
    // own base, two fixed levels and the configured loja/1. Only base exists beforehand; the four
    // levels below it have to be made.
    FtpSettings ftp;
    ftp.pasta = "/loja/1/"; // an inner "/" is a level; the outer ones go
    ftp.limparApos = "0";
    const DefaultFtpServer padrao{"127.0.0.1", servers.port, servers.user, servers.password,
                                  "/" + remote + "/base/"};
    const std::string arquivo = archive(1, 1000);
    const std::string folder = "/" + remote + "/base/backupclientes/brintal/loja/1";

    ASSERT_TRUE(send(arquivo, ftp, padrao).sent);

    EXPECT_EQ(readFile(serverFolder() / "base/backupclientes/brintal/loja/1" / fileNameOf(arquivo)),
              readFile(arquivo));
    const auto lines = ftpLog(arquivo);
    // at() throws when the log is too short, which fails the test instead of reading past the end.
    EXPECT_EQ(lines.at(3), "Current FTP directory: " + folder);
    EXPECT_EQ(lines.at(4), "Iniciando o envio " + arquivo + " tamanho 1000 para " + folder + "/" +
                               fileNameOf(arquivo));

    // Once there, the folder is found by the probe and used again.
    const std::string second = archive(2, 2000);
    ASSERT_TRUE(send(second, ftp, padrao).sent);
    EXPECT_EQ(namesIn(serverFolder() / "base/backupclientes/brintal/loja/1"),
              (std::set<std::string>{fileNameOf(arquivo), fileNameOf(second)}));
}

// One way for an upload to fail. The test starts from settings that work, lets setUp spoil them,
// uploads, and compares the log and the result with the texts given here.
struct FailureCase {
    const char* what;
    std::function<void(FtpSettings&, DefaultFtpServer&, const FtpServers&)> setUp;
    const char* logLine;   // a line of the FTP log that begins with this
    // An empty text fits whatever reason comes, as in the full-disk case, where just the log line
    // is pinned down.
    const char* reason;    // the result's reason begins with this
    bool temporaryRemoved; // nor does a temporary copy stay on the server
};

// Without this, gtest would describe a failing case by the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}

// FtpServer already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class UploadFailure : public FtpServer, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UploadFailure, EndsUnsentWithItsReasonKeepsTheLocalArchiveAndDeletesNothingElse) {
    const FailureCase& c = GetParam();
    // Seven days rather than "0", so the retention is switched on. The file written below is older
    // than that by its name and by its file time, and its survival therefore shows that a failed
    // upload keeps the retention from running.
    FtpSettings ftp = configured("7");
    DefaultFtpServer padrao;
    c.setUp(ftp, padrao, servers);
    const fs::path old = serverFolder() / "bkp_01012020_1.zip";
    writeFile(old, "an old archive that retention would remove after a good upload");
    touch(old, "30 days ago");
    // 3 MiB is 3145728 bytes, the figure quoted in the reasons for the short copies. Another size
    // here means other texts in the table.
    const std::string arquivo = archive(1, 3 * 1024 * 1024);
    const std::string contents = readFile(arquivo);
    const std::string name = fileNameOf(arquivo);
    // The copy an earlier run of the day left under the same name.
    const std::string older = "the older copy of this name, which must outlive a failed upload";
    writeFile(serverFolder() / name, older);

    const UploadResult result = send(arquivo, ftp, padrao);

    EXPECT_FALSE(result.sent);
    EXPECT_TRUE(result.reason.starts_with(c.reason)) << result.reason;
    EXPECT_TRUE(result.retentionErrors.empty());
    EXPECT_EQ(readFile(arquivo), contents);
    EXPECT_TRUE(fs::exists(old));
    EXPECT_EQ(readFile(serverFolder() / name), older);
    // Nothing else carries the archive's name anywhere on the server: not where the login left
    // the session.
    for (const auto& entry : fs::recursive_directory_iterator(servers.root)) {
        if (entry.path() != serverFolder() / name) {
            EXPECT_NE(entry.path().filename(), name) << entry.path();
        }
    }
    // Once the connection is lost there is no session left to delete through, so that case makes
    // no demand on the temporary copy.
    if (c.temporaryRemoved) {
        EXPECT_FALSE(fs::exists(serverFolder() / model::temporaryNameOf(name)));
    }
    const auto lines = ftpLog(arquivo);
    EXPECT_TRUE(contains(lines, c.logLine)) << c.logLine << "\n" << ::testing::PrintToString(lines);
    // The closing lines are counted from the end. On a log of fewer than three lines, size() - 3
    // would wrap round to a huge index.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "Erro enviado arquivo");
    EXPECT_EQ(lines[lines.size() - 2],
              "Limpeza não executada: o arquivo não chegou inteiro ao servidor");
    EXPECT_EQ(lines.back(), "Sair.");
    // A connection or login that failed logs no step after it.
    if (std::string(c.logLine).starts_with("Exception: ")) {
        // Three opening lines, the exception and three closing lines make 7. The exception sits at
        // index 3, where a good run logs its directory.
        ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
        EXPECT_TRUE(lines[3].starts_with(c.logLine)) << lines[3];
    }
}

// The last argument turns `what` into part of the test's name, so each `what` must be unique and
// consist of letters, digits and underscores, as gtest demands.
INSTANTIATE_TEST_SUITE_P(
    Table, UploadFailure,
    ::testing::Values(
        FailureCase{
            "refused_login",
            [](FtpSettings& f, DefaultFtpServer&, const FtpServers&) { f.senha = "errada"; },
            "Exception: Login recusado pelo servidor: 530", "Login recusado pelo servidor: 530",
            true},
        FailureCase{"refused_STOR",
                    [](FtpSettings& f, DefaultFtpServer&, const FtpServers& s) {
                        // This user can log in and enter the folder; the refusal comes at STOR.
                        // The log line is therefore that of a failed transfer, not an "Exception:
                        // ".
                        f.usuario = s.readonlyUser;
                    },
                    "Falha no envio: STOR recusado: 550", "STOR recusado: 550", true},
        // The configured folder is missing and the user may not make it: the upload fails with
        // the server's answer instead of landing in the login folder.
        FailureCase{"folder_cannot_be_made",
                    [](FtpSettings& f, DefaultFtpServer&, const FtpServers& s) {
                        f.usuario = s.readonlyUser;
                        // SetUp made the folder itself, so "nova" is the one level missing, and
                        // creating it is what the server refuses.
                        f.pasta += "/nova/";
                    },
                    "Exception: Não foi possível criar a pasta ", "Não foi possível criar a pasta ",
                    true},
        FailureCase{
            "full_disk",
            [](FtpSettings& f, DefaultFtpServer&, const FtpServers& s) { f.usuario = s.fullUser; },
            "Apagando arquivo incompleto do servidor", "", true},
        FailureCase{
            "server_gone_midway",
            [](FtpSettings& f, DefaultFtpServer&, const FtpServers& s) { f.usuario = s.dropUser; },
            "Falha no envio: ", "STOR: ", false},
        FailureCase{
            "short_copy_confirmed_by_the_server",
            [](FtpSettings& f, DefaultFtpServer&, const FtpServers& s) { f.usuario = s.shortUser; },
            "Falha no envio: o servidor guardou 1048576 bytes de 3145728",
            "o servidor guardou 1048576 bytes de 3145728", true},
        // A multi-line SIZE answer is read on its last line: the half copy is seen.
        FailureCase{
            "half_copy_with_a_multi_line_size",
            [](FtpSettings& f, DefaultFtpServer&, const FtpServers& s) { f.usuario = s.halfUser; },
            "Falha no envio: o servidor guardou 1048576 bytes de 3145728",
            "o servidor guardou 1048576 bytes de 3145728", true},
        FailureCase{"size_that_cannot_be_read",
                    [](FtpSettings& f, DefaultFtpServer&, const FtpServers& s) {
                        // A 213 without a number fails the upload, because the size stays
                        // unconfirmed. That differs from a server that does not know SIZE at all,
                        // where the scripted-server tests expect the upload to succeed.
                        f.usuario = s.unreadableSizeUser;
                    },
                    "Falha no envio: tamanho não confirmado pelo servidor: 213 abc",
                    "tamanho não confirmado pelo servidor: 213 abc", true},
        FailureCase{"rename_refused",
                    [](FtpSettings& f, DefaultFtpServer&, const FtpServers& s) {
                        // The file has arrived whole by then and just its final name is missing.
                        // The temporary copy is deleted, and the older copy under the name stays
                        // as it was.
                        f.usuario = s.noRenameUser;
                    },
                    "Apagando arquivo temporário do servidor", "RNFR recusado: 550", true},
        FailureCase{"line_break_in_the_password",
                    [](FtpSettings& f, DefaultFtpServer&, const FtpServers& s) {
                        // Sent as it stands, the CR LF would end the password's command and the
                        // server would read the rest as a second one, deleting the old archive
                        // this test has written. The expected outcome is a refusal before login,
                        // with that archive still there.
                        f.senha = s.password + "\r\nDELE bkp_01012020_1.zip";
                    },
                    "Exception: texto com quebra de linha não pode ser enviado ao servidor",
                    "texto com quebra de linha", true},
        FailureCase{
            "unreachable_host",
            [](FtpSettings& f, DefaultFtpServer&, const FtpServers&) { f.porta = closedPort(); },
            "Exception: Falha ao conectar em 127.0.0.1:", "Falha ao conectar em 127.0.0.1:", true},
        FailureCase{"non_numeric_port",
                    [](FtpSettings& f, DefaultFtpServer&, const FtpServers&) { f.porta = "21a"; },
                    "Exception: Porta FTP inválida: \"21a\"", "Porta FTP inválida", true},
        FailureCase{
            "no_server_configured",
            [](FtpSettings& f, DefaultFtpServer&, const FtpServers&) { f.servidor.clear(); },
            "Exception: Nenhum servidor FTP configurado", "Nenhum servidor FTP configurado", true}),
    [](const auto& info) { return std::string(info.param.what); });

// A server that will not rename onto a file: the older copy goes only once the new one is
// whole beside it, just before the second rename.
TEST_F(FtpServer, AnOlderCopyTheServerWillNotRenameOverGoesJustBeforeTheRename) {
    const std::string arquivo = archive(1, 200 * 1024);
    const std::string name = fileNameOf(arquivo);
    writeFile(serverFolder() / name, "older copy");
    // The retention is off in this run ("0" above), so the deletion found in the log can belong to
    // the replacement alone.
    FtpSettings ftp = configured("0");
    ftp.usuario = servers.noReplaceUser;

    const UploadResult result = send(arquivo, ftp);

    ASSERT_TRUE(result.sent) << result.reason;
    EXPECT_EQ(readFile(serverFolder() / name), readFile(arquivo));
    EXPECT_EQ(namesIn(serverFolder()), std::set<std::string>{name});
    const auto lines = ftpLog(arquivo);
    // The seven lines of a plain upload plus the deletion. It stands at index 5, after the start
    // of the transfer and before the success line, which fixes the order; the assertion also
    // guards the indexes below.
    ASSERT_EQ(lines.size(), 8u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(lines[4].starts_with("Iniciando o envio "));
    EXPECT_EQ(lines[5], "Apagando arquivo do servidor");
    EXPECT_EQ(lines[6], "Envio concluído com sucesso");
}

TEST_F(FtpServer, MissingLocalArchiveLogsSizeMinusOne) {
    // The path is built, but no file is written there. The run still connects and logs its steps,
    // with -1 in place of the size.
    const std::string arquivo = (local / "bkp_01012024_1.zip").string();
    EXPECT_FALSE(send(arquivo, configured("0")).sent);
    const auto lines = ftpLog(arquivo);
    EXPECT_TRUE(contains(lines, "Iniciando o envio " + arquivo + " tamanho -1 para "));
    EXPECT_EQ(lines.back(), "Sair.");
    // The failure leaves neither an empty archive nor a temporary copy on the server.
    EXPECT_TRUE(namesIn(serverFolder()).empty());
}

// A configured folder that is missing is made one level at a time, as for the default server.
TEST_F(FtpServer, MissingConfiguredFolderIsMadeLevelByLevel) {
    FtpSettings ftp = configured("0");
    // The blanks at both ends and the trailing slashes are dropped, while the blank inside "loja
    // 1" belongs to the name: the result is remote/clientes/loja 1, with two levels to create.
    ftp.pasta = " " + remote + "/clientes/loja 1// ";
    const std::string arquivo = archive(1, 1000);

    const UploadResult result = send(arquivo, ftp);

    ASSERT_TRUE(result.sent) << result.reason;
    EXPECT_EQ(readFile(serverFolder() / "clientes/loja 1" / fileNameOf(arquivo)),
              readFile(arquivo));
    EXPECT_EQ(ftpLog(arquivo).at(3), "Current FTP directory: /" + remote + "/clientes/loja 1");
}

// Age and day come from the dates in the names, and only this job's archives are judged:
// another job's archives of the day, a name dated ahead and yesterday's archive written "today"
// by the server's clock all stay.
TEST_F(FtpServer, RetentionJudgesTheJobsOwnArchivesByTheDatesInTheirNames) {
    const std::string today = dayDigits(0);
    // With seven days, `old` goes by age and `sameDay` because a newer archive of its day arrives.
    // `leftover` goes although it is five days old: a .part file does not get the days that whole
    // archives get. `threeDays` and `yesterday` are young enough, the db2 names have another
    // prefix, and `notOurs` has the prefix but no date.
    const std::string old = "bkp_01012020_1.zip", sameDay = "bkp_" + today + "_1.zip",
                      threeDays = "bkp_" + dayDigits(-3) + "_1.zip",
                      yesterday = "bkp_" + dayDigits(-1) + "_1.zip",
                      ahead = "bkp_" + dayDigits(3) + "_1.zip",
                      leftover = "bkp_" + dayDigits(-5) + "_1.zip.part",
                      otherToday = "db2_" + today + "_1.zip", otherOld = "db2_01012020_1.zip",
                      notOurs = "bkp_recente_1.zip";
    for (const std::string& name :
         {old, sameDay, threeDays, yesterday, ahead, leftover, otherToday, otherOld, notOurs})
        writeFile(serverFolder() / name, "x");
    touch(serverFolder() / ahead, "40 days ago"); // the listing's time never counts
    touch(serverFolder() / notOurs, "40 days ago");
    // A folder with an old time is neither deleted nor hidden: it shows up among the kept names.
    fs::create_directories(serverFolder() / "pasta velha");
    touch(serverFolder() / "pasta velha", "40 days ago");
    // Run 2, since run 1 of today is `sameDay`, the archive this upload makes superfluous.
    const std::string arquivo = archive(2, 5000);
    const std::string sent = fileNameOf(arquivo);

    const UploadResult result = send(arquivo, configured("7"));

    ASSERT_TRUE(result.sent) << result.reason;
    EXPECT_TRUE(result.retentionErrors.empty()) << ::testing::PrintToString(result.retentionErrors);
    EXPECT_EQ(namesIn(serverFolder()),
              (std::set<std::string>{threeDays, yesterday, ahead, otherToday, otherOld, notOurs,
                                     "pasta velha", sent}));
    // pyftpdlib lists in name order
    std::vector<std::string> expected{"Verificando arquivos para limpeza"};
    // The set sorts the three names the way the server lists them, so the expected deletions come
    // in the order of the log.
    for (const std::string& name : std::set<std::string>{old, sameDay, leftover})
        expected.push_back("Apagando " + name);
    expected.insert(expected.end(), {"Limpeza efetuada", "Arquivos mantidos"});
    // Read after the run, so these are the files that really remain, the new archive and the
    // folder among them, and the log's list of kept names has to match them.
    for (const std::string& name : namesIn(serverFolder()))
        expected.push_back(name);
    expected.push_back("Sair.");
    const auto lines = ftpLog(arquivo);
    // Six lines precede the retention: start, server, port, directory, start of sending, success.
    // The comparison covers everything after them, so an unexpected line fails it as well.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), expected);
}

// A target whose name begins with a blank: its old archive is deleted under its own name, and
// the one that differs by the blank alone (another job's) stays.
TEST_F(FtpServer, NamesWithLeadingBlanksAreDeletedUnderTheirOwnName) {
    const fs::path path = local / (" bkp_" + dayDigits(0) + "_1.zip");
    writeFile(path, randomBytes(100));
    // Both names carry the same date from 2020, so age does not tell them apart. The blank makes
    // them two jobs' archives, and losing it on the way would delete the wrong one.
    writeFile(serverFolder() / " bkp_01012020_1.zip", "x");
    writeFile(serverFolder() / "bkp_01012020_1.zip", "x");

    const UploadResult result = send(path.string(), configured("7"));

    ASSERT_TRUE(result.sent) << result.reason;
    EXPECT_TRUE(result.retentionErrors.empty()) << ::testing::PrintToString(result.retentionErrors);
    EXPECT_EQ(namesIn(serverFolder()),
              (std::set<std::string>{path.filename().string(), "bkp_01012020_1.zip"}));
}

// db1, db2 and db3 sending to one folder on one day keep one archive each.
TEST_F(FtpServer, JobsSharingAFolderKeepTheirArchivesOfTheDay) {
    // Each upload runs its own retention, so the third one meets two archives of the same day from
    // other jobs. The check after the loop would show a loss caused by any of the three.
    std::set<std::string> sent;
    for (const char* job : {"db1", "db2", "db3"}) {
        const fs::path path = local / (std::string(job) + "_" + dayDigits(0) + "_1.zip");
        writeFile(path, randomBytes(100));
        ASSERT_TRUE(send(path.string(), configured("7")).sent) << job;
        sent.insert(path.filename().string());
    }
    EXPECT_EQ(namesIn(serverFolder()), sent);
}

TEST_F(FtpServer, RetentionWithNothingToRemove) {
    const std::string arquivo = archive(1, 10);
    ASSERT_TRUE(send(arquivo, configured("7")).sent);
    const auto lines = ftpLog(arquivo);
    // The first six lines belong to the upload. Of the retention, the new archive is the one file
    // listed, and it is kept.
    const std::vector<std::string> tail(lines.begin() + 6, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Verificando arquivos para limpeza",
                                              "Não existem arquivos para limpeza",
                                              "Arquivos mantidos", fileNameOf(arquivo), "Sair."}));
}

TEST_F(FtpServer, OverlappingRunsEachHaveTheirOwnSessions) {
    fs::create_directories(serverFolder() / "a");
    fs::create_directories(serverFolder() / "b");
    // The two archives bear the same file name, so the second needs a local folder of its own, as
    // well as a folder of its own on the server.
    TempDir otherLocal;
    const std::string first = archive(1, 2 * 1024 * 1024);
    const std::string second = (otherLocal / fileNameOf(first)).string();
    // 3 MiB against 2 MiB: another size means another seed, so the contents differ and bytes
    // crossing from one session to the other would be noticed.
    writeFile(second, randomBytes(3 * 1024 * 1024));
    FtpSettings a = configured("7"), b = configured("7");
    a.pasta = remote + "/a";
    b.pasta = remote + "/b";
    // Each flag is written by one thread and read after the inner block has ended, where the
    // jthread destructors have joined both.
    bool storedA = false, storedB = false;
    {
        std::jthread runA([&] { storedA = send(first, a).sent; });
        std::jthread runB([&] { storedB = send(second, b).sent; });
    }
    EXPECT_TRUE(storedA);
    EXPECT_TRUE(storedB);
    EXPECT_EQ(readFile(serverFolder() / "a" / fileNameOf(first)), readFile(first));
    EXPECT_EQ(readFile(serverFolder() / "b" / fileNameOf(second)), readFile(second));
    EXPECT_EQ(ftpLog(first).back(), "Sair.");
    EXPECT_EQ(ftpLog(second).back(), "Sair.");
}

// The generations on the server: past LIMPARAPOS's days, the newest archive of each of the last
// weeks that have one stays, and the log says why. Archives 7 days apart are in weeks of their
// own whatever today's weekday.
TEST_F(FtpServer, RetentionKeepsTheWeeklyGenerations) {
    // The four are 10, 17, 24 and 31 days old, so all are past the seven days and just a
    // generation can save them. Today's archive takes the first of the three weeks, w1 and w2 take
    // the other two, and w3 and w4 go.
    const std::string w1 = "bkp_" + dayDigits(-10) + "_1.zip",
                      w2 = "bkp_" + dayDigits(-17) + "_1.zip",
                      w3 = "bkp_" + dayDigits(-24) + "_1.zip",
                      w4 = "bkp_" + dayDigits(-31) + "_1.zip";
    for (const std::string& name : {w1, w2, w3, w4})
        writeFile(serverFolder() / name, "x");
    const std::string arquivo = archive(1, 100);
    const std::string sent = fileNameOf(arquivo);
    FtpSettings ftp = configured("7");
    // With minimum and months at 0 no other rule can keep an archive, so what stays beyond the
    // seven days stays because of its week.
    ftp.geracoes = {.minimum = 0, .weeks = 3, .months = 0};

    const UploadResult result = send(arquivo, ftp);

    ASSERT_TRUE(result.sent) << result.reason;
    EXPECT_TRUE(result.retentionErrors.empty()) << ::testing::PrintToString(result.retentionErrors);
    EXPECT_EQ(namesIn(serverFolder()), (std::set<std::string>{sent, w1, w2}));
    const auto lines = ftpLog(arquivo);
    // Each line is looked up on its own, so the order in the log does not matter here. A name kept
    // as a generation is followed by its reason.
    for (const std::string& line :
         {"Apagando " + w3, "Apagando " + w4, w1 + " (o mais recente da semana)",
          w2 + " (o mais recente da semana)"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

// Builds a retention request by hand, so LimpaFtp can be run without an upload before it. The user
// is separate from the settings, and the seven days are set directly: limparApos is not read here.
RetentionRequest retentionOf(const FtpServers& servers, const std::string& user,
                             const FtpSettings& ftp, const std::string& sent) {
    RetentionRequest request;
    request.endpoint = {Transport::Ftp, "127.0.0.1", std::stoi(servers.port), user, ftp.senha};
    request.workingFolder = normalizaPastaFtp(MontaPastaFtp(ftp));
    request.archiveName = sent;
    const platform::LocalTime now = platform::systemClock().now();
    request.today = {now.year, now.month, now.day};
    request.days = 7;
    return request;
}

// A server that never answers PORT (here a user whose active mode is swallowed; in the field a
// firewall that drops the server's connect) must not hold the retention for the reply time-out,
// nor leave a late reply to be read as the answer to the passive retry.
TEST_F(FtpServer, SilentActiveModeFallsBackToPassiveOnANewSession) {
    const std::string old = "bkp_01012020_1.zip";
    writeFile(serverFolder() / old, "x");
    // The local file is made for the sake of its name. Nothing is uploaded; the archive is written
    // straight into the server's folder, where the retention expects to find it.
    const std::string sent = fileNameOf(archive(1, 100));
    writeFile(serverFolder() / sent, "today's archive");
    RetentionRequest request = retentionOf(servers, "mudo", configured("7"), sent);
    // The log message quotes this wait, so the 300 in the expected text has to change with it. The
    // short wait also keeps the test from lasting as long as the real limit.
    request.bounds.activeWait = std::chrono::milliseconds(300);
    FtpLog log;

    const auto problems = LimpaFtp(request, log, platform::systemClock(), {});

    EXPECT_TRUE(problems.empty());
    // The notice about the silent active mode comes first, then an ordinary retention. A fallback
    // is not a problem, so the returned list stays empty.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Listagem em modo ativo sem resposta (o servidor não abriu "
                                        "a conexão de dados em 300 ms), usando modo passivo em "
                                        "nova conexão",
                                        "Verificando arquivos para limpeza", "Apagando " + old,
                                        "Limpeza efetuada", "Arquivos mantidos", sent}));
    EXPECT_EQ(namesIn(serverFolder()), std::set<std::string>{sent});
}

TEST_F(FtpServer, RetentionThatCannotRunSaysWhy) {
    const std::string sent = fileNameOf(archive(1, 100));
    RetentionRequest request = retentionOf(servers, servers.user, configured("7"), sent);
    // Replaces the folder with one nobody has made, so the server answers 550 when the session
    // tries to enter it.
    request.workingFolder = remote + "/falta/";
    FtpLog log;

    const auto problems = LimpaFtp(request, log, platform::systemClock(), {});

    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].starts_with("Erro na limpeza: Não foi possível entrar na pasta " +
                                        remote + "/falta/ no servidor: 550"))
        << problems[0];
    // The returned problem is also the whole log: the retention stops before it announces a check,
    // so nothing is listed or deleted.
    EXPECT_EQ(log.lines(), std::vector<std::string>{problems[0]});
}

// Runs the same helpers against the second server. Its folder for the test is listingFolder();
// serverFolder() still points to the first server, so checks on files have to use the former.
class ScriptedServer : public FtpServer {
protected:
    void SetUp() override {
        FtpServer::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone. Without this
        // check the folder would be made from an empty listingRoot and `remote`.
        if (IsSkipped() || HasFailure())
            return;
        fs::create_directories(listingFolder());
    }
    fs::path listingFolder() const { return fs::path(servers.listingRoot) / remote; }
    FtpSettings scripted(const std::string& limparApos) const {
        // User and password are the same on both servers, so a change of port is enough to reach
        // the scripted one.
        FtpSettings ftp = configured(limparApos);
        ftp.porta = servers.listingPort;
        return ftp;
    }
};

TEST_F(ScriptedServer, BlankPaddedListingAfterPassiveFallbackWithoutSize) {
    const platform::LocalTime now = platform::systemClock().now();
    const std::string today = platform::formatDayDigits(now);
    const std::string arquivo = archive(2, 4096);
    const std::string sent = fileNameOf(arquivo);
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char todayStamp[32];
    // "%2d" pads the day with a blank, as ls does: "Dec  5 14:30" and not "Dec 05 14:30". The form
    // without a year is meant for recent files, which suits the current time.
    std::snprintf(todayStamp, sizeof todayStamp, "%s %2d %02d:%02d", months[now.month - 1], now.day,
                  now.hour, now.minute);
    const std::string old = "bkp_05112020_1.zip", sameDay = "bkp_" + today + "_1.zip",
                      other = "outro_" + today + "_1.zip";
    for (const std::string& name : {old, sameDay, other})
        writeFile(listingFolder() / name, "x");
    // This file's text is what the server answers to a listing, whatever the folder holds. The
    // archive about to be sent therefore has to be in it beforehand, and the files to be deleted
    // must exist on disk too, or their DELE would be refused.
    writeFile(listingFolder() / servers.listingName,
              "total 4\r\n"
              "drwxr-xr-x    2 ftp      ftp          4096 Nov  5  2020 pasta velha\r\n"
              "-rw-r--r--    1 ftp      ftp          1024 Nov  5  2020 " +
                  old +
                  "\r\n"
                  "-rw-r--r--    1 ftp      ftp          4096 " +
                  todayStamp + " " + sent +
                  "\r\n"
                  "-rw-r--r--    1 ftp      ftp          1024 " +
                  todayStamp + " " + sameDay +
                  "\r\n"
                  "-rw-r--r--    1 ftp      ftp          1024 " +
                  todayStamp + " " + other + "\r\n");

    ASSERT_TRUE(send(arquivo, scripted("7")).sent);

    EXPECT_EQ(readFile(listingFolder() / sent), readFile(arquivo));
    // The listing file stays on disk but is not a line of its own listing, so the retention
    // neither sees it nor logs it as kept.
    EXPECT_EQ(namesIn(listingFolder()), (std::set<std::string>{sent, other, servers.listingName}));
    const auto lines = ftpLog(arquivo);
    // Starts one line earlier than the other tests, at the success line, to show that a server
    // without SIZE adds no line and no failure before it. The kept names below follow the
    // listing's order, not the alphabet.
    const std::vector<std::string> tail(lines.begin() + 5, lines.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{
                  "Envio concluído com sucesso",
                  "Listagem em modo ativo recusada (500 Active mode is disabled here.), "
                  "usando modo passivo",
                  "Verificando arquivos para limpeza", "Apagando " + old, "Apagando " + sameDay,
                  "Limpeza efetuada", "Arquivos mantidos", "pasta velha", sent, other, "Sair."}));
}

// The file travels under its temporary name: a quit during the transfer leaves nothing under
// the archive's name, and the program does not wait on the server to clean up.
TEST_F(ScriptedServer, StopDuringUploadLeavesNoFileUnderTheName) {
    const std::string arquivo = archive(1, 16 * 1024 * 1024); // 16 s at the server's pace
    const fs::path onServer = listingFolder() / fileNameOf(arquivo);
    const fs::path travelling = listingFolder() / model::temporaryNameOf(fileNameOf(arquivo));
    std::stop_source quit;
    std::optional<UploadResult> result;
    const auto started = std::chrono::steady_clock::now();
    // The lambda takes no stop token, so `quit` is what reaches the upload, not the thread's own
    // token. `quit` and `result` are declared before the thread and so outlive it, even when an
    // assertion leaves the test early.
    std::jthread upload([&] { result = send(arquivo, scripted("7"), {}, quit.get_token()); });
    // Quit once the server has begun to receive.
    while (!(fs::exists(travelling) && fs::file_size(travelling) > 0) &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above gives up after 20 seconds; this tells a transfer that never began from one
    // that was interrupted.
    ASSERT_TRUE(fs::exists(travelling));
    // Taken before the request, so the measured time covers the whole reaction up to the thread's
    // end. The join must also come before `result` is read.
    const auto quitting = std::chrono::steady_clock::now();
    quit.request_stop();
    upload.join();
    const auto took = std::chrono::steady_clock::now() - quitting;

    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->sent);
    EXPECT_EQ(result->reason, "interrompido: o programa está sendo encerrado");
    EXPECT_LT(took, std::chrono::seconds(5)); // far below the transfer's 16 s or any time-out
    EXPECT_FALSE(fs::exists(onServer));
    const auto lines = ftpLog(arquivo);
    EXPECT_TRUE(contains(lines, "Falha no envio: interrompido"));
    // The log names what stays behind, since nobody deletes it during the shutdown.
    EXPECT_TRUE(contains(lines, "Arquivo temporário deixado no servidor: " +
                                    model::temporaryNameOf(fileNameOf(arquivo))));
    EXPECT_EQ(lines.back(), "Sair.");
}

TEST_F(FtpServer, StopBeforeTheSessionEndsItAtOnce) {
    const std::string arquivo = archive(1, 100);
    std::stop_source quit;
    // Requested before send() is called, so the token is already set when the session would open.
    // The run ends as a failed connection, with its log closed as usual and nothing on the server.
    quit.request_stop();
    EXPECT_FALSE(send(arquivo, configured("7"), {}, quit.get_token()).sent);
    const auto lines = ftpLog(arquivo);
    EXPECT_TRUE(contains(lines, "Exception: Falha ao conectar em 127.0.0.1:"))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(lines.back(), "Sair.");
    EXPECT_TRUE(namesIn(serverFolder()).empty());
}

// A file the server will not delete is logged with its answer, and the retention goes on to
// the next one and says it ended incomplete; the upload itself stands.
TEST_F(ScriptedServer, RefusedDeleteIsLoggedAndTheRetentionGoesOn) {
    const std::string arquivo = archive(1, 100);
    // Listed, but not there: the server refuses their DELE. The third one is there.
    writeFile(listingFolder() / "bkp_07112020_1.zip", "x");
    // The scripted listing names three archives, while the folder holds the third alone. The two
    // missing ones come first, so the last deletion proves that the loop went on after both
    // refusals.
    writeFile(listingFolder() / servers.listingName,
              "-rw-r--r-- 1 ftp ftp 1 Nov  5  2020 bkp_05112020_1.zip\r\n"
              "-rw-r--r-- 1 ftp ftp 1 Nov  6  2020 bkp_06112020_1.zip\r\n"
              "-rw-r--r-- 1 ftp ftp 1 Nov  7  2020 bkp_07112020_1.zip\r\n");

    const UploadResult result = send(arquivo, scripted("7"));

    // The archive has arrived, so `sent` stays true; trouble in the retention is reported through
    // retentionErrors alone.
    EXPECT_TRUE(result.sent);
    // One entry per refused deletion, asserted before the entries are indexed here and in the
    // expected log.
    ASSERT_EQ(result.retentionErrors.size(), 2u);
    EXPECT_TRUE(
        result.retentionErrors[0].starts_with("Não foi possível apagar bkp_05112020_1.zip: 550 "))
        << result.retentionErrors[0];
    const auto lines = ftpLog(arquivo);
    // The nine lines from the start of the check to "Sair.". Each error follows the deletion it
    // belongs to, word for word as in the result, and the closing count of 2 matches the entries.
    // No name is listed as kept, because the scripted listing holds just the three condemned ones.
    const std::vector<std::string> tail(lines.end() - 9, lines.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{
                  "Verificando arquivos para limpeza", "Apagando bkp_05112020_1.zip",
                  result.retentionErrors[0], "Apagando bkp_06112020_1.zip",
                  result.retentionErrors[1], "Apagando bkp_07112020_1.zip", "Limpeza efetuada",
                  "Limpeza incompleta: 2 arquivo(s) não apagado(s)", "Sair."}));
    EXPECT_TRUE(fs::exists(listingFolder() / fileNameOf(arquivo)));
    EXPECT_FALSE(fs::exists(listingFolder() / "bkp_07112020_1.zip"));
}

} // namespace
} // namespace vardelo::offsite
