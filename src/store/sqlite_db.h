#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace vardelo::store {

// One open SQLite connection in auto-commit mode; closed with the object.
// Every failure throws StoreError carrying sqlite3_errmsg.
class Database {
public:
    explicit Database(const std::filesystem::path& file);

    // Runs one statement that takes no parameters and returns no rows.
    void execute(std::string_view sql);

    // Rows changed by the last insert, update or delete.
    int changes() const;

    sqlite3* handle() const { return db_.get(); }
    [[noreturn]] void fail() const;

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Closer> db_;
};

// One prepared statement with named parameters (":NAME"), finalized with the
// object, so an error leaving a caller closes it too.
class Statement {
public:
    Statement(Database& db, std::string_view sql);

    void bind(std::string_view name, int value);
    void bind(std::string_view name, std::string_view text);
    void bindNull(std::string_view name);

    // Moves to the next row: true while there is one.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    int columnIndex(std::string_view name) const;
    bool isNull(int column) const;
    // A NULL reads as the empty text, a number as its decimal text.
    std::string text(int column) const;
    std::string text(std::string_view name) const { return text(columnIndex(name)); }

private:
    int parameterIndex(std::string_view name) const;
    void check(int rc) const;

    struct Finalizer {
        void operator()(sqlite3_stmt* stmt) const;
    };
    Database& db_;
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

} // namespace vardelo::store
