/*
 * Checks how CarregaConfig turns an ini file into ConfigValues. The main test is a table: each
 * case writes its text to a fresh folder, loads it and compares the whole structure with the
 * defaults plus the stated changes, so a key that leaks into another field fails too. The
 * remaining tests cover what surrounds the parsing: a missing file, a relative name, warnings
 * about spacing, and a path that cannot be read.
 */
#include "settings/carrega_config.h"
#include "settings/settings_error.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <ostream>

namespace vardelo::settings {

// gtest finds this by argument-dependent lookup when a comparison fails, so it has to stay in the
// namespace of ConfigValues and outside the unnamed one.
void PrintTo(const ConfigValues& v, std::ostream* out) {
    *out << "{GBAK " << v.CfgGbak << "|MYSQLDUMP " << v.CfgMysqldump << "|SERVIDOR "
         << v.CfgFtpServidor << "|PORTA " << v.CfgFtpPorta << "|USUARIO " << v.CfgFtpUsuario
         << "|SENHA " << v.CfgFtpSenha << "|PASTA " << v.CfgFtpPasta << "|LIMPARAPOS "
         << v.CfgLimparApos << "|ENVIAFTP " << v.CfgEnviaFtp << "}";
}

namespace {

using testing::TempDir;
using testing::writeFile;

// The values of a load of an empty file; each case states what differs.
ConfigValues defaults() {
    ConfigValues v;
    // These apply when the key is absent. A key present but empty is different: LIMPARAPOS= loads
    // as an empty text, not as 7.
    v.CfgLimparApos = "7";
    v.CfgCompressao = "normal";
    return v;
}

// Works on its own copy of the defaults, so no case can affect another.
template <typename Change> ConfigValues defaultsWith(Change change) {
    ConfigValues v = defaults();
    change(v);
    return v;
}

TEST(CarregaConfig, LoadsEachKeyByTheFileRules) {
    struct Case {
        const char* name;
        std::string ini;
        ConfigValues expected;
    } cases[] = {
        {"empty file", "", defaults()},
        {"every key",
         "[CONFIG]\nGBAK=/opt/firebird/bin\nMYSQLDUMP=/usr/bin\nCOMPRESSAO=rapida\n"
         "[FTP]\nENVIAFTP=1\nSERVIDOR=ftp.exemplo.com.br\nPORTA=2121\nUSUARIO=joão\n"
         "SENHA=segredo\nPASTA=clientes\nLIMPARAPOS=10\n"
         "[SERVIDORPADRAO]\nSERVIDOR=backup.local\nPORTA=2100\nUSUARIO=central\n"
         "SENHA=outra\nPASTA=/clientes/\n"
         "[AVISOS]\nSMTPSERVIDOR=smtp.exemplo.com.br\nSMTPPORTA=587\nSMTPUSUARIO=avisos\n"
         "SMTPSENHA=chave\nSMTPTLS=1\nDE=backup@exemplo.com.br\nPARA=ti@exemplo.com.br\n"
         "URL=https://monitor.exemplo.com.br/ping\n",
         defaultsWith([](ConfigValues& v) {
             // The loader adds a slash to the two program folders so that a program name can
             // follow directly. The FTP folders below stay exactly as written.
             v.CfgGbak = "/opt/firebird/bin/";
             v.CfgMysqldump = "/usr/bin/";
             v.CfgCompressao = "rapida";
             // The value 1 turns this on; the later cases show 0, true, S and yes loading just
             // like an absent key.
             v.CfgEnviaFtp = true;
             v.CfgFtpServidor = "ftp.exemplo.com.br";
             v.CfgFtpPorta = "2121";
             v.CfgFtpUsuario = "joão";
             v.CfgFtpSenha = "segredo";
             v.CfgFtpPasta = "clientes";
             v.CfgLimparApos = "10";
             v.CfgPadraoServidor = "backup.local";
             v.CfgPadraoPorta = "2100";
             v.CfgPadraoUsuario = "central";
             v.CfgPadraoSenha = "outra";
             v.CfgPadraoPasta = "/clientes/";
             v.CfgAvisoSmtpServidor = "smtp.exemplo.com.br";
             // This port is a number, while the FTP and database ports are kept as text.
             v.CfgAvisoSmtpPorta = 587;
             v.CfgAvisoSmtpUsuario = "avisos";
             v.CfgAvisoSmtpSenha = "chave";
             v.CfgAvisoSmtpTls = true;
             v.CfgAvisoDe = "backup@exemplo.com.br";
             v.CfgAvisoPara = "ti@exemplo.com.br";
             v.CfgAvisoUrl = "https://monitor.exemplo.com.br/ping";
         })},
        {"transports, pins, keys and recipients",
         "[FTP]\nTRANSPORTE=sftp\nIMPRESSAO=SHA256:abc\nCHAVESSH=/root/.ssh/id_ed25519\n"
         "[SERVIDORPADRAO]\nTRANSPORTE=ftps\nIMPRESSAO=AA:BB\nCHAVESSH=/k\n"
         "[CRIPTOGRAFIA]\nDESTINATARIOS=age1x, ssh-ed25519 AAAA\n",
         defaultsWith([](ConfigValues& v) {
             v.CfgFtpTransporte = "sftp";
             v.CfgFtpImpressao = "SHA256:abc";
             v.CfgFtpChaveSsh = "/root/.ssh/id_ed25519";
             v.CfgPadraoTransporte = "ftps";
             v.CfgPadraoImpressao = "AA:BB";
             v.CfgPadraoChaveSsh = "/k";
             // The list is kept as one text, comma and blank included; loading does not split it.
             v.CfgDestinatarios = "age1x, ssh-ed25519 AAAA";
         })},
        {"drills, metrics and pings",
         "[CONFERENCIA]\nATIVA=1\nINTERVALODIAS=0\nLIMITEMINUTOS=15\nMYSQLSERVIDOR=db2\n"
         "MYSQLPORTA=3307\nMYSQLUSUARIO=conf\nMYSQLSENHA=m1\nFBSERVIDOR=fb2\nFBPORTA=3051\n"
         "FBUSUARIO=SYSDBA\nFBSENHA=f1\nFBPASTA=/tmp/c\n[METRICAS]\nPASTA=/var/m\n"
         "[AVISOS]\nURLPINGS=1\n",
         defaultsWith([](ConfigValues& v) {
             v.CfgConferenciaAtiva = true;
             // A written 0 is a value in its own right and is loaded as 0. Text that is not a
             // number, or nothing after the equals sign, leaves the default, as the next case
             // shows.
             v.CfgConferenciaIntervaloDias = 0;
             v.CfgConferenciaLimiteMinutos = 15;
             v.CfgConfMysqlServidor = "db2";
             v.CfgConfMysqlPorta = "3307";
             v.CfgConfMysqlUsuario = "conf";
             v.CfgConfMysqlSenha = "m1";
             v.CfgConfFbServidor = "fb2";
             v.CfgConfFbPorta = "3051";
             v.CfgConfFbUsuario = "SYSDBA";
             v.CfgConfFbSenha = "f1";
             v.CfgConfFbPasta = "/tmp/c";
             v.CfgMetricasPasta = "/var/m";
             v.CfgAvisoUrlPings = true;
         })},
        {"drill numbers that are not numbers", "[CONFERENCIA]\nINTERVALODIAS=x\nLIMITEMINUTOS=\n",
         defaults()},
        {"small letters", "[ftp]\nservidor=ftp.a\nEnviaFtp=1\n[Config]\ngbak=/fb\n",
         defaultsWith([](ConfigValues& v) {
             // Section and key names match in any mix of capitals, while values keep their case.
             v.CfgFtpServidor = "ftp.a";
             v.CfgEnviaFtp = true;
             v.CfgGbak = "/fb/";
         })},
        {"CR LF", "[FTP]\r\nSERVIDOR=ftp.a\r\nPASTA=p\r\n", defaultsWith([](ConfigValues& v) {
             // The carriage return must go with the line end, or it would stay as an invisible
             // last character of the host name.
             v.CfgFtpServidor = "ftp.a";
             v.CfgFtpPasta = "p";
         })},
        {"double quote pair", "[FTP]\nPASTA=\"a b\"\n",
         defaultsWith([](ConfigValues& v) { v.CfgFtpPasta = "a b"; })},
        {"single quote pair", "[FTP]\nPASTA='a'\n",
         defaultsWith([](ConfigValues& v) { v.CfgFtpPasta = "a"; })},
        {"quote at the start only", "[FTP]\nPASTA=\"a\n",
         defaultsWith([](ConfigValues& v) { v.CfgFtpPasta = "\"a"; })},
        {"quote at the end only", "[FTP]\nPASTA=a'\n",
         defaultsWith([](ConfigValues& v) { v.CfgFtpPasta = "a'"; })},
        {"ENVIAFTP 0", "[FTP]\nENVIAFTP=0\n", defaults()},
        {"ENVIAFTP true", "[FTP]\nENVIAFTP=true\n", defaults()},
        {"ENVIAFTP S", "[FTP]\nENVIAFTP=S\n", defaults()},
        {"ENVIAFTP yes", "[FTP]\nENVIAFTP=yes\n", defaults()},
        {"ENVIAFTP under another section", "[CONFIG]\nENVIAFTP=1\n", defaults()},
        {"LIMPARAPOS empty", "[FTP]\nLIMPARAPOS=\n",
         defaultsWith([](ConfigValues& v) { v.CfgLimparApos = ""; })},
        {"LIMPARAPOS not a number", "[FTP]\nLIMPARAPOS=10 dias\n",
         defaultsWith([](ConfigValues& v) { v.CfgLimparApos = "10 dias"; })},
        {"folders already ending in /", "[CONFIG]\nGBAK=/opt/fb/\nMYSQLDUMP=/usr/bin/\n",
         defaultsWith([](ConfigValues& v) {
             // The slash is added without looking at what is there, so a folder that already ends
             // in one gets two, which the system treats as a single separator. An empty folder
             // stays empty; adding a slash there would turn it into the root.
             v.CfgGbak = "/opt/fb//";
             v.CfgMysqldump = "/usr/bin//";
         })},
        {"empty folders", "[CONFIG]\nGBAK=\nMYSQLDUMP=\n", defaults()},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps the ini file and any key from reaching the next one.
        TempDir dir;
        writeFile(dir / "copia.ini", c.ini);
        ConfigLoad load = CarregaConfig(dir / "copia.ini", platform::SecretBox(dir / "key"));
        EXPECT_EQ(load.values, c.expected) << c.name;
        // Holds for the odd values too: LIMPARAPOS=10 dias or an INTERVALODIAS that is no number
        // loads without a warning.
        EXPECT_TRUE(load.warnings.empty()) << c.name;
    }
}

TEST(CarregaConfig, MissingFileGivesDefaultsAndIsNotCreated) {
    TempDir dir;
    ConfigLoad load = CarregaConfig(dir / "copia.ini", platform::SecretBox(dir / "key"));
    EXPECT_EQ(load.values, defaults());
    EXPECT_TRUE(load.warnings.empty());
    // Loading must only read; a file left behind here would make the next start look configured.
    EXPECT_FALSE(std::filesystem::exists(dir / "copia.ini"));
}

TEST(CarregaConfig, TheBareNameResolvesAgainstTheWorkingFolder) {
    TempDir exeFolder, workFolder;
    writeFile(exeFolder / "copia.ini", "[FTP]\nPASTA=junto-do-programa\n");
    writeFile(workFolder / "copia.ini", "[FTP]\nPASTA=pasta-de-trabalho\n");
    EXPECT_EQ(settingsFileName("copia"), std::filesystem::path("copia.ini"));

    // The working folder belongs to the whole process, so it is put back right after the load,
    // before the check and before the temporary folders are removed.
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(workFolder.path());
    ConfigLoad load = CarregaConfig(settingsFileName("copia"), platform::SecretBox("key"));
    std::filesystem::current_path(before);
    EXPECT_EQ(load.values.CfgFtpPasta, "pasta-de-trabalho");
}

TEST(CarregaConfig, BothLoadersPassOnNamesWrittenWithBlanks) {
    TempDir dir;
    writeFile(dir / "copia.ini", "[CONFIG]\nGBAK = /opt/fb\n");
    ConfigLoad load = CarregaConfig(dir / "copia.ini", platform::SecretBox(dir / "key"));
    ASSERT_EQ(load.warnings.size(), 1u);
    EXPECT_NE(load.warnings[0].find("linha 2"), std::string::npos) << load.warnings[0];
    // Both loaders must give the same warnings, text included, so that a user sees one message
    // whichever of them read the file.
    EXPECT_EQ(readSettingsFile(dir / "copia.ini", platform::SecretBox(dir / "key")).warnings,
              load.warnings);
}

TEST(CarregaConfig, UnreadableFileThrows) {
    TempDir dir;
    // A directory under the file's name exists but cannot be read as a file, even by root, whom
    // permission bits would not stop. Unlike a missing file, this must not pass silently as
    // defaults.
    std::filesystem::create_directory(dir / "copia.ini");
    EXPECT_THROW(CarregaConfig(dir / "copia.ini", platform::SecretBox(dir / "key")), SettingsError);
}

} // namespace
} // namespace vardelo::settings
