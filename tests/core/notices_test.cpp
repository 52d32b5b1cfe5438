// Failure and recovery notices against real servers on loopback: an SMTP server and an HTTP
// server run by the test, and one that is not there at all.
#include "core/run_stages.h"
#include "core_fixture.h"
#include "notify/avisos.h"
#include "settings/settings_table.h"
#include "support/notice_servers.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace vardelo::core::test {
namespace {

using settings::Setting;

class NoticesTest : public CoreTest {
protected:
    // extra: more settings to write beside the notices' (the tool folders, the FTP switch).
    void writeNoticeSettings(const std::string& host, int smtpPort, const std::string& url,
                             const std::map<Setting, std::string>& extra = {}) {
        settings::SettingsText values;
        values[Setting::AvisoSmtpServidor] = host;
        values[Setting::AvisoSmtpPorta] = std::to_string(smtpPort);
        values[Setting::AvisoSmtpUsuario] = "avisos";
        values[Setting::AvisoSmtpSenha] = "senha-do-smtp";
        values[Setting::AvisoDe] = "backup@empresa.invalid";
        values[Setting::AvisoPara] = "ti@empresa.invalid; dono@empresa.invalid";
        values[Setting::AvisoUrl] = url;
        std::vector<Setting> keys = {Setting::AvisoSmtpServidor, Setting::AvisoSmtpPorta,
                                     Setting::AvisoSmtpUsuario,  Setting::AvisoSmtpSenha,
                                     Setting::AvisoDe,           Setting::AvisoPara,
                                     Setting::AvisoUrl};
        for (const auto& [key, value] : extra) {
            values[key] = value;
            keys.push_back(key);
        }
        platform::SecretBox secrets(dir / "key");
        settings::writeSettings(dir / "vardelo-backup.ini", values, keys, secrets);
    }

    void startWithJob() {
        store::JobRow job = dailyJob("Vendas", "03:00");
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

// An unattended run keeps its outcome under job 0 like the scheduler keeps a job's: the good run
// after a failed one, in a later process, is a recovery and says so.
TEST_F(NoticesTest, AnUnattendedRunAfterAFailedOneSendsTheRecoveryNotice) {
    testing::NoticeServers servers(dir / "servidores");
    ASSERT_TRUE(servers.ready());
    writeNoticeSettings("127.0.0.1", servers.smtpPort,
                        "http://127.0.0.1:" + std::to_string(servers.httpPort) + "/ping");
    const std::vector<std::string> words = {
        "EXECBKP", "BDPARANS#PROT=mysql#BASE=vendas#HOST=127.0.0.1#USER=backup#PASS=x#ARQU=" +
                       (dir / "saida" / "bkp").string() + "#"};
    for (const bool fail : {true, false}) {
        failDumpsWith(fail ? "mysqldump terminou com o código de saída 2" : "");
        makeCore(words);
        EXPECT_FALSE(core->start());
        ASSERT_TRUE(loop.runUntil([this] { return view.finished; }));
        core.reset();
        view.finished = false;
    }
    const auto mails = servers.received("mail", ".txt");
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_TRUE(has(mails[0], "falha no backup agendamento 0")) << mails[0];
    EXPECT_TRUE(has(mails[1], "backup agendamento 0 voltou a funcionar")) << mails[1];
    const auto calls = servers.received("web", ".json");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(has(calls[1], "\"status\":\"sucesso\",\"recuperacao\":true")) << calls[1];
}

// A dump tool that answers in Latin-1 (gbak under a Latin-1 locale): its line reaches the run
// log, the mail and the web call as UTF-8 with the right letters.
class Latin1ToolTest : public NoticesTest {
protected:
    void bindStages(backup::TMyThread& run) override {
        bindRunStages(run, clock);
        run.OnTestaServidor = [](const std::string&, std::string&) { return true; };
    }
};

TEST_F(Latin1ToolTest, ALatin1ToolMessageReachesTheLogTheMailAndTheWebAsUtf8) {
    testing::NoticeServers servers(dir / "servidores");
    ASSERT_TRUE(servers.ready());
    const std::filesystem::path tools = dir / "ferramentas";
    std::filesystem::create_directories(tools);
    // "arquivo não encontrado" with the ã as the one byte 0xE3, written to the -y log.
    testing::writeFile(tools / "gbak", "#!/bin/sh\n"
                                       "prev=\n"
                                       "for a in \"$@\"; do\n"
                                       "  [ \"$prev\" = -y ] && printf 'gbak: arquivo n\\343o "
                                       "encontrado\\n' > \"$a\"\n"
                                       "  prev=$a\n"
                                       "done\n"
                                       "exit 1\n");
    ASSERT_EQ(::chmod((tools / "gbak").c_str(), 0755), 0);
    writeNoticeSettings("127.0.0.1", servers.smtpPort,
                        "http://127.0.0.1:" + std::to_string(servers.httpPort) + "/ping",
                        {{Setting::Gbak, tools.string()}});
    store::JobRow job = dailyJob("Vendas", "03:00");
    job.PROTOCOLO = "0";
    job.BASEDADOS = "/dados/vendas.fdb";
    job.ARQUIVOSALVO = (dir / "saida" / "bkp").string();
    std::filesystem::create_directories(dir / "saida");
    addJob(job);
    makeCore();
    ASSERT_TRUE(core->start());

    const std::string log = runAt(10, false);
    const std::string utf8 = "gbak: arquivo n\xc3\xa3o encontrado";
    EXPECT_TRUE(has(log, "\r\n" + utf8 + "\r\n")) << log;
    const auto mails = servers.received("mail", ".txt");
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(has(mails[0], "registro da ferramenta: " + utf8)) << mails[0];
    const auto calls = servers.received("web", ".json");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(has(calls[0], "registro da ferramenta: " + utf8 + "\"}")) << calls[0];
}

// The archive went off-site but old archives there could not be removed: the run stays a good
// one, and the job is marked for attention and said to need it, until a clean run.
TEST_F(NoticesTest, RetentionErrorsMarkTheJobForAttentionAndSaySo) {
    testing::NoticeServers servers(dir / "servidores");
    ASSERT_TRUE(servers.ready());
    writeNoticeSettings("127.0.0.1", servers.smtpPort,
                        "http://127.0.0.1:" + std::to_string(servers.httpPort) + "/ping");
    store::JobRow job = dailyJob("Vendas", "03:00");
    job.FTPENVIAR = "S";
    addJob(job);
    std::atomic<bool> retentionFails{true};
    uploadStage = [&retentionFails](backup::TMyThread& run) {
        run.OnFtpAtivo = [] { return true; };
        run.OnEnviaFtp = [&retentionFails](const std::string&, const std::string&, std::string&,
                                           std::vector<std::string>& avisosLimpeza) {
            if (retentionFails)
                avisosLimpeza.push_back("DELE bkp_01032024_1.zip: 550 Permissão negada");
            return true;
        };
    };
    makeCore();
    ASSERT_TRUE(core->start());

    const std::string log = runAt(10, false);
    EXPECT_TRUE(has(log, "Arquivo enviado para FTP\r\n"
                         "Erro na limpeza do FTP: DELE bkp_01032024_1.zip: 550 Permissão negada\r\n"
                         "Executado com sucesso\r\n"))
        << log;
    EXPECT_EQ(core->jobsComAtencao(), 1u);
    EXPECT_TRUE(has(core->atencoes()[0].dica, "Último backup bom: 05/03/2024 14:10:00"))
        << core->atencoes()[0].dica;
    EXPECT_TRUE(has(core->atencoes()[0].dica, "(Limpeza do FTP): DELE bkp_01032024_1.zip: 550"))
        << core->atencoes()[0].dica;

    retentionFails = false;
    runAt(11, false);
    EXPECT_EQ(core->jobsComAtencao(), 0u);

    const auto mails = servers.received("mail", ".txt");
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_TRUE(
        has(mails[0], "\"Vendas\" em " + notify::nomeDoComputador() + " precisa de atenção"))
        << mails[0];
    EXPECT_TRUE(has(mails[0], "Resultado: Executado com sucesso, com erros")) << mails[0];
    EXPECT_TRUE(has(mails[0], "Etapa: Limpeza do FTP")) << mails[0];
    EXPECT_TRUE(has(mails[1], "voltou a funcionar")) << mails[1];
    const auto calls = servers.received("web", ".json");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(has(calls[0], "\"status\":\"sucesso\",\"recuperacao\":false,\"atencao\":true,"
                              "\"etapa\":\"Limpeza do FTP\""))
        << calls[0];
    EXPECT_TRUE(has(calls[1], "\"recuperacao\":true,\"atencao\":false")) << calls[1];
}

} // namespace
} // namespace vardelo::core::test
