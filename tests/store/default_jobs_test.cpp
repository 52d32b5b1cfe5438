/*
 * Checks the jobs created for an empty agenda. One connection's settings serve as the template for
 * three daily jobs that differ in description and time, and their backup folder is created beside
 * the program. The first argument is the number of jobs already there: anything but an empty table
 * leaves both table and disk alone. Port and protocol must convert before anything is created.
 */
#include "model/strict_int.h"
#include "store_fixture.h"

namespace vardelo::store::test {
namespace {

class DefaultJobs : public StoreTest {
protected:
    // Only the path is formed here; nothing creates the folder, so a test can tell whether the
    // store did.
    std::filesystem::path exeFolder = dir.path() / "bin";
    model::Job jobAtual;

    void SetUp() override {
        start();
        jobAtual.PROTOCOLO = "Firebird";
        jobAtual.BASEDADOS = "/dados/LOJA.FDB";
        jobAtual.IP = "10.0.0.5";
        jobAtual.USUARIO = "SYSDBA";
        jobAtual.SENHA = "masterkey";
        jobAtual.PORTA = "3050";
    }
};

TEST_F(DefaultJobs, EmptyTableGetsThreeDailyJobs) {
    const std::filesystem::path backupFolder = exeFolder / "backup";
    // An empty ARQUIVOSALVO falls back to the name "bkp"; "loja" becomes the file name inside the
    // backup folder.
    const std::pair<const char*, std::string> cases[] = {
        {"", backupFolder.string() + "/bkp"},
        {"loja", backupFolder.string() + "/loja"},
    };
    for (const auto& [arquivo, expectedTarget] : cases) {
        // Emptying the table restarts the numbering, so the second case gets jobs 1 to 3 again.
        RawFile(file).exec("delete from agendamento");
        jobAtual.ARQUIVOSALVO = arquivo;
        store.CriaAgendamentosPadrao(0, jobAtual, exeFolder);

        EXPECT_TRUE(std::filesystem::is_directory(backupFolder));
        LoadedAgenda loaded = store.CarregaAgenda();
        ASSERT_EQ(loaded.rows.size(), 3u);
        const std::pair<const char*, const char*> expected[] = {
            {"Inicio dia", "08:30"}, {"Meio dia", "12:00"}, {"Fim dia", "17:30"}};
        for (std::size_t i = 0; i < 3; ++i) {
            // Fields not set here must come back empty, DATA_EXECUCAO among them. The word
            // "Firebird" from the template is expected as code "0".
            model::Job row;
            row.ID = std::to_string(i + 1);
            row.DIA = "Diariamente";
            row.PROTOCOLO = "0";
            row.BASEDADOS = "/dados/LOJA.FDB";
            row.ARQUIVOSALVO = expectedTarget;
            row.IP = "10.0.0.5";
            row.USUARIO = "SYSDBA";
            row.SENHA = "masterkey";
            row.PORTA = "3050";
            row.DESCRICAO = expected[i].first;
            row.HORARIO = expected[i].second;
            row.FTPENVIAR = "N";
            EXPECT_EQ(loaded.rows[i], row) << arquivo;
        }
    }
}

TEST_F(DefaultJobs, TableWithJobsIsLeftAlone) {
    store.InsereJob(sampleJob());
    store.CriaAgendamentosPadrao(1, jobAtual, exeFolder);
    EXPECT_EQ(store.CarregaAgenda().rows.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(exeFolder / "backup"));
}

TEST_F(DefaultJobs, BadPortOrProtocolInsertsNothing) {
    // Each pair has one bad half: two ports that are not numbers, then two protocols without a
    // code.
    const std::pair<const char*, const char*> cases[] = {
        {"30x50", "firebird"}, {"", "mysql"}, {"3050", "oracle"}, {"3050", ""}};
    for (auto [porta, protocolo] : cases) {
        jobAtual.PORTA = porta;
        jobAtual.PROTOCOLO = protocolo;
        EXPECT_THROW(store.CriaAgendamentosPadrao(0, jobAtual, exeFolder), model::ConversionError)
            << porta << " " << protocolo;
        // A conversion made only after the first insert or after creating the folder would leave
        // one of them behind.
        EXPECT_EQ(store.CarregaAgenda().rows.size(), 0u);
        EXPECT_FALSE(std::filesystem::exists(exeFolder / "backup"));
    }
}

} // namespace
} // namespace vardelo::store::test
