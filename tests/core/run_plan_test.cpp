// A run's plan and its progress as the program sees them: one settings snapshot per run, and
// progress that reaches the main thread in order without ever holding the run.
#include "core/progress_channel.h"
#include "core/progress_text.h"
#include "core_fixture.h"
#include "model/strict_int.h"
#include "settings/settings_table.h"

#include <gtest/gtest.h>

namespace vardelo::core::test {
namespace {

using settings::Setting;

// Adds only a way to save settings to the file the core reads, so that a test can change them at a
// chosen moment of a run.
class RunPlanTest : public CoreTest {
protected:
    // Sending by FTP is switched on each time. The server name tells one save from another,
    // because it later turns up in what the stages record as sent to.
    void writeSettings(const std::string& ftpServer, const std::string& compression) {
        settings::SettingsText values;
        values[Setting::EnviaFtp] = "1";
        values[Setting::FtpServidor] = ftpServer;
        values[Setting::Compressao] = compression;
        const Setting keys[] = {Setting::EnviaFtp, Setting::FtpServidor, Setting::Compressao};
        settings::writeSettings(dir / "vardelo-backup.ini", values, keys,
                                platform::SecretBox(dir / "key"));
    }
};

// Settings saved while a run dumps change the next run, never the one under way.
TEST_F(RunPlanTest, ASettingsSaveDuringARunChangesOnlyTheNextRun) {
    writeSettings("antigo.exemplo", "normal");
    model::Job job = dailyJob("Vendas", "03:00");
    job.FTPENVIAR = "S";
    addJob(job);
    makeCore();
    ASSERT_TRUE(core->start());

    // Atomic because the run's own thread sets it while the main thread polls it from the loop.
    std::atomic<bool> dumping{false};
    Gate saved;
    stages.during = [&](model::Step step, model::ProgressSink&, std::stop_token) {
        if (step != model::Step::Dump)
            return;
        dumping = true;
        // Holds the run inside its dump until the new settings are saved and reloaded. Without
        // this the run could finish first, and the test would prove nothing about a save made
        // midway.
        saved.wait();
    };
    core->runJob(0);
    ASSERT_TRUE(loop.runUntil([&] { return dumping.load(); }));
    writeSettings("novo.exemplo", "rapida");
    core->reloadSettings();
    saved.open();
    ASSERT_TRUE(runsEnd());
    // The save and the reload both came before the dump ended, and sending comes after it, so a
    // run that looked up its server late would show novo.exemplo here.
    EXPECT_EQ(stages.sentTo(), std::vector<std::string>{"antigo.exemplo"});

    stages.during = {};
    clock.set({2024, 3, 5, 15, 0, 0, 2});
    core->runJob(0);
    ASSERT_TRUE(runsEnd());
    EXPECT_EQ(stages.sentTo(), (std::vector<std::string>{"antigo.exemplo", "novo.exemplo"}));
}

// The plan takes every value from the one snapshot it is given.
TEST(RunPlan, TakesTheToolsPackingCopyAndNoticesFromItsSnapshot) {
    FakeStages stages;
    auto cfg = std::make_shared<settings::ConfigValues>();
    cfg->CfgGbak = "/opt/firebird/bin/";
    // The spaces and capitals are deliberate: the plan must still read this as
    // Compression::Rapida.
    cfg->CfgCompressao = " RAPIDA ";
    cfg->CfgEnviaFtp = true;
    cfg->CfgFtpServidor = "ftp.exemplo";
    cfg->CfgFtpSenha = "senha-ftp";
    cfg->CfgAvisoUrl = "http://127.0.0.1:1/";
    model::Job job = dailyJob("Vendas", "03:00");
    job.ID = "4";
    job.FTPENVIAR = "S";
    job.SENHA = "senha-banco";
    const RunPlan plan = planeja(job, cfg, stages, {});
    EXPECT_EQ(plan.numero, 4);
    EXPECT_EQ(plan.dump.CfgGbak, "/opt/firebird/bin/");
    EXPECT_EQ(plan.dump.compression, backup::Compression::Rapida);
    EXPECT_TRUE(plan.envia);
    ASSERT_EQ(plan.destinos.size(), 1u);
    EXPECT_EQ(plan.destinos[0]->label(), "ftp.exemplo");
    EXPECT_EQ(plan.avisos.canais().size(), 1u) << "the web call only";
    // The secrets come from two places, the FTP password from the settings snapshot and the
    // database password from the job, and the plan must list both.
    EXPECT_NE(std::find(plan.segredos.begin(), plan.segredos.end(), "senha-ftp"),
              plan.segredos.end());
    EXPECT_NE(std::find(plan.segredos.begin(), plan.segredos.end(), "senha-banco"),
              plan.segredos.end());

    // The job's own "N" is enough to leave the plan without destinations, although the snapshot
    // still has FTP switched on.
    job.FTPENVIAR = "N";
    EXPECT_TRUE(planeja(job, cfg, stages, {}).destinos.empty());
    // A protocol that is not a number is refused while the plan is made, by an exception rather
    // than a default value.
    job.PROTOCOLO = "mysql";
    EXPECT_THROW(planeja(job, cfg, stages, {}), model::ConversionError);
}

// A main thread that does not answer costs the run nothing: packing reports ten thousand times
// and goes on; once the main thread is free it gets every stage in order, each stage's latest
// report last.
TEST_F(RunPlanTest, ProgressArrivesInOrderAndNeverHoldsTheRun) {
    addJob(dailyJob("Vendas", "03:00"));
    makeCore();
    ASSERT_TRUE(core->start());
    Gate packed;
    constexpr std::uint64_t kTotal = 10'000;
    stages.during = [&](model::Step step, model::ProgressSink& progress, std::stop_token) {
        if (step == model::Step::Dump)
            progress.report({model::Step::Dump, 123, 0});
        if (step != model::Step::Pack)
            return;
        // The upper bound is included, so the last report has done equal to total, which the final
        // checks rely on.
        for (std::uint64_t done = 0; done <= kTotal; ++done)
            progress.report({model::Step::Pack, done, kTotal});
        // Reached only when every report call has returned. One that waited for the main thread
        // would keep this gate shut.
        packed.open();
    };
    core->runJob(0);
    // ...and once it has reported "Extraindo dados" the main thread stops answering: packing must
    // get through on its own.
    ASSERT_TRUE(loop.runUntil([&] {
        return std::any_of(view.progress.begin(), view.progress.end(),
                           [](const RunProgress& p) { return p.step == model::Step::Dump; });
    }));
    // The main thread blocks here without running its loop, so nothing can be delivered until
    // runsEnd() pumps it again.
    EXPECT_TRUE(packed.wait()) << "packing waited for the main thread";
    ASSERT_TRUE(runsEnd());

    std::vector<model::Step> order;
    // Only neighbouring repeats are collapsed. A stage that showed up again after a later one
    // would be listed twice and fail the comparison.
    for (const RunProgress& p : view.progress)
        if (order.empty() || order.back() != p.step)
            order.push_back(p.step);
    EXPECT_EQ(order,
              (std::vector<model::Step>{model::Step::Start, model::Step::HostTest,
                                        model::Step::Dump, model::Step::Pack, model::Step::Verify,
                                        model::Step::Publish, model::Step::Notify}));
    std::vector<RunProgress> packing;
    for (const RunProgress& p : view.progress)
        if (p.step == model::Step::Pack)
            packing.push_back(p);
    ASSERT_FALSE(packing.empty());
    // The bound is loose because the number delivered depends on timing: the main thread may take
    // a few packing reports before it stops answering.
    EXPECT_LT(packing.size(), 100u) << "reports of a busy stage are merged";
    for (std::size_t i = 1; i < packing.size(); ++i)
        EXPECT_GE(packing[i].done, packing[i - 1].done);
    EXPECT_EQ(packing.back().done, kTotal);
    EXPECT_EQ(packing.back().total, kTotal);
}

TEST(ProgressChannel, KeepsTheLatestOfEachStageAndDeliversNothingOnceClosed) {
    MainLoop loop;
    std::vector<ProgressChannel::Entry> got;
    ProgressChannel channel(loop.post(),
                            [&](const ProgressChannel::Entry& e) { got.push_back(e); });
    auto send = [&](const char* id, model::Step step, std::uint64_t done) {
        channel.send({id, id, {step, done, 100, {}, 0}});
    };
    send("1", model::Step::Dump, 10);
    send("2", model::Step::Pack, 5);
    send("1", model::Step::Dump, 20); // replaces job 1's waiting dump report
    send("1", model::Step::Pack, 1);
    send("1", model::Step::Pack, 7);
    // The loop has not run until now, so all five reports were still waiting. They merge into
    // three: job 1's dump at 20, job 2's packing at 5 and job 1's packing at 7.
    loop.runUntil([&] { return !got.empty(); });
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, "1");
    // The newer report takes over the waiting one's place, so job 1's dump still comes before job
    // 2's packing, which was sent in between.
    EXPECT_EQ(got[0].progress.done, 20u);
    EXPECT_EQ(got[1].id, "2");
    EXPECT_EQ(got[2].progress.step, model::Step::Pack);
    EXPECT_EQ(got[2].progress.done, 7u);

    // Two stages of one run reporting in turn (packing that follows the dump) wait as one entry
    // each, in the order they began.
    got.clear();
    // The stages alternate, so merging with just the newest waiting entry would leave 2000 of
    // them. The last packing value is 1000 / 2 = 500.
    for (std::uint64_t i = 1; i <= 1000; ++i) {
        send("1", model::Step::Dump, i);
        send("1", model::Step::Pack, i / 2);
    }
    loop.runUntil([&] { return !got.empty(); });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].progress.step, model::Step::Dump);
    EXPECT_EQ(got[0].progress.done, 1000u);
    EXPECT_EQ(got[1].progress.done, 500u);

    got.clear();
    send("1", model::Step::Verify, 50);
    // One report is already waiting when the channel closes and another is sent afterwards; both
    // must be dropped.
    channel.close();
    send("1", model::Step::Verify, 60);
    // The condition is never true, so the loop runs for the full 100 ms and a late delivery would
    // have time to show.
    loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(got.empty());
}

TEST(ProgressText, SaysWhichJobIsAtWhichStep) {
    using model::Step;
    struct Case {
        RunProgress progress;
        const char* text;
    };
    // Percentages are cut, not rounded: 999 of 1000 is 99 %, and 1.5 of 9 MB is 16 %. A total of 0
    // means the size is unknown, so no percentage appears. Sizes below 10 MB get one decimal, with
    // a comma; the larger ones here get none.
    const Case cases[] = {
        {{Step::Pack, 45, 100, {}, 0}, "Loja: compactando 45 %"},
        {{Step::Pack, 0, 0, {}, 0}, "Loja: compactando"},
        {{Step::Verify, 999, 1000, {}, 0}, "Loja: verificando 99 %"},
        {{Step::Send, 120'000'000, 900'000'000, {}, 11'000'000},
         "Loja: enviando 120 MB de 900 MB (13 %), 11 MB/s"},
        {{Step::Send, 1'500'000, 9'000'000, {}, 800'000},
         "Loja: enviando 1,5 MB de 9,0 MB (16 %), 0,8 MB/s"},
        {{Step::Dump, 35'200'000, 0, std::chrono::milliseconds(138'000), 0},
         "Loja: extraindo dados, 35 MB em 2 min 18 s"},
        {{Step::Dump, 0, 0, {}, 0}, "Loja: extraindo dados"},
        {{Step::HostTest, 0, 0, {}, 0}, "Loja: testando o servidor"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textoDoProgresso("Loja", c.progress), c.text);
    EXPECT_EQ(fracaoDoProgresso({Step::Pack, 45, 100, {}, 0}), 0.45);
    // With no total there is no fraction to give, which is different from a fraction of 0.
    EXPECT_EQ(fracaoDoProgresso({Step::Dump, 45, 0, {}, 0}), std::nullopt);
}

// Headless: a line when a run enters a stage and when its size is known, between those at most one
// per interval.
TEST(ProgressText, HeadlessLinesComePerStageAndAtMostOncePerInterval) {
    // The test's own clock, which the line helper sets to the given second before each call, so no
    // real waiting is needed.
    auto now = std::chrono::steady_clock::time_point{};
    LinhasDeProgresso linhas(std::chrono::seconds(10), [&] { return now; });
    auto line = [&](const char* id, model::Step step, std::uint64_t done, int at,
                    std::uint64_t total = 100) {
        now = std::chrono::steady_clock::time_point{} + std::chrono::seconds(at);
        return linhas.linha(id, "Loja", {step, done, total, {}, 0}).has_value();
    };
    EXPECT_TRUE(line("1", model::Step::Send, 0, 0, 0)) << "the stage begins";
    EXPECT_FALSE(line("1", model::Step::Send, 0, 0, 0));
    EXPECT_TRUE(line("1", model::Step::Send, 0, 0)) << "its size is known";
    EXPECT_FALSE(line("1", model::Step::Send, 10, 9));
    EXPECT_TRUE(line("2", model::Step::Send, 10, 9)) << "another run has its own lines";
    // Exactly ten seconds after this run's last line, at 0, is enough. The refused report at 9 did
    // not restart the interval, but this line does, so 19 is too early again.
    EXPECT_TRUE(line("1", model::Step::Send, 20, 10));
    EXPECT_FALSE(line("1", model::Step::Send, 30, 19));
    EXPECT_TRUE(line("1", model::Step::Retain, 0, 19)) << "a new stage always has its line";
    // Ending the run forgets its state. The same stage one second later would otherwise be held
    // back by the interval, but now counts as newly begun.
    linhas.termina("1");
    EXPECT_TRUE(line("1", model::Step::Retain, 0, 20));
}

} // namespace
} // namespace vardelo::core::test
