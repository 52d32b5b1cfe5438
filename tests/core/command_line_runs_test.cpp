// Runs started by the command-line words, through the core: what their logs say.
#include "core/metrics_file.h"
#include "core/run_identity.h"
#include "core_fixture.h"
#include "settings/settings_table.h"
#include "support/notice_servers.h"

#include <gtest/gtest.h>

namespace vardelo::core::test {
namespace {

class CommandLineRunsTest : public CoreTest {
protected:
    // The only run log written so far.
    std::string onlyLog() {
        std::vector<std::filesystem::path> logs;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "LogBackUp"))
            logs.push_back(entry.path());
        EXPECT_EQ(logs.size(), 1u);
        return logs.empty() ? std::string() : testing::readFile(logs[0]);
    }

    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    // The metrics folder, the FTP switch on, an FTP server the pretend copy names; health-check
    // pings to pingUrl when given.
    void writeSettings(const std::string& pingUrl = {}) {
        using settings::Setting;
        std::filesystem::create_directories(dir / "metricas");
        settings::SettingsText values;
        values[Setting::MetricasPasta] = (dir / "metricas").string();
        values[Setting::EnviaFtp] = "1";
        values[Setting::FtpServidor] = "ftp.exemplo.invalid";
        values[Setting::AvisoUrl] = pingUrl;
        values[Setting::AvisoUrlPings] = "1";
        platform::SecretBox secrets(dir / "key");
        const std::vector<Setting> keys = {Setting::MetricasPasta, Setting::EnviaFtp,
                                           Setting::FtpServidor, Setting::AvisoUrl,
                                           Setting::AvisoUrlPings};
        settings::writeSettings(dir / "vardelo-backup.ini", values, keys, secrets);
    }
    std::string metrics(const std::string& file = kArquivoDeMetricas) {
        return testing::readFile(dir / "metricas" / file);
    }
};

// A start-of-day run of stored job 2 keeps the row rules (number 0: the grid and the last-run
// time untouched) but is job 2's for its health, metrics and pings; it used to be recorded as
// job 0's.
TEST_F(CommandLineRunsTest, AStartOfDayRunOfAStoredJobIsThatJobsRun) {
    testing::NoticeServers servers(dir / "servidores");
    ASSERT_TRUE(servers.ready());
    writeSettings("http://127.0.0.1:" + std::to_string(servers.httpPort) + "/hc/{id}");
    addJob(dailyJob("Vendas", "03:00"));
    model::Job compras = dailyJob("Compras", "04:00");
    compras.ARQUIVOSALVO = (dir / "compras" / "bkp").string();
    addJob(compras);
    failDumpsWith("mysqldump terminou com o código de saída 2");
    makeCore({"INICIAREXEC#ID=2#"});
    EXPECT_TRUE(core->start());
    ASSERT_TRUE(runsEnd());
    EXPECT_EQ(stages.targets(),
              std::vector<std::string>{(dir / "compras" / "bkp_iniciar").string()});
    ASSERT_EQ(core->atencoes().size(), 2u);
    EXPECT_FALSE(core->atencoes()[0].precisa);
    EXPECT_TRUE(core->atencoes()[1].precisa) << core->atencoes()[1].dica;
    EXPECT_EQ(core->situacaoMostrada(1), "Executado com Erro"); // from health, not the row
    EXPECT_TRUE(core->agenda().ultimoTexto(1).empty());
    EXPECT_TRUE(core->agenda().rows()[1].DATA_EXECUCAO.empty());
    const std::string text = metrics();
    EXPECT_TRUE(has(text, "vardelo_backup_last_run_success{id=\"2\",descricao=\"Compras\"} 0\n"))
        << text;
    EXPECT_FALSE(has(text, "id=\"0\"")) << text;
    EXPECT_FALSE(has(text, "id=\"1\"")) << text;
    EXPECT_EQ(servers.received("web", ".get"), std::vector<std::string>{"GET /hc/2/start\n"});
    const auto failure = servers.received("web", ".json");
    ASSERT_EQ(failure.size(), 1u);
    EXPECT_TRUE(failure[0].starts_with("/hc/2/fail\n")) << failure[0];
    EXPECT_TRUE(has(failure[0], "Compras: Geração do backup: mysqldump terminou")) << failure[0];
}

// An unattended run has an identity of its own from what it backs up, the same in every process,
// and leaves its sample in a file of its own (the program's file is the stored jobs'). The FTP
// switch alone sends nothing (the log says why); FTP=S asks for the copy.
TEST_F(CommandLineRunsTest, AnUnattendedRunLeavesItsOwnSampleAndSendsOnlyWhenAsked) {
    writeSettings();
    const std::string target = (dir / "saida" / "bkp").string();
    const std::string words =
        "BDPARANS#PROT=mysql#BASE=vendas#HOST=127.0.0.1#USER=u#PASS=x#ARQU=" + target + "#";
    model::Job described;
    described.PROTOCOLO = "1";
    described.IP = "127.0.0.1";
    described.BASEDADOS = "vendas";
    described.ARQUIVOSALVO = target;
    const RunIdentity esperada = identidadeDescrita(described);
    ASSERT_TRUE(esperada.id.starts_with("-")) << esperada.id;
    EXPECT_EQ(esperada.descricao, "MySQL 127.0.0.1:3306 vendas → " + target);

    for (const std::string& extra : {std::string(), std::string("FTP=S#")}) {
        SCOPED_TRACE(extra);
        std::filesystem::remove_all(dir / "LogBackUp");
        makeCore({"EXECBKP", words + extra});
        EXPECT_FALSE(core->start());
        ASSERT_TRUE(loop.runUntil([this] { return view.finished; }));
        core.reset();
        view = RecordingView{};
        const std::string log = onlyLog();
        EXPECT_EQ(has(log, "Execução autônoma: o arquivo não é enviado por FTP sem FTP=S em "
                           "BDPARANS"),
                  extra.empty())
            << log;
        const std::string text = metrics(arquivoDeMetricasDe(esperada.id));
        EXPECT_TRUE(has(text, "vardelo_backup_last_run_success{id=\"" + esperada.id +
                                  "\",descricao=\"" + esperada.descricao + "\"} 1\n"))
            << text;
    }
    EXPECT_EQ(stages.sentTo(), std::vector<std::string>{"ftp.exemplo.invalid"});
    EXPECT_FALSE(std::filesystem::exists(dir / "metricas" / kArquivoDeMetricas));
    // Another database, another identity; the user and password are not part of it.
    model::Job other = described;
    other.BASEDADOS = "compras";
    EXPECT_NE(identidadeDescrita(other).id, esperada.id);
    other = described;
    other.USUARIO = "outro";
    other.PORTA = "3306";
    EXPECT_EQ(identidadeDescrita(other), esperada);
}

// An unattended run whose PROT or PORT no stage can use used to end the start with an error
// and exit code 1, leaving only stderr: it runs, fails, and its log says why.
TEST_F(CommandLineRunsTest, UnattendedRunWithAnUnusableValueLogsWhy) {
    const std::pair<const char*, const char*> cases[] = {
        {"BDPARANS#PROT=oracle#HOST=h#ARQU=/tmp/nao-usado/bkp#",
         "Erro: PROTOCOLO: \"oracle\" não é um número inteiro válido"},
        {"BDPARANS#PROT=mysql#PORT=33o6#HOST=h#ARQU=/tmp/nao-usado/bkp#",
         "Erro: PORTA: \"33o6\" não é um número inteiro válido"},
    };
    for (const auto& [words, says] : cases) {
        SCOPED_TRACE(words);
        std::filesystem::remove_all(dir / "LogBackUp");
        makeCore({"EXECBKP", words});
        EXPECT_FALSE(core->start());
        ASSERT_TRUE(loop.runUntil([this] { return view.finished; }));
        EXPECT_TRUE(dumpedSoFar().empty());
        const std::string log = onlyLog();
        EXPECT_TRUE(log.ends_with("Executado com Erro\r\n" + std::string(says) + "\r\n")) << log;
        core.reset();
        view = RecordingView{};
    }
}

// A last value written without its closing "#" is used, and the run's log says so.
TEST_F(CommandLineRunsTest, AnUnclosedLastValueIsUsedWithAWarning) {
    makeCore({"EXECBKP", "BDPARANS#PROT=mysql#HOST=h#ARQU=/srv/bkp"});
    EXPECT_FALSE(core->start());
    ASSERT_TRUE(loop.runUntil([this] { return view.finished; }));
    EXPECT_EQ(stages.targets(), std::vector<std::string>{"/srv/bkp"});
    const std::string log = onlyLog();
    EXPECT_TRUE(has(log, "Aviso: o valor de ARQU na linha de comando não termina com \"#\"; foi "
                         "usado assim mesmo\r\n"))
        << log;
    EXPECT_TRUE(log.ends_with("Executado com sucesso\r\n")) << log;
}

// The start-of-day run of a stored job carries job number 0; the warning about the job's
// password that cannot be opened used to be looked up under 0 and lost.
TEST_F(CommandLineRunsTest, StartOfDayRunOfAStoredJobWarnsOfItsPassword) {
    {
        platform::SecretBox otherKey(dir / "outra-chave");
        store::JobStore base(dir / "agendamento.sdb", otherKey);
        base.CriaTabelas();
        base.VerificaVersao();
        model::Job job = dailyJob("Vendas", "03:00");
        job.ARQUIVOSALVO = (dir / "saida" / "bkp").string();
        job.SENHA = "protegida com outra chave";
        base.InsereJob(job);
    }
    makeCore({"INICIAREXEC#ID=1#"});
    EXPECT_TRUE(core->start());
    ASSERT_TRUE(runsEnd());
    const std::string log = onlyLog();
    EXPECT_TRUE(has(log, "senha protegida")) << log;
    EXPECT_FALSE(has(log, "protegida com outra chave")) << log;
}

} // namespace
} // namespace vardelo::core::test

namespace vardelo::core::test {
namespace {

// A settings file, job store or tool folder another user may write would let that user choose
// what the program runs and where it writes: the start is refused with the reason, and an
// unattended run fails with it in its log, running nothing.
TEST_F(CommandLineRunsTest, InputsOthersMayWriteAreRefused) {
    namespace fs = std::filesystem;
    const fs::path tools = dir / "ferramentas";
    struct Case {
        const char* what;
        std::function<fs::path()> prepare; // what becomes writable by others
        const char* says;
    } cases[] = {
        {"settings, group", [&] { return dir / "vardelo-backup.ini"; },
         "Arquivo de configurações recusado: "},
        {"store, world", [&] { return dir / "agendamento.sdb"; }, "Agendamento recusado: "},
        {"tool folder", [&] { return tools; }, "Pasta do mysqldump recusada: "},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "LogBackUp");
        fs::remove(dir / "agendamento.sdb");
        fs::create_directories(tools);
        {
            using settings::Setting;
            settings::SettingsText values;
            values[Setting::Mysqldump] = tools.string() + "/";
            const std::vector<Setting> keys = {Setting::Mysqldump};
            platform::SecretBox secrets(dir / "key");
            settings::writeSettings(dir / "vardelo-backup.ini", values, keys, secrets);
        }
        addJob(dailyJob("Vendas", "03:00"));
        for (const fs::path& p : {dir / "vardelo-backup.ini", dir / "agendamento.sdb", tools})
            fs::permissions(p, fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        fs::permissions(c.prepare(), i == 1 ? fs::perms::others_write : fs::perms::group_write,
                        fs::perm_options::add);

        makeCore();
        try {
            core->start();
            ADD_FAILURE() << "started";
        } catch (const std::exception& error) {
            EXPECT_TRUE(has(error.what(), c.says)) << error.what();
            EXPECT_TRUE(has(error.what(), "outros usuários")) << error.what();
        }
        core.reset();

        makeCore({"EXECBKP", "BDPARANS#PROT=mysql#BASE=vendas#HOST=127.0.0.1#ARQU=" +
                                 (dir / "saida" / "bkp").string() + "#"});
        EXPECT_FALSE(core->start());
        ASSERT_TRUE(loop.runUntil([this] { return view.finished; }));
        core.reset();
        view = RecordingView{};
        const std::string log = onlyLog();
        EXPECT_TRUE(has(log, "Executado com Erro\r\n")) << log;
        EXPECT_TRUE(has(log, std::string("Erro: ") + c.says)) << log;
    }
    EXPECT_TRUE(dumpedSoFar().empty());
}

} // namespace
} // namespace vardelo::core::test
