// The target folder's retention ([RETENCAO] LOCALDIAS) through whole runs on a real folder: only
// after a good run, only the job's own archives, each with the files that go with it.
#include "core/backup_run.h"
#include "core/local_retention.h"
#include "core/run_log.h"
#include "core_fixture.h"

#include <gtest/gtest.h>
#include <set>

namespace vardelo::core::test {
namespace {

namespace fs = std::filesystem;

// Runs whole backups with faked stages against a real folder and looks at which files are left.
// The fixture's run plans a BackupRun from the settings a test chooses and executes it; the events
// object keeps the result and the file paths reported on the way, from which the tests read the
// outcome and the log. The folder is filled once for each test, so several runs in one test act on
// the same files. The last test makes no run and checks how the settings become numbers of
// archives to keep.
struct QuietEvents final : RunEvents {
    std::optional<RunResult> outcome;
    std::optional<RunFiles> files;
    void inicio(const RunPlan&) override {}
    std::vector<std::string> relato(const RunPlan&, const RunReport&) override { return {}; }
    void progresso(const RunPlan&, const RunProgress&) noexcept override {}
    notify::Aviso desfecho(const RunPlan&, const RunResult& result) override {
        outcome = result;
        return {};
    }
    void fim(const RunPlan&, const RunFiles& f) override { files = f; }
};

class LocalRetentionRun : public ::testing::Test {
protected:
    // Today's archive (the one the run makes), four older ones of the job with their files, and
    // what is not the job's.
    void SetUp() override {
        fs::create_directories(target);
        // Carries the date of the fixed clock, 5 March 2024, so the run's own archive has age 0.
        stages.archivePath = target / "bkp_05032024_1.zip";
        // The files are all written now, so their age can come only from the day, month and year
        // in the name. Not the job's: another prefix, a plain note, and a text with the same date
        // but the number 9.
        for (const char* name :
             {"bkp_05032024_1.zip", "bkp_05032024_1.txt", "bkp_01012024_1.zip",
              "bkp_01012024_1.txt", "bkp_01012024_1_ftp.txt", "bkp_01012024_1.zip.age",
              "bkp_02012024_1.zip", "bkp_02012024_1.txt", "bkp_03012024_1.zip",
              "bkp_04012024_1.zip", "db1_01012024_1.zip", "notas.txt", "bkp_01012024_9.txt"})
            testing::writeFile(target / name, "x");
    }

    // The parameter sends switches copying on in the settings and in the job alike; configure
    // comes after these defaults and may override them.
    void run(std::function<void(settings::ConfigValues&)> configure, bool sends = false) {
        auto cfg = std::make_shared<settings::ConfigValues>();
        cfg->CfgEnviaFtp = sends;
        cfg->CfgFtpServidor = "ftp.local";
        configure(*cfg);
        model::Job job;
        job.ID = "7";
        job.PROTOCOLO = "0";
        job.BASEDADOS = "/dados/empresa.fdb";
        job.ARQUIVOSALVO = (target / "bkp").string();
        job.IP = "db.local";
        job.FTPENVIAR = sends ? "S" : "N";
        RunContext context;
        context.clock = &clock;
        context.pastaDeTrabalho = dir.path();
        // Pauses return at once, so a run that waits between tries costs the test no time.
        context.pausa = [](std::chrono::milliseconds) {};
        // The run is over when execute returns, so events can be read straight after.
        BackupRun(planeja(std::move(job), cfg, stages, context), stages, events).execute();
    }

    // A set, because the order in which a directory is listed is unspecified.
    std::set<std::string> left() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(target))
            names.insert(entry.path().filename().string());
        return names;
    }
    // Needs a finished run, since fim sets the files; after several runs this is the log of the
    // last one.
    std::string log() const { return testing::readFile(*events.files->registro); }

    // Declared first because target is built from it.
    testing::TempDir dir;
    fs::path target = dir.path() / "destino";
    testing::FixedClock clock{{2024, 3, 5, 14, 7, 9, 2}};
    FakeStages stages;
    QuietEvents events;
};

TEST_F(LocalRetentionRun, AGoodRunKeepsTheFloorAndRemovesTheRestWithTheirFiles) {
    const std::set<std::string> before = left();
    // The floor of 3 keeps the archives of 5 March, 4 January and 3 January, though the last two
    // are far older than 7 days. Those of 2 and 1 January are left to go.
    run([](settings::ConfigValues& cfg) { cfg.CfgRetencaoLocalDias = 7; }); // MINIMO empty: 3
    ASSERT_TRUE(events.outcome && events.outcome->sucesso());
    EXPECT_FALSE(events.outcome->atencao());
    std::set<std::string> expected = before;
    // The texts and the .age file share the archive's date and number and go with it;
    // bkp_01012024_9.txt differs in the number and stays expected.
    for (const char* gone : {"bkp_01012024_1.zip", "bkp_01012024_1.txt", "bkp_01012024_1_ftp.txt",
                             "bkp_01012024_1.zip.age", "bkp_02012024_1.zip", "bkp_02012024_1.txt"})
        expected.erase(gone);
    EXPECT_EQ(left(), expected);
    const std::string text = log();
    EXPECT_NE(text.find("Limpeza local: apagando bkp_01012024_1.zip (mais antigo que o prazo em "
                        "dias, 64 dias)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Limpeza local: mantido bkp_03012024_1.zip (entre os mais recentes "
                        "(mínimo))"),
              std::string::npos)
        << text;
}

// A failed copy, the setting off, or a copy not even tried: the folder stays as it was.
TEST_F(LocalRetentionRun, NothingGoesWithoutAGoodRunOrWithTheSettingOff) {
    const std::set<std::string> before = left();
    // The archive is already in the folder when the copy fails, yet the run is no success, so
    // nothing may be removed. With a limit of one day the two oldest would otherwise go.
    stages.failWith(model::Step::Send, "530 Login incorrect.");
    run([](settings::ConfigValues& cfg) { cfg.CfgRetencaoLocalDias = 1; }, true);
    ASSERT_TRUE(events.outcome && !events.outcome->sucesso());
    EXPECT_EQ(left(), before);
    EXPECT_EQ(log().find("Limpeza local"), std::string::npos);

    stages.failWith(model::Step::Send, "");
    // This run succeeds, so the missing setting alone must keep the folder as it was.
    run([](settings::ConfigValues&) {}, true); // no [RETENCAO]
    ASSERT_TRUE(events.outcome && events.outcome->sucesso());
    EXPECT_EQ(left(), before);

    // Here the failure comes earlier, at publishing, and no copy is asked for.
    stages.failWith(model::Step::Publish, "disco cheio");
    run([](settings::ConfigValues& cfg) { cfg.CfgRetencaoLocalDias = 1; });
    EXPECT_EQ(left(), before);
}

// What cannot be removed is logged, the rest still goes, and the run asks for attention.
TEST_F(LocalRetentionRun, AFileThatCannotGoIsLoggedAndSkipped) {
    // A folder in place of the text file: it cannot be removed as a plain file, whichever user
    // runs the test.
    fs::remove(target / "bkp_01012024_1.txt");
    fs::create_directory(target / "bkp_01012024_1.txt");
    run([](settings::ConfigValues& cfg) {
        cfg.CfgRetencaoLocalDias = 7;
        // An explicit 0 lifts the floor, so all four January archives are past the limit and go;
        // only today's is young enough.
        cfg.CfgRetencaoMinimo = "0";
    });
    ASSERT_TRUE(events.outcome && events.outcome->sucesso());
    // The run stays a success and carries the cleaning step as a warning beside it.
    ASSERT_TRUE(events.outcome->atencao());
    EXPECT_EQ(events.outcome->atencao()->step, model::Step::LocalRetain);
    const std::set<std::string> after = left();
    EXPECT_TRUE(after.contains("bkp_01012024_1.txt"));
    // The archive of 1 January goes although one of its files could not, and the later ones are
    // still dealt with.
    for (const char* gone : {"bkp_01012024_1.zip", "bkp_01012024_1_ftp.txt", "bkp_02012024_1.zip",
                             "bkp_03012024_1.zip", "bkp_04012024_1.zip"})
        EXPECT_FALSE(after.contains(gone)) << gone;
    EXPECT_NE(log().find("Limpeza local: não foi possível apagar bkp_01012024_1.txt: não é um "
                         "arquivo comum"),
              std::string::npos);
}

// Without [RETENCAO] the server is pruned as LIMPARAPOS always did; once a key of it is set, its
// floor (3 when MINIMO is empty) and generations apply there too. Values below 0 count as 0.
TEST(RetencaoSettings, GiveEachRetentionItsGenerations) {
    struct Case {
        const char* what;
        int localDias, semanais, mensais;
        std::string minimo;
        offsite::Generations local, remote;
    };
    // The expected values are minimum, weeks and months. A MINIMO that is no number counts as
    // empty: 3 locally, and it does not switch the floor on for the server, which stays at 0. A
    // MINIMO of -1 becomes 0, and a negative week count likewise, while the one month still
    // applies on both sides.
    const Case cases[] = {
        {"no section", 0, 0, 0, "", {3, 0, 0}, {0, 0, 0}},
        {"local days only", 7, 0, 0, "", {3, 0, 0}, {3, 0, 0}},
        {"MINIMO only", 0, 0, 0, "5", {5, 0, 0}, {5, 0, 0}},
        {"MINIMO not a number", 0, 0, 0, "três", {3, 0, 0}, {0, 0, 0}},
        {"generations", 0, 4, 12, "0", {0, 4, 12}, {0, 4, 12}},
        {"negative values", 0, -2, 1, "-1", {0, 0, 1}, {0, 0, 1}},
    };
    auto same = [](const offsite::Generations& a, const offsite::Generations& b) {
        return a.minimum == b.minimum && a.weeks == b.weeks && a.months == b.months;
    };
    for (const Case& c : cases) {
        settings::ConfigValues cfg;
        cfg.CfgRetencaoLocalDias = c.localDias;
        cfg.CfgRetencaoSemanais = c.semanais;
        cfg.CfgRetencaoMensais = c.mensais;
        cfg.CfgRetencaoMinimo = c.minimo;
        EXPECT_TRUE(same(geracoesLocais(cfg), c.local)) << c.what;
        EXPECT_TRUE(same(geracoesRemotas(cfg), c.remote)) << c.what;
    }
}

} // namespace
} // namespace vardelo::core::test
