/*
 * Checks the settings file as a whole: which sections and keys a save writes, in what order, and
 * what is left when the save fails. One test starts from no file, one from a hand-written file
 * with foreign lines and CR LF, and the last makes the save fail in three ways. The last two share
 * the values from sample(). The expected files are spelled out in full, so a setting added to the
 * format has to be added to both expected texts, and to sample() if it should be tested with a
 * value of its own.
 */
#include "settings/settings_file.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/mount.h>

// Under CI every environment fault must be real: a case that cannot be set up fails there.
#define ADD_FAILURE_IF_CI(why)                                                                     \
    do {                                                                                           \
        if (std::getenv("CI"))                                                                     \
            ADD_FAILURE() << why;                                                                  \
        else                                                                                       \
            std::printf("skipped: %s\n", why);                                                     \
    } while (0)

namespace vardelo::settings {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Passwords stay empty here so the whole file can be compared; their
// protection is covered on its own.
SettingsText sample() {
    // Each value set here differs from what a new file gets, for example PROTOCOLO 3 against 0 and
    // TRANSPORTE sftp against ftp. A key lost on the way would read back as its default and fail
    // the comparison. Compression is not set, so it appears as "normal" in the saved file.
    SettingsText v;
    v[Setting::Gbak] = "/opt/firebird/bin";
    v[Setting::Mysqldump] = "/usr/bin";
    v[Setting::Protocolo] = "3";
    v[Setting::Servidor] = "10.0.0.5";
    v[Setting::Porta] = "3050";
    v[Setting::BaseDados] = "/dados/loja.fdb";
    v[Setting::Usuario] = "SYSDBA";
    v[Setting::EnviaFtp] = "1";
    v[Setting::FtpServidor] = "ftp.exemplo.com.br";
    v[Setting::FtpPorta] = "21";
    v[Setting::FtpUsuario] = "loja";
    v[Setting::FtpPasta] = "clientesloja1";
    // Settings are held and saved as text, so "10 dias" must come back as it is and not as a bare
    // 10.
    v[Setting::LimparApos] = "10 dias";
    v[Setting::AvisoSmtpServidor] = "smtp.exemplo.com.br";
    v[Setting::AvisoSmtpPorta] = "587";
    v[Setting::AvisoSmtpUsuario] = "avisos";
    v[Setting::AvisoSmtpTls] = "1";
    v[Setting::AvisoDe] = "backup@loja.com.br";
    // A ';' inside a value is plain text and starts no comment. In the same way the '=' in the URL
    // below is kept, because the first '=' of the line has already split key from value.
    v[Setting::AvisoPara] = "ti@loja.com.br; dono@loja.com.br";
    v[Setting::AvisoUrl] = "https://monitor.exemplo/aviso?id=7";
    v[Setting::FtpTransporte] = "sftp";
    v[Setting::FtpImpressao] = "SHA256:+N1oTMOar7gUs17B930p0ezBGwoSZFZ1X9xpqGkAq3c";
    v[Setting::FtpChaveSsh] = "/root/.ssh/backup key";
    v[Setting::Destinatarios] = "age1abc, ssh-ed25519 AAAAC3Nz backup@loja";
    v[Setting::AvisoUrlPings] = "1";
    v[Setting::ConferenciaAtiva] = "1";
    // An explicit 0 must survive and not be taken for "not set", which would bring back the
    // default 7.
    v[Setting::ConferenciaIntervaloDias] = "0";
    v[Setting::ConferenciaLimiteMinutos] = "30";
    v[Setting::ConfMysqlServidor] = "127.0.0.1";
    v[Setting::ConfMysqlPorta] = "3307";
    v[Setting::ConfMysqlUsuario] = "conferente";
    v[Setting::ConfFbServidor] = "fb.local";
    v[Setting::ConfFbPorta] = "3051";
    v[Setting::ConfFbUsuario] = "SYSDBA";
    v[Setting::ConfFbPasta] = "/var/tmp/conferencia";
    v[Setting::MetricasPasta] = "/var/lib/node_exporter";
    v[Setting::RetencaoLocalDias] = "7";
    v[Setting::RetencaoMinimo] = "3";
    v[Setting::RetencaoSemanais] = "4";
    v[Setting::RetencaoMensais] = "12";
    return v;
}

TEST(SettingsFile, ANewFileHoldsTheSectionsAndAllKeysInOrder) {
    TempDir dir;
    platform::SecretBox secrets(dir / "key");
    // A default SettingsText is not all empty: it carries the defaults seen below, such as
    // COMPRESSAO=normal and SMTPPORTA=25.
    writeSettingsFile(dir / "copia.ini", SettingsText{}, secrets);
    // Keys without a value are written too, as a bare "KEY=". Sections are parted by one empty
    // line, with none after the last. An empty password stays empty in the file and is not turned
    // into protected text. MINIMO has no default number, unlike the other three keys of
    // [RETENCAO].
    EXPECT_EQ(readFile(dir / "copia.ini"), "[CONFIG]\nGBAK=\nMYSQLDUMP=\nPROTOCOLO=0\nSERVIDOR=\n"
                                           "PORTA=\nBASEDADOS=\nUSUARIO=\nSENHA=\n"
                                           "COMPRESSAO=normal\n\n"
                                           "[FTP]\nENVIAFTP=0\nSERVIDOR=\nPORTA=\nUSUARIO=\n"
                                           "SENHA=\nPASTA=\nLIMPARAPOS=7\nTRANSPORTE=ftp\n"
                                           "IMPRESSAO=\nCHAVESSH=\n\n"
                                           "[RETENCAO]\nLOCALDIAS=0\nMINIMO=\nSEMANAIS=0\n"
                                           "MENSAIS=0\n\n"
                                           "[AVISOS]\nSMTPSERVIDOR=\nSMTPPORTA=25\nSMTPUSUARIO=\n"
                                           "SMTPSENHA=\nSMTPTLS=0\nDE=\nPARA=\nURL=\nURLPINGS=0\n\n"
                                           "[CRIPTOGRAFIA]\nDESTINATARIOS=\n\n"
                                           "[CONFERENCIA]\nATIVA=0\nINTERVALODIAS=7\n"
                                           "LIMITEMINUTOS=120\nMYSQLSERVIDOR=\nMYSQLPORTA=\n"
                                           "MYSQLUSUARIO=\nMYSQLSENHA=\nFBSERVIDOR=\nFBPORTA=\n"
                                           "FBUSUARIO=\nFBSENHA=\nFBPASTA=\n\n"
                                           "[METRICAS]\nPASTA=\n");
    // A missing file is no error and loads as the defaults, the same values a new file is written
    // with.
    EXPECT_EQ(readSettingsFile(dir / "missing.ini", secrets).values, SettingsText{});
}

TEST(SettingsFile, SavingKeepsForeignLinesAndReadsBackWhatWasSaved) {
    TempDir dir;
    platform::SecretBox secrets(dir / "key");
    // The file mixes a known key, an unknown key and an unknown section, with a lower-case header
    // and CR LF line ends, so that each of these must come through the save.
    writeFile(dir / "copia.ini", "; configurações da loja\r\n"
                                 "[config]\r\n"
                                 "GBAK=/velho\r\n"
                                 "EXTRA=mantida\r\n"
                                 "\r\n"
                                 "[OUTRA]\r\n"
                                 "CHAVE=valor\r\n");
    writeSettingsFile(dir / "copia.ini", sample(), secrets);
    // GBAK changes in place under the old [config] spelling. The missing keys of that section
    // follow EXTRA, before the empty line, in the same order as in a new file. Missing sections go
    // to the end, so [FTP] lands after [OUTRA]. The added lines also end in CR LF.
    EXPECT_EQ(readFile(dir / "copia.ini"),
              "; configurações da loja\r\n"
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
              "COMPRESSAO=normal\r\n"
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
              "LIMPARAPOS=10 dias\r\n"
              "TRANSPORTE=sftp\r\n"
              "IMPRESSAO=SHA256:+N1oTMOar7gUs17B930p0ezBGwoSZFZ1X9xpqGkAq3c\r\n"
              "CHAVESSH=/root/.ssh/backup key\r\n"
              "\r\n"
              "[RETENCAO]\r\n"
              "LOCALDIAS=7\r\n"
              "MINIMO=3\r\n"
              "SEMANAIS=4\r\n"
              "MENSAIS=12\r\n"
              "\r\n"
              "[AVISOS]\r\n"
              "SMTPSERVIDOR=smtp.exemplo.com.br\r\n"
              "SMTPPORTA=587\r\n"
              "SMTPUSUARIO=avisos\r\n"
              "SMTPSENHA=\r\n"
              "SMTPTLS=1\r\n"
              "DE=backup@loja.com.br\r\n"
              "PARA=ti@loja.com.br; dono@loja.com.br\r\n"
              "URL=https://monitor.exemplo/aviso?id=7\r\n"
              "URLPINGS=1\r\n"
              "\r\n"
              "[CRIPTOGRAFIA]\r\n"
              "DESTINATARIOS=age1abc, ssh-ed25519 AAAAC3Nz backup@loja\r\n"
              "\r\n"
              "[CONFERENCIA]\r\n"
              "ATIVA=1\r\n"
              "INTERVALODIAS=0\r\n"
              "LIMITEMINUTOS=30\r\n"
              "MYSQLSERVIDOR=127.0.0.1\r\n"
              "MYSQLPORTA=3307\r\n"
              "MYSQLUSUARIO=conferente\r\n"
              "MYSQLSENHA=\r\n"
              "FBSERVIDOR=fb.local\r\n"
              "FBPORTA=3051\r\n"
              "FBUSUARIO=SYSDBA\r\n"
              "FBSENHA=\r\n"
              "FBPASTA=/var/tmp/conferencia\r\n"
              "\r\n"
              "[METRICAS]\r\n"
              "PASTA=/var/lib/node_exporter\r\n");
    SettingsFileLoad read = readSettingsFile(dir / "copia.ini", secrets);
    // Compares the whole set of settings, so one that sample() leaves alone must also come back
    // with its default.
    EXPECT_EQ(read.values, sample());
    EXPECT_TRUE(read.warnings.empty());
}

// A save that fails part of the way (a bad value in the last key, a folder that is full or
// read-only) leaves the file exactly as it was, not with the first keys changed.
TEST(SettingsFile, AFailedSaveLeavesTheFileByteForByte) {
    // The first fault is a refused value and needs no special rights. The other two come from the
    // file system and need a mount of their own.
    enum class Fault { LineBreakInLastKey, FullFolder, ReadOnlyFolder };
    for (Fault fault : {Fault::LineBreakInLastKey, Fault::FullFolder, Fault::ReadOnlyFolder}) {
        SCOPED_TRACE(static_cast<int>(fault));
        TempDir dir;
        std::filesystem::path folder = dir / "cfg";
        std::filesystem::create_directory(folder);
        bool mounted = false;
        if (fault != Fault::LineBreakInLastKey) {
            // A small tmpfs gives a folder that can be filled or made read-only without touching
            // the rest of the disk. Changing the folder's mode would not do for root, who is
            // allowed to write anyway. Mounting needs privileges, so a refusal skips this fault,
            // or fails the test when CI is set, and the loop goes on with the next one.
            if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=8k") != 0) {
                ADD_FAILURE_IF_CI("cannot mount a tmpfs here");
                continue;
            }
            mounted = true;
        }
        const std::filesystem::path ini = folder / "vardelo-backup.ini";
        const std::string before = "; mantido\r\n[CONFIG]\r\nGBAK=/antigo\r\n[FTP]\r\nPASTA=x\r\n";
        // The file has to be written before the folder is filled or made read-only, since neither
        // state leaves room for it afterwards.
        writeFile(ini, before);
        SettingsText values = sample();
        // The line break would smuggle a second ENVIAFTP line into the file. Gbak comes earlier
        // and is valid, so a save that wrote key by key would already have replaced /antigo before
        // meeting this value.
        if (fault == Fault::LineBreakInLastKey)
            values[Setting::LimparApos] = "7\nENVIAFTP=1";
        // With 4096-byte pages the 8k tmpfs holds two. The settings file takes one and this file
        // of 8192 - 4096 = 4096 bytes takes the other, so no page is left for the data of a new
        // copy.
        if (fault == Fault::FullFolder)
            writeFile(folder / "enche", std::string(8192 - 4096, 'x'));
        // Remounting turns the mounted folder read-only while the file in it stays readable for
        // the comparison below.
        if (fault == Fault::ReadOnlyFolder)
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
        // The key lives outside the cfg folder, so the full or read-only folder hits the settings
        // file and not the key.
        platform::SecretBox secrets(dir / "key");
        // Any exception type will do, since the three faults fail in different places; what counts
        // is the file afterwards.
        EXPECT_ANY_THROW(writeSettingsFile(ini, values, secrets));
        // Must run before the unmount, which takes the tmpfs and the files in it away.
        EXPECT_EQ(readFile(ini), before);
        // The checks above use EXPECT, so a failed one still reaches this unmount. A folder cannot
        // be removed while something is mounted on it, and MNT_DETACH lets go of the mount even if
        // it is still busy.
        if (mounted)
            ::umount2(folder.c_str(), MNT_DETACH);
    }
}

} // namespace
} // namespace vardelo::settings
