#include "core/core_fixture.h"
#include "store/store_fixture.h"

#include <algorithm>

namespace vardelo::core::test {
namespace {

using platform::LocalTime;

// Tuesday 5 March 2024 at 14:07:00.
constexpr LocalTime kAt1407{2024, 3, 5, 14, 7, 0, 2};

LocalTime at(int hour, int minute, int second) {
    LocalTime t = kAt1407;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

class TickTest : public CoreTest {};

TEST_F(TickTest, TwoJobsDueInOneTickEachRunOnce) {
    model::Job a = dailyJob("A", "14:07");
    a.BASEDADOS = "a";
    model::Job b = dailyJob("B", "14:07");
    b.BASEDADOS = "b";
    model::Job later = dailyJob("C", "14:08");
    later.BASEDADOS = "c";
    addJob(a);
    addJob(b);
    addJob(later);
    makeCore();
    ASSERT_TRUE(core->start());

    clock.set(at(14, 7, 0));
    core->tick();
    ASSERT_TRUE(runsEnd());
    // The rest of the minute: both ran and are stamped, nothing starts again.
    for (int second = 1; second < 60; second += 7) {
        clock.set(at(14, 7, second));
        core->tick();
        ASSERT_TRUE(runsEnd());
    }
    std::vector<std::string> got = dumpedSoFar();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
}

// A weekday job runs once in its minute, not again and again.
TEST_F(TickTest, WeekdayJobRunsOnceInItsMinute) {
    model::Job job = dailyJob("Semanal", "14:07");
    job.DIA = "Terca-feira";
    addJob(job);
    makeCore();
    ASSERT_TRUE(core->start());
    for (int second = 0; second < 60; second += 5) {
        clock.set(at(14, 7, second));
        core->tick();
        ASSERT_TRUE(runsEnd());
    }
    EXPECT_EQ(dumpedSoFar().size(), 1u);
    // A week later it is due again.
    LocalTime nextWeek = at(14, 7, 0);
    nextWeek.day = 12;
    clock.set(nextWeek);
    core->tick();
    ASSERT_TRUE(runsEnd());
    EXPECT_EQ(dumpedSoFar().size(), 2u);
}

// Run by hand in the morning, a daily job still runs at its time in the evening.
TEST_F(TickTest, HandRunDailyJobStillRunsAtItsTime) {
    addJob(dailyJob("Diario", "14:07"));
    makeCore();
    ASSERT_TRUE(core->start());
    clock.set(at(9, 0, 0));
    core->runJob(0);
    ASSERT_TRUE(runsEnd());
    EXPECT_EQ(core->agenda().rows()[0].DATA_EXECUCAO, "05/03/2024 09:00:00");

    clock.set(at(14, 7, 0));
    core->tick();
    ASSERT_TRUE(runsEnd());
    clock.set(at(14, 7, 30));
    core->tick();
    ASSERT_TRUE(runsEnd());
    EXPECT_EQ(dumpedSoFar().size(), 2u);
}

// A run that did not reach the database stamps nothing, so the minute tries again.
TEST_F(TickTest, RunThatNeverReachedTheDatabaseIsRetriedInItsMinute) {
    addJob(dailyJob("Fora do ar", "14:07"));
    stages.hostAnswers = false;
    makeCore();
    ASSERT_TRUE(core->start());
    for (int second : {0, 20, 40}) {
        clock.set(at(14, 7, second));
        core->tick();
        ASSERT_TRUE(runsEnd());
    }
    EXPECT_EQ(stages.hostTests.load(), 3);
    EXPECT_TRUE(dumpedSoFar().empty());
}

TEST_F(TickTest, MidnightJobIsDueAtMidnight) {
    model::Job job = dailyJob("Meia-noite", "00:00");
    addJob(job);
    makeCore();
    ASSERT_TRUE(core->start());
    clock.set(at(0, 0, 1));
    core->tick();
    ASSERT_TRUE(runsEnd());
    EXPECT_EQ(dumpedSoFar().size(), 1u);
}

// A stored row a run cannot use is shown as it stands, skipped with one message, and the jobs
// around it still start.
TEST_F(TickTest, BadRowBetweenGoodOnesIsSkippedWithOneMessage) {
    model::Job first = dailyJob("Primeiro", "14:07");
    first.BASEDADOS = "primeiro";
    model::Job bad = dailyJob("Quebrado", "14:07");
    model::Job last = dailyJob("Ultimo", "14:07");
    last.BASEDADOS = "ultimo";
    addJob(first);
    const int badId = addJob(bad);
    addJob(last);
    // What a hand edit or an older program may leave in the file.
    store::test::RawFile(dir / "agendamento.sdb")
        .exec("UPDATE agendamento SET PROTOCOLO = NULL WHERE ID = " + std::to_string(badId));
    makeCore();
    ASSERT_TRUE(core->start());
    ASSERT_EQ(core->agenda().QtdeJobs(), 3u);
    EXPECT_EQ(core->agenda().rows()[1].PROTOCOLO, "");

    for (int second = 0; second < 10; ++second) {
        clock.set(at(14, 7, second));
        core->tick();
        ASSERT_TRUE(runsEnd());
    }
    std::vector<std::string> got = dumpedSoFar();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"primeiro", "ultimo"}));
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].find("Quebrado"), std::string::npos) << view.messages[0];
    EXPECT_NE(view.messages[0].find("PROTOCOLO"), std::string::npos) << view.messages[0];
}

// A store that cannot be written does not fail the backup nor start it again and again in its
// minute; the user hears of it once and the run log says it.
TEST_F(TickTest, ReadOnlyStoreStillRunsEachJobOncePerMinute) {
    addJob(dailyJob("Diario", "14:07"));
    makeCore();
    ASSERT_TRUE(core->start());
    store::test::RawFile(dir / "agendamento.sdb")
        .exec("create trigger somente_leitura before update on agendamento "
              "begin select raise(abort, 'attempt to write a readonly database'); end");
    for (int second = 0; second < 60; second += 3) {
        clock.set(at(14, 7, second));
        core->tick();
        ASSERT_TRUE(runsEnd());
    }
    EXPECT_EQ(dumpedSoFar().size(), 1u);
    EXPECT_EQ(core->agenda().rows()[0].DATA_EXECUCAO, "05/03/2024 14:07:00");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].find("readonly"), std::string::npos) << view.messages[0];
    const std::string log = testing::readFile(dir / "LogBackUp" / "Log_Id1_05032024140700.txt");
    EXPECT_NE(log.find("Erro: Não foi possível gravar a última execução"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Executado com sucesso"), std::string::npos) << log;
}

} // namespace
} // namespace vardelo::core::test
