#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vardelo::model {

// The kind of database a job backs up. The values are the codes the job store's PROTOCOLO and
// the command line's PROT hold, so they never change; a new kind takes the next code.
enum class DatabaseKind { Firebird = 0, MySql = 1, PostgreSql = 2 };

// Every kind, in the order of their codes.
inline constexpr std::array<DatabaseKind, 3> kDatabaseKinds{
    DatabaseKind::Firebird, DatabaseKind::MySql, DatabaseKind::PostgreSql};

// The code PROTOCOLO stores for the kind.
constexpr int databaseKindCode(DatabaseKind kind) {
    return static_cast<int>(kind);
}

// The kind a stored code names; none for a number no kind has.
std::optional<DatabaseKind> databaseKindOfCode(int code);

// The kind's name as people read it: "Firebird", "MySQL", "PostgreSQL".
std::string_view databaseKindName(DatabaseKind kind);

// The word that names the kind on the command line (PROT=firebird, mysql8, postgresql...),
// upper case: a PROT value holding it stands for the kind.
std::string_view databaseKindWord(DatabaseKind kind);

} // namespace vardelo::model
