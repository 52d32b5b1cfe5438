#include "core/core_fixture.h"
#include "core/missed_runs.h"

#include <fstream>

namespace vardelo::core::test {
namespace {

using platform::LocalTime;

// Tuesday 5 March 2024.
LocalTime at(int hour, int minute, int second) {
    return LocalTime{2024, 3, 5, hour, minute, second, 2};
}

Minuto minute(const char* stamp) {
    return minutoDaDataExecucao(stamp).value();
}

TEST(LastOccurrence, FollowsTheDayRuleUpToAWeekBack) {
    struct Case {
        const char* dia;
        const char* horario;
        const char* antesDe;
        std::optional<const char*> esperado;
    };
    const Case cases[] = {
        {"Diariamente", "14:07", "05/03/2024 14:08", "05/03/2024 14:07"},
        // Its own minute is not missed yet.
        {"Diariamente", "14:07", "05/03/2024 14:07", "04/03/2024 14:07"},
        {"Diariamente", "00:00", "01/03/2024 00:30", "01/03/2024 00:00"},
        {"Segunda-feira", "14:07", "05/03/2024 10:00", "04/03/2024 14:07"},
        {"Terca-feira", "14:07", "05/03/2024 14:00", "27/02/2024 14:07"},
        {"Terça-feira", "14:07", "05/03/2024 14:00", std::nullopt},
        {"Diariamente", "8:30", "05/03/2024 14:00", std::nullopt},
    };
    for (const Case& c : cases) {
        model::Job job = dailyJob("x", c.horario);
        job.DIA = c.dia;
        const std::optional<Minuto> got = ultimaOcorrencia(job, minute(c.antesDe));
        SCOPED_TRACE(std::string(c.dia) + " " + c.horario + " before " + c.antesDe);
        ASSERT_EQ(got.has_value(), c.esperado.has_value());
        if (got) {
            EXPECT_EQ(formataMinuto(*got), std::string(*c.esperado).substr(0, 16));
        }
    }
    EXPECT_FALSE(minutoDaDataExecucao("31/02/2024 10:00:00"));
    EXPECT_FALSE(minutoDaDataExecucao("5/3/2024 10:00"));
    EXPECT_EQ(minutoDoCarimbo("2024-03-05 14:07:59"), minute("05/03/2024 14:07:00"));
}

class MissedRunsTest : public CoreTest {
protected:
    void setRecuperar(const char* value) {
        std::ofstream(dir / "vardelo-backup.ini") << "[CONFIG]\nRECUPERAR=" << value << "\n";
    }

    void tickAt(int hour, int minute, int second) {
        clock.set(at(hour, minute, second));
        core->tick();
        ASSERT_TRUE(runsEnd());
    }

    // Every run log of job 1, oldest first.
    std::vector<std::string> runLogs() {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "LogBackUp"))
            if (entry.path().filename().string().starts_with("Log_Id1_"))
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<std::string> logs;
        for (const auto& file : files)
            logs.push_back(testing::readFile(file));
        return logs;
    }
};

// The editor held the clock across 14:07: the job runs as soon as it ticks again, once, its log
// says which minute it makes up for, and its last-run time is that of the run.
TEST_F(MissedRunsTest, MinutePassedWhilePausedRunsWhenThePauseEnds) {
    model::Job job = dailyJob("Diario", "14:07");
    job.DATA_EXECUCAO = "04/03/2024 14:07:05";
    addJob(job);
    makeCore();
    ASSERT_TRUE(core->start());
    tickAt(14, 6, 58);
    // Paused: no ticks until 14:09.
    tickAt(14, 9, 12);
    ASSERT_EQ(dumpedSoFar().size(), 1u);
    EXPECT_EQ(core->agenda().rows()[0].DATA_EXECUCAO, "05/03/2024 14:09:12");
    for (int second = 13; second < 60; second += 11)
        tickAt(14, 9, second);
    tickAt(14, 12, 0);
    EXPECT_EQ(dumpedSoFar().size(), 1u);
    const std::vector<std::string> logs = runLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("Execução recuperada (agendada para 05/03/2024 14:07)"),
              std::string::npos)
        << logs[0];
}

// A made-up run that cannot reach the database is not tried again and again.
TEST_F(MissedRunsTest, MadeUpRunIsTriedOnceADay) {
    addJob(dailyJob("Fora do ar", "14:07"));
    stages.hostAnswers = false;
    makeCore();
    ASSERT_TRUE(core->start());
    tickAt(14, 6, 58);
    tickAt(14, 9, 0);
    for (int second = 1; second < 60; second += 9)
        tickAt(14, 9, second);
    tickAt(14, 30, 0);
    EXPECT_EQ(stages.hostTests.load(), 1);
}

// Off at its minute yesterday and today: one run two minutes after the start, for the last
// minute missed only, and no more after it.
TEST_F(MissedRunsTest, MinuteMissedWhileNotRunningRunsOnceAfterTheStart) {
    model::Job job = dailyJob("Diario", "14:07");
    job.DATA_EXECUCAO = "03/03/2024 14:07:04";
    addJob(job);
    makeCore();
    ASSERT_TRUE(core->start());
    tickAt(15, 0, 0);
    tickAt(15, 1, 59);
    EXPECT_TRUE(dumpedSoFar().empty());
    tickAt(15, 2, 0);
    ASSERT_EQ(dumpedSoFar().size(), 1u);
    for (int second = 1; second < 60; second += 13)
        tickAt(15, 2, second);
    tickAt(15, 40, 0);
    EXPECT_EQ(dumpedSoFar().size(), 1u);
    const std::vector<std::string> logs = runLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("Execução recuperada (agendada para 05/03/2024 14:07)"),
              std::string::npos)
        << logs[0];

    // The next start of the program finds the run and makes up for nothing.
    core.reset();
    makeCore();
    ASSERT_TRUE(core->start());
    tickAt(16, 0, 0);
    tickAt(16, 3, 0);
    EXPECT_EQ(dumpedSoFar().size(), 1u);
}

// What is not missed: a job whose minute is yet to come, one that ran at or after its minute,
// one the program has no trace of (never ran, nothing in the health table), one added or moved
// while the clock was paused.
TEST_F(MissedRunsTest, NothingMissedRunsNothing) {
    model::Job later = dailyJob("Mais tarde", "18:00");
    later.DATA_EXECUCAO = "04/03/2024 18:00:02";
    model::Job ran = dailyJob("Ja executou", "09:00");
    ran.DATA_EXECUCAO = "05/03/2024 09:00:03";
    model::Job unknown = dailyJob("Nunca", "09:00");
    addJob(later);
    addJob(ran);
    clock.set(at(14, 59, 0));
    makeCore();
    ASSERT_TRUE(core->start());
    // The health table saw "Nunca" only now.
    addJob(unknown);
    core->reloadJobs();
    tickAt(15, 0, 0);
    // Added while paused, its time in the pause.
    addJob(dailyJob("Novo", "15:03"));
    core->reloadJobs();
    tickAt(15, 5, 0);
    tickAt(15, 10, 0);
    EXPECT_TRUE(dumpedSoFar().empty());
}

// RECUPERAR=0: a missed minute waits for the job's next day, as before.
TEST_F(MissedRunsTest, RecuperarZeroKeepsTheOldRule) {
    setRecuperar("0");
    model::Job job = dailyJob("Diario", "14:07");
    job.DATA_EXECUCAO = "03/03/2024 14:07:04";
    addJob(job);
    makeCore();
    ASSERT_TRUE(core->start());
    tickAt(14, 0, 0); // started before today's minute; yesterday's was missed
    tickAt(14, 2, 0);
    tickAt(14, 6, 58);
    tickAt(14, 9, 0); // paused across today's minute
    tickAt(14, 20, 0);
    EXPECT_TRUE(dumpedSoFar().empty());
}

} // namespace
} // namespace vardelo::core::test
