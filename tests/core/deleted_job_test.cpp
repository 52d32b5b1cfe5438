// A new job that takes a deleted job's number starts with nothing of it: no last log, no health,
// no metrics samples, in this process and in the next one.
#include "core_fixture.h"
#include "settings/settings_table.h"

#include <gtest/gtest.h>

namespace vardelo::core::test {
namespace {

namespace fs = std::filesystem;
using settings::Setting;

class DeletedJobTest : public CoreTest {
protected:
    fs::path metrics() const { return dir / "metricas" / "vardelo-backup.prom"; }

    void writeMetricsSetting() {
        fs::create_directories(dir / "metricas");
        settings::SettingsText values;
        values[Setting::MetricasPasta] = (dir / "metricas").string();
        const Setting keys[] = {Setting::MetricasPasta};
        settings::writeSettings(dir / "vardelo-backup.ini", values, keys,
                                platform::SecretBox(dir / "key"));
    }

    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

TEST_F(DeletedJobTest, ANewJobWithTheDeletedJobsNumberShowsNoneOfItsLogsHealthOrMetrics) {
    writeMetricsSetting();
    addJob(dailyJob("Vendas", "03:00"));
    addJob(dailyJob("Compras", "04:00"));
    makeCore();
    ASSERT_TRUE(core->start());
    failDumpsWith("gbak: arquivo de dados corrompido");
    clock.set({2024, 3, 5, 14, 10, 0, 2});
    core->runJob(1); // Compras, job 2
    ASSERT_TRUE(runsEnd());
    ASSERT_TRUE(core->ultimoRegistro(1).registro);
    ASSERT_TRUE(core->atencoes().at(1).precisa);
    ASSERT_TRUE(has(testing::readFile(metrics()), "id=\"2\",descricao=\"Compras\""));

    core->deleteJob(1);
    EXPECT_FALSE(has(testing::readFile(metrics()), "id=\"2\""))
        << "the deleted job's samples go with it, not at the next run";
    failDumpsWith("");
    model::Job nova = dailyJob("Estoque", "05:00");
    ASSERT_EQ(core->jobs().grava(0, nova, false).id, 2) << "the number is taken again";

    // The deleted job's log stays for reading, marked as a deleted job's.
    EXPECT_TRUE(fs::exists(dir / "LogBackUp" / "Excluido_Log_Id2_05032024141000.txt"));
    for (int process = 0; process < 2; ++process) {
        SCOPED_TRACE(process == 0 ? "this process" : "the next one");
        ASSERT_EQ(core->agenda().QtdeJobs(), 2u);
        ASSERT_EQ(core->agenda().rows()[1].DESCRICAO, "Estoque");
        EXPECT_FALSE(core->ultimoRegistro(1).registro);
        EXPECT_FALSE(core->atencoes().at(1).precisa) << core->atencoes().at(1).dica;
        EXPECT_EQ(core->situacaoMostrada(1), "Aguardando");
        core.reset();
        makeCore();
        ASSERT_TRUE(core->start());
    }
    EXPECT_FALSE(has(testing::readFile(metrics()), "Compras"));

    // Its own run is its own again.
    clock.set({2024, 3, 5, 14, 20, 0, 2});
    core->runJob(1);
    ASSERT_TRUE(runsEnd());
    EXPECT_EQ(core->ultimoRegistro(1).registro, dir / "LogBackUp" / "Log_Id2_05032024142000.txt");
    EXPECT_EQ(core->situacaoMostrada(1), "Executado com sucesso");
}

// A job whose run is past its extraction (sending its copy) is not deleted either: the run's end
// would leave its log and health to the next job of that number.
TEST_F(DeletedJobTest, AJobWhoseRunIsSendingIsNotDeleted) {
    settings::SettingsText values;
    values[Setting::EnviaFtp] = "1";
    const Setting keys[] = {Setting::EnviaFtp};
    settings::writeSettings(dir / "vardelo-backup.ini", values, keys,
                            platform::SecretBox(dir / "key"));
    model::Job job = dailyJob("Vendas", "03:00");
    job.FTPENVIAR = "S";
    addJob(job);
    makeCore();
    ASSERT_TRUE(core->start());
    Gate sending, release;
    stages.during = [&](model::Step step, model::ProgressSink&, std::stop_token) {
        if (step != model::Step::Send)
            return;
        sending.open();
        release.wait();
    };
    core->runJob(0);
    ASSERT_TRUE(loop.runUntil([&] { return sending.wait(std::chrono::milliseconds(0)); }));
    ASSERT_EQ(core->agenda().situacao(0), "F");
    core->deleteJob(0);
    EXPECT_EQ(core->agenda().QtdeJobs(), 1u);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "Tarefa em execução,\r\nFavor aguarde o termino.");
    release.open();
    ASSERT_TRUE(runsEnd());
    core->deleteJob(0);
    EXPECT_EQ(core->agenda().QtdeJobs(), 0u);
}

} // namespace
} // namespace vardelo::core::test
