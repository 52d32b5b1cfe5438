// Which jobs need attention, and that the outcomes behind it survive a restart.
#include "core/health_rule.h"
#include "core_fixture.h"

#include <gtest/gtest.h>

namespace vardelo::core::test {
namespace {

// Checks the attention rule twice: as a plain function over hand-made rows and a fixed time, then
// through a whole core whose clock and dump results the tests control. The core tests destroy the
// core and make it again on the same store file, so what is still known afterwards came from disk.
// Each run has to end before its outcome is looked at.
model::Job jobDoDia(const std::string& dia) {
    model::Job job;
    job.ID = "1";
    job.DIA = dia;
    return job;
}

// An empty sucesso stands for a job without a good backup; its age is then counted from desde, the
// time it was first seen.
store::JobHealth saude(std::string desde, std::string sucesso, bool falhou = false) {
    store::JobHealth row;
    row.desde = std::move(desde);
    row.ultimoSucesso = std::move(sucesso);
    row.ultimaFalhou = falhou;
    return row;
}

TEST(HealthRule, FlagsFailedAndOverdueJobsByTheirSchedule) {
    // At noon on 10 March the daily limit of 26 h reaches back to 10:00 on the 9th: a good run at
    // 10:00:00 is still in time, one at 09:59:59 is not.
    const platform::LocalTime agora{2024, 3, 10, 12, 0, 0, 0};
    struct Caso {
        const char* nome;
        std::string dia;
        std::optional<store::JobHealth> saude;
        bool precisa;
    };
    // A failed last run flags the job however recent its good backup is, while a missing row or an
    // unreadable stamp leaves it unflagged. From 29 February to 10 March 2024 are ten days, over a
    // weekly job's limit.
    const Caso casos[] = {
        {"never seen", "Diariamente", std::nullopt, false},
        {"daily, good 25 h ago", "Diariamente", saude("", "2024-03-09 11:00:00"), false},
        {"daily, good 26 h ago exactly", "Diariamente", saude("", "2024-03-09 10:00:00"), false},
        {"daily, good 26 h 1 s ago", "Diariamente", saude("", "2024-03-09 09:59:59"), true},
        {"daily, last run failed an hour after a good one", "Diariamente",
         saude("", "2024-03-10 10:00:00", true), true},
        {"weekday, good 7 days ago", "Segunda", saude("", "2024-03-03 12:00:00"), false},
        {"weekday, good 8 days and a minute ago", "Segunda", saude("", "2024-03-02 11:59:00"),
         true},
        {"weekday, across a month end", "Segunda", saude("", "2024-02-29 12:00:00"), true},
        {"never good, seen a day ago", "Diariamente", saude("2024-03-09 12:00:00", ""), false},
        {"never good, seen two days ago", "Diariamente", saude("2024-03-08 12:00:00", ""), true},
        {"unreadable stamp", "Diariamente", saude("", "ontem"), false},
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(avaliaSaude(jobDoDia(caso.dia), caso.saude, agora).precisa, caso.precisa)
            << caso.nome;
}

TEST(HealthRule, TipGivesTheLastGoodBackupAndTheLastFailure) {
    store::JobHealth row = saude("", "2024-03-09 03:00:00", true);
    row.ultimaFalha = "2024-03-10 03:00:05";
    row.etapaFalha = "Geração do backup";
    row.motivoFalha = "gbak: banco inexistente";
    // The good backup is 25 h old, within the 26 h, so it is the failure flag alone that asks for
    // attention.
    const Atencao atencao = avaliaSaude(jobDoDia("Diariamente"), row, {2024, 3, 10, 4, 0, 0, 0});
    EXPECT_TRUE(atencao.precisa);
    EXPECT_EQ(atencao.dica, "Último backup bom: 09/03/2024 03:00:00\n"
                            "Última falha: 10/03/2024 03:00:05 (Geração do backup): "
                            "gbak: banco inexistente");
    // With no failure stored the tip ends after its first line, without a trailing line break.
    EXPECT_EQ(avaliaSaude(jobDoDia("Diariamente"), saude("2024-03-09 03:00:00", ""),
                          {2024, 3, 12, 4, 0, 0, 0})
                  .dica,
              "Último backup bom: nenhum");
}

class HealthCoreTest : public CoreTest {
protected:
    // The 0 is the job's place in the loaded list, not its id.
    void runAndWait() {
        core->runJob(0);
        ASSERT_TRUE(runsEnd());
    }
};

TEST_F(HealthCoreTest, OutcomesSurviveRestartsAndAnOverdueJobIsFlagged) {
    addJob(dailyJob("Vendas", "03:00"));
    clock.set({2024, 3, 5, 14, 7, 9, 2});
    makeCore();
    ASSERT_TRUE(core->start());
    EXPECT_EQ(core->jobsComAtencao(), 0u) << "a new job has not had its chance yet";

    failDumpsWith("gbak: banco inexistente");
    runAndWait();
    ASSERT_EQ(core->atencoes().size(), 1u);
    EXPECT_TRUE(core->atencoes()[0].precisa);
    EXPECT_NE(core->atencoes()[0].dica.find("(Geração do backup): gbak: banco inexistente"),
              std::string::npos)
        << core->atencoes()[0].dica;

    // A restart reads the failure back from the store.
    core.reset();
    makeCore();
    ASSERT_TRUE(core->start());
    EXPECT_EQ(core->jobsComAtencao(), 1u);

    // With the injected failure taken away, one good run is enough to clear the flag.
    failDumpsWith("");
    clock.set({2024, 3, 5, 15, 0, 0, 2});
    runAndWait();
    EXPECT_EQ(core->jobsComAtencao(), 0u);
    EXPECT_NE(core->atencoes()[0].dica.find("Último backup bom: 05/03/2024 15:00:00"),
              std::string::npos);

    // The cleared state must be stored as well, or this restart would bring the old failure back.
    core.reset();
    makeCore();
    ASSERT_TRUE(core->start());
    EXPECT_EQ(core->jobsComAtencao(), 0u);

    // The clock's tick finds the daily job overdue 26 h after its last good backup.
    clock.set({2024, 3, 6, 17, 0, 0, 3});
    core->tick();
    EXPECT_EQ(core->jobsComAtencao(), 0u);
    // The last good run was on 5 March at 15:00, so 26 h end on the 6th at 17:00:00, which still
    // passes; a minute later does not. No run happens in between: the tick alone finds it.
    clock.set({2024, 3, 6, 17, 1, 0, 3});
    core->tick();
    EXPECT_EQ(core->jobsComAtencao(), 1u);
}

TEST_F(HealthCoreTest, ADeletedJobTakesItsOutcomesAlong) {
    const int id = addJob(dailyJob("Vendas", "03:00"));
    makeCore();
    ASSERT_TRUE(core->start());
    // Gives the job a stored failure, so there is something for the deletion to take along.
    failDumpsWith("gbak: banco inexistente");
    runAndWait();
    core->deleteJob(0);
    // Ends the core before the test opens the same file with a store of its own.
    core.reset();

    platform::SecretBox secrets(dir / "key");
    store::JobStore base(dir / "agendamento.sdb", secrets);
    base.CriaTabelas();
    ASSERT_TRUE(base.PreparaSaude());
    EXPECT_EQ(base.saude().le().count(std::to_string(id)), 0u);
}

} // namespace
} // namespace vardelo::core::test
