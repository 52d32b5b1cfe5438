// A refused upload says why: the server's answer reaches the run log, the balloon, the job's
// health and the mail. Against the real FTP server of the test servers.
#include "core_fixture.h"
#include "settings/settings_table.h"
#include "support/ci_skip.h"
#include "support/notice_servers.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace vardelo::core::test {
namespace {

using settings::Setting;

// An unset variable reads as empty, because building a std::string from the null that getenv
// returns is undefined. The guards of the tests therefore treat unset and empty alike.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The real upload; the host test and the dump stage stand in, the dump publishing a small
// archive in the target folder.
class UploadFtpTest : public CoreTest {
protected:
    // Only names the archive. Each test creates the folder and the file itself before it runs a
    // job.
    UploadFtpTest() {
        stages.realDestinations = true;
        stages.archivePath = dir / "saida" / "bkp_05032024_1.zip";
    }
};

// One run with a wrong password, then the same reason is looked for in the log, the last balloon,
// the tooltip and the mail. The expected text is built once, in two parts, so the four places
// cannot drift apart.
TEST_F(UploadFtpTest, ARefusedLoginIsTheReasonEverywhere) {
    if (environment("VARDELO_FTP_PORT").empty())
        VARDELO_SKIP_OR_FAIL("VARDELO_FTP_* variables not set: run ./test, or "
                             "tests/servers/start-servers.sh -- ctest ...");
    // Receives the notice mail of the run; its port goes into the settings below.
    testing::NoticeServers servers(dir / "servidores");
    ASSERT_TRUE(servers.ready());
    std::filesystem::create_directories(dir / "saida");
    testing::writeFile(stages.archivePath, "PK");
    settings::SettingsText values;
    values[Setting::EnviaFtp] = "1";
    values[Setting::FtpServidor] = "127.0.0.1";
    values[Setting::FtpPorta] = environment("VARDELO_FTP_PORT");
    values[Setting::FtpUsuario] = environment("VARDELO_FTP_USER");
    // A value found nowhere else in the test, so the search at the end can tell whether the
    // password leaked.
    values[Setting::FtpSenha] = "senha-errada";
    values[Setting::FtpPasta] = "recusado";
    values[Setting::LimparApos] = "0";
    values[Setting::AvisoSmtpServidor] = "127.0.0.1";
    values[Setting::AvisoSmtpPorta] = std::to_string(servers.smtpPort);
    values[Setting::AvisoDe] = "backup@empresa.invalid";
    values[Setting::AvisoPara] = "ti@empresa.invalid";
    const Setting keys[] = {
        Setting::EnviaFtp,   Setting::FtpServidor,       Setting::FtpPorta,
        Setting::FtpUsuario, Setting::FtpSenha,          Setting::FtpPasta,
        Setting::LimparApos, Setting::AvisoSmtpServidor, Setting::AvisoSmtpPorta,
        Setting::AvisoDe,    Setting::AvisoPara};
    // Written before the core is made and started, so this test needs no reloadSettings.
    settings::writeSettings(dir / "vardelo-backup.ini", values, keys,
                            platform::SecretBox(dir / "key"));
    model::Job job = dailyJob("Vendas", "03:00");
    job.FTPENVIAR = "S";
    addJob(job);
    makeCore();
    ASSERT_TRUE(core->start());

    // The log name carries the start of the run: 5 March 2024 at 14:10:00 gives 05032024141000.
    clock.set({2024, 3, 5, 14, 10, 0, 2});
    core->runJob(0);
    ASSERT_TRUE(runsEnd());

    const std::string refused = "Login recusado pelo servidor: 530";
    const std::string log = testing::readFile(dir / "LogBackUp" / "Log_Id1_05032024141000.txt");
    // The archive is good: every text says where it is, then what the server answered.
    const std::string local = "Cópia local guardada em " + (dir / "saida").string() +
                              "/bkp_05032024_1.zip; a cópia externa falhou: " + refused;
    // The failure line is expected twice in a row, with the detailed reason right after the second
    // one.
    EXPECT_TRUE(
        has(log, "Erro enviado arquivo para FTP\r\nErro enviado arquivo para FTP\r\n" + local))
        << log;
    // The line that begins with "Erro: " carries the bare reason, without the part about the local
    // copy.
    EXPECT_TRUE(has(log, "\r\nErro: " + refused)) << log;
    EXPECT_TRUE(view.balloons.back().starts_with("Erro enviado arquivo para FTP\n" + local))
        << view.balloons.back();
    ASSERT_EQ(core->atencoes().size(), 1u);
    EXPECT_TRUE(has(core->atencoes()[0].dica, "(Envio para o FTP): " + local))
        << core->atencoes()[0].dica;
    // Exactly one mail for the one failed run: a repeated notice would fail here as well.
    const auto mails = servers.received("mail", ".txt");
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(has(mails[0], ", mas a cópia externa falhou\n")) << mails[0];
    EXPECT_TRUE(has(mails[0], "Etapa: Envio para o FTP")) << mails[0];
    EXPECT_TRUE(has(mails[0], "Motivo: " + local)) << mails[0];
    // Log and mail are searched together; the server's answer must not bring the password along.
    EXPECT_FALSE(has(log + mails[0], "senha-errada"));
}

// Settings the copy cannot honour fail the run at the Send step with the reason, before anything
// goes out: recipients of the wrong form, an SFTP server without a pin (named by its key's
// fingerprint), a transport that does not exist.
TEST_F(UploadFtpTest, SettingsTheCopyCannotHonourFailTheRunWithTheReason) {
    if (environment("VARDELO_SFTP_PORT").empty())
        VARDELO_SKIP_OR_FAIL("VARDELO_SFTP_* variables not set: run ./test, or "
                             "tests/servers/start-servers.sh -- ctest ...");
    std::filesystem::create_directories(dir / "saida");
    testing::writeFile(stages.archivePath, "PK");
    // Each case spoils one key of settings that otherwise name the real SFTP server, so the reason
    // found can only come from that key.
    const struct {
        Setting key;
        std::string value, reason;
    } cases[] = {
        {Setting::Destinatarios, "age1curta", "Destinatário inválido: \"age1curta\""},
        {Setting::FtpImpressao, "",
         "Falha ao conectar em 127.0.0.1:" + environment("VARDELO_SFTP_PORT") +
             ": servidor SFTP sem impressão configurada (IMPRESSAO); a chave apresentada pelo "
             "servidor é " +
             environment("VARDELO_SFTP_FINGERPRINT")},
        {Setting::FtpTransporte, "scp", "Transporte inválido: \"scp\""},
    };
    // One job and one core serve all the cases; between them only the settings file and the clock
    // change.
    model::Job job = dailyJob("Vendas", "03:00");
    job.FTPENVIAR = "S";
    addJob(job);
    makeCore();
    ASSERT_TRUE(core->start());
    // Moves on by one for each case, so each run gets a log name of its own, from 141000 to
    // 141200, and no case reads the log of another.
    int minute = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        settings::SettingsText values;
        values[Setting::EnviaFtp] = "1";
        values[Setting::FtpServidor] = "127.0.0.1";
        values[Setting::FtpPorta] = environment("VARDELO_SFTP_PORT");
        values[Setting::FtpUsuario] = environment("VARDELO_SFTP_USER");
        values[Setting::FtpSenha] = environment("VARDELO_SFTP_PASSWORD");
        values[Setting::FtpTransporte] = "sftp";
        values[Setting::FtpImpressao] = environment("VARDELO_SFTP_FINGERPRINT");
        values[Setting::LimparApos] = "0";
        // Comes after the good values, because it has to replace one of them.
        values[c.key] = c.value;
        // Destinatarios is listed in every round though only the first gives it a value. The later
        // rounds expect other reasons, so the bad recipient must not survive in the file.
        const Setting keys[] = {
            Setting::EnviaFtp,     Setting::FtpServidor,   Setting::FtpPorta,
            Setting::FtpUsuario,   Setting::FtpSenha,      Setting::FtpTransporte,
            Setting::FtpImpressao, Setting::Destinatarios, Setting::LimparApos};
        settings::writeSettings(dir / "vardelo-backup.ini", values, keys,
                                platform::SecretBox(dir / "key"));
        // The core is already running when the file changes, so it has to be told to read it again
        // before the run.
        core->reloadSettings();
        clock.set({2024, 3, 5, 14, minute, 0, 2});
        core->runJob(0);
        ASSERT_TRUE(runsEnd());
        char name[64];
        std::snprintf(name, sizeof name, "Log_Id1_0503202414%02d00.txt", minute);
        const std::string log = testing::readFile(dir / "LogBackUp" / name);
        // Even with settings that cannot work, the log must first say that the local copy was
        // kept.
        EXPECT_TRUE(has(log, "Erro enviado arquivo para FTP\r\nCópia local guardada em ")) << log;
        EXPECT_TRUE(has(log, "; a cópia externa falhou: " + c.reason)) << log;
        EXPECT_TRUE(has(log, "\r\nErro: " + c.reason)) << log;
        ++minute;
    }
}

} // namespace
} // namespace vardelo::core::test
