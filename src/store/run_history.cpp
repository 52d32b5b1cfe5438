/*
 * Keeps the ended runs of the jobs in the table historico: adds them, reads them back newest first
 * and removes them by age or with their job. The table must exist before a run is written or read,
 * so cria comes first; exclui checks for itself. Writes that belong together share one
 * transaction. Start times are compared as text, which matches time order because their format has
 * a fixed width with the largest unit first.
 */
#include "store/run_history.h"

namespace vardelo::store {

namespace {

constexpr std::string_view kCreateHistorico = "CREATE TABLE IF NOT EXISTS historico (\n"
                                              "  ID int(11) NOT NULL,\n"
                                              "  INICIO varchar(19) NOT NULL,\n"
                                              "  DURACAO int DEFAULT 0,\n"
                                              "  RESULTADO TEXT DEFAULT NULL,\n"
                                              "  MOTIVO TEXT DEFAULT NULL,\n"
                                              "  TAMANHO_ARQUIVO int DEFAULT 0,\n"
                                              "  DESTINO TEXT DEFAULT NULL,\n"
                                              "  ORIGEM TEXT DEFAULT NULL,\n"
                                              "  CONFERENCIA TEXT DEFAULT NULL\n"
                                              ")";

constexpr std::string_view kCreateIndice =
    "CREATE INDEX IF NOT EXISTS historico_id_inicio ON historico (ID, INICIO)";

// An empty text gives 0, and so does one that starts with no number or is out of range, so one odd
// value does not cost the whole list. std::stoll stops at the first character that does not fit:
// "12x" gives 12.
long long toNumber(const std::string& text) {
    try {
        return text.empty() ? 0 : std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

// Statements that go together or not at all.
template <typename Work> void inTransaction(Database& db, Work work) {
    // Takes the write lock at once, so any wait for another copy comes before the work. SQLite
    // refuses a BEGIN inside an open transaction, so these calls cannot be nested.
    db.execute("BEGIN IMMEDIATE;");
    try {
        work();
        db.execute("COMMIT;");
    } catch (...) {
        try {
            db.execute("ROLLBACK;");
        } catch (...) {
            // Closing the connection rolls back what is left.
        }
        throw;
    }
}

} // namespace

void RunHistoryTable::cria() {
    inTransaction(db_, [this] {
        db_.execute(kCreateHistorico);
        db_.execute(kCreateIndice);
    });
}

bool RunHistoryTable::existe() {
    Statement select(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :NOME");
    select.bind("NOME", "historico");
    return select.step();
}

void RunHistoryTable::grava(int id, const RunHistoryEntry& entrada, const std::string& podaAntes) {
    inTransaction(db_, [&, this] {
        Statement insert(db_, "INSERT INTO historico (ID, INICIO, DURACAO, RESULTADO, MOTIVO, "
                              "TAMANHO_ARQUIVO, DESTINO, ORIGEM, CONFERENCIA) VALUES (:ID, "
                              ":INICIO, :DURACAO, :RESULTADO, :MOTIVO, :TAMANHO, :DESTINO, "
                              ":ORIGEM, :CONFERENCIA)");
        insert.bind("ID", id);
        insert.bind("INICIO", entrada.inicio);
        // bind takes an int or a text, and this value may pass 2147483647. As text it arrives
        // whole, and the column's integer affinity stores it as a number.
        insert.bind("DURACAO", std::to_string(entrada.duracao));
        insert.bind("RESULTADO", entrada.resultado);
        insert.bind("MOTIVO", entrada.motivo);
        insert.bind("TAMANHO", std::to_string(entrada.tamanhoArquivo));
        insert.bind("DESTINO", entrada.destino);
        insert.bind("ORIGEM", entrada.origem);
        insert.bind("CONFERENCIA", entrada.conferencia);
        insert.run();
        // A run that started exactly at podaAntes stays, and an empty podaAntes removes nothing.
        Statement prune(db_, "DELETE FROM historico WHERE INICIO < :ANTES");
        prune.bind("ANTES", podaAntes);
        prune.run();
    });
}

std::vector<RunHistoryEntry> RunHistoryTable::le(int id, int limite) {
    std::vector<RunHistoryEntry> rows;
    // Runs of one second apart are told apart by the order they were written in.
    Statement select(
        db_,
        "SELECT rowid AS ORDEM, * FROM historico WHERE ID = :ID ORDER BY INICIO DESC, rowid DESC "
        "LIMIT :LIMITE");
    select.bind("ID", id);
    // To SQLite a negative LIMIT means no limit, while 0 gives no rows.
    select.bind("LIMITE", limite);
    while (select.step()) {
        RunHistoryEntry& row = rows.emplace_back();
        row.inicio = select.text("INICIO");
        row.duracao = toNumber(select.text("DURACAO"));
        row.resultado = select.text("RESULTADO");
        row.motivo = select.text("MOTIVO");
        row.tamanhoArquivo = static_cast<std::uint64_t>(toNumber(select.text("TAMANHO_ARQUIVO")));
        row.destino = select.text("DESTINO");
        row.origem = select.text("ORIGEM");
        row.conferencia = select.text("CONFERENCIA");
        row.ordem = toNumber(select.text("ORDEM"));
    }
    return rows;
}

void RunHistoryTable::exclui(int id) {
    // Preparing the DELETE on a missing table would throw, and ExcluiJob calls this without asking
    // first.
    if (!existe())
        return;
    Statement remove(db_, "DELETE FROM historico WHERE ID = :ID");
    remove.bind("ID", id);
    remove.run();
}

} // namespace vardelo::store
