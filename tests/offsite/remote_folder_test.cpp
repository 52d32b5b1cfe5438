// The remote folder rule, its normalisation, the FTP log's name and the numbers read from the
// settings.
#include "offsite/ftp_error.h"
#include "offsite/ftp_log.h"
#include "offsite/remote_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vardelo::offsite {
namespace {

// With servidor set, pasta comes back byte for byte, spaces and doubled slashes included. Tidying
// it is normalizaPastaFtp's work, whose table below takes this same string.
TEST(MontaPastaFtp, ConfiguredServerTakesTheFolderAsItIs) {
    FtpSettings ftp;
    ftp.servidor = "ftp.exemplo";
    ftp.pasta = " clientes/loja// ";
    EXPECT_EQ(MontaPastaFtp(ftp), " clientes/loja// ");
}

TEST(MontaPastaFtp, DefaultServerFolderKeepsInnerSlashesAsLevels) {
    FtpSettings ftp;
    // Slashes at either end of pasta are dropped before one is appended, so "//clientes/loja1//"
    // gives the same folder as "clientes/loja1". A pasta of "/" has nothing left between prefix
    // and suffix, hence the double slash, which normalizaPastaFtp later folds into one.
    for (const auto& [pasta, expected] :
         {std::pair{"loja1", "backupclientes/brintal/loja1/"},
          std::pair{"clientes/loja1", "backupclientes/brintal/clientes/loja1/"},
          std::pair{"//clientes/loja1//", "backupclientes/brintal/clientes/loja1/"},
          std::pair{"/", "backupclientes/brintal//"}, std::pair{"", "backupclientes/brintal//"}}) {
        ftp.pasta = pasta;
        EXPECT_EQ(MontaPastaFtp(ftp), expected) << pasta;
    }
}

// Trailing backslashes go like slashes, but a leading slash stays, since it makes the path
// absolute.
TEST(NormalizaPastaFtp, TrimsAndEndsInOneSlash) {
    for (const auto& [folder, expected] :
         {std::pair{"backups", "backups/"}, std::pair{"", "/"}, std::pair{"/", "/"},
          std::pair{" clientes/loja// ", "clientes/loja/"}, std::pair{"\tx\\\\\r\n", "x/"},
          std::pair{"/base/backupclientes/brintal//", "/base/backupclientes/brintal/"}})
        EXPECT_EQ(normalizaPastaFtp(folder), expected) << '"' << folder << '"';
}

TEST(ChooseEndpoint, DefaultServerWhenNoneIsConfigured) {
    FtpSettings ftp;
    ftp.pasta = "loja1";
    DefaultFtpServer padrao{"127.0.0.1", "", "u", "s", "/base/"};
    const FtpEndpoint e = chooseEndpoint(ftp, padrao, MontaPastaFtp(ftp));
    EXPECT_TRUE(e.defaultServer);
    EXPECT_EQ(e.port, "21");
    // workingFolder carries the server's base in front, while subfolder is the same path without
    // it.
    EXPECT_EQ(e.workingFolder, "/base/backupclientes/brintal/loja1/");
    EXPECT_EQ(e.subfolder, "backupclientes/brintal/loja1/");

    // Setting servidor on the same settings is enough to switch the choice: padrao is still
    // passed, yet its base no longer prefixes the folder.
    ftp.servidor = "ftp.exemplo";
    ftp.porta = "2121";
    const FtpEndpoint c = chooseEndpoint(ftp, padrao, "loja1");
    EXPECT_FALSE(c.defaultServer);
    EXPECT_EQ(c.host, "ftp.exemplo");
    EXPECT_EQ(c.port, "2121");
    EXPECT_EQ(c.workingFolder, "loja1/");
}

TEST(Numbers, RetentionDaysAndPort) {
    // The whole text must be a number that fits, or the result falls back to 3: "7 " fails on its
    // trailing space and "99999999999" on overflow. Zero and negatives are valid and pass through
    // unchanged.
    for (const auto& [text, days] :
         {std::pair{"7", 7}, std::pair{"0", 0}, std::pair{"-2", -2}, std::pair{"+5", 5},
          std::pair{"", 3}, std::pair{"sete", 3}, std::pair{"7 ", 3}, std::pair{"99999999999", 3},
          std::pair{"+-1", 3}})
        EXPECT_EQ(retentionDays(text), days) << '"' << text << '"';
    EXPECT_EQ(portNumber("2121"), 2121);
    // Unlike the days, a bad port has no fallback. "21a" must not be read as 21, and 65536 is one
    // past the highest port.
    for (const char* bad : {"", "abc", "21a", "0", "65536", "-21"})
        EXPECT_THROW(portNumber(bad), FtpError) << bad;
}

TEST(FtpLogFile, NameAndLineEndings) {
    EXPECT_EQ(ftpLogPath("/bkp/bkp_05032024_1.zip"), "/bkp/bkp_05032024_1_ftp.txt");
    // Only the last ".zip" gives way to the suffix.
    EXPECT_EQ(ftpLogPath("/bkp/dados.zip.zip"), "/bkp/dados.zip_ftp.txt");
    EXPECT_EQ(ftpLogPath("sem_extensao"), "sem_extensao_ftp.txt");

    testing::TempDir dir;
    FtpLog log;
    log.add("Iniciando");
    log.add("Envio concluído com sucesso");
    log.save(dir / "x_ftp.txt");
    EXPECT_EQ(testing::readFile(dir / "x_ftp.txt"), "Iniciando\r\nEnvio concluído com sucesso\r\n");
    // save() does not create a missing parent folder.
    EXPECT_THROW(log.save(dir / "falta" / "x_ftp.txt"), FtpError);
}

// A link planted at the log's name is replaced by the log, never written through, and the log
// is the owner's only.
TEST(FtpLogFile, ReplacesAPlantedLinkWithoutFollowingIt) {
    testing::TempDir dir;
    testing::writeFile(dir / "fora.txt", "alheio");
    std::filesystem::create_symlink(dir / "fora.txt", dir / "a_ftp.txt");
    // This link dangles: writing through it would create nao_existe.txt, which the final listing
    // would show.
    std::filesystem::create_symlink(dir / "nao_existe.txt", dir / "b_ftp.txt");
    FtpLog log;
    log.add("Sair.");

    for (const char* name : {"a_ftp.txt", "b_ftp.txt"}) {
        log.save(dir / name);
        struct stat info {};
        // lstat examines the name itself; stat would follow a surviving link and report its target
        // as a regular file.
        ASSERT_EQ(::lstat((dir / name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
        EXPECT_EQ(testing::readFile(dir / name), "Sair.\r\n");
    }
    EXPECT_EQ(testing::readFile(dir / "fora.txt"), "alheio");
    EXPECT_EQ(testing::filesUnder(dir.path()),
              (std::set<std::string>{"a_ftp.txt", "b_ftp.txt", "fora.txt"}));
}

} // namespace
} // namespace vardelo::offsite
