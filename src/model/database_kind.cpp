/*
 * Maps stored codes to kinds, and kinds to their display name or command-line word.
 */
#include "model/database_kind.h"

namespace vardelo::model {

std::optional<DatabaseKind> databaseKindOfCode(int code) {
    // Searching the list instead of casting keeps a number such as 3 from becoming a DatabaseKind
    // that no switch handles.
    for (DatabaseKind kind : kDatabaseKinds)
        if (databaseKindCode(kind) == code)
            return kind;
    return std::nullopt;
}

std::string_view databaseKindName(DatabaseKind kind) {
    switch (kind) {
    case DatabaseKind::Firebird:
        return "Firebird";
    case DatabaseKind::MySql:
        return "MySQL";
    case DatabaseKind::PostgreSql:
        return "PostgreSQL";
    }
    // Reached only by a value cast from outside the enumerators.
    return {};
}

std::string_view databaseKindWord(DatabaseKind kind) {
    switch (kind) {
    case DatabaseKind::Firebird:
        return "FIREBIRD";
    case DatabaseKind::MySql:
        return "MYSQL";
    case DatabaseKind::PostgreSql:
        return "POSTGRES";
    }
    return {};
}

} // namespace vardelo::model
