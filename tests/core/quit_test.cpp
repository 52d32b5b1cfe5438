#include "core/core_fixture.h"
#include "core/hand_over.h"
#include "support/temp_dir.h"

#include <thread>

namespace vardelo::core::test {
namespace {

// A run whose dump stage lasts until the program quits.
class QuitTest : public CoreTest {
protected:
    QuitTest() {
        stages.during = [this](model::Step step, model::ProgressSink&, std::stop_token stop) {
            if (step != model::Step::Dump)
                return;
            dumping = true;
            std::mutex m;
            std::condition_variable_any never;
            std::unique_lock lock(m);
            never.wait(lock, stop, [] { return false; });
        };
        failDumpsWith("ferramenta interrompida");
    }
    std::atomic<bool> dumping{false};
};

// The main thread stops pumping reports the moment it quits; the runs must still end, and the
// quit must not wait on a report nobody will run.
TEST_F(QuitTest, QuitStopsRunsUnderWayAndLogsTheInterruption) {
    addJob(dailyJob("Longo", "14:07"));
    makeCore();
    ASSERT_TRUE(core->start());
    core->runJob(0);
    ASSERT_TRUE(loop.runUntil([this] { return dumping.load(); }));

    const auto began = std::chrono::steady_clock::now();
    core->quit();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    EXPECT_FALSE(core->execucoesEmCurso());

    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "LogBackUp"))
        logs.push_back(testing::readFile(entry.path()));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logs[0].ends_with("Erro: ferramenta interrompida\r\nExecução interrompida\r\n"))
        << logs[0];
    // Nothing starts after the quit.
    core->runJob(0);
    EXPECT_FALSE(core->execucoesEmCurso());
}

TEST(HandOverTest, RunsOnTheMainThreadAndCarriesErrorsBack) {
    MainLoop loop;
    HandOver handOver(loop.post());
    std::thread::id ranOn;
    std::atomic<bool> done{false};
    std::string caught;
    std::thread worker([&] {
        handOver([&] { ranOn = std::this_thread::get_id(); });
        try {
            handOver([] { throw std::runtime_error("grade indisponível"); });
        } catch (const std::exception& e) {
            caught = e.what();
        }
        done = true;
    });
    ASSERT_TRUE(loop.runUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(caught, "grade indisponível");
}

TEST(HandOverTest, CloseReleasesAWaitingRunAndDropsItsReport) {
    MainLoop loop;
    HandOver handOver(loop.post());
    std::atomic<bool> queued{false};
    bool ran = false;
    std::thread worker([&] {
        queued = true;
        handOver([&] { ran = true; });
    });
    while (!queued)
        std::this_thread::yield();
    handOver.close();
    worker.join(); // would hang if the closed hand-over still waited
    // The report reaches the loop later, and is dropped there.
    loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(ran);
    handOver([&] { ran = true; });
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace vardelo::core::test
