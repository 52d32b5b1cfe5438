/*
 * Exercises the in-memory job list together with the store it is loaded from. Loading copies the
 * stored jobs into rows and sets each status to "N"; a run's report then finds its row by job
 * number and changes the status. Only the code "S" also stamps the execution time, in the row and
 * in the file. The clock is fixed so stamps can be compared exactly, and the fixture's file is
 * read directly to see what was really written.
 */
#include "store/agenda.h"
#include "store/store_error.h"
#include "store_fixture.h"
#include "support/fixed_clock.h"

namespace vardelo::store::test {
namespace {

class AgendaTest : public StoreTest {
protected:
    vardelo::testing::FixedClock clock{{2024, 3, 5, 14, 7, 9, 2}};
    Agenda agenda;

    // Jobs 0 (as command-line runs are numbered), 1 and 2.
    void SetUp() override {
        // The tables must exist before the raw insert. Job 0 goes in by hand because the store
        // numbers from 1; the two inserts after it then get 1 and 2, so each row's index equals
        // its job number.
        start();
        RawFile(file).exec("insert into agendamento (ID, DESCRICAO) values (0, 'zero')");
        store.InsereJob(sampleJob());
        store.InsereJob(sampleJob());
        ASSERT_TRUE(agenda.CarregaAgenda(store).empty());
    }

    // Gives nullopt while the column is NULL. The id is pasted into the SQL, so pass plain digits
    // only.
    Cell storedStamp(const std::string& id) {
        return RawFile(file).value("select DATA_EXECUCAO from agendamento where ID = " + id);
    }
};

TEST_F(AgendaTest, LoadsInStoreOrderWithIdleStatus) {
    ASSERT_EQ(agenda.QtdeJobs(), 3u);
    EXPECT_EQ(agenda.CarregaJobAtual(2).ID, "2");
    for (std::size_t i = 0; i < agenda.QtdeJobs(); ++i)
        EXPECT_EQ(agenda.situacao(i), "N");
    // LocalizaJob takes a job number and gives a row index, with -1 for an unknown number, while
    // CarregaJobAtual takes the index itself and throws when it is past the end.
    EXPECT_EQ(agenda.LocalizaJob(2), 2);
    EXPECT_EQ(agenda.LocalizaJob(9), -1);
    EXPECT_THROW(agenda.CarregaJobAtual(3), std::out_of_range);
}

TEST_F(AgendaTest, ReportsForNoKnownJobChangeNothing) {
    const std::string bytes = vardelo::testing::readFile(file);
    const std::vector<model::Job> before = agenda.rows();
    // Job 0 is loaded, yet a report for it is refused as well. "01" is not accepted as another
    // spelling of job 1.
    for (const char* id : {"0", "9", "01", "", "1 or 1=1"}) {
        EXPECT_FALSE(agenda.GravaExecucao(store, clock, id, "S", "Extraindo dados")) << id;
        EXPECT_EQ(agenda.rows(), before) << id;
    }
    // Comparing the whole file shows that nothing was written, not even a row with equal values.
    EXPECT_EQ(vardelo::testing::readFile(file), bytes);

    Agenda empty;
    EXPECT_FALSE(empty.GravaExecucao(store, clock, "1", "S", "Extraindo dados"));
}

TEST_F(AgendaTest, OtherCodesSetOnlyTheStatus) {
    const std::string bytes = vardelo::testing::readFile(file);
    for (const char* code : {"N", "E", "F", "G"}) {
        auto effect = agenda.GravaExecucao(store, clock, "2", code, "Executando");
        EXPECT_EQ(effect, (ReportEffect{2, "Executando", std::nullopt})) << code;
        EXPECT_EQ(agenda.situacao(2), code);
        EXPECT_EQ(agenda.rows()[2].DATA_EXECUCAO, "");
    }
    EXPECT_EQ(agenda.situacao(1), "N");
    EXPECT_EQ(vardelo::testing::readFile(file), bytes);
}

TEST_F(AgendaTest, ExtractionStampsMemoryAndStoreAndALaterOneReplacesIt) {
    auto first = agenda.GravaExecucao(store, clock, "1", "S", "Extraindo dados");
    EXPECT_EQ(first, (ReportEffect{1, "Extraindo dados", "05/03/2024 14:07:09"}));
    EXPECT_EQ(agenda.situacao(1), "S");
    EXPECT_EQ(agenda.rows()[1].DATA_EXECUCAO, "05/03/2024 14:07:09");
    EXPECT_EQ(storedStamp("1"), "05/03/2024 14:07:09");

    // Moving the clock makes the two stamps differ, so an old stamp left in place would be
    // noticed.
    clock.set({2024, 12, 31, 23, 59, 58, 2});
    auto second = agenda.GravaExecucao(store, clock, "1", "S", "Extraindo dados");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->stamp, "31/12/2024 23:59:58");
    EXPECT_EQ(agenda.rows()[1].DATA_EXECUCAO, "31/12/2024 23:59:58");
    EXPECT_EQ(storedStamp("1"), "31/12/2024 23:59:58");
    EXPECT_EQ(storedStamp("2"), std::nullopt);

    // A reload keeps the stamp and resets the status.
    agenda.CarregaAgenda(store);
    EXPECT_EQ(agenda.rows()[1].DATA_EXECUCAO, "31/12/2024 23:59:58");
    EXPECT_EQ(agenda.situacao(1), "N");
}

// A store that cannot be written does not fail the run's report: the row is stamped in memory
// all the same, so the scheduler does not start the job again in its minute.
TEST_F(AgendaTest, FailedStoreWriteStillStampsTheRow) {
    // The trigger makes SQLite refuse updates of the job table while reads still work, so only the
    // stamp's write fails.
    RawFile(file).exec("create trigger refuse before update on agendamento "
                       "begin select raise(abort, 'disco cheio'); end");
    std::optional<ReportEffect> effect =
        agenda.GravaExecucao(store, clock, "1", "S", "Extraindo dados");
    // An empty result would mean an unknown job. A failed write still gives a result, with the
    // database's message in storeError.
    ASSERT_TRUE(effect);
    ASSERT_TRUE(effect->storeError);
    EXPECT_NE(effect->storeError->find("disco cheio"), std::string::npos);
    EXPECT_EQ(agenda.situacao(1), "S");
    EXPECT_EQ(agenda.rows()[1].DATA_EXECUCAO, "05/03/2024 14:07:09");
}

} // namespace
} // namespace vardelo::store::test
