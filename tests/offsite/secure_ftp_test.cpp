// The off-site copy over FTPS and SFTP against the real servers ./test starts on 127.0.0.1
// (tests/servers/servers.sh): vsftpd demanding TLS on login and data with its default session
// reuse requirement and a self-signed certificate, and OpenSSH's sshd with its own host key,
// a user logging in by password and one by key. Their folders are on this machine.
#include "offsite/envia_ftp.h"
#include "offsite/ftp_error.h"
#include "offsite/ftp_listing.h"
#include "offsite/ftp_log.h"
#include "offsite/remote_folder.h"
#include "offsite/server_pin.h"
#include "platform/clock.h"
#include "support/ci_skip.h"
#include "support/temp_dir.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <pwd.h>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::offsite {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// An unset variable reads as an empty string, the same as one set to nothing, so callers test with
// empty(). Building a std::string straight from getenv's null would be undefined behaviour.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The process id keeps test processes that run at once apart, and the counter keeps tests within
// one process apart: process 4242 gets "s4242_0", then "s4242_1".
std::string uniqueName() {
    static std::atomic<int> counter{0};
    return "s" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

// Looks at one level and counts folders as well as files, so a leftover ".part" of either kind
// shows up. The set makes comparisons independent of directory order. A missing folder throws.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Each search resumes one character after the last hit, so overlapping hits count too: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A folder in a server user's home that the user owns, as if the server had made it.
fs::path ownedFolder(const std::string& home, const std::string& user, const std::string& name) {
    // create_directories may make several levels, but the chown below reaches the last one alone:
    // for "s4242_0/loja 1" the outer "s4242_0" stays with the account running the tests. An
    // unknown user leaves the owner as it was.
    const fs::path folder = fs::path(home) / name;
    fs::create_directories(folder);
    if (const passwd* account = ::getpwnam(user.c_str()))
        (void)::chown(folder.c_str(), account->pw_uid, account->pw_gid);
    return folder;
}

// The helpers below fill this by position and each field is a string, so two values in the wrong
// order would still compile. An empty keyFile goes with a login by password; an empty password
// goes with a login by key.
struct Server {
    std::string transport, port, user, password, home, fingerprint, keyFile;
};

// Gives each test a folder name of its own on the servers, a local temporary folder, and settings
// built from the environment. The uploads go through a server, while the checks read the server's
// folders directly from disk.
class SecureServer : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"VARDELO_FTPS_PORT", "VARDELO_SFTP_PORT"})
            if (environment(name).empty())
                VARDELO_SKIP_OR_FAIL("VARDELO_FTPS_*/VARDELO_SFTP_* not set: run ./test, or "
                                     "tests/servers/start-servers.sh -- ctest ...");
        // The name is drawn once per test, not once per table row. Rows that use the same home
        // therefore share this folder, which is why the loops remove it at the end of each pass.
        remote = uniqueName();
    }
    void TearDown() override {
        // A failing ASSERT leaves a test before its own clean-up, so the folder is removed here
        // from each home as well. The error code keeps a failed removal from throwing.
        std::error_code ignored;
        for (const char* home : {"VARDELO_FTPS_HOME", "VARDELO_SFTP_HOME", "VARDELO_SFTP_KEY_HOME"})
            if (!environment(home).empty())
                fs::remove_all(fs::path(environment(home)) / remote, ignored);
    }

    static Server ftps() {
        return {"ftps",
                environment("VARDELO_FTPS_PORT"),
                environment("VARDELO_FTPS_USER"),
                environment("VARDELO_FTPS_PASSWORD"),
                environment("VARDELO_FTPS_HOME"),
                environment("VARDELO_FTPS_FINGERPRINT"),
                ""};
    }
    static Server sftpByPassword() {
        return {"sftp",
                environment("VARDELO_SFTP_PORT"),
                environment("VARDELO_SFTP_USER"),
                environment("VARDELO_SFTP_PASSWORD"),
                environment("VARDELO_SFTP_HOME"),
                environment("VARDELO_SFTP_FINGERPRINT"),
                ""};
    }
    // The same server as sftpByPassword, hence the same port and fingerprint, but another account
    // with its own home. Checks on disk must use this home.
    static Server sftpByKey() {
        return {"sftp",
                environment("VARDELO_SFTP_PORT"),
                environment("VARDELO_SFTP_KEY_USER"),
                "",
                environment("VARDELO_SFTP_KEY_HOME"),
                environment("VARDELO_SFTP_FINGERPRINT"),
                environment("VARDELO_SFTP_KEY")};
    }

    // Starts from settings that should work, pin included, so a test changes just the field it is
    // about. The folder is relative to the user's home and has two levels, the second with a space
    // in its name, for example "s4242_0/loja 1".
    FtpSettings configured(const Server& server, const std::string& limparApos = "7") const {
        FtpSettings ftp;
        ftp.servidor = "127.0.0.1";
        ftp.porta = server.port;
        ftp.usuario = server.user;
        ftp.senha = server.password;
        ftp.pasta = remote + "/loja 1";
        ftp.limparApos = limparApos;
        ftp.transporte = server.transport;
        ftp.impressao = server.fingerprint;
        ftp.chaveSsh = server.keyFile;
        return ftp;
    }

    // The name holds today's date, so calls on the same day write the same local path and a later
    // call replaces the earlier file. The content depends on the size alone: two calls with one
    // size give identical bytes.
    std::string archive(std::size_t size) {
        const fs::path path =
            local / ("bkp_" + platform::formatDayDigits(platform::systemClock().now()) + "_1.zip");
        std::string bytes(size, '\0');
        // Byte 1 is 7919 >> 3 = 989, cut to 221; byte 2 is 1979, cut to 187. Because 7919 is odd,
        // each run of 2048 bytes holds all 256 values eight times, CR, LF and zero among them, so
        // a transfer that converted line ends would change the file.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7919) >> 3);
        writeFile(path, bytes);
        return path.string();
    }

    // Runs the whole upload flow rather than one session step. Refusals come back in the result,
    // as sent == false with a reason, so the tests inspect it instead of catching exceptions.
    UploadResult send(const std::string& arquivo, const FtpSettings& ftp) {
        return EnviaFtp(arquivo, MontaPastaFtp(ftp), ftp, {}, platform::systemClock(), {});
    }

    // Name of this test's folder, relative to whichever user's home the test works in.
    std::string remote;
    TempDir local;
};

// The copy goes whole under its name, old archives go, the log reads as for plain FTP.
TEST_F(SecureServer, StoresTheArchiveAndKeepsTheRetentionOverEachTransport) {
    const struct {
        const char* what;
        Server server;
    } cases[] = {
        {"FTPS with the pin", ftps()},
        {"SFTP by password", sftpByPassword()},
        {"SFTP by key", sftpByKey()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made beforehand and handed to the login user, because the retention has to delete a file
        // inside it, and that needs write access to the folder.
        const fs::path folder = ownedFolder(c.server.home, c.server.user, remote + "/loja 1");
        // Two old files with the same date: the one sharing the archive's "bkp" prefix must go,
        // the one with another prefix must stay. That shows the retention goes by the job's name
        // and not by age alone.
        writeFile(folder / "bkp_01012020_1.zip", "old");
        writeFile(folder / "outro_01012020_1.zip", "another job's");
        // 3145739 bytes, an odd number, so the copy cannot end on an even block boundary and a
        // lost short tail would show in the comparison.
        const std::string arquivo = archive(3 * 1024 * 1024 + 11);
        const std::string name = fs::path(arquivo).filename().string();

        const UploadResult result = send(arquivo, configured(c.server));

        ASSERT_TRUE(result.sent) << result.reason;
        EXPECT_TRUE(result.retentionErrors.empty())
            << ::testing::PrintToString(result.retentionErrors);
        EXPECT_EQ(readFile(folder / name), readFile(arquivo));
        // The exact set proves three things at once: the old archive is gone, the other job's file
        // is still there, and no temporary ".part" remains.
        EXPECT_EQ(namesIn(folder), (std::set<std::string>{name, "outro_01012020_1.zip"}));
        const std::string log = readFile(ftpLogPath(arquivo));
        // The lines are searched as one joined string, so they must follow each other directly and
        // in this order. Finding each by itself would not show that.
        EXPECT_NE(log.find("Porta usada " + c.server.port + "\r\nCurrent FTP directory: " +
                           c.server.home + "/" + remote + "/loja 1\r\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("Envio concluído com sucesso\r\nVerificando arquivos para limpeza\r\n"
                           "Apagando bkp_01012020_1.zip\r\nLimpeza efetuada\r\n"),
                  std::string::npos)
            << log;
        fs::remove_all(fs::path(c.server.home) / remote);
    }
}

// An older copy of the name outlives an upload that fails (here its temporary name is taken by
// a folder) and is replaced by a whole one: in one rename over FTPS, by a delete just before the
// second rename over SFTP, whose server will not rename onto a file.
TEST_F(SecureServer, AnOlderCopyOfTheNameStaysUntilTheNewOneIsWhole) {
    const struct {
        const char* what;
        Server server;
        // Whether the log must show a delete right before the success line; the last check of the
        // loop compares against it.
        bool deletedBeforeRename;
    } cases[] = {
        {"FTPS", ftps(), false},
        {"SFTP", sftpByPassword(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = ownedFolder(c.server.home, c.server.user, remote + "/loja 1");
        const std::string arquivo = archive(512 * 1024 + 3);
        const std::string name = fs::path(arquivo).filename().string();
        writeFile(folder / name, "the older copy");
        // A folder holding the temporary name means the server cannot open a file there, so the
        // first upload fails before the final name is touched.
        fs::create_directories(folder / (name + ".part"));
        fs::permissions(folder / (name + ".part"), fs::perms::all, fs::perm_options::add);

        const UploadResult failed = send(arquivo, configured(c.server, "0"));
        EXPECT_FALSE(failed.sent);
        EXPECT_EQ(readFile(folder / name), "the older copy");

        // The blocking folder is empty, so a plain remove is enough. It has to go before the
        // second upload, which needs the same temporary name.
        fs::remove(folder / (name + ".part"));
        const UploadResult result = send(arquivo, configured(c.server, "0"));
        ASSERT_TRUE(result.sent) << result.reason;
        // Compared inside EXPECT_TRUE so that a mismatch does not print two binary contents of
        // half a mebibyte each, as EXPECT_EQ would.
        EXPECT_TRUE(readFile(folder / name) == readFile(arquivo));
        EXPECT_EQ(namesIn(folder), std::set<std::string>{name});
        const std::string log = readFile(ftpLogPath(arquivo));
        // Works in both directions: the delete line must be there for SFTP and must be absent for
        // FTPS, where it would mean a moment without any copy under the name.
        EXPECT_EQ(log.find("Apagando arquivo do servidor\r\nEnvio concluído com sucesso") !=
                      std::string::npos,
                  c.deletedBeforeRename)
            << log;
        fs::remove_all(fs::path(c.server.home) / remote);
    }
}

// The folder is made level by level when missing, over SFTP as over FTP.
TEST_F(SecureServer, SftpMakesTheMissingFolderLevelByLevel) {
    // No ownedFolder call here, on purpose: both the unique folder and "loja 1" below it are
    // missing, so the upload itself has to create two levels.
    const Server server = sftpByPassword();
    const std::string arquivo = archive(1000);
    const UploadResult result = send(arquivo, configured(server, "0"));
    ASSERT_TRUE(result.sent) << result.reason;
    EXPECT_EQ(readFile(fs::path(server.home) / remote / "loja 1" / fs::path(arquivo).filename()),
              readFile(arquivo));
}

// Refused before a byte of the archive, or of the password, goes: the reason says why, the
// fingerprints named ready to compare or paste.
TEST_F(SecureServer, RefusesAServerThatIsNotTheOnePinnedOrNotTrusted) {
    // It has 32 pairs, the length of a SHA-256 digest, so it is refused for its value and not for
    // its form.
    const std::string wrongCertificate =
        "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:"
        "DD:EE:FF";
    const std::string wrongHostKey = "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    const std::string certificate = environment("VARDELO_FTPS_FINGERPRINT");
    const std::string hostKey = environment("VARDELO_SFTP_FINGERPRINT");
    const struct {
        const char* what;
        Server server;
        std::string pin;
        // Texts that must each appear in the reason. With a wrong pin these are both the
        // configured fingerprint and the one the server showed, so the two can be compared.
        std::vector<std::string> named; // in the reason
    } cases[] = {
        {"FTPS, wrong pin", ftps(), wrongCertificate, {wrongCertificate, certificate}},
        {"FTPS, no pin, not in the system's CA store", ftps(), "", {certificate}},
        {"SFTP, wrong pin", sftpByPassword(), wrongHostKey, {wrongHostKey, hostKey}},
        {"SFTP, no pin", sftpByPassword(), "", {"IMPRESSAO", hostKey}},
    };
    // The server's log is taken from the folder that holds its certificate, so the two must stay
    // together.
    const fs::path vsftpdLog =
        fs::path(environment("VARDELO_FTPS_CERT")).parent_path() / "transfer.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FtpSettings ftp = configured(c.server);
        // configured() has put the right pin in; each row replaces it, with an empty one in the
        // "no pin" rows.
        ftp.impressao = c.pin;
        const std::string arquivo = archive(5000);
        // The log outlives single rows and tests, so what matters is that the number of USER
        // commands does not grow during this upload, not that it is zero.
        const std::size_t loginsBefore = count(readFile(vsftpdLog), "\"USER ");

        const UploadResult result = send(arquivo, ftp);

        EXPECT_FALSE(result.sent);
        for (const std::string& text : c.named)
            EXPECT_NE(result.reason.find(text), std::string::npos) << result.reason;
        // Looks at the outermost folder, so even a first level created before the refusal would be
        // noticed.
        EXPECT_FALSE(fs::exists(fs::path(c.server.home) / remote)) << "nothing made there";
        EXPECT_EQ(count(readFile(vsftpdLog), "\"USER "), loginsBefore) << "no login sent";
        const std::string log = readFile(ftpLogPath(arquivo));
        EXPECT_NE(log.find("Exception: "), std::string::npos) << log;
        EXPECT_NE(log.find("Erro enviado arquivo\r\n"), std::string::npos) << log;
    }
}

// Without a pin a certificate the CA file vouches for (and that names the host) is trusted;
// a pin in any case, without colons, is the same pin.
TEST_F(SecureServer, FtpsTrustsACaFileWithoutAPinAndReadsThePinLoosely) {
    const Server server = ftps();
    // Two passes: an empty pin, then the real fingerprint in lower case without its colons, so
    // "BA:78" becomes "ba78". The cast to unsigned char is needed because tolower is undefined for
    // negative values.
    for (const std::string& pin :
         {std::string(), [&] {
              std::string loose;
              for (char c : server.fingerprint)
                  if (c != ':')
                      loose += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
              return loose;
          }()}) {
        SCOPED_TRACE(pin.empty() ? "CA file" : pin);
        FtpSettings ftp = configured(server, "0");
        ftp.impressao = pin;
        // The CA file is set just for the pass without a pin. If the other pass had it too, trust
        // through the CA could hide a pin that was not recognised.
        ftp.caFile = pin.empty() ? environment("VARDELO_FTPS_CERT") : "";
        const std::string arquivo = archive(200 * 1024);
        const UploadResult result = send(arquivo, ftp);
        ASSERT_TRUE(result.sent) << result.reason;
        EXPECT_EQ(
            readFile(fs::path(server.home) / remote / "loja 1" / fs::path(arquivo).filename()),
            readFile(arquivo));
        // The second pass sends the same bytes under the same name, so a file left by the first
        // would satisfy its comparison even if nothing had been stored.
        fs::remove_all(fs::path(server.home) / remote);
    }
}

// Each failure ends the copy with the server's answer (or ours); nothing stays on the server.
TEST_F(SecureServer, RefusedLoginsPlainTextAndUnknownTransports) {
    // Each row breaks one setting of a working configuration. The change is a plain function
    // pointer, so its lambdas cannot capture. The reason is matched as a prefix because the
    // server's own words may follow. In the row with another user's key the right password is
    // still set, so the expected refusal also shows that the login does not fall back to it.
    const struct {
        const char* what;
        Server server;
        void (*change)(FtpSettings&);
        std::string reason;
    } cases[] = {
        {"FTPS, wrong password", ftps(), [](FtpSettings& f) { f.senha = "errada"; },
         "Login recusado pelo servidor: 530"},
        {"plain FTP to a server demanding TLS", ftps(),
         [](FtpSettings& f) { f.transporte = "ftp"; }, "Login recusado pelo servidor: 530"},
        {"SFTP, wrong password", sftpByPassword(), [](FtpSettings& f) { f.senha = "errada"; },
         "Login recusado pelo servidor"},
        {"SFTP, key of another user", sftpByPassword(),
         [](FtpSettings& f) { f.chaveSsh = environment("VARDELO_SFTP_KEY"); },
         "Login recusado pelo servidor"},
        {"an unknown transport", ftps(), [](FtpSettings& f) { f.transporte = "scp"; },
         "Transporte inválido: \"scp\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FtpSettings ftp = configured(c.server);
        c.change(ftp);
        const UploadResult result = send(archive(5000), ftp);
        EXPECT_FALSE(result.sent);
        EXPECT_TRUE(result.reason.starts_with(c.reason)) << result.reason;
        EXPECT_FALSE(fs::exists(fs::path(c.server.home) / remote));
    }
}

// What `ssh-keyscan -t <type> host | ssh-keygen -lf -` prints for the test server: the README's
// other recipe, whose comment is the host.
std::string keyscanLine(const std::string& type) {
    // Passing the port through stoi and back puts a bare number in the shell command; a value that
    // does not start with a number throws. Error output of ssh-keyscan is dropped so it cannot mix
    // with the line.
    const std::string command = "ssh-keyscan -t " + type + " -p " +
                                std::to_string(std::stoi(environment("VARDELO_SFTP_PORT"))) +
                                " 127.0.0.1 2>/dev/null | ssh-keygen -lf -";
    std::string line;
    // fgets returns at most 511 characters a time, so the pieces are joined until the pipe ends.
    // If the pipe cannot be opened, the result is an empty string.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            line += buffer;
        ::pclose(pipe);
    }
    // Removes line ends at the end only; if the tools printed several lines, the breaks between
    // them would stay.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// Every host key family a default OpenSSH server has, pinned by the README's recipes (the whole
// line, or the fingerprint alone, which makes the session look for the key it names), and every
// login: password, ed25519 key, RSA key (signed with SHA-2, as OpenSSH 8.8+ demands).
TEST_F(SecureServer, SftpWorksWithEveryHostKeyAndLoginKeyFamily) {
    if (environment("VARDELO_SFTP_RSA_ONLY_PORT").empty())
        VARDELO_SKIP_OR_FAIL("VARDELO_SFTP_PIN_*/_RSA_ONLY_PORT not set: an older server set");
    // Same account and home as sftpByKey, with the account's RSA key in place of its usual one.
    const auto byRsaKey = [] {
        Server server = sftpByKey();
        server.keyFile = environment("VARDELO_SFTP_KEY_RSA");
        return server;
    };
    // Works on a copy and changes the port alone. User, home and key stay the same, so the checks
    // on disk look in the same place for this server.
    const auto rsaOnly = [](Server server) {
        server.port = environment("VARDELO_SFTP_RSA_ONLY_PORT");
        return server;
    };
    // A line that cannot be parsed gives an empty fingerprint instead of reading an empty
    // optional. The row then runs without a pin and fails at its upload, since SFTP without a pin
    // is refused.
    const auto fingerprintOf = [](const std::string& line) {
        return parseHostKeyPin(line).value_or(HostKeyPin{}).fingerprint;
    };
    // The rows cross host key families with login methods, so a fault in one shows apart from the
    // other. A bare fingerprint does not say its family, unlike a whole line, which ends with it
    // in parentheses.
    const struct {
        const char* what;
        Server server;
        std::string pin;
    } cases[] = {
        {"ed25519 line, password", sftpByPassword(), environment("VARDELO_SFTP_PIN_ED25519")},
        {"ECDSA line, ed25519 key", sftpByKey(), environment("VARDELO_SFTP_PIN_ECDSA")},
        {"RSA line, RSA key", byRsaKey(), environment("VARDELO_SFTP_PIN_RSA")},
        {"RSA fingerprint alone, password", sftpByPassword(),
         fingerprintOf(environment("VARDELO_SFTP_PIN_RSA"))},
        {"ECDSA fingerprint alone, RSA key", byRsaKey(),
         fingerprintOf(environment("VARDELO_SFTP_PIN_ECDSA"))},
        {"ssh-keyscan | ssh-keygen -lf - line, RSA", sftpByPassword(), keyscanLine("rsa")},
        {"RSA-only server, its fingerprint alone, RSA key", rsaOnly(byRsaKey()),
         fingerprintOf(environment("VARDELO_SFTP_PIN_RSA"))},
        {"RSA-only server, its line, password", rsaOnly(sftpByPassword()),
         environment("VARDELO_SFTP_PIN_RSA")},
    };
    for (const auto& c : cases) {
        // The pin goes into the trace because most of the pins come from the environment and
        // differ between runs.
        SCOPED_TRACE(std::string(c.what) + ": " + c.pin);
        FtpSettings ftp = configured(c.server, "0");
        ftp.impressao = c.pin;
        const std::string arquivo = archive(700 * 1024 + 3);
        const UploadResult result = send(arquivo, ftp);
        ASSERT_TRUE(result.sent) << result.reason;
        EXPECT_EQ(
            readFile(fs::path(c.server.home) / remote / "loja 1" / fs::path(arquivo).filename()),
            readFile(arquivo));
        // Rows share homes, the remote name and the archive's content, so a file left here would
        // let the next row pass without having stored anything.
        fs::remove_all(fs::path(c.server.home) / remote);
    }
}

// A wrong pin is refused before the login with every key the server showed, ready to compare.
TEST_F(SecureServer, SftpNamesEveryPresentedKeyWhenNoneMatchesThePin) {
    if (environment("VARDELO_SFTP_PIN_RSA").empty())
        VARDELO_SKIP_OR_FAIL("VARDELO_SFTP_PIN_* not set: servers of an older checkout");
    FtpSettings ftp = configured(sftpByPassword());
    ftp.impressao = "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    const UploadResult result = send(archive(5000), ftp);
    EXPECT_FALSE(result.sent);
    // Looks for each key as its fingerprint followed by the family, as in "SHA256:... (RSA)". The
    // order in which the reason lists them is not checked.
    for (const char* family : {"ED25519", "ECDSA", "RSA"}) {
        const std::string line = environment(("VARDELO_SFTP_PIN_" + std::string(family)).c_str());
        EXPECT_NE(result.reason.find(parseHostKeyPin(line)->fingerprint + " (" + family + ")"),
                  std::string::npos)
            << result.reason;
    }
}

// The session's own steps, as the shared upload flow calls them.
class SftpSessionTest : public SecureServer {
protected:
    // Built directly, without FtpSettings, because these tests drive RemoteSession themselves. It
    // carries the right pin, so open() gets past the host key check.
    RemoteEndpoint endpoint() const {
        const Server server = sftpByPassword();
        RemoteEndpoint e{Transport::Sftp, "127.0.0.1", std::stoi(server.port), server.user,
                         server.password};
        e.fingerprint = server.fingerprint;
        return e;
    }
};

// A rename onto an existing file is refused with both files left as they were (the upload
// removes its own older copy itself), and a refused step is named as an SFTP step.
TEST_F(SftpSessionTest, RenameLeavesAnExistingFileAndFailuresNameSftpSteps) {
    const Server server = sftpByPassword();
    const fs::path folder = ownedFolder(server.home, server.user, remote);
    writeFile(folder / "bkp_01012026_1.zip", "the old copy");
    const fs::path closed = fs::path(server.home) / remote / "fechada";
    // It must be made after ownedFolder and without a chown of its own, or the account could write
    // in it and the refusal at the end would not happen.
    fs::create_directories(closed); // root's: the account may not write there
    writeFile(local / "novo.zip", "the new copy, whole");

    RemoteSession session(endpoint(), {}, {});
    session.open();
    // Comes after open() and before any file step: the bare names used from here on are looked up
    // in the folder entered.
    session.enterFolder(remote + "/", false);
    const StoreOutcome stored = session.store(local / "novo.zip", "bkp_01012026_1.zip.part");
    ASSERT_TRUE(stored.stored) << stored.error;
    const SizeAnswer size = session.remoteSize("bkp_01012026_1.zip.part");
    EXPECT_EQ(size.kind, SizeAnswer::Kind::Known);
    // "the new copy, whole" is 19 characters long, so the server holds all of it under the
    // temporary name.
    EXPECT_EQ(size.bytes, 19);
    // rename and remove return the error text, or nothing when they succeed. A value here
    // therefore means the refusal the test wants.
    const auto onto = session.rename("bkp_01012026_1.zip.part", "bkp_01012026_1.zip");
    ASSERT_TRUE(onto.has_value());
    EXPECT_TRUE(onto->starts_with("SFTP rename: ")) << *onto;
    EXPECT_EQ(readFile(folder / "bkp_01012026_1.zip"), "the old copy");
    EXPECT_EQ(readFile(folder / "bkp_01012026_1.zip.part"), "the new copy, whole");
    EXPECT_EQ(session.remove("bkp_01012026_1.zip"), std::nullopt);
    EXPECT_EQ(session.rename("bkp_01012026_1.zip.part", "bkp_01012026_1.zip"), std::nullopt);
    EXPECT_EQ(readFile(folder / "bkp_01012026_1.zip"), "the new copy, whole");
    EXPECT_FALSE(fs::exists(folder / "bkp_01012026_1.zip.part"));

    const auto missing = session.rename("nenhum.part", "nenhum");
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(missing->starts_with("SFTP rename: ")) << *missing;
    EXPECT_EQ(session.remoteSize("nenhum").kind, SizeAnswer::Kind::Missing);

    // The path starts again from the user's home and not from the folder entered before, hence the
    // repeated unique name.
    session.enterFolder(remote + "/fechada/", false);
    const StoreOutcome refused = session.store(local / "novo.zip", "x.zip");
    EXPECT_FALSE(refused.stored);
    // Not started: the refusal came when opening the remote file, before any content was sent. The
    // stop test below expects the opposite.
    EXPECT_FALSE(refused.started);
    EXPECT_TRUE(refused.error.starts_with("SFTP open: permissão negada")) << refused.error;
    EXPECT_TRUE(session.usable()) << "a refusal leaves the session usable";
    session.quit();
}

// The listing reads with the FTP parser: files, folders and links with their targets, without
// "." and ".."; past its cap it fails, naming the step.
TEST_F(SftpSessionTest, ListsInTheLsFormWithinItsCap) {
    const Server server = sftpByPassword();
    const fs::path folder = ownedFolder(server.home, server.user, remote);
    // One entry of each kind, with a space in one name and non-ASCII letters in another, so a
    // parser that cut names at spaces would fail here.
    writeFile(folder / "bkp_01012026_1.zip", "x");
    fs::create_directory(folder / "sub pasta");
    fs::create_symlink("bkp_01012026_1.zip", folder / "ligação");

    RemoteSession session(endpoint(), {}, {});
    session.open();
    session.enterFolder(remote + "/", false);
    // A fixed date is passed in place of the clock's, so the parsing does not depend on the day
    // the test runs.
    const auto entries = parseListing(session.list(ListMode::Passive), {2026, 1, 1, 0, 0, 0, 0});
    // Keyed by name, so the order of the listing does not matter, while a "." or ".." that slipped
    // through would be an extra key and break the comparison.
    std::map<std::string, std::pair<EntryKind, std::string>> seen;
    for (const ListingEntry& e : entries)
        seen[e.name] = {e.kind, e.linkTarget};
    EXPECT_EQ(seen, (std::map<std::string, std::pair<EntryKind, std::string>>{
                        {"bkp_01012026_1.zip", {EntryKind::File, ""}},
                        {"sub pasta", {EntryKind::Folder, ""}},
                        {"ligação", {EntryKind::Link, "bkp_01012026_1.zip"}}}));

    SessionBounds small;
    // The three names and the link's target already take 18 + 9 + 9 + 18 = 54 bytes in UTF-8,
    // before any other column, so this listing is certain to pass 40.
    small.listingCap = 40;
    RemoteSession capped(endpoint(), small, {});
    capped.open();
    capped.enterFolder(remote + "/", false);
    // Caught by hand because the text matters too, which EXPECT_THROW would not check. Returning
    // normally must count as a failure, hence the ADD_FAILURE.
    try {
        capped.list(ListMode::Passive);
        ADD_FAILURE() << "a listing over its cap was read";
    } catch (const FtpError& e) {
        EXPECT_STREQ(e.what(), "SFTP readdir: listagem com mais de 40 bytes");
    }
}

// A stop request during the copy ends it within a block; the session is then of no use.
TEST_F(SftpSessionTest, StopDuringTheCopyEndsItAtOnce) {
    const Server server = sftpByPassword();
    ownedFolder(server.home, server.user, remote);
    // Large enough that a great deal is still unsent when the first progress report asks for the
    // stop.
    writeFile(local / "grande.zip", std::string(64 * 1024 * 1024, 'x'));
    std::stop_source quit;
    // Asks for the stop from inside the copy's own progress call, so the test needs no timing or
    // second thread. Reports with nothing done yet are passed over, so that some bytes have gone
    // first. Repeated requests have no further effect.
    struct StopAfterFirstBlock final : model::ProgressSink {
        std::stop_source& quit;
        explicit StopAfterFirstBlock(std::stop_source& q) : quit(q) {}
        void report(const model::Progress& p) noexcept override {
            if (p.done > 0)
                quit.request_stop();
        }
    } progress(quit);
    // The token is handed over at construction, so the source must be asked to stop later, by the
    // sink, for open() and enterFolder() to work.
    RemoteSession session(endpoint(), {}, quit.get_token());
    session.open();
    session.enterFolder(remote + "/", false);
    const StoreOutcome outcome =
        session.store(local / "grande.zip", "grande.zip.part", 256 * 1024, progress);
    EXPECT_FALSE(outcome.stored);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_TRUE(outcome.started);
    EXPECT_LT(outcome.sent, 64u * 1024 * 1024);
    EXPECT_EQ(outcome.error, "interrompido: o programa está sendo encerrado");
    EXPECT_FALSE(session.usable());
    // Once the copy is cut short, further steps throw instead of returning an error text, unlike
    // the refusals above. quit() can still be called afterwards.
    EXPECT_THROW(session.remove("grande.zip.part"), FtpError);
    session.quit();
}

// Both forms show the same SHA-256 digest of "abc": the certificate form as 32 upper-case hex
// pairs with colons, the host key form as base64 with its final "=" dropped.
TEST(ServerPin, FingerprintsAsTheToolsPrintThem) {
    const unsigned char bytes[] = {'a', 'b', 'c'};
    EXPECT_EQ(certificateFingerprint(bytes, 3),
              "BA:78:16:BF:8F:01:CF:EA:41:41:40:DE:5D:AE:22:23:B0:03:61:A3:96:17:7A:9C:B4:10:FF:"
              "61:F2:00:15:AD");
    EXPECT_EQ(hostKeyFingerprint(bytes, 3), "SHA256:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0");
    EXPECT_TRUE(certificatePinMatches("sha256 Fingerprint=ba78:16bf:8F01", "BA:78:16:BF:8F:01"));
    // Two empty texts must not match, or a missing pin would accept a server whose fingerprint
    // could not be read.
    EXPECT_FALSE(certificatePinMatches("", ""));
    EXPECT_FALSE(certificatePinMatches("BA:78", "BA:79"));
    EXPECT_TRUE(hostKeyPinMatches(" ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0= ",
                                  "SHA256:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0"));
    // Unlike hex, base64 tells upper case from lower case, so the same letters in another case are
    // a different digest.
    EXPECT_FALSE(hostKeyPinMatches("SHA256:UNGWV48BZ+PBQUDEXA4II7ADYAOWF3QCTBD/YFIAFA0",
                                   "SHA256:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0"));
}

// The lines `ssh-keygen -l` and `ssh-keyscan | ssh-keygen -lf -` print, whole.
TEST(ServerPin, ReadsTheWholeLineOfSshKeygen) {
    const std::string fp = "SHA256:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0";
    // An empty family means the text named none; nullopt means no usable fingerprint. The key size
    // and comment do not reach the result, a lower-case "(ecdsa)" comes out as "ECDSA", and
    // substr(7) drops "SHA256:" to leave the bare digest. In a longer line the "SHA256:" prefix is
    // required, so the row without it gives nullopt.
    const struct {
        std::string text;
        std::optional<HostKeyPin> pin;
    } cases[] = {
        {"256 " + fp + " root@matriz (ED25519)", HostKeyPin{fp, "ED25519"}},
        {"3072 " + fp + " 192.168.0.10 (RSA)\n", HostKeyPin{fp, "RSA"}},
        {"256 " + fp + " backup da matriz (ecdsa)", HostKeyPin{fp, "ECDSA"}},
        {"256 " + fp + " no comment", HostKeyPin{fp, ""}},
        {" " + fp.substr(7) + "= ", HostKeyPin{fp, ""}},
        {"256 MD5:12:34 x (RSA)", std::nullopt},
        {"256 ungWv48Bz x (RSA)", std::nullopt},
        {"SHA256:", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto pin = parseHostKeyPin(c.text);
        // Must be an ASSERT: past it, pin and c.pin are either both set or both empty, which makes
        // reading c.pin inside the if valid.
        ASSERT_EQ(pin.has_value(), c.pin.has_value());
        if (pin) {
            EXPECT_EQ(pin->fingerprint, c.pin->fingerprint);
            EXPECT_EQ(pin->family, c.pin->family);
            // The matcher has to accept the raw text of the row, whole line included, and not just
            // the fingerprint parsed from it.
            EXPECT_TRUE(hostKeyPinMatches(c.text, fp));
        }
    }
}

} // namespace
} // namespace vardelo::offsite
