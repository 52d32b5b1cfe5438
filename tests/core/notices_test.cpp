// Failure and recovery notices against real servers on loopback: an SMTP server and an HTTP
// server run by the test, and one that is not there at all.
#include "core/notifier.h"
#include "core_fixture.h"
#include "notify/avisos.h"
#include "settings/settings_holder.h"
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
        model::Job job = dailyJob("Vendas", "03:00");
        job.SENHA = "senha-do-banco";
        addJob(job);
        makeCore();
        ASSERT_TRUE(core->start());
    }

    // One run of the row at the given minute; its log.
    std::string runAt(int minute, bool fail, std::size_t row = 0) {
        failDumpsWith(fail ? "gbak: login senha-do-banco recusado" : "");
        clock.set({2024, 3, 5, 14, minute, 0, 2});
        core->runJob(row);
        EXPECT_TRUE(runsEnd());
        char name[64];
        std::snprintf(name, sizeof name, "Log_Id%zu_0503202414%02d00.txt", row + 1, minute);
        return testing::readFile(dir / "LogBackUp" / name);
    }

    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

// With URLPINGS each job's runs ping its own health-check URL ("{id}") when they start and end,
// a failure with its reason in the body, and with [METRICAS] PASTA every run's end leaves the
// metrics file.
TEST_F(NoticesTest, EachJobPingsItsOwnCheckAndRunsLeaveTheMetricsFile) {
    testing::NoticeServers servers(dir / "servidores");
    ASSERT_TRUE(servers.ready());
    std::filesystem::create_directories(dir / "metricas");
    writeNoticeSettings(
        "", servers.smtpPort, "http://127.0.0.1:" + std::to_string(servers.httpPort) + "/hc/{id}",
        {{Setting::AvisoUrlPings, "1"}, {Setting::MetricasPasta, (dir / "metricas").string()}});
    addJob(dailyJob("Compras", "04:00"));
    startWithJob(); // Vendas is job 2
    runAt(10, true, 1);
    const std::string afterFailure = testing::readFile(dir / "metricas" / "vardelo-backup.prom");
    runAt(11, false, 0); // another job's good run does not clear Vendas' failure
    runAt(12, false, 1);
    EXPECT_EQ(servers.received("web", ".get"),
              (std::vector<std::string>{"GET /hc/2/start\n", "GET /hc/1/start\n", "GET /hc/1\n",
                                        "GET /hc/2/start\n", "GET /hc/2\n"}));
    EXPECT_EQ(servers.received("web", ".json"),
              std::vector<std::string>{"/hc/2/fail\ntext/plain; charset=utf-8\n"
                                       "Vendas: Geração do backup: gbak: login **** recusado"});
    EXPECT_TRUE(
        has(afterFailure, "vardelo_backup_last_run_success{id=\"2\",descricao=\"Vendas\"} 0\n"))
        << afterFailure;
    const std::string metrics = testing::readFile(dir / "metricas" / "vardelo-backup.prom");
    EXPECT_TRUE(has(metrics, "vardelo_backup_last_run_success{id=\"2\",descricao=\"Vendas\"} 1\n"))
        << metrics;
    EXPECT_TRUE(has(metrics, "vardelo_backup_last_run_success{id=\"1\",descricao=\"Compras\"} 1\n"))
        << metrics;
}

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
    EXPECT_TRUE(has(mails[0], "Subject: Vardelo Back-Up: falha no backup \"Vendas\" em " + host +
                                  ": a geração do backup falhou\n"))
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
        // Only the copy failed: the notice says where the good local copy is.
        const std::string motivo = c.step == model::Step::Send
                                       ? "; a cópia externa falhou: 530 Login incorrect (****)"
                                       : c.reason;
        // A retention that could not prune leaves the copy standing: a good run that needs
        // attention, not a failure.
        const bool retain = c.step == model::Step::Retain;
        EXPECT_TRUE(has(calls.back(), retain ? "\"status\":\"sucesso\"" : "\"status\":\"falha\""))
            << calls.back();
        EXPECT_EQ(has(calls.back(), "\"atencao\":true"), retain) << calls.back();
        EXPECT_TRUE(has(calls.back(), std::string("\"etapa\":\"") + c.etapa + "\""))
            << calls.back();
        const std::string emJson = c.step == model::Step::Send
                                       ? "\"motivo\":\"Cópia local guardada em " +
                                             stages.archivePath.string() + motivo + "\""
                                       : "\"motivo\":\"" + motivo + "\"";
        EXPECT_TRUE(has(calls.back(), emJson)) << calls.back();
        ASSERT_EQ(core->atencoes().size(), 1u);
        EXPECT_TRUE(core->atencoes()[0].precisa);
        EXPECT_TRUE(has(core->atencoes()[0].dica, std::string("(") + c.etapa + "): ") &&
                    has(core->atencoes()[0].dica, motivo))
            << core->atencoes()[0].dica;
        // One balloon for the start and one for the outcome, which names the job and says why;
        // nothing after it.
        ASSERT_EQ(view.balloonsShown.size(), 2u * static_cast<std::size_t>(minute));
        EXPECT_EQ(view.balloonsShown.at(view.balloonsShown.size() - 2),
                  (Balao{"Backup: Vendas", "Iniciando.", false}));
        const Balao& last = view.balloonsShown.back();
        EXPECT_TRUE(last.aviso);
        EXPECT_EQ(last.titulo, "Backup: Vendas");
        EXPECT_TRUE(has(last.texto, c.step == model::Step::Send
                                        ? "Cópia local guardada em "
                                        : std::string(c.etapa) + ": " + motivo))
            << last.texto;
        EXPECT_TRUE(has(last.texto, motivo)) << last.texto;
    }
}

// An unattended run keeps its outcome under the identity of what it backs up, like the
// scheduler keeps a job's: the good run after a failed one, in a later process, is a recovery and
// says so, and names the database.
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
    const std::string nome =
        "\"MySQL 127.0.0.1:3306 vendas → " + (dir / "saida" / "bkp").string() + "\"";
    EXPECT_TRUE(has(mails[0], "falha no backup " + nome)) << mails[0];
    EXPECT_TRUE(has(mails[1], "backup " + nome + " voltou a funcionar")) << mails[1];
    const auto calls = servers.received("web", ".json");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(has(calls[1], "\"status\":\"sucesso\",\"recuperacao\":true")) << calls[1];
}

// A dump tool that answers in Latin-1 (gbak under a Latin-1 locale): its line reaches the run
// log, the mail and the web call as UTF-8 with the right letters.
class Latin1ToolTest : public NoticesTest {
protected:
    Latin1ToolTest() { stages.realLocalCopy = true; }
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
    model::Job job = dailyJob("Vendas", "03:00");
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
                        "http://127.0.0.1:" + std::to_string(servers.httpPort) + "/ping",
                        {{Setting::EnviaFtp, "1"}});
    model::Job job = dailyJob("Vendas", "03:00");
    job.FTPENVIAR = "S";
    addJob(job);
    stages.failWith(model::Step::Retain, "DELE bkp_01032024_1.zip: 550 Permissão negada");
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

    stages.failWith(model::Step::Retain, "");
    runAt(11, false);
    EXPECT_EQ(core->jobsComAtencao(), 0u);

    const auto mails = servers.received("mail", ".txt");
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_TRUE(has(mails[0], "Subject: Vardelo Back-Up: backup \"Vendas\" guardado em " +
                                  notify::nomeDoComputador() +
                                  ", mas a limpeza do FTP precisa de atenção"))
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

// When only the off-site copy failed, the mail's subject says so and the mail, the balloon and
// the log say where the good local copy is; a job asking for the copy while the switch is off is
// a good run marked for attention, with a mail that says why. The settings window's test mail
// is no failure's.
TEST_F(NoticesTest, ACopyThatDidNotLeaveSaysTheLocalCopyIsGoodAndWhatFailed) {
    testing::NoticeServers servers(dir / "servidores");
    ASSERT_TRUE(servers.ready());
    writeNoticeSettings("127.0.0.1", servers.smtpPort, "", {{Setting::EnviaFtp, "1"}});
    model::Job job = dailyJob("Vendas", "03:00");
    job.FTPENVIAR = "S";
    addJob(job);
    stages.failWith(model::Step::Send, "530 Login incorrect");
    makeCore();
    ASSERT_TRUE(core->start());
    const std::string host = notify::nomeDoComputador();
    const std::string local = "Cópia local guardada em " + stages.archivePath.string() +
                              "; a cópia externa falhou: 530 Login incorrect";

    const std::string logEnvio = runAt(10, false);
    EXPECT_TRUE(has(logEnvio, "\r\n" + local + "\r\n")) << logEnvio;
    EXPECT_EQ(view.balloonsShown.back(),
              (Balao{"Backup: Vendas", "Erro enviado arquivo para FTP\n" + local, true}));

    // The switch off: no copy is tried, and that is not a plain success.
    stages.failWith(model::Step::Send, "");
    writeNoticeSettings("127.0.0.1", servers.smtpPort, "", {{Setting::EnviaFtp, "0"}});
    core->reloadSettings();
    const std::string logDesligado = runAt(11, false);
    const std::string desligado = "cópia externa não enviada: envio desligado nas configurações";
    EXPECT_TRUE(has(logDesligado, "Atenção: " + desligado)) << logDesligado;
    EXPECT_EQ(core->jobsComAtencao(), 1u);
    EXPECT_TRUE(has(core->atencoes()[0].dica, desligado)) << core->atencoes()[0].dica;
    EXPECT_EQ(
        view.balloonsShown.back(),
        (Balao{"Backup: Vendas", "Executado com sucesso\nEnvio para o FTP: " + desligado, true}));

    EXPECT_TRUE(
        Notifier(*settings::processSettings().current()).testa(Notifier::Canal::Email).enviado);

    const auto mails = servers.received("mail", ".txt");
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_TRUE(has(mails[0], "Subject: Vardelo Back-Up: backup \"Vendas\" guardado em " + host +
                                  ", mas a cópia externa falhou\n"))
        << mails[0];
    EXPECT_TRUE(has(mails[0], "Resultado: Cópia local guardada; a cópia externa falhou"))
        << mails[0];
    EXPECT_TRUE(has(mails[0], "Motivo: " + local)) << mails[0];
    EXPECT_TRUE(has(mails[1], "Subject: Vardelo Back-Up: backup \"Vendas\" guardado em " + host +
                                  ", mas a cópia externa precisa de atenção\n"))
        << mails[1];
    EXPECT_TRUE(has(mails[1], "Motivo: " + desligado)) << mails[1];
    EXPECT_TRUE(has(mails[2], "Subject: Vardelo Back-Up: aviso de teste de " + host + "\n"))
        << mails[2];
    for (const std::string& mail : mails)
        EXPECT_FALSE(has(mail, "falha no backup")) << mail;
}

// A job without a description is named by its number: no balloon or line reads "Backup: Backup:".
TEST_F(NoticesTest, AJobWithoutDescriptionIsNamedByItsNumberNeverByTheProgramsWords) {
    model::Job job = dailyJob("", "03:00");
    job.SENHA = "senha-do-banco";
    addJob(job);
    makeCore();
    ASSERT_TRUE(core->start());
    runAt(10, true);
    EXPECT_EQ(view.balloonsShown,
              (std::vector<Balao>{{"Backup: agendamento 1", "Iniciando.", false},
                                  {"Backup: agendamento 1",
                                   "Executado com Erro\nGeração do backup: gbak: login **** "
                                   "recusado",
                                   true}}));
}

} // namespace
} // namespace vardelo::core::test
