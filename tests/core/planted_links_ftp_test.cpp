// Links planted at every name a run makes in the target folder, the working folder and the
// metrics folder: the run goes on, and nothing is written through any of them. A real run:
// mysqldump against the test servers' MariaDB, the copy encrypted by age and sent to their FTP
// server.
#include "core_fixture.h"
#include "platform/child_process.h"
#include "settings/settings_table.h"
#include "support/ci_skip.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vardelo::core::test {
namespace {

namespace fs = std::filesystem;
using settings::Setting;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class PlantedLinksTest : public CoreTest {
protected:
    PlantedLinksTest() {
        stages.realLocalCopy = true;
        stages.realDestinations = true;
    }
};

TEST_F(PlantedLinksTest, NothingIsWrittenThroughALinkAtAnyNameARunMakes) {
    if (environment("VARDELO_FTP_PORT").empty() || environment("VARDELO_MARIADB_PORT").empty())
        VARDELO_SKIP_OR_FAIL("VARDELO_FTP_*/VARDELO_MARIADB_* not set: run ./test, or "
                             "tests/servers/start-servers.sh -- ctest ...");
    const fs::path keys = dir / "chaves";
    fs::create_directories(keys);
    ASSERT_TRUE(
        platform::runChildProcess({"age-keygen", {"-o", (keys / "chave.txt").string()}, {}, {}, {}})
            .succeeded());
    ASSERT_TRUE(
        platform::runChildProcess(
            {"age-keygen", {"-y", (keys / "chave.txt").string()}, {}, keys / "publica.txt", {}})
            .succeeded());
    std::string recipient = testing::readFile(keys / "publica.txt");
    recipient.erase(recipient.find_last_not_of("\r\n") + 1);

    const std::string remote = "links" + std::to_string(::getpid());
    settings::SettingsText values;
    values[Setting::EnviaFtp] = "1";
    values[Setting::FtpServidor] = "127.0.0.1";
    values[Setting::FtpPorta] = environment("VARDELO_FTP_PORT");
    values[Setting::FtpUsuario] = environment("VARDELO_FTP_USER");
    values[Setting::FtpSenha] = environment("VARDELO_FTP_PASSWORD");
    values[Setting::FtpPasta] = remote;
    values[Setting::LimparApos] = "0";
    values[Setting::Destinatarios] = recipient;
    values[Setting::MetricasPasta] = (dir / "metricas").string();
    const Setting settingKeys[] = {
        Setting::EnviaFtp,   Setting::FtpServidor,   Setting::FtpPorta,
        Setting::FtpUsuario, Setting::FtpSenha,      Setting::FtpPasta,
        Setting::LimparApos, Setting::Destinatarios, Setting::MetricasPasta};
    settings::writeSettings(dir / "vardelo-backup.ini", values, settingKeys,
                            platform::SecretBox(dir / "key"));

    model::Job job = dailyJob("Vendas", "03:00");
    job.PORTA = environment("VARDELO_MARIADB_PORT");
    job.USUARIO = environment("VARDELO_MARIADB_USER");
    job.SENHA = environment("VARDELO_MARIADB_PASSWORD");
    job.BASEDADOS = environment("VARDELO_MARIADB_DATABASE");
    job.ARQUIVOSALVO = (dir / "saida" / "bkp").string();
    job.FTPENVIAR = "S";
    addJob(job);

    // Number 1's placeholder is a link: the run takes number 2, whose archive, encrypted copy
    // and FTP log are links too; so are the run log and the metrics file.
    const fs::path victims = dir / "alheios";
    fs::create_directories(victims);
    fs::create_directories(dir / "saida");
    fs::create_directories(dir / "LogBackUp");
    fs::create_directories(dir / "metricas");
    const fs::path planted[] = {
        dir / "saida" / "bkp_05032024_1.txt",     dir / "saida" / "bkp_05032024_2.zip",

        dir / "saida" / "bkp_05032024_2_ftp.txt", dir / "LogBackUp" / "Log_Id1_05032024141000.txt",
        dir / "metricas" / "vardelo-backup.prom",
    };
    std::vector<fs::path> targets;
    for (const fs::path& link : planted) {
        targets.push_back(victims / link.filename());
        testing::writeFile(targets.back(), "de outro usuário\n");
        fs::create_symlink(targets.back(), link);
    }
    // And one to nothing: following it would create the file.
    fs::create_symlink(victims / "nada", dir / "saida" / "bkp_05032024_2.zip.age");

    makeCore();
    ASSERT_TRUE(core->start());
    clock.set({2024, 3, 5, 14, 10, 0, 2});
    core->runJob(0);
    ASSERT_TRUE(runsEnd());

    for (const fs::path& target : targets)
        EXPECT_EQ(testing::readFile(target), "de outro usuário\n") << target;
    EXPECT_FALSE(fs::exists(victims / "nada"));
    std::error_code ignored;
    const fs::path archive = dir / "saida" / "bkp_05032024_2.zip";
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(archive, ignored))) << archive;
    const fs::path sent =
        fs::path(environment("VARDELO_FTP_ROOT")) / remote / "bkp_05032024_2.zip.age";
    EXPECT_TRUE(fs::is_regular_file(sent)) << sent;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "saida" / "bkp_05032024_2_ftp.txt")));
    // The run's log and metrics were written all the same, beside the links.
    EXPECT_TRUE(fs::exists(dir / "LogBackUp" / "Log_Id1_05032024141000_2.txt"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "metricas" / "vardelo-backup.prom")));
    fs::remove_all(fs::path(environment("VARDELO_FTP_ROOT")) / remote, ignored);
}

} // namespace
} // namespace vardelo::core::test
