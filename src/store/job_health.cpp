#include "store/job_health.h"

namespace vardelo::store {

namespace {

constexpr std::string_view kCreateSaude = "CREATE TABLE IF NOT EXISTS saude (\n"
                                          "  ID int(11) NOT NULL,\n"
                                          "  DESDE varchar(19) DEFAULT NULL,\n"
                                          "  ULTIMA_EXECUCAO varchar(19) DEFAULT NULL,\n"
                                          "  ULTIMA_FALHOU int(1) DEFAULT 0,\n"
                                          "  ULTIMO_SUCESSO varchar(19) DEFAULT NULL,\n"
                                          "  ULTIMA_FALHA varchar(19) DEFAULT NULL,\n"
                                          "  ETAPA_FALHA TEXT DEFAULT NULL,\n"
                                          "  MOTIVO_FALHA TEXT DEFAULT NULL,\n"
                                          "  PRIMARY KEY (ID)\n"
                                          ")";

} // namespace

void HealthTable::cria() {
    db_.execute(kCreateSaude);
}

bool HealthTable::existe() {
    Statement select(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :NOME");
    select.bind("NOME", "saude");
    return select.step();
}

std::map<std::string, JobHealth> HealthTable::le() {
    std::map<std::string, JobHealth> rows;
    Statement select(db_, "SELECT * FROM saude");
    while (select.step()) {
        JobHealth& row = rows[select.text("ID")];
        row.desde = select.text("DESDE");
        row.ultimaExecucao = select.text("ULTIMA_EXECUCAO");
        row.ultimaFalhou = select.text("ULTIMA_FALHOU") == "1";
        row.ultimoSucesso = select.text("ULTIMO_SUCESSO");
        row.ultimaFalha = select.text("ULTIMA_FALHA");
        row.etapaFalha = select.text("ETAPA_FALHA");
        row.motivoFalha = select.text("MOTIVO_FALHA");
    }
    return rows;
}

void HealthTable::acompanha(int id, const std::string& stamp) {
    Statement insert(db_, "INSERT OR IGNORE INTO saude (ID, DESDE) VALUES (:ID, :DESDE)");
    insert.bind("ID", id);
    insert.bind("DESDE", stamp);
    insert.run();
}

void HealthTable::gravaSucesso(int id, const std::string& stamp) {
    acompanha(id, stamp);
    Statement update(db_, "UPDATE saude SET ULTIMA_EXECUCAO = :QUANDO, ULTIMA_FALHOU = 0, "
                          "ULTIMO_SUCESSO = :QUANDO WHERE ID = :ID");
    update.bind("QUANDO", stamp);
    update.bind("ID", id);
    update.run();
}

void HealthTable::gravaFalha(int id, const std::string& stamp, const std::string& etapa,
                             const std::string& motivo) {
    acompanha(id, stamp);
    Statement update(db_, "UPDATE saude SET ULTIMA_EXECUCAO = :QUANDO, ULTIMA_FALHOU = 1, "
                          "ULTIMA_FALHA = :QUANDO, ETAPA_FALHA = :ETAPA, MOTIVO_FALHA = :MOTIVO "
                          "WHERE ID = :ID");
    update.bind("QUANDO", stamp);
    update.bind("ETAPA", etapa);
    update.bind("MOTIVO", motivo);
    update.bind("ID", id);
    update.run();
}

void HealthTable::gravaAtencao(int id, const std::string& stamp, const std::string& etapa,
                               const std::string& motivo) {
    acompanha(id, stamp);
    Statement update(db_, "UPDATE saude SET ULTIMA_EXECUCAO = :QUANDO, ULTIMA_FALHOU = 1, "
                          "ULTIMO_SUCESSO = :QUANDO, ULTIMA_FALHA = :QUANDO, ETAPA_FALHA = :ETAPA, "
                          "MOTIVO_FALHA = :MOTIVO WHERE ID = :ID");
    update.bind("QUANDO", stamp);
    update.bind("ETAPA", etapa);
    update.bind("MOTIVO", motivo);
    update.bind("ID", id);
    update.run();
}

void HealthTable::exclui(int id) {
    if (!existe())
        return;
    Statement remove(db_, "DELETE FROM saude WHERE ID = :ID");
    remove.bind("ID", id);
    remove.run();
}

} // namespace vardelo::store
