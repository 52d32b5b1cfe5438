#include "settings/settings_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardelo::settings {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Passwords stay empty here so the whole file can be compared; their
// protection is covered on its own.
SettingsFileValues sample() {
    SettingsFileValues v;
    v.gbak = "/opt/firebird/bin";
    v.mysqldump = "/usr/bin";
    v.protocolo = 3;
    v.servidor = "10.0.0.5";
    v.porta = "3050";
    v.baseDados = "/dados/loja.fdb";
    v.usuario = "SYSDBA";
    v.enviaFtp = true;
    v.ftpServidor = "ftp.exemplo.com.br";
    v.ftpPorta = "21";
    v.ftpUsuario = "loja";
    v.ftpPasta = "clientesloja1";
    v.limparApos = "10 dias";
    return v;
}

TEST(SettingsFile, ANewFileHoldsBothSectionsAndAllKeysInOrder) {
    TempDir dir;
    platform::SecretBox secrets(dir / "key");
    writeSettingsFile(dir / "copia.ini", SettingsFileValues{}, secrets);
    EXPECT_EQ(readFile(dir / "copia.ini"), "[CONFIG]\nGBAK=\nMYSQLDUMP=\nPROTOCOLO=0\nSERVIDOR=\n"
                                           "PORTA=\nBASEDADOS=\nUSUARIO=\nSENHA=\n\n"
                                           "[FTP]\nENVIAFTP=0\nSERVIDOR=\nPORTA=\nUSUARIO=\n"
                                           "SENHA=\nPASTA=\nLIMPARAPOS=7\n");
    EXPECT_EQ(readSettingsFile(dir / "missing.ini", secrets).values, SettingsFileValues{});
}

TEST(SettingsFile, SavingKeepsForeignLinesAndReadsBackWhatWasSaved) {
    TempDir dir;
    platform::SecretBox secrets(dir / "key");
    writeFile(dir / "copia.ini", "; configurações da loja\r\n"
                                 "[config]\r\n"
                                 "GBAK=/velho\r\n"
                                 "EXTRA=mantida\r\n"
                                 "\r\n"
                                 "[OUTRA]\r\n"
                                 "CHAVE=valor\r\n");
    writeSettingsFile(dir / "copia.ini", sample(), secrets);
    EXPECT_EQ(readFile(dir / "copia.ini"), "; configurações da loja\r\n"
                                           "[config]\r\n"
                                           "GBAK=/opt/firebird/bin\r\n"
                                           "EXTRA=mantida\r\n"
                                           "MYSQLDUMP=/usr/bin\r\n"
                                           "PROTOCOLO=3\r\n"
                                           "SERVIDOR=10.0.0.5\r\n"
                                           "PORTA=3050\r\n"
                                           "BASEDADOS=/dados/loja.fdb\r\n"
                                           "USUARIO=SYSDBA\r\n"
                                           "SENHA=\r\n"
                                           "\r\n"
                                           "[OUTRA]\r\n"
                                           "CHAVE=valor\r\n"
                                           "\r\n"
                                           "[FTP]\r\n"
                                           "ENVIAFTP=1\r\n"
                                           "SERVIDOR=ftp.exemplo.com.br\r\n"
                                           "PORTA=21\r\n"
                                           "USUARIO=loja\r\n"
                                           "SENHA=\r\n"
                                           "PASTA=clientesloja1\r\n"
                                           "LIMPARAPOS=10 dias\r\n");
    SettingsFileLoad read = readSettingsFile(dir / "copia.ini", secrets);
    EXPECT_EQ(read.values, sample());
    EXPECT_TRUE(read.warnings.empty());
}

} // namespace
} // namespace vardelo::settings
