// Passwords in failure texts, through a whole run of the core: the run log, the health tooltip.
#include "core_fixture.h"
#include "settings/settings_table.h"

#include <gtest/gtest.h>

namespace vardelo::core::test {
namespace {

class SecretMaskingTest : public CoreTest {};

// Masking used to search again from the spot it had just replaced: a password that is part of
// "****" spun for ever once the reason held an asterisk, and the run never ended.
TEST_F(SecretMaskingTest, RunsEndWhateverThePasswordAndShowOnlyWhatIsSafe) {
    struct Case {
        const char* user;
        const char* password;
        const char* reason;
        const char* shown; // the reason as the log and the tooltip give it
    };
    const Case cases[] = {
        {"a*", "*", "Access denied for user 'a*'@'localhost' (senha ***)",
         "Access denied for user 'a*'@'localhost' (senha ***)"},
        {"u", "****", "login **** recusado: *****", "login **** recusado: ****"},
        {"u", "e", "Access denied", "Access denied"},
        {"backup", "back", "user 'backup' senha back", "user 'backup' senha ****"},
    };
    int minute = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        model::Job job = dailyJob("Vendas", "03:00");
        job.USUARIO = c.user;
        job.SENHA = c.password;
        std::filesystem::remove(dir / "agendamento.sdb");
        addJob(job);
        makeCore();
        ASSERT_TRUE(core->start());
        failDumpsWith(c.reason);
        clock.set({2024, 3, 5, 14, ++minute, 0, 2});
        core->runJob(0);
        ASSERT_TRUE(runsEnd()) << "the run did not end";
        char name[64];
        std::snprintf(name, sizeof name, "Log_Id1_0503202414%02d00.txt", minute);
        const std::string log = testing::readFile(dir / "LogBackUp" / name);
        EXPECT_TRUE(log.ends_with("Erro: " + std::string(c.shown) + "\r\n")) << log;
        ASSERT_EQ(core->atencoes().size(), 1u);
        EXPECT_NE(core->atencoes()[0].dica.find(c.shown), std::string::npos)
            << core->atencoes()[0].dica;
        core.reset();
    }
}

// Every password row a run reads is masked by construction: a row added to
// settings/settings_rows.h is covered here with no other edit.
TEST_F(SecretMaskingTest, EveryPasswordOfTheSettingsIsMaskedInTheRunLog) {
    settings::SettingsText values;
    std::vector<settings::Setting> keys;
    std::vector<std::string> secrets;
    for (const settings::SettingKey& key : settings::settingsTable()) {
        if (!key.password() || !settings::readBy(key.consumers, settings::SettingConsumers::Runs))
            continue;
        secrets.push_back("segredo-" + std::string(key.section) + "-" + std::string(key.key));
        values[key.id] = secrets.back();
        keys.push_back(key.id);
    }
    ASSERT_GE(secrets.size(), 5u);
    settings::writeSettings(dir / "vardelo-backup.ini", values, keys,
                            platform::SecretBox(dir / "key"));
    std::string reason = "recusado:";
    for (const std::string& secret : secrets)
        reason += " " + secret;
    addJob(dailyJob("Vendas", "03:00"));
    makeCore();
    ASSERT_TRUE(core->start());
    failDumpsWith(reason);
    core->runJob(0);
    ASSERT_TRUE(runsEnd());
    const std::string log = testing::readFile(dir / "LogBackUp" / "Log_Id1_05032024140709.txt");
    std::string masked = "recusado:";
    for (std::size_t i = 0; i < secrets.size(); ++i)
        masked += " ****";
    EXPECT_TRUE(log.ends_with("Erro: " + masked + "\r\n")) << log;
    for (const std::string& secret : secrets)
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

} // namespace
} // namespace vardelo::core::test
