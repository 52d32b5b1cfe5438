#include "store/store_error.h"
#include "store_fixture.h"

#include <chrono>
#include <thread>

namespace vardelo::store::test {
namespace {

const char* kAllTwelveColumns =
    "select quote(ID), quote(DIA), quote(IP), quote(BASEDADOS), quote(ARQUIVOSALVO), "
    "quote(DESCRICAO), quote(HORARIO), quote(DATA_EXECUCAO), quote(PROTOCOLO), quote(PORTA), "
    "quote(USUARIO), quote(SENHA) from agendamento order by ID";

// Jobs as older versions left them: full rows, NULLs, quotes, accents.
const char* kOldJobs =
    "INSERT INTO agendamento (ID, DIA, IP, BASEDADOS, ARQUIVOSALVO, DESCRICAO, HORARIO, "
    "DATA_EXECUCAO, PROTOCOLO, PORTA, USUARIO, SENHA) VALUES "
    "(1, 'Diariamente', '10.0.0.5', '/dados/LOJA.FDB', '/bkp/loja', 'Manutenção', '08:30', "
    "'04/03/2024 08:30:01', 0, 3050, 'SYSDBA', 'masterkey'),"
    "(4, 'Segunda', NULL, NULL, NULL, 'O''Brien ''s job', '12:00', NULL, 1, NULL, NULL, NULL),"
    "(7, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);";

TEST_F(StoreTest, NewFileGetsBothTablesAndVersion2) {
    start();
    RawFile raw(file);
    EXPECT_EQ(raw.query("select ID, VERSAODB from config"), (Rows{{"1", "2"}}));
    Rows columns = raw.query("select name, type, dflt_value from pragma_table_info('agendamento')");
    const Rows expected{
        {"ID", "int(11)", std::nullopt},         {"DIA", "varchar(20)", "NULL"},
        {"IP", "varchar(30)", "NULL"},           {"BASEDADOS", "varchar(50)", "NULL"},
        {"ARQUIVOSALVO", "varchar(30)", "NULL"}, {"DESCRICAO", "varchar(50)", "NULL"},
        {"HORARIO", "varchar(5)", "NULL"},       {"DATA_EXECUCAO", "varchar(30)", "NULL"},
        {"PROTOCOLO", "int(11)", "NULL"},        {"PORTA", "int(11)", "NULL"},
        {"USUARIO", "varchar(20)", "NULL"},      {"SENHA", "varchar(20)", "NULL"},
        {"FTPENVIAR", "VARCHAR (1)", "N"},
    };
    EXPECT_EQ(columns, expected);
    EXPECT_EQ(raw.value("select count(*) from agendamento"), "0");
    // The bare default reads back as the text "N".
    raw.exec("insert into agendamento (ID) values (1)");
    EXPECT_EQ(raw.value("select FTPENVIAR from agendamento"), "N");
}

struct OldLayout {
    const char* name;
    const char* layout;    // run before the jobs go in
    const char* afterJobs; // run after
};

void PrintTo(const OldLayout& layout, std::ostream* out) {
    *out << layout.name;
}

class Migration : public StoreTest, public ::testing::WithParamInterface<OldLayout> {};

TEST_P(Migration, KeepsEveryJobAndSetsFtpenviarToN) {
    {
        RawFile raw(file);
        raw.exec(kConfigTable);
        raw.exec(kVersion1Agendamento);
        raw.exec(GetParam().layout);
        raw.exec(kOldJobs);
        raw.exec(GetParam().afterJobs);
    }
    Rows before = RawFile(file).query(kAllTwelveColumns);

    start();

    RawFile raw(file);
    EXPECT_EQ(raw.query(kAllTwelveColumns), before);
    EXPECT_EQ(raw.query("select distinct FTPENVIAR from agendamento"), (Rows{{"N"}}));
    EXPECT_EQ(raw.query("select ID, VERSAODB from config"), (Rows{{"1", "2"}}));
    EXPECT_EQ(raw.value("select count(*) from sqlite_master where name = "
                        "'sqlitestudio_temp_table'"),
              "0");
    // What the window reads back: the accents and the quotes as they were.
    LoadedAgenda loaded = store.CarregaAgenda();
    ASSERT_EQ(loaded.rows.size(), 3u);
    EXPECT_EQ(loaded.rows[0].DESCRICAO, "Manutenção");
    EXPECT_EQ(loaded.rows[0].SENHA, "masterkey");
    EXPECT_EQ(loaded.rows[1].DESCRICAO, "O'Brien 's job");
    EXPECT_TRUE(loaded.warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(
    OlderFiles, Migration,
    ::testing::Values(OldLayout{"Version1", "INSERT INTO config VALUES (1, 1);", ""},
                      // No version row but already thirteen columns: treated as version 1,
                      // so jobs that were sending by FTP stop doing so.
                      OldLayout{
                          "NoVersionRowThirteenColumns",
                          "ALTER TABLE agendamento ADD COLUMN FTPENVIAR VARCHAR (1) DEFAULT N;",
                          "UPDATE agendamento SET FTPENVIAR = 'S';"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, Version3FileIsUsedUnchanged) {
    {
        RawFile raw(file);
        raw.exec(kConfigTable);
        raw.exec("INSERT INTO config VALUES (1, 3);");
        raw.exec(kVersion1Agendamento);
        raw.exec("ALTER TABLE agendamento ADD COLUMN FTPENVIAR VARCHAR (1) DEFAULT N;");
        raw.exec("INSERT INTO agendamento (ID, DESCRICAO, FTPENVIAR) VALUES (3, 'x', 'S');");
    }
    const std::string bytes = vardelo::testing::readFile(file);

    start();
    EXPECT_EQ(store.CarregaAgenda().rows.at(0).FTPENVIAR, "S");
    EXPECT_FALSE(store.PreparaSaude()) << "no outcome table in a newer program's file";

    EXPECT_TRUE(vardelo::testing::readFile(file) == bytes);
}

// The outcomes live in a table of their own: the job and version tables stay as an older copy
// of the program expects them, and a newer program's file is left alone.
TEST_F(StoreTest, HealthTableJoinsTheCurrentLayoutOnly) {
    start();
    const std::string withoutHealth =
        *RawFile(file).value("select group_concat(sql, ';') from sqlite_master");
    ASSERT_TRUE(store.PreparaSaude());
    store.saude().gravaFalha(1, "2024-03-05 03:00:00", "Geração do backup", "x'); DROP TABLE y");
    store.saude().gravaSucesso(1, "2024-03-06 03:00:00");
    ASSERT_TRUE(store.PreparaSaude()) << "a second start keeps the rows";
    const auto rows = store.saude().le();
    ASSERT_EQ(rows.count("1"), 1u);
    EXPECT_FALSE(rows.at("1").ultimaFalhou);
    EXPECT_EQ(rows.at("1").ultimoSucesso, "2024-03-06 03:00:00");
    EXPECT_EQ(rows.at("1").motivoFalha, "x'); DROP TABLE y");
    EXPECT_EQ(rows.at("1").desde, "2024-03-05 03:00:00");

    RawFile raw(file);
    EXPECT_EQ(raw.value("select VERSAODB from config"), "2");
    EXPECT_EQ(*raw.value("select group_concat(sql, ';') from sqlite_master where name <> 'saude' "
                         "and name not like 'sqlite_autoindex_saude%'"),
              withoutHealth);
}

// A health table an earlier program made gains the run's figures' columns, its rows kept.
TEST_F(StoreTest, AnOlderHealthTableGainsTheFiguresColumns) {
    start();
    {
        RawFile raw(file);
        raw.exec("CREATE TABLE saude (ID int(11) NOT NULL, DESDE varchar(19) DEFAULT NULL, "
                 "ULTIMA_EXECUCAO varchar(19) DEFAULT NULL, ULTIMA_FALHOU int(1) DEFAULT 0, "
                 "ULTIMO_SUCESSO varchar(19) DEFAULT NULL, ULTIMA_FALHA varchar(19) DEFAULT "
                 "NULL, ETAPA_FALHA TEXT DEFAULT NULL, MOTIVO_FALHA TEXT DEFAULT NULL, "
                 "PRIMARY KEY (ID));");
        raw.exec("INSERT INTO saude (ID, DESDE, ULTIMO_SUCESSO) VALUES (4, '2024-03-01 00:00:00', "
                 "'2024-03-02 00:00:00');");
    }
    ASSERT_TRUE(store.PreparaSaude());
    store::JobHealth figures;
    figures.ultimaConferencia = "2024-03-03 03:00:00";
    figures.conferenciaOk = true;
    figures.tamanhos = {10, 20, 30};
    figures.ultimoArquivoBytes = 5000000000; // beyond 32 bits
    figures.ultimaDuracao = 75;
    store.saude().gravaMedidas(4, figures);
    ASSERT_TRUE(store.PreparaSaude()) << "a second start adds nothing";
    const store::JobHealth row = store.saude().le().at("4");
    EXPECT_EQ(row.ultimoSucesso, "2024-03-02 00:00:00");
    EXPECT_EQ(row.ultimaConferencia, "2024-03-03 03:00:00");
    EXPECT_TRUE(row.conferenciaOk);
    EXPECT_EQ(row.tamanhos, (std::vector<std::uint64_t>{10, 20, 30}));
    EXPECT_EQ(row.ultimoArquivoBytes, 5000000000u);
    EXPECT_EQ(row.ultimaDuracao, 75);
}

TEST_F(StoreTest, LeftoverTempTableFailsEveryStartAndKeepsTheJobs) {
    {
        RawFile raw(file);
        raw.exec(kConfigTable);
        raw.exec("INSERT INTO config VALUES (1, 1);");
        raw.exec(kVersion1Agendamento);
        raw.exec(kOldJobs);
        raw.exec("CREATE TABLE sqlitestudio_temp_table AS SELECT * FROM agendamento;");
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        JobStore fresh(file, secrets);
        try {
            fresh.CriaTabelas();
            fresh.VerificaVersao();
            ADD_FAILURE() << "the migration went through";
        } catch (const StoreError& e) {
            EXPECT_STREQ(e.what(), "table sqlitestudio_temp_table already exists");
        }
    }
    RawFile raw(file);
    EXPECT_EQ(raw.value("select count(*) from agendamento"), "3");
    EXPECT_EQ(raw.value("select VERSAODB from config"), "1");
}

// A migration that stops midway used to leave the jobs in sqlitestudio_temp_table and the file
// failing every start; now it leaves the file as it was, and it migrates once the cause is gone.
TEST_F(StoreTest, AMigrationStoppedMidwayLeavesTheFileAsItWas) {
    {
        RawFile raw(file);
        raw.exec(kConfigTable);
        raw.exec("INSERT INTO config VALUES (1, 1);");
        // An old file without the primary key, holding a job number twice: the copy into the
        // new table fails after the old one was dropped.
        std::string withoutKey = kVersion1Agendamento;
        withoutKey.replace(withoutKey.find(", PRIMARY KEY (ID)"), 18, "");
        raw.exec(withoutKey.c_str());
        raw.exec(kOldJobs);
        raw.exec("INSERT INTO agendamento (ID, DESCRICAO) VALUES (7, 'de novo');");
    }
    const Rows before = RawFile(file).query(kAllTwelveColumns);
    JobStore first(file, secrets);
    first.CriaTabelas();
    EXPECT_THROW(first.VerificaVersao(), StoreError);
    {
        RawFile raw(file);
        EXPECT_EQ(raw.query(kAllTwelveColumns), before);
        EXPECT_EQ(raw.value("select VERSAODB from config"), "1");
        EXPECT_EQ(raw.value("select count(*) from sqlite_master where name = "
                            "'sqlitestudio_temp_table'"),
                  "0");
        raw.exec("DELETE FROM agendamento WHERE DESCRICAO = 'de novo';");
    }
    start();
    EXPECT_EQ(RawFile(file).value("select VERSAODB from config"), "2");
    EXPECT_EQ(store.CarregaAgenda().rows.size(), 3u);
}

TEST_F(StoreTest, FileThatCannotBeOpenedGivesSqlitesMessage) {
    JobStore nowhere(dir.path() / "missing-folder" / "agendamento.sdb", secrets);
    try {
        nowhere.CriaTabelas();
        ADD_FAILURE() << "opened a file in a missing folder";
    } catch (const StoreError& e) {
        EXPECT_STREQ(e.what(), "unable to open database file");
    }
}

} // namespace
} // namespace vardelo::store::test

namespace vardelo::store::test {
namespace {

// Another copy of the program (or a reader) holding the file for a moment: the start and the
// writes wait their turn instead of failing.
TEST_F(StoreTest, AFileLockedForAMomentIsWaitedFor) {
    start();
    RawFile other(file);
    other.exec("BEGIN EXCLUSIVE");
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("COMMIT");
    });
    JobStore second(file, secrets);
    EXPECT_NO_THROW({
        second.CriaTabelas();
        second.VerificaVersao();
        second.InsereJob(sampleJob());
    });
    release.join();
}

} // namespace
} // namespace vardelo::store::test
