/*
 * Checks the history of runs, kept per job in a table of its own beside the jobs. Each write adds
 * one run and prunes those of every job that started before the given limit; reading returns a
 * job's runs newest first. The table has to be prepared after the store has started, and preparing
 * it is refused when the file carries a newer version number.
 */
#include "store_fixture.h"

namespace vardelo::store::test {
namespace {

RunHistoryEntry run(std::string inicio, std::string resultado, std::string origem = "agendada") {
    RunHistoryEntry entrada;
    entrada.inicio = std::move(inicio);
    entrada.duracao = 75;
    entrada.resultado = std::move(resultado);
    entrada.tamanhoArquivo = 5'000'000'000ULL; // past 32 bits
    entrada.origem = std::move(origem);
    return entrada;
}

// Newest first per job, every value back as written (a quote in a reason stays text), and each
// prune removes what started before its limit, of every job, in the same write.
TEST_F(StoreTest, RunHistoryKeepsEachJobsRunsNewestFirstAndPrunesOldOnes) {
    start();
    ASSERT_TRUE(store.PreparaHistorico());
    RunHistoryTable historico = store.historico();
    RunHistoryEntry falha = run("2024-03-05 03:00:00", "Falha", "manual");
    falha.motivo = "x'); DROP TABLE historico; --";
    falha.destino = "ftp://127.0.0.1/backup";
    falha.conferencia = "Cópia diferente da origem";
    // The last argument is the prune limit. It lies before every run written here, so these four
    // writes remove nothing.
    historico.grava(1, run("2023-01-10 03:00:00", "Sucesso"), "2023-01-01 00:00:00");
    historico.grava(2, run("2023-02-01 03:00:00", "Sucesso"), "2023-01-01 00:00:00");
    historico.grava(1, falha, "2023-01-01 00:00:00");
    historico.grava(1, run("2024-03-05 03:00:00", "Sucesso", "recuperada"), "2023-01-01 00:00:00");

    EXPECT_EQ(historico.le(1), (std::vector<RunHistoryEntry>{
                                   run("2024-03-05 03:00:00", "Sucesso", "recuperada"),
                                   falha,
                                   run("2023-01-10 03:00:00", "Sucesso"),
                               }))
        << "two runs of one second: the later written first";
    EXPECT_EQ(historico.le(2).size(), 1u);
    EXPECT_TRUE(historico.le(3).empty());
    // The second argument caps the number of runs returned, counted from the newest.
    EXPECT_EQ(historico.le(1, 1), std::vector<RunHistoryEntry>{historico.le(1).front()});

    // A write for job 3 prunes the other jobs too. With the limit at 2023-02-01 03:00:00, job 1
    // drops from three runs to two, while job 2's run starts exactly at the limit and stays.
    historico.grava(3, run("2024-03-06 03:00:00", "Atenção"), "2023-02-01 03:00:00");
    EXPECT_EQ(historico.le(1).size(), 2u) << "the run of 2023-01-10 is gone";
    EXPECT_EQ(historico.le(2).size(), 1u) << "a run at the limit itself is kept";
    EXPECT_EQ(historico.le(3).size(), 1u);

    // This test never inserts job 1 into the job table, so its history is removed even when there
    // is no job row to delete.
    store.ExcluiJob("1");
    EXPECT_TRUE(historico.le(1).empty()) << "a deleted job's history goes with it";
    EXPECT_EQ(historico.le(3).size(), 1u);
}

// Like the health table: added to the current layout only, a newer program's file left as it is.
TEST_F(StoreTest, RunHistoryJoinsTheCurrentLayoutOnly) {
    {
        // The file is built by hand before start(), with version 3 standing for a newer program.
        RawFile raw(file);
        raw.exec(kConfigTable);
        raw.exec("INSERT INTO config VALUES (1, 3);");
        raw.exec(kVersion1Agendamento);
    }
    const std::string bytes = vardelo::testing::readFile(file);
    start();
    EXPECT_FALSE(store.PreparaHistorico());
    // Comparing inside EXPECT_TRUE keeps a failure from printing the binary contents of both
    // files.
    EXPECT_TRUE(vardelo::testing::readFile(file) == bytes);

    // Only the version number changes, and the store is not started again, so the next call has to
    // go by what the file says at that moment.
    RawFile(file).exec("UPDATE config SET VERSAODB = 2;");
    ASSERT_TRUE(store.PreparaHistorico());
    store.historico().grava(7, run("2024-03-05 03:00:00", "Sucesso"), "2023-01-01 00:00:00");
    ASSERT_TRUE(store.PreparaHistorico()) << "a second start keeps the rows";
    EXPECT_EQ(store.historico().le(7).size(), 1u);
}

} // namespace
} // namespace vardelo::store::test
