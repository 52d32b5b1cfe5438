// Opening the file, its tables, the version row and the migration.
#include "model/strict_int.h"
#include "store/job_store.h"

namespace vardelo::store {

namespace {

constexpr std::string_view kCreateConfig = "CREATE TABLE IF NOT EXISTS config (\n"
                                           "  ID int(11) NOT NULL,\n"
                                           "  VERSAODB int(11) NOT NULL,\n"
                                           "  PRIMARY KEY (ID)\n"
                                           ")";

// The bare N default is stored by SQLite as the text "N".
constexpr std::string_view kCreateAgendamento = "CREATE TABLE IF NOT EXISTS agendamento (\n"
                                                "  ID int(11) NOT NULL,\n"
                                                "  DIA varchar(20) DEFAULT NULL,\n"
                                                "  IP varchar(30) DEFAULT NULL,\n"
                                                "  BASEDADOS varchar(50) DEFAULT NULL,\n"
                                                "  ARQUIVOSALVO varchar(30) DEFAULT NULL,\n"
                                                "  DESCRICAO varchar(50) DEFAULT NULL,\n"
                                                "  HORARIO varchar(5) DEFAULT NULL,\n"
                                                "  DATA_EXECUCAO varchar(30) DEFAULT NULL,\n"
                                                "  PROTOCOLO int(11) DEFAULT NULL,\n"
                                                "  PORTA int(11) DEFAULT NULL,\n"
                                                "  USUARIO varchar(20) DEFAULT NULL,\n"
                                                "  SENHA varchar(20) DEFAULT NULL,\n"
                                                "  FTPENVIAR VARCHAR (1) DEFAULT N,\n"
                                                "  PRIMARY KEY (ID)\n"
                                                ")";

constexpr std::string_view kCopyOldColumns =
    "INSERT INTO agendamento (ID, DIA, IP, BASEDADOS, ARQUIVOSALVO, DESCRICAO, HORARIO, "
    "DATA_EXECUCAO, PROTOCOLO, PORTA, USUARIO, SENHA)\n"
    "SELECT ID, DIA, IP, BASEDADOS, ARQUIVOSALVO, DESCRICAO, HORARIO, DATA_EXECUCAO, PROTOCOLO, "
    "PORTA, USUARIO, SENHA\n"
    "FROM sqlitestudio_temp_table;";

} // namespace

JobStore::JobStore(std::filesystem::path databaseFile, const platform::SecretBox& secrets)
    : databaseFile_(std::move(databaseFile)), secrets_(secrets) {}

Database& JobStore::db() {
    if (!db_)
        db_.emplace(databaseFile_);
    return *db_;
}

void JobStore::Reabre() {
    db_.reset();
    db_.emplace(databaseFile_);
}

void JobStore::CriaTabelas() {
    Reabre();
    db_->execute(kCreateConfig);
    db_->execute(kCreateAgendamento);
}

// A file written by a newer program (a later VERSAODB) is used as it is, so the table is only
// added to the layout this program writes.
bool JobStore::PreparaSaude() {
    if (LeVersao() != 2)
        return saude().existe();
    saude().cria();
    return true;
}

bool JobStore::PreparaHistorico() {
    if (LeVersao() != 2)
        return historico().existe();
    historico().cria();
    return true;
}

int JobStore::LeVersao() {
    Statement config(db(), "select * from config");
    if (!config.step())
        return 0;
    return model::StrToInt(config.text("VERSAODB"));
}

void JobStore::GravaVersao(int versao) {
    int id = 0;
    {
        Statement config(db(), "select * from config");
        if (config.step())
            id = model::StrToIntDef(config.text("ID"), 0);
    }
    if (id != 0) {
        Statement update(db(), "UPDATE config SET VERSAODB = :VERSAODB WHERE ID = :ID");
        update.bind("VERSAODB", versao);
        update.bind("ID", id);
        update.run();
    } else {
        Statement insert(db(), "INSERT INTO config (ID, VERSAODB) VALUES (:ID, :VERSAODB)");
        insert.bind("ID", 1);
        insert.bind("VERSAODB", versao);
        insert.run();
    }
}

void JobStore::VerificaVersao() {
    Reabre();
    int versao = LeVersao();
    if (versao == 0) {
        GravaVersao(1);
        versao = 1;
    }
    if (versao >= 2)
        return;
    migraParaVersao2();
}

// One transaction: a migration stopped midway (the program killed during a slow start, a
// statement that fails) leaves the file as it was, and the next start migrates it again. The
// version is read again inside it, so a copy that migrated the file meanwhile is not repeated.
void JobStore::migraParaVersao2() {
    db().execute("PRAGMA foreign_keys = 0;"); // no effect inside a transaction
    db().execute("BEGIN IMMEDIATE;");
    try {
        if (LeVersao() < 2) {
            db().execute("CREATE TABLE sqlitestudio_temp_table AS SELECT *\nFROM agendamento;");
            db().execute("DROP TABLE agendamento;");
            db().execute(kCreateAgendamento);
            db().execute(kCopyOldColumns);
            db().execute("DROP TABLE sqlitestudio_temp_table;");
            GravaVersao(2);
        }
        db().execute("COMMIT;");
    } catch (...) {
        try {
            db().execute("ROLLBACK;");
        } catch (...) {
            // Closing the connection rolls back what is left.
        }
        db().execute("PRAGMA foreign_keys = 1;");
        throw;
    }
    db().execute("PRAGMA foreign_keys = 1;");
}

} // namespace vardelo::store
