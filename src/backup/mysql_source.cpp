#include "backup/mysql_source.h"

#include "backup/backup_error.h"
#include "platform/decimal.h"
#include "platform/mysql_session.h"

#include <algorithm>

namespace vardelo::backup {

namespace {

// Names that go into SQL text we write ourselves: only what a server's character set or
// collation name can be.
bool plainName(const std::string& name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

std::chrono::seconds wholeSeconds(std::chrono::milliseconds limit) {
    return std::max(std::chrono::seconds(1),
                    std::chrono::duration_cast<std::chrono::seconds>(limit));
}

} // namespace

MysqlSource readMysqlSource(const model::Job& job, std::chrono::milliseconds limit) {
    platform::MysqlLogin login;
    login.host = job.IP;
    login.port = platform::parseInt(job.PORTA).value_or(3306);
    if (login.port <= 0)
        login.port = 3306;
    login.user = job.USUARIO;
    login.password = job.SENHA;
    login.connectTimeout = wholeSeconds(limit);
    login.readTimeout = wholeSeconds(limit);
    platform::MysqlSession session(login);
    // The database's name goes in as a hexadecimal literal: whatever it holds, and whatever the
    // server's SQL mode, it is a value and never statement text.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string literal = "CONVERT(X'";
    for (unsigned char c : job.BASEDADOS)
        literal += {kHex[c >> 4], kHex[c & 15]};
    literal += "' USING utf8mb4)";
    session.execute("SET NAMES utf8mb4");
    const std::vector<platform::MysqlRow> schema =
        session.query("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                      "information_schema.SCHEMATA WHERE SCHEMA_NAME = " +
                          literal,
                      1);
    if (schema.empty())
        throw BackupError("a base " + job.BASEDADOS + " não existe ou o usuário não a vê");
    MysqlSource source;
    source.characterSet = schema[0][0].value_or("");
    source.collation = schema[0][1].value_or("");
    // Views have no engine; a sequence is stored as InnoDB by default and says so here.
    for (const platform::MysqlRow& row :
         session.query("SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES WHERE "
                       "TABLE_SCHEMA = " +
                           literal + " AND TABLE_TYPE <> 'VIEW' ORDER BY TABLE_NAME",
                       1000000)) {
        const std::string engine = row[1].value_or("");
        if (engine != "InnoDB")
            source.nonTransactional.push_back(row[0].value_or("") +
                                              (engine.empty() ? "" : " (" + engine + ")"));
    }
    return source;
}

std::string mysqlDumpHeader(const MysqlSource& source) {
    if (!plainName(source.characterSet) || !plainName(source.collation))
        return {};
    return "-- Base de origem: conjunto de caracteres " + source.characterSet + ", colação " +
           source.collation + "\n" + "ALTER DATABASE CHARACTER SET " + source.characterSet +
           " COLLATE " + source.collation + ";\n";
}

std::string lockedTablesNote(const MysqlSource& source) {
    if (source.nonTransactional.empty())
        return {};
    std::string note = "Tabelas sem transação bloqueadas durante a extração: ";
    for (std::size_t i = 0; i < source.nonTransactional.size(); ++i)
        note += (i ? ", " : "") + source.nonTransactional[i];
    return note;
}

} // namespace vardelo::backup
