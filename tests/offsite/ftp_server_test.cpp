// The upload and the retention against the real FTP servers that ./test starts on 127.0.0.1
// (tests/servers/servers.sh): a pyftpdlib server whose folder is on this machine, with users
// that are refused STOR, hit a full disk or lose the server midway, and a second one with a
// scripted listing that refuses active mode, knows no SIZE and receives slowly.
#include "offsite/envia_ftp.h"
#include "offsite/ftp_error.h"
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

struct FtpServers {
    std::string port, user, password, root, readonlyUser, fullUser, dropUser, shortUser;
    std::string listingPort, listingRoot, listingName;
};

std::optional<FtpServers> serversFromEnvironment() {
    FtpServers s;
    const std::pair<const char*, std::string*> wanted[] = {
        {"VARDELO_FTP_PORT", &s.port},
        {"VARDELO_FTP_USER", &s.user},
        {"VARDELO_FTP_PASSWORD", &s.password},
        {"VARDELO_FTP_ROOT", &s.root},
        {"VARDELO_FTP_READONLY_USER", &s.readonlyUser},
        {"VARDELO_FTP_FULL_USER", &s.fullUser},
        {"VARDELO_FTP_DROP_USER", &s.dropUser},
        {"VARDELO_FTP_SHORT_USER", &s.shortUser},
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

std::string uniqueName() {
    static std::atomic<int> counter{0};
    return "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

std::string randomBytes(std::size_t size) {
    std::mt19937_64 generator(size);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

void touch(const fs::path& file, const std::string& when) {
    const auto outcome =
        platform::runChildProcess({"touch", {"-d", when, file.string()}, {}, {}, {}});
    ASSERT_TRUE(outcome.succeeded()) << "touch -d " << when << " " << file;
}

// A loopback port that nothing listens on.
std::string closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return std::to_string(ntohs(address.sin_port));
}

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

bool contains(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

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
        if (!remote.empty()) {
            std::error_code ignored;
            fs::remove_all(fs::path(servers.root) / remote, ignored);
            fs::remove_all(fs::path(servers.listingRoot) / remote, ignored);
        }
    }

    fs::path serverFolder() const { return fs::path(servers.root) / remote; }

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
        const std::string name = "bkp_" + platform::formatDayDigits(platform::systemClock().now()) +
                                 "_" + std::to_string(n) + ".zip";
        const fs::path path = local / name;
        writeFile(path, randomBytes(size));
        return path.string();
    }

    bool send(const std::string& arquivo, const FtpSettings& ftp,
              const DefaultFtpServer& padrao = {}, std::stop_token stop = {}) {
        return EnviaFtp(arquivo, MontaPastaFtp(ftp), ftp, padrao, platform::systemClock(), stop);
    }

    std::vector<std::string> ftpLog(const std::string& arquivo) const {
        return linesOf(readFile(ftpLogPath(arquivo)));
    }

    FtpServers servers;
    std::string remote;
    TempDir local;
};

TEST_F(FtpServer, StoresTheArchiveByteForByteAndLogsTheEightLines) {
    const std::string arquivo = archive(1, 3 * 1024 * 1024 + 17);
    const std::string name = fileNameOf(arquivo);
    writeFile(serverFolder() / name, "an older, longer copy under the same name: replaced");

    ASSERT_TRUE(send(arquivo, configured("0")));

    EXPECT_EQ(readFile(serverFolder() / name), readFile(arquivo));
    EXPECT_EQ(ftpLog(arquivo),
              (std::vector<std::string>{
                  "Iniciando", "Servidor conectado 127.0.0.1", "Porta usada " + servers.port,
                  "Current FTP directory: /" + remote, "Apagando arquivo do servidor",
                  "Iniciando o envio " + arquivo + " tamanho " +
                      std::to_string(3 * 1024 * 1024 + 17) + " para " + remote + "/" + name,
                  "Envio concluído com sucesso", "Sair."}));
    EXPECT_TRUE(fs::exists(arquivo));
}

TEST_F(FtpServer, DefaultServerCreatesItsFolderLevelByLevel) {
    fs::create_directories(serverFolder() / "base");
    FtpSettings ftp;
    ftp.pasta = "loja/1"; // the folder rule drops the slash: loja1
    ftp.limparApos = "0";
    const DefaultFtpServer padrao{"127.0.0.1", servers.port, servers.user, servers.password,
                                  "/" + remote + "/base/"};
    const std::string arquivo = archive(1, 1000);
    const std::string folder = "/" + remote + "/base/backupclientes/brintal/loja1";

    ASSERT_TRUE(send(arquivo, ftp, padrao));

    EXPECT_EQ(readFile(serverFolder() / "base/backupclientes/brintal/loja1" / fileNameOf(arquivo)),
              readFile(arquivo));
    const auto lines = ftpLog(arquivo);
    EXPECT_EQ(lines.at(3), "Current FTP directory: " + folder);
    EXPECT_EQ(lines.at(5), "Iniciando o envio " + arquivo + " tamanho 1000 para " + folder + "/" +
                               fileNameOf(arquivo));

    // Once there, the folder is found by the probe and used again.
    const std::string second = archive(2, 2000);
    ASSERT_TRUE(send(second, ftp, padrao));
    EXPECT_EQ(namesIn(serverFolder() / "base/backupclientes/brintal/loja1"),
              (std::set<std::string>{fileNameOf(arquivo), fileNameOf(second)}));
}

struct FailureCase {
    const char* what;
    std::function<void(FtpSettings&, DefaultFtpServer&, const FtpServers&)> setUp;
    const char* logLine; // a line of the FTP log that begins with this
    bool partialRemoved; // nothing under the archive's name stays on the server
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}

class UploadFailure : public FtpServer, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UploadFailure, EndsFalseKeepsTheLocalArchiveAndDeletesNothingElse) {
    const FailureCase& c = GetParam();
    FtpSettings ftp = configured("7");
    DefaultFtpServer padrao;
    c.setUp(ftp, padrao, servers);
    const fs::path old = serverFolder() / "bkp_01012020_1.zip";
    writeFile(old, "an old archive that retention would remove after a good upload");
    touch(old, "30 days ago");
    const std::string arquivo = archive(1, 3 * 1024 * 1024);
    const std::string contents = readFile(arquivo);

    EXPECT_FALSE(send(arquivo, ftp, padrao));

    EXPECT_EQ(readFile(arquivo), contents);
    EXPECT_TRUE(fs::exists(old));
    if (c.partialRemoved) {
        EXPECT_FALSE(fs::exists(serverFolder() / fileNameOf(arquivo)));
    }
    const auto lines = ftpLog(arquivo);
    EXPECT_TRUE(contains(lines, c.logLine)) << c.logLine << "\n" << ::testing::PrintToString(lines);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "Erro enviado arquivo");
    EXPECT_EQ(lines[lines.size() - 2],
              "Limpeza não executada: o arquivo não chegou inteiro ao servidor");
    EXPECT_EQ(lines.back(), "Sair.");
}

INSTANTIATE_TEST_SUITE_P(
    Table, UploadFailure,
    ::testing::Values(
        FailureCase{
            "refused_login",
            [](FtpSettings& f, DefaultFtpServer&, const FtpServers&) { f.senha = "errada"; },
            "Exception: Login recusado pelo servidor: 530", true},
        FailureCase{"refused_STOR",
                    [](FtpSettings& f, DefaultFtpServer&, const FtpServers& s) {
                        f.usuario = s.readonlyUser;
                    },
                    "Falha no envio: STOR recusado: 550", true},
        FailureCase{
            "full_disk",
            [](FtpSettings& f, DefaultFtpServer&, const FtpServers& s) { f.usuario = s.fullUser; },
            "Apagando arquivo incompleto do servidor", true},
        FailureCase{
            "server_gone_midway",
            [](FtpSettings& f, DefaultFtpServer&, const FtpServers& s) { f.usuario = s.dropUser; },
            "Falha no envio: ", false},
        FailureCase{
            "short_copy_confirmed_by_the_server",
            [](FtpSettings& f, DefaultFtpServer&, const FtpServers& s) { f.usuario = s.shortUser; },
            "Falha no envio: o servidor guardou 1048576 bytes de 3145728", true},
        FailureCase{"line_break_in_the_password",
                    [](FtpSettings& f, DefaultFtpServer&, const FtpServers& s) {
                        f.senha = s.password + "\r\nDELE bkp_01012020_1.zip";
                    },
                    "Exception: texto com quebra de linha não pode ser enviado ao servidor", true},
        FailureCase{
            "unreachable_host",
            [](FtpSettings& f, DefaultFtpServer&, const FtpServers&) { f.porta = closedPort(); },
            "Exception: Falha ao conectar em 127.0.0.1:", true},
        FailureCase{"non_numeric_port",
                    [](FtpSettings& f, DefaultFtpServer&, const FtpServers&) { f.porta = "21a"; },
                    "Exception: Porta FTP inválida: \"21a\"", true},
        FailureCase{
            "no_server_configured",
            [](FtpSettings& f, DefaultFtpServer&, const FtpServers&) { f.servidor.clear(); },
            "Exception: Nenhum servidor FTP configurado", true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(FtpServer, MissingLocalArchiveLogsSizeMinusOne) {
    const std::string arquivo = (local / "bkp_01012024_1.zip").string();
    EXPECT_FALSE(send(arquivo, configured("0")));
    const auto lines = ftpLog(arquivo);
    EXPECT_TRUE(contains(lines, "Iniciando o envio " + arquivo + " tamanho -1 para "));
    EXPECT_EQ(lines.back(), "Sair.");
    EXPECT_TRUE(namesIn(serverFolder()).empty());
}

TEST_F(FtpServer, RetentionRemovesOnlyOldAndSameDayArchives) {
    const std::string today = platform::formatDayDigits(platform::systemClock().now());
    const std::string oldArchive = "bkp_01012020_1.zip";
    const std::string recentArchive = "bkp_recente_1.zip"; // not an archive name: kept anyway
    const std::string weekOld = "bkp_03012020_1.zip";
    const std::string sameDay = "bkp_" + today + "_1.zip";
    writeFile(serverFolder() / oldArchive, "x");
    touch(serverFolder() / oldArchive, "8 days ago");
    writeFile(serverFolder() / weekOld, "x");
    touch(serverFolder() / weekOld, "3 days ago");
    writeFile(serverFolder() / recentArchive, "x");
    touch(serverFolder() / recentArchive, "40 days ago");
    writeFile(serverFolder() / sameDay, "the day's first run");
    fs::create_directories(serverFolder() / "pasta velha");
    touch(serverFolder() / "pasta velha", "40 days ago");
    const std::string arquivo = archive(2, 5000);
    const std::string sent = fileNameOf(arquivo);

    ASSERT_TRUE(send(arquivo, configured("7")));

    EXPECT_EQ(namesIn(serverFolder()),
              (std::set<std::string>{weekOld, recentArchive, "pasta velha", sent}));
    const auto lines = ftpLog(arquivo);
    // pyftpdlib lists in name order
    const std::vector<std::string> tail(lines.begin() + 7, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Verificando arquivos para limpeza",
                                              "Apagando " + oldArchive, "Apagando " + sameDay,
                                              "Limpeza efetuada", "Arquivos mantidos", weekOld,
                                              sent, recentArchive, "pasta velha", "Sair."}));
}

TEST_F(FtpServer, RetentionWithNothingToRemove) {
    const std::string arquivo = archive(1, 10);
    ASSERT_TRUE(send(arquivo, configured("7")));
    const auto lines = ftpLog(arquivo);
    const std::vector<std::string> tail(lines.begin() + 7, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Verificando arquivos para limpeza",
                                              "Não existem arquivos para limpeza",
                                              "Arquivos mantidos", fileNameOf(arquivo), "Sair."}));
}

TEST_F(FtpServer, OverlappingRunsEachHaveTheirOwnSessions) {
    fs::create_directories(serverFolder() / "a");
    fs::create_directories(serverFolder() / "b");
    TempDir otherLocal;
    const std::string first = archive(1, 2 * 1024 * 1024);
    const std::string second = (otherLocal / fileNameOf(first)).string();
    writeFile(second, randomBytes(3 * 1024 * 1024));
    FtpSettings a = configured("7"), b = configured("7");
    a.pasta = remote + "/a";
    b.pasta = remote + "/b";
    bool storedA = false, storedB = false;
    {
        std::jthread runA([&] { storedA = send(first, a); });
        std::jthread runB([&] { storedB = send(second, b); });
    }
    EXPECT_TRUE(storedA);
    EXPECT_TRUE(storedB);
    EXPECT_EQ(readFile(serverFolder() / "a" / fileNameOf(first)), readFile(first));
    EXPECT_EQ(readFile(serverFolder() / "b" / fileNameOf(second)), readFile(second));
    EXPECT_EQ(ftpLog(first).back(), "Sair.");
    EXPECT_EQ(ftpLog(second).back(), "Sair.");
}

// A server that never answers PORT (here a user whose active mode is swallowed; in the field a
// firewall that drops the server's connect) must not hold the retention for the reply time-out,
// nor leave a late reply to be read as the answer to the passive retry.
TEST_F(FtpServer, SilentActiveModeFallsBackToPassiveOnANewSession) {
    const std::string old = "bkp_01012020_1.zip";
    writeFile(serverFolder() / old, "x");
    touch(serverFolder() / old, "8 days ago");
    const std::string sent = fileNameOf(archive(1, 100));
    writeFile(serverFolder() / sent, "today's archive");
    const FtpSettings ftp = configured("7");
    RetentionRequest request{"127.0.0.1",
                             ftp.porta,
                             "mudo",
                             ftp.senha,
                             MontaPastaFtp(ftp),
                             sent,
                             platform::formatDate(platform::systemClock().now()),
                             7};
    request.activeModeWait = std::chrono::milliseconds(300);
    FtpLog log;

    LimpaFtp(request, log, platform::systemClock(), {});

    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Listagem em modo ativo sem resposta (o servidor não abriu "
                                        "a conexão de dados em 300 ms), usando modo passivo em "
                                        "nova conexão",
                                        "Verificando arquivos para limpeza", "Apagando " + old,
                                        "Limpeza efetuada", "Arquivos mantidos", sent}));
    EXPECT_EQ(namesIn(serverFolder()), std::set<std::string>{sent});
}

class ScriptedServer : public FtpServer {
protected:
    void SetUp() override {
        FtpServer::SetUp();
        if (IsSkipped())
            return;
        fs::create_directories(listingFolder());
    }
    fs::path listingFolder() const { return fs::path(servers.listingRoot) / remote; }
    FtpSettings scripted(const std::string& limparApos) const {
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
    std::snprintf(todayStamp, sizeof todayStamp, "%s %2d %02d:%02d", months[now.month - 1], now.day,
                  now.hour, now.minute);
    const std::string old = "bkp_05112020_1.zip", other = "outro_" + today + "_1.zip";
    for (const std::string& name : {old, other})
        writeFile(listingFolder() / name, "x");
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
                  todayStamp + " " + other + "\r\n");

    ASSERT_TRUE(send(arquivo, scripted("7")));

    EXPECT_EQ(readFile(listingFolder() / sent), readFile(arquivo));
    EXPECT_EQ(namesIn(listingFolder()), (std::set<std::string>{sent, servers.listingName}));
    const auto lines = ftpLog(arquivo);
    const std::vector<std::string> tail(lines.begin() + 6, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Envio concluído com sucesso",
                        "Listagem em modo ativo recusada (500 Active mode is disabled here.), "
                        "usando modo passivo",
                        "Verificando arquivos para limpeza", "Apagando " + old, "Apagando " + other,
                        "Limpeza efetuada", "Arquivos mantidos", "pasta velha", sent, "Sair."}));
}

TEST_F(ScriptedServer, StopDuringUploadLeavesNoFileUnderTheName) {
    const std::string arquivo = archive(1, 16 * 1024 * 1024); // 16 s at the server's pace
    const fs::path onServer = listingFolder() / fileNameOf(arquivo);
    std::stop_source quit;
    std::optional<bool> result;
    const auto started = std::chrono::steady_clock::now();
    std::jthread upload([&] { result = send(arquivo, scripted("7"), {}, quit.get_token()); });
    // Quit once the server has begun to receive.
    while (!(fs::exists(onServer) && fs::file_size(onServer) > 0) &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(onServer));
    // The bound starts at the stop: connecting and logging in are not part of it.
    const auto stopped = std::chrono::steady_clock::now();
    quit.request_stop();
    upload.join();
    const auto took = std::chrono::steady_clock::now() - stopped;

    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    EXPECT_LT(took, std::chrono::seconds(10)); // far below the transfer's 16 s or any time-out
    EXPECT_FALSE(fs::exists(onServer));
    const auto lines = ftpLog(arquivo);
    EXPECT_TRUE(contains(lines, "Falha no envio: interrompido"));
    EXPECT_TRUE(contains(lines, "Apagando arquivo incompleto do servidor"));
    EXPECT_EQ(lines.back(), "Sair.");
}

TEST_F(FtpServer, StopBeforeTheSessionEndsItAtOnce) {
    const std::string arquivo = archive(1, 100);
    std::stop_source quit;
    quit.request_stop();
    EXPECT_FALSE(send(arquivo, configured("7"), {}, quit.get_token()));
    const auto lines = ftpLog(arquivo);
    EXPECT_TRUE(contains(lines, "Exception: Falha ao conectar em 127.0.0.1:"))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(lines.back(), "Sair.");
    EXPECT_TRUE(namesIn(serverFolder()).empty());
}

TEST_F(ScriptedServer, RefusedDeleteEndsTheRetentionWithAnErrorAfterTheLog) {
    const std::string arquivo = archive(1, 100);
    // Listed, but not there: the server refuses its DELE.
    writeFile(listingFolder() / servers.listingName,
              "-rw-r--r-- 1 ftp ftp 1 Nov  5  2020 bkp_05112020_1.zip\r\n"
              "-rw-r--r-- 1 ftp ftp 1 Nov  6  2020 bkp_06112020_1.zip\r\n");
    EXPECT_THROW(send(arquivo, scripted("7")), FtpError);
    const auto lines = ftpLog(arquivo);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "Verificando arquivos para limpeza");
    EXPECT_EQ(lines[lines.size() - 2], "Apagando bkp_05112020_1.zip");
    EXPECT_EQ(lines.back(), "Sair.");
    EXPECT_TRUE(fs::exists(listingFolder() / fileNameOf(arquivo)));
}

} // namespace
} // namespace vardelo::offsite
