// The encrypted off-site copy: age (the real program) encrypts the archive to the recipients,
// the FTP destination sends the result to the real FTP server ./test starts, and the server's
// copy decrypts with the test key to the local archive byte for byte.
#include "offsite/age_recipients.h"
#include "offsite/encrypted_destination.h"
#include "offsite/ftp_destination.h"
#include "offsite/ftp_log.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "support/ci_skip.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::offsite {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// An unset variable reads as empty, since a std::string cannot be built from the null that getenv
// returns. Unset and empty therefore count the same in SetUp.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Lists the folder's direct entries by file name. Directory iteration has no fixed order, so a set
// makes the listings comparable.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Gives each test a fresh key pair, an empty folder on the server and a local folder. The server's
// root is reachable as an ordinary path, so the tests upload through FTP but plant and inspect
// files directly on disk.
class EncryptedCopy : public ::testing::Test {
protected:
    void SetUp() override {
        if (environment("VARDELO_FTP_PORT").empty())
            VARDELO_SKIP_OR_FAIL("VARDELO_FTP_* not set: run ./test, or "
                                 "tests/servers/start-servers.sh -- ctest ...");
        // The process id keeps test processes running at the same time out of each other's folder.
        // It is set only after the skip above, and TearDown depends on that.
        remote = "age" + std::to_string(::getpid());
        fs::create_directories(serverFolder());
        ASSERT_TRUE(platform::runChildProcess(
                        {"age-keygen", {"-o", (keys / "chave.txt").string()}, {}, {}, {}})
                        .succeeded());
        // With -y, age-keygen derives the public recipient from the secret key file written just
        // before, so the two calls must stay in this order.
        ASSERT_TRUE(platform::runChildProcess({"age-keygen",
                                               {"-y", "-o", (keys / "publica.txt").string(),
                                                (keys / "chave.txt").string()},
                                               {},
                                               {},
                                               {}})
                        .succeeded());
        recipient = readFile(keys / "publica.txt");
        // The line end must go: the recipient is later joined with other text, and one test alters
        // its last character.
        while (!recipient.empty() && (recipient.back() == '\n' || recipient.back() == '\r'))
            recipient.pop_back();
    }
    // This also runs after SetUp has skipped. An empty remote would make serverFolder() the
    // server's root itself, and remove_all would then erase everything in it.
    void TearDown() override {
        std::error_code ignored;
        if (!remote.empty())
            fs::remove_all(serverFolder(), ignored);
    }

    fs::path serverFolder() const { return fs::path(environment("VARDELO_FTP_ROOT")) / remote; }

    // Builds a new destination on each call because EncryptedDestination takes ownership of the
    // one it wraps. The folder is relative to the server's root, and limparApos of 7 is what makes
    // the 2020 encrypted copy go in the first test.
    std::unique_ptr<model::Destination> ftp() const {
        FtpSettings settings;
        settings.servidor = "127.0.0.1";
        settings.porta = environment("VARDELO_FTP_PORT");
        settings.usuario = environment("VARDELO_FTP_USER");
        settings.senha = environment("VARDELO_FTP_PASSWORD");
        settings.pasta = remote;
        settings.limparApos = "7";
        return std::make_unique<FtpDestination>(settings, DefaultFtpServer{},
                                                platform::systemClock());
    }

    // Dated by the same clock that ftp() is given, so the clean-up does not see the archive as
    // old. Calls on the same day reuse the name and write the same bytes again.
    fs::path archive() const {
        const fs::path path =
            local / ("bkp_" + platform::formatDayDigits(platform::systemClock().now()) + "_1.zip");
        // The odd length, 2097155 bytes, leaves a partial last block for any even buffer size.
        std::string bytes(2 * 1024 * 1024 + 3, '\0');
        // Each byte depends on its position, so lost or swapped blocks show when the contents are
        // compared. For i = 1, 2654435761 >> 13 is 324027, whose low eight bits are 187.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        writeFile(path, bytes);
        return path;
    }

    // The recipient is the public key alone, without a line end.
    std::string remote, recipient;
    // The keys live apart from the archive, so listings of local show only the archive and what a
    // delivery leaves beside it.
    TempDir keys, local;
};

TEST_F(EncryptedCopy, SendsOnlyTheEncryptedCopyWhichDecryptsToTheArchive) {
    // Both files are equally old, but only the .age one belongs to the series being sent. The
    // listing below expects it gone and the plain one kept.
    writeFile(serverFolder() / "bkp_01012020_1.zip.age", "an old encrypted copy");
    writeFile(serverFolder() / "bkp_01012020_1.zip", "an old plain copy: another series");
    const fs::path path = archive();
    const std::string contents = readFile(path);
    const std::string sshKey =
        "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIAgm2oX0oIgFBdDZzl454VMblX3BwbdS9DBJY8Mvezs+";
    // The SSH key as people paste it, its comment of several words and all.
    EncryptedDestination destination(
        parseRecipients(recipient + ", " + sshKey + " Backup da matriz"), ftp());

    const model::Delivery delivery = destination.deliver(path, model::noProgress(), {});

    ASSERT_TRUE(delivery.sent.ok) << delivery.sent.reason;
    // Must hold before the next line reads through kept, which may be empty.
    ASSERT_TRUE(delivery.kept);
    EXPECT_TRUE(delivery.kept->ok) << delivery.kept->reason;
    const std::string sent = path.filename().string() + ".age";
    EXPECT_EQ(namesIn(serverFolder()), (std::set<std::string>{sent, "bkp_01012020_1.zip"}));
    EXPECT_NE(readFile(serverFolder() / sent).find("age-encryption.org/v1"), std::string::npos);
    const fs::path decrypted = keys / "de volta.zip";
    // The file has two recipients and the key of either one is enough to open it; the test holds
    // only the first. The result is written under keys, so that the listing of local stays exact.
    ASSERT_TRUE(platform::runChildProcess({"age",
                                           {"-d", "-i", (keys / "chave.txt").string(), "-o",
                                            decrypted.string(), (serverFolder() / sent).string()},
                                           {},
                                           {},
                                           {}})
                    .succeeded());
    EXPECT_EQ(readFile(decrypted), contents);
    // The archive stays, the encrypted file goes; the log is the archive's.
    EXPECT_EQ(readFile(path), contents);
    EXPECT_EQ(delivery.log, ftpLogPath(path.string()));
    EXPECT_EQ(namesIn(local.path()),
              (std::set<std::string>{path.filename().string(),
                                     fs::path(delivery.log).filename().string()}));
}

// A recipient age will not take (the right form, a wrong checksum) or an age that cannot run:
// the copy fails with the reason and nothing reaches the server.
TEST_F(EncryptedCopy, AgeRefusingMeansNothingSent) {
    // Swapping the last character for 'q' or 'p', both in the alphabet, keeps the form right and
    // breaks only the checksum: an ending "mw7" would become "mwq". The change is made on a copy
    // because the second row needs the good recipient.
    std::string badChecksum = recipient;
    badChecksum.back() = badChecksum.back() == 'q' ? 'p' : 'q';
    const struct {
        const char* what;
        std::string recipient, program, reason;
    } cases[] = {
        {"bad checksum", badChecksum, "age", "o age não criptografou o arquivo: "},
        {"no age", recipient, "/nonexistent/age", "não foi possível executar o age: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = archive();
        // The recipient goes in directly, without parseRecipients, so that the refusal comes from
        // age itself.
        EncryptedDestination destination({c.recipient}, ftp(), c.program);
        const model::Delivery delivery = destination.deliver(path, model::noProgress(), {});
        EXPECT_FALSE(delivery.sent.ok);
        EXPECT_TRUE(delivery.sent.reason.starts_with(c.reason)) << delivery.sent.reason;
        // The expected reason is only a prefix ending in a colon, so a longer text means that a
        // cause follows it.
        EXPECT_GT(delivery.sent.reason.size(), c.reason.size()) << "the cause is named";
        EXPECT_TRUE(namesIn(serverFolder()).empty());
        // No partly written .age file may remain beside the archive after a failure.
        EXPECT_EQ(namesIn(local.path()), std::set<std::string>{path.filename().string()});
    }
}

// The archive's folder has no room for the encrypted copy: age's own words name the disk, though
// the disk could not take them.
TEST_F(EncryptedCopy, FullFolderGivesAgesReason) {
    TempDir full;
    // Mounting needs privileges that the test may lack. The small tmpfs makes a full disk without
    // touching the real one.
    if (::mount("tmpfs", full.path().c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        VARDELO_SKIP_OR_FAIL("cannot mount a tmpfs here");
    const fs::path path = full / "bkp_01012020_1.zip";
    writeFile(path, std::string(16 * 1024, 'z'));
    // What is left after the archive, taken whole.
    const fs::path filler = full / "enchimento";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string page(4096, 'x');
    // Of the 64 KiB, the archive uses 16, so about twelve writes of 4096 bytes succeed before one
    // fails and ends the loop.
    while (fd >= 0 && ::write(fd, page.data(), page.size()) > 0) {
    }
    ::close(fd);
    EncryptedDestination destination({recipient}, ftp());
    // No ASSERT stands between the mount and the unmount, since its early return would leave the
    // tmpfs mounted when the TempDir is destroyed.
    const model::Delivery delivery = destination.deliver(path, model::noProgress(), {});
    ::umount2(full.path().c_str(), MNT_DETACH);
    EXPECT_FALSE(delivery.sent.ok);
    EXPECT_TRUE(delivery.sent.reason.starts_with("o age não criptografou o arquivo: "))
        << delivery.sent.reason;
    // The lower-case wording is that of the Go runtime age is built on, so it shows that age's own
    // message came through.
    EXPECT_NE(delivery.sent.reason.find("no space left on device"), std::string::npos)
        << delivery.sent.reason;
    EXPECT_TRUE(namesIn(serverFolder()).empty());
}

} // namespace
} // namespace vardelo::offsite
