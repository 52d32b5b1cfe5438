// Failure and recovery notices against real servers on loopback: an SMTP server and an HTTP
// server run by the test, and one that is not there at all.
#include "core_fixture.h"
#include "notify/avisos.h"
#include "settings/settings_table.h"
#include "support/notice_servers.h"

#include <gtest/gtest.h>

namespace vardelo::core::test {
namespace {

using settings::Setting;

class NoticesTest : public CoreTest {
protected:
    void writeNoticeSettings(const std::string& host, int smtpPort, const std::string& url) {
        settings::SettingsText values;
        values[Setting::AvisoSmtpServidor] = host;
        values[Setting::AvisoSmtpPorta] = std::to_string(smtpPort);
        values[Setting::AvisoSmtpUsuario] = "avisos";
        values[Setting::AvisoSmtpSenha] = "senha-do-smtp";
        values[Setting::AvisoDe] = "backup@empresa.invalid";
        values[Setting::AvisoPara] = "ti@empresa.invalid; dono@empresa.invalid";
        values[Setting::AvisoUrl] = url;
        const Setting keys[] = {Setting::AvisoSmtpServidor, Setting::AvisoSmtpPorta,
                                Setting::AvisoSmtpUsuario,  Setting::AvisoSmtpSenha,
                                Setting::AvisoDe,           Setting::AvisoPara,
                                Setting::AvisoUrl};
        platform::SecretBox secrets(dir / "key");
        settings::writeSettings(dir / "vardelo-backup.ini", values, keys, secrets);
    }

    void startWithJob() {
        model::Job job = dailyJob("Vendas", "03:00");
        job.SENHA = "senha-do-banco";
        addJob(job);
        makeCore();
        ASSERT_TRUE(core->start());
    }

    // One run at the given minute; its log.
    std::string runAt(int minute, bool fail) {
        failDumpsWith(fail ? "gbak: login senha-do-banco recusado" : "");
        clock.set({2024, 3, 5, 14, minute, 0, 2});
        core->runJob(0);
        EXPECT_TRUE(runsEnd());
        char name[64];
        std::snprintf(name, sizeof name, "Log_Id1_0503202414%02d00.txt", minute);
        return testing::readFile(dir / "LogBackUp" / name);
    }

    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

TEST_F(NoticesTest, FailureAndRecoveryReachTheMailboxAndTheWebWithoutPasswords) {
    testing::NoticeServers servers(dir / "servidores");
    ASSERT_TRUE(servers.ready());
    writeNoticeSettings("127.0.0.1", servers.smtpPort,
                        "http://127.0.0.1:" + std::to_string(servers.httpPort) + "/ping/abc");
    startWithJob();

    const std::string logFalha = runAt(10, true);
    const std::string logVolta = runAt(11, false);
    const std::string logNormal = runAt(12, false);

    const std::string host = notify::nomeDoComputador();
    const auto mails = servers.received("mail", ".txt");
    ASSERT_EQ(mails.size(), 2u) << "one for the failure, one for the recovery, none after\n"
                                << logFalha;
    EXPECT_TRUE(has(mails[0], "From: backup@empresa.invalid\n")) << mails[0];
    EXPECT_TRUE(has(mails[0], "To: ti@empresa.invalid,dono@empresa.invalid\n")) << mails[0];
    EXPECT_TRUE(has(mails[0], "Login: avisos\n")) << mails[0];
    EXPECT_TRUE(has(mails[0], "Subject: Vardelo Back-Up: falha no backup \"Vendas\" em " + host))
        << mails[0];
    EXPECT_TRUE(has(mails[0], "Agendamento: 1 - Vendas")) << mails[0];
    EXPECT_TRUE(has(mails[0], "Computador: " + host)) << mails[0];
    EXPECT_TRUE(has(mails[0], "Etapa: Geração do backup")) << mails[0];
    EXPECT_TRUE(has(mails[0], "Motivo: gbak: login **** recusado")) << mails[0];
    EXPECT_TRUE(has(mails[1], "voltou a funcionar em " + host)) << mails[1];
    for (const std::string& raw : servers.received("mail", ".raw")) {
        EXPECT_FALSE(has(raw, "senha-do-banco")) << raw;
        EXPECT_FALSE(has(raw, "senha-do-smtp")) << raw;
    }

    const auto calls = servers.received("web", ".json");
    ASSERT_EQ(calls.size(), 3u) << "the web notice hears of every run";
    EXPECT_TRUE(has(calls[0], "/ping/abc\napplication/json")) << calls[0];
    EXPECT_TRUE(has(calls[0], "\"status\":\"falha\"")) << calls[0];
    EXPECT_TRUE(has(calls[0], "\"etapa\":\"Geração do backup\"")) << calls[0];
    EXPECT_TRUE(has(calls[0], "\"motivo\":\"gbak: login **** recusado\"")) << calls[0];
    EXPECT_TRUE(has(calls[1], "\"status\":\"sucesso\",\"recuperacao\":true")) << calls[1];
    EXPECT_TRUE(has(calls[2], "\"status\":\"sucesso\",\"recuperacao\":false")) << calls[2];
    for (const std::string& call : calls)
        EXPECT_FALSE(has(call, "senha-do")) << call;

    // Notices that went out leave the run logs as they always were.
    for (const std::string& log : {logFalha, logVolta, logNormal})
        EXPECT_FALSE(has(log, "Aviso")) << log;
}

TEST_F(NoticesTest, NoticesThatCannotBeSentAreLoggedAndNeverFailTheRun) {
    // Nothing listens on port 1 of the loopback address.
    writeNoticeSettings("127.0.0.1", 1, "http://127.0.0.1:1/ping");
    startWithJob();

    const std::string logBom = runAt(10, false);
    EXPECT_TRUE(has(logBom, "Executado com sucesso")) << logBom;
    EXPECT_TRUE(has(logBom, "Aviso pela web não enviado: ")) << logBom;
    EXPECT_FALSE(has(logBom, "e-mail")) << "a good run after a good one sends no mail";
    EXPECT_EQ(core->jobsComAtencao(), 0u);

    const std::string logRuim = runAt(11, true);
    EXPECT_TRUE(has(logRuim, "Aviso por e-mail não enviado: ")) << logRuim;
    EXPECT_FALSE(has(logRuim, "senha-do-smtp")) << logRuim;
    EXPECT_EQ(core->jobsComAtencao(), 1u);
}

// Whichever stage fails, its step and its reason reach the web notice and the job's health tip;
// no secret goes with them.
TEST_F(NoticesTest, EachStagesFailureGivesItsStepAndReasonToTheNoticeAndTheHealth) {
    testing::NoticeServers servers(dir / "servidores");
    ASSERT_TRUE(servers.ready());
    settings::SettingsText values;
    values[Setting::EnviaFtp] = "1";
    values[Setting::FtpSenha] = "senha-do-ftp";
    values[Setting::LimparApos] = "7";
    values[Setting::AvisoUrl] = "http://127.0.0.1:" + std::to_string(servers.httpPort) + "/r";
    const Setting keys[] = {Setting::EnviaFtp, Setting::FtpSenha, Setting::LimparApos,
                            Setting::AvisoUrl};
    settings::writeSettings(dir / "vardelo-backup.ini", values, keys,
                            platform::SecretBox(dir / "key"));
    model::Job job = dailyJob("Vendas", "03:00");
    job.FTPENVIAR = "S";
    addJob(job);
    makeCore();
    ASSERT_TRUE(core->start());

    struct Case {
        model::Step step;
        const char* etapa;
        const char* reason;
    };
    const Case cases[] = {
        {model::Step::HostTest, "Teste de conexão do servidor", "não responde"},
        {model::Step::Dump, "Geração do backup", "mysqldump terminou com o código de saída 2"},
        {model::Step::Pack, "Compactação", "disco cheio"},
        {model::Step::Verify, "Verificação do arquivo", "CRC difere"},
        {model::Step::Publish, "Publicação do arquivo", "pasta somente leitura"},
        {model::Step::Send, "Envio para o FTP", "530 Login incorrect (senha-do-ftp)"},
        {model::Step::Retain, "Limpeza do FTP", "DELE bkp_01012024_1.zip recusado: 550"},
    };
    int minute = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.etapa);
        stages.hostAnswers = c.step != model::Step::HostTest;
        for (model::Step step : {model::Step::Dump, model::Step::Pack, model::Step::Verify,
                                 model::Step::Publish, model::Step::Send, model::Step::Retain})
            stages.failWith(step, step == c.step ? c.reason : "");
        clock.set({2024, 3, 5, 14, ++minute, 0, 2});
        core->runJob(0);
        ASSERT_TRUE(runsEnd());

        const auto calls = servers.received("web", ".json");
        ASSERT_EQ(calls.size(), static_cast<std::size_t>(minute));
        const std::string motivo =
            c.step == model::Step::Send ? "530 Login incorrect (****)" : c.reason;
        EXPECT_TRUE(has(calls.back(), "\"status\":\"falha\"")) << calls.back();
        EXPECT_TRUE(has(calls.back(), std::string("\"etapa\":\"") + c.etapa + "\""))
            << calls.back();
        EXPECT_TRUE(has(calls.back(), "\"motivo\":\"" + motivo + "\"")) << calls.back();
        ASSERT_EQ(core->atencoes().size(), 1u);
        EXPECT_TRUE(core->atencoes()[0].precisa);
        EXPECT_TRUE(has(core->atencoes()[0].dica, std::string("(") + c.etapa + "): " + motivo))
            << core->atencoes()[0].dica;
        // The failure balloon names the job and says why.
        const Balao& last = view.balloonsShown.at(view.balloonsShown.size() - 2);
        EXPECT_TRUE(last.aviso);
        EXPECT_EQ(last.titulo, "Backup: Vendas");
        EXPECT_TRUE(has(last.texto, std::string(c.etapa) + ": " + motivo)) << last.texto;
        EXPECT_EQ(view.balloonsShown.back(), (Balao{"Backup", "Fim", false}));
    }
}

} // namespace
} // namespace vardelo::core::test
