/*
 * Wraps the SQLite C interface in owning objects, so connections and statements are released when
 * an exception passes too. A Database must outlive its Statements, which keep a reference to it
 * for their error texts. A Statement is prepared on construction, has its parameters bound by
 * name, and is then stepped row by row or run to its end. Result codes that signal failure become
 * a StoreError.
 */
#include "store/sqlite_db.h"

#include "store/store_error.h"

#include <sqlite3.h>

namespace vardelo::store {

void Database::Closer::operator()(sqlite3* db) const {
    // Statements are finalized by their own owners first; close_v2 only
    // guards against one still being alive.
    sqlite3_close_v2(db);
}

Database::Database(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    int rc =
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Owned before rc is tested, so the throw below also closes the handle of a failed open.
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        // A failed open may still hand back a handle that holds the message.
        std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw StoreError(message);
    }
    sqlite3_extended_result_codes(raw, 1);
    // Several copies share the file (the window's scheduler, unattended runs, a reader): one
    // that finds it locked for a moment waits its turn instead of failing its start or its
    // write.
    sqlite3_busy_timeout(raw, 10000);
}

// The text belongs to the connection's latest call, so this must directly follow the one that
// failed.
void Database::fail() const {
    throw StoreError(sqlite3_errmsg(db_.get()));
}

int Database::changes() const {
    return sqlite3_changes(db_.get());
}

void Database::execute(std::string_view sql) {
    // Only the first statement of the text is compiled; whatever follows its semicolon is ignored.
    Statement statement(*this, sql);
    statement.run();
}

void Statement::Finalizer::operator()(sqlite3_stmt* stmt) const {
    sqlite3_finalize(stmt);
}

Statement::Statement(Database& db, std::string_view sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    int rc =
        sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    stmt_.reset(raw);
    if (rc != SQLITE_OK)
        db_.fail();
}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK)
        db_.fail();
}

int Statement::parameterIndex(std::string_view name) const {
    std::string key = ":" + std::string(name);
    int index = sqlite3_bind_parameter_index(stmt_.get(), key.c_str());
    if (index == 0)
        throw StoreError("parâmetro " + key + " não existe no comando");
    return index;
}

void Statement::bind(std::string_view name, int value) {
    check(sqlite3_bind_int(stmt_.get(), parameterIndex(name), value));
}

void Statement::bind(std::string_view name, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary such as the
    // std::to_string results in RunHistoryTable::grava may be gone before step.
    check(sqlite3_bind_text64(stmt_.get(), parameterIndex(name), text.data(), text.size(),
                              SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Statement::bindNull(std::string_view name) {
    check(sqlite3_bind_null(stmt_.get(), parameterIndex(name)));
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    db_.fail();
}

void Statement::run() {
    while (step()) {
    }
}

int Statement::columnIndex(std::string_view name) const {
    int count = sqlite3_column_count(stmt_.get());
    for (int i = 0; i < count; ++i)
        if (sqlite3_stricmp(sqlite3_column_name(stmt_.get(), i), std::string(name).c_str()) == 0)
            return i;
    throw StoreError("coluna " + std::string(name) + " não encontrada");
}

bool Statement::isNull(int column) const {
    // Ask this before text() on the same column: SQLite leaves the type undefined after a
    // conversion.
    return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
}

std::string Statement::text(int column) const {
    // The text is fetched before its byte count, so the count is that of the converted UTF-8 text.
    // The result is a copy because the pointer does not outlast the next step.
    const unsigned char* value = sqlite3_column_text(stmt_.get(), column);
    if (!value)
        return {};
    return std::string(reinterpret_cast<const char*>(value),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column)));
}

} // namespace vardelo::store
