/*
 * Maps a database kind to its engine object, with nullptr for a kind that has none, which callers
 * must test.
 */
#include "backup/database_engine.h"
#include "backup/firebird_engine.h"
#include "backup/mysql_engine.h"

namespace vardelo::backup {

const DatabaseEngine* engineFor(model::DatabaseKind kind) {
    switch (kind) {
    case model::DatabaseKind::Firebird:
        return &firebirdEngine();
    case model::DatabaseKind::MySql:
        return &mysqlEngine();
    case model::DatabaseKind::PostgreSql:
        return nullptr;
    }
    return nullptr;
}

const DatabaseEngine* engineOf(const model::Job& job) {
    const std::optional<model::DatabaseKind> kind = job.databaseKind();
    // A job whose kind is unknown gets the same nullptr as PostgreSql.
    return kind ? engineFor(*kind) : nullptr;
}

} // namespace vardelo::backup
