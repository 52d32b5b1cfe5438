// The editor's way to the store: checked jobs only, and the table loaded again after a change.
#include "core/job_service.h"
#include "core_fixture.h"

#include <gtest/gtest.h>

namespace vardelo::core::test {
namespace {

using Resultado = JobService::Gravacao::Resultado;

// Takes one job through its life in a real store: saved, refused, changed, deleted, and saved
// again once it is gone. The counter stands in for the reload of the table and must rise only when
// something was written.
TEST(JobService, SavesOnlyCheckedJobsAndSaysWhenOneIsGone) {
    testing::TempDir dir;
    platform::SecretBox secrets(dir / "key");
    store::JobStore base(dir / "agendamento.sdb", secrets);
    base.CriaTabelas();
    base.VerificaVersao();
    int changes = 0;
    JobService jobs(&base, [&] { ++changes; });

    model::Job job = dailyJob("Vendas", "03:00");
    // Id 0 asks for a new row; the later saves name an existing one.
    const JobService::Gravacao novo = jobs.grava(0, job, false);
    EXPECT_EQ(novo.resultado, Resultado::Gravado);
    EXPECT_EQ(novo.id, 1);
    EXPECT_EQ(changes, 1);

    job.IP.clear();
    const JobService::Gravacao recusado = jobs.grava(1, job, false);
    EXPECT_EQ(recusado.resultado, Resultado::Recusado);
    EXPECT_EQ(recusado.problema, (model::JobProblem{"IP", "IP é obrigatório"}));
    EXPECT_EQ(changes, 1) << "nothing written, nothing to reload";
    EXPECT_EQ(jobs.le(1).row.IP, "127.0.0.1");

    job.IP = "10.0.0.9";
    EXPECT_EQ(jobs.grava(1, job, false).resultado, Resultado::Gravado);
    EXPECT_EQ(jobs.le(1).row.IP, "10.0.0.9");
    EXPECT_TRUE(jobs.exclui("1"));
    EXPECT_EQ(jobs.grava(1, job, false).resultado, Resultado::NaoExiste);
    // The insert, the change and the deletion; the save that found no row adds nothing.
    EXPECT_EQ(changes, 3);

    // A service without a store can be made, but reading from it throws.
    JobService closed(nullptr, {});
    EXPECT_THROW(closed.le(1), std::exception);
}

} // namespace
} // namespace vardelo::core::test
