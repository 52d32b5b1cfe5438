/*
 * Keeps one row per job with the outcome of its latest runs, so that their history outlives the
 * process. The three methods that record an outcome first make sure the row exists and then update
 * it; the run's figures are written separately into a row that must already be there. All of them
 * work on the caller's connection, which has to outlive this object. Reading is lenient with the
 * size and duration columns: unusable text there becomes 0 or is left out instead of failing the
 * load.
 */
#include "store/job_health.h"

#include <algorithm>
#include <utility>

namespace vardelo::store {

namespace {

// IF NOT EXISTS leaves an existing table's layout alone, so a column added here also needs an
// entry in kAddedColumns to reach older files. Since acompanha fills only ID and DESDE, the other
// columns need a default or must accept NULL.
constexpr std::string_view kCreateSaude = "CREATE TABLE IF NOT EXISTS saude (\n"
                                          "  ID int(11) NOT NULL,\n"
                                          "  DESDE varchar(19) DEFAULT NULL,\n"
                                          "  ULTIMA_EXECUCAO varchar(19) DEFAULT NULL,\n"
                                          "  ULTIMA_FALHOU int(1) DEFAULT 0,\n"
                                          "  ULTIMO_SUCESSO varchar(19) DEFAULT NULL,\n"
                                          "  ULTIMA_FALHA varchar(19) DEFAULT NULL,\n"
                                          "  ETAPA_FALHA TEXT DEFAULT NULL,\n"
                                          "  MOTIVO_FALHA TEXT DEFAULT NULL,\n"
                                          "  ULTIMA_CONFERENCIA varchar(19) DEFAULT NULL,\n"
                                          "  CONFERENCIA_OK int(1) DEFAULT 0,\n"
                                          "  TAMANHOS TEXT DEFAULT NULL,\n"
                                          "  ULTIMO_ARQUIVO_BYTES int DEFAULT 0,\n"
                                          "  ULTIMA_DURACAO int DEFAULT 0,\n"
                                          "  PRIMARY KEY (ID)\n"
                                          ")";

// Columns added after the table's first layout, with their definitions.
constexpr std::pair<std::string_view, std::string_view> kAddedColumns[] = {
    {"ULTIMA_CONFERENCIA", "varchar(19) DEFAULT NULL"},
    {"CONFERENCIA_OK", "int(1) DEFAULT 0"},
    {"TAMANHOS", "TEXT DEFAULT NULL"},
    {"ULTIMO_ARQUIVO_BYTES", "int DEFAULT 0"},
    {"ULTIMA_DURACAO", "int DEFAULT 0"},
};

// Writes the sizes in order with single spaces, for example "10 20 30", the form splitSizes reads.
// An empty list gives empty text.
std::string joinSizes(const std::vector<std::uint64_t>& sizes) {
    std::string text;
    for (std::uint64_t size : sizes)
        text += (text.empty() ? "" : " ") + std::to_string(size);
    return text;
}

// Reads "10 x 30" as 10 and 30: the piece "x" throws in std::stoull and is skipped, and the scan
// goes on after the next space.
std::vector<std::uint64_t> splitSizes(const std::string& text) {
    std::vector<std::uint64_t> sizes;
    std::size_t at = 0;
    while (at < text.size()) {
        // For the last piece find returns npos, and min turns that into the end of the text. The
        // step to end + 1 then ends the loop.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        try {
            sizes.push_back(std::stoull(text.substr(at, end - at)));
        } catch (const std::exception&) {
            // A value that is not a size is left out.
        }
        at = end + 1;
    }
    return sizes;
}

// Gives 0 for empty, non-numeric or too large text, so one bad cell does not stop le from
// returning the other rows.
std::uint64_t toSize(const std::string& text) {
    try {
        return text.empty() ? 0 : std::stoull(text);
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

// A table made by an older program gains the new columns all together or not at all.
void HealthTable::cria() {
    // Outside the try, because a failed BEGIN leaves nothing to roll back.
    db_.execute("BEGIN IMMEDIATE;");
    try {
        db_.execute(kCreateSaude);
        for (const auto& [column, definition] : kAddedColumns) {
            // A table just created above already has these columns, so only an older one reaches
            // ALTER TABLE. The check is needed because SQLite refuses to add a column that exists.
            Statement has(db_, "SELECT 1 FROM pragma_table_info('saude') WHERE name = :NOME");
            has.bind("NOME", std::string(column));
            // Names and definitions cannot be bound as parameters, so they are joined into the
            // text; both come from the constant list above.
            if (!has.step())
                db_.execute("ALTER TABLE saude ADD COLUMN " + std::string(column) + " " +
                            std::string(definition));
        }
        db_.execute("COMMIT;");
    } catch (...) {
        // A second error here must not replace the first, which the rethrow below passes on.
        try {
            db_.execute("ROLLBACK;");
        } catch (...) {
            // Closing the connection rolls back what is left.
        }
        throw;
    }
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
        // ID is the primary key, so each row gets its own map entry.
        JobHealth& row = rows[select.text("ID")];
        row.desde = select.text("DESDE");
        row.ultimaExecucao = select.text("ULTIMA_EXECUCAO");
        row.ultimaFalhou = select.text("ULTIMA_FALHOU") == "1";
        row.ultimoSucesso = select.text("ULTIMO_SUCESSO");
        row.ultimaFalha = select.text("ULTIMA_FALHA");
        row.etapaFalha = select.text("ETAPA_FALHA");
        row.motivoFalha = select.text("MOTIVO_FALHA");
        row.ultimaConferencia = select.text("ULTIMA_CONFERENCIA");
        row.conferenciaOk = select.text("CONFERENCIA_OK") == "1";
        row.tamanhos = splitSizes(select.text("TAMANHOS"));
        row.ultimoArquivoBytes = toSize(select.text("ULTIMO_ARQUIVO_BYTES"));
        row.ultimaDuracao = static_cast<long long>(toSize(select.text("ULTIMA_DURACAO")));
    }
    return rows;
}

// OR IGNORE makes a repeated call harmless: the primary key rejects the second insert, and the
// first DESDE stays.
void HealthTable::acompanha(int id, const std::string& stamp) {
    Statement insert(db_, "INSERT OR IGNORE INTO saude (ID, DESDE) VALUES (:ID, :DESDE)");
    insert.bind("ID", id);
    insert.bind("DESDE", stamp);
    insert.run();
}

void HealthTable::gravaSucesso(int id, const std::string& stamp) {
    // Without this the UPDATE would match no row for a job not yet watched, and the run would be
    // lost. Such a job gets the run's stamp as its DESDE.
    acompanha(id, stamp);
    // Clears the failed flag but leaves the last failure's time, step and reason as history.
    // :QUANDO appears twice and is bound once, as one named parameter.
    Statement update(db_, "UPDATE saude SET ULTIMA_EXECUCAO = :QUANDO, ULTIMA_FALHOU = 0, "
                          "ULTIMO_SUCESSO = :QUANDO WHERE ID = :ID");
    update.bind("QUANDO", stamp);
    update.bind("ID", id);
    update.run();
}

void HealthTable::gravaFalha(int id, const std::string& stamp, const std::string& etapa,
                             const std::string& motivo) {
    acompanha(id, stamp);
    // ULTIMO_SUCESSO is left alone, so the age of the last good backup can still be told after
    // failures.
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
    // Sets the failed flag although the run was good, and gives ULTIMO_SUCESSO and ULTIMA_FALHA
    // the same stamp. That equality tells this case from a plain failure, which leaves
    // ULTIMO_SUCESSO as it was.
    Statement update(db_, "UPDATE saude SET ULTIMA_EXECUCAO = :QUANDO, ULTIMA_FALHOU = 1, "
                          "ULTIMO_SUCESSO = :QUANDO, ULTIMA_FALHA = :QUANDO, ETAPA_FALHA = :ETAPA, "
                          "MOTIVO_FALHA = :MOTIVO WHERE ID = :ID");
    update.bind("QUANDO", stamp);
    update.bind("ETAPA", etapa);
    update.bind("MOTIVO", motivo);
    update.bind("ID", id);
    update.run();
}

// Updates without calling acompanha, so a job with no row stays without one. All five columns are
// overwritten, so the caller must pass earlier values it wants kept, such as the last drill.
void HealthTable::gravaMedidas(int id, const JobHealth& saude) {
    Statement update(db_, "UPDATE saude SET ULTIMA_CONFERENCIA = :CONFERENCIA, CONFERENCIA_OK = "
                          ":CONFERENCIA_OK, TAMANHOS = :TAMANHOS, ULTIMO_ARQUIVO_BYTES = :BYTES, "
                          "ULTIMA_DURACAO = :DURACAO WHERE ID = :ID");
    update.bind("CONFERENCIA", saude.ultimaConferencia);
    update.bind("CONFERENCIA_OK", saude.conferenciaOk ? 1 : 0);
    update.bind("TAMANHOS", joinSizes(saude.tamanhos));
    // Sent as decimal text, which the column's integer affinity turns into a number.
    update.bind("BYTES", std::to_string(saude.ultimoArquivoBytes));
    update.bind("DURACAO", std::to_string(saude.ultimaDuracao));
    update.bind("ID", id);
    update.run();
}

void HealthTable::exclui(int id) {
    // Preparing a DELETE on a missing table would fail, so the table is looked up first. An id
    // without a row deletes nothing.
    if (!existe())
        return;
    Statement remove(db_, "DELETE FROM saude WHERE ID = :ID");
    remove.bind("ID", id);
    remove.run();
}

} // namespace vardelo::store
