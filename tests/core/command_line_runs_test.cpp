// Runs started by the command-line words, through the core: what their logs say.
#include "core_fixture.h"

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
};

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
