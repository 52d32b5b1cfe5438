// What started each run and how it ended, as the job's history keeps it across restarts.
#include "core/core_fixture.h"

namespace vardelo::core::test {
namespace {

using platform::LocalTime;

class RunHistoryCoreTest : public CoreTest {
protected:
    void tickAt(const LocalTime& t) {
        clock.set(t);
        core->tick();
        ASSERT_TRUE(runsEnd());
    }
};

TEST_F(RunHistoryCoreTest, EachRunIsKeptWithWhatStartedItNewestFirst) {
    model::Job job = dailyJob("Diario", "14:07");
    job.DATA_EXECUCAO = "04/03/2024 14:07:05";
    addJob(job);
    makeCore();
    ASSERT_TRUE(core->start());
    // The editor held the clock across 14:07 (made up for), then the next day's minute comes.
    tickAt({2024, 3, 5, 14, 6, 58, 2});
    tickAt({2024, 3, 5, 14, 9, 12, 2});
    tickAt({2024, 3, 6, 14, 7, 0, 3});
    clock.set({2024, 3, 6, 15, 30, 0, 3});
    failDumpsWith("mysqldump: Access denied");
    core->runJob(0);
    ASSERT_TRUE(runsEnd());

    // A restart reads them back from the store.
    core.reset();
    makeCore();
    ASSERT_TRUE(core->start());
    const std::vector<store::RunHistoryEntry> runs = core->historico(0);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].origem, "manual");
    EXPECT_EQ(runs[0].inicio, "2024-03-06 15:30:00");
    EXPECT_EQ(runs[0].resultado, "Falha");
    EXPECT_NE(runs[0].motivo.find("mysqldump: Access denied"), std::string::npos) << runs[0].motivo;
    EXPECT_EQ(runs[0].tamanhoArquivo, 0u);
    EXPECT_EQ(runs[1].origem, "agendada");
    EXPECT_EQ(runs[1].inicio, "2024-03-06 14:07:00");
    EXPECT_EQ(runs[1].resultado, "Sucesso");
    EXPECT_EQ(runs[1].motivo, "");
    EXPECT_EQ(runs[2].origem, "recuperada");
    EXPECT_EQ(runs[2].inicio, "2024-03-05 14:09:12");
    EXPECT_TRUE(core->historico(1).empty()) << "no such row";
}

// The command line's run of a stored job (INICIAREXEC) is kept under that job.
TEST_F(RunHistoryCoreTest, ARunOfTheCommandLineSaysSo) {
    addJob(dailyJob("Diario", "03:00"));
    clock.set({2024, 3, 5, 8, 0, 0, 2});
    makeCore({"INICIAREXEC#ID=1#"});
    ASSERT_TRUE(core->start());
    ASSERT_TRUE(runsEnd());
    const std::vector<store::RunHistoryEntry> runs = core->historico(0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].origem, "linha de comando");
}

} // namespace
} // namespace vardelo::core::test
