#include "backup/mysql_engine.h"

#include "backup/backup_error.h"
#include "backup/dump_trailer.h"
#include "backup/mysql_drill.h"
#include "backup/mysql_source.h"
#include "platform/decimal.h"
#include "platform/mysql_session.h"
#include "platform/new_file.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

constexpr int kMysqlPort = 3306;

std::chrono::seconds wholeSeconds(std::chrono::milliseconds limit) {
    return std::max(std::chrono::seconds(1),
                    std::chrono::duration_cast<std::chrono::seconds>(limit));
}

DumpCommand mysqlCommand(const model::Job& r, const DumpEnvironment& env, const std::string& B,
                         const fs::path& passwordFile, const DumpOptions& options) {
    DumpCommand command;
    command.program = toolProgramPath(env.CfgMysqldump, "mysqldump", env.workingFolder);
    // The option file must come first, and always: an empty password is written out so the
    // tool never stops to ask for one. Binary columns round-trip in utf8mb4 as they are
    // (escaped by the tool), so no --hex-blob.
    command.arguments = {"--defaults-extra-file=" + passwordFile.string(),
                         "--opt",
                         "--routines",
                         "--events",
                         "--triggers",
                         "--default-character-set=utf8mb4"};
    // --single-transaction turns off --opt's --lock-tables: the shop keeps writing.
    if (options.consistentRead)
        command.arguments.push_back("--single-transaction");
    if (options.schemaOnly)
        command.arguments.push_back("--no-data");
    command.arguments.insert(command.arguments.end(), {"-h", r.IP});
    if (!r.USUARIO.empty())
        command.arguments.push_back("-u" + r.USUARIO);
    command.arguments.push_back("--port=" +
                                (r.PORTA.empty() ? std::to_string(kMysqlPort) : r.PORTA));
    if (r.BASEDADOS.starts_with('-'))
        command.arguments.push_back("--");
    command.arguments.push_back(r.BASEDADOS);
    command.passwordFileContents = mysqlPasswordFile(r.SENHA);
    command.standardOutputName = B + ".bck";
    command.standardErrorName = B + ".txt";
    return command;
}

// The source is read before the tool starts within the bound of the host test, which has just
// found the server.
constexpr std::chrono::milliseconds kSourceReadLimit{5000};

// The dump's first lines, made new in the private run folder; the tool adds to them.
void writeDumpHeader(const fs::path& dump, const std::string& header) {
    platform::UniqueFd fd = platform::createNewFile(dump);
    if (fd.get() < 0)
        throw BackupError("Não foi possível criar " + dump.string() + ": " +
                          std::system_category().message(errno));
    int error = platform::writeAll(fd.get(), header);
    if (int closed = fd.close(); !error)
        error = closed;
    if (error)
        throw BackupError("Não foi possível gravar " + dump.string() + ": " +
                          std::system_category().message(error));
}

// Reads the source's character set, collation and engines, decides how the tool reads it and
// writes the dump's first lines. A source that cannot be read is dumped the safe way (tables
// locked), with a run-log line saying why.
DumpOptions prepareMysqlDump(const model::Job& job, const fs::path& dump,
                             std::vector<std::string>& notes) {
    MysqlSource source;
    try {
        source = readMysqlSource(job, kSourceReadLimit);
    } catch (const std::exception& error) {
        notes.push_back(std::string("Não foi possível ler os motores das tabelas antes da "
                                    "extração (") +
                        error.what() + "): as tabelas ficam bloqueadas durante a extração");
        return {};
    }
    if (const std::string header = mysqlDumpHeader(source); !header.empty())
        writeDumpHeader(dump, header);
    if (const std::string note = lockedTablesNote(source); !note.empty())
        notes.push_back(note);
    return {.consistentRead = source.nonTransactional.empty()};
}

// A value as a hexadecimal literal: never statement text, whatever it holds.
std::string literal(const std::string& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "CONVERT(X'";
    for (unsigned char c : value)
        text += {kHex[c >> 4], kHex[c & 15]};
    return text + "' USING utf8mb4)";
}

// The privileges of the current user (and its current role) that reach the database: global
// ones and those of every database pattern the name matches.
std::set<std::string> privilegesOn(platform::MysqlSession& session, const std::string& database) {
    const std::string grantee =
        "(GRANTEE = CONCAT('''', SUBSTRING_INDEX(CURRENT_USER(), '@', 1), '''@''', "
        "SUBSTRING_INDEX(CURRENT_USER(), '@', -1), '''') OR GRANTEE = CONCAT('''', "
        "CURRENT_ROLE(), ''''))";
    std::set<std::string> held;
    for (const platform::MysqlRow& row : session.query(
             "SELECT PRIVILEGE_TYPE FROM information_schema.USER_PRIVILEGES WHERE " + grantee +
             " UNION SELECT PRIVILEGE_TYPE FROM information_schema.SCHEMA_PRIVILEGES WHERE " +
             grantee + " AND " + literal(database) + " LIKE TABLE_SCHEMA"))
        held.insert(row[0].value_or(""));
    return held;
}

// Routines are read from mysql.proc: SELECT on it, on the mysql database or everywhere, or the
// privilege newer servers have for it.
bool readsRoutines(platform::MysqlSession& session) {
    try {
        session.query("SELECT 1 FROM mysql.proc LIMIT 0");
        return true;
    } catch (const platform::MysqlError& error) {
        // A server that keeps its routines elsewhere (MySQL 8): the tool's run has the say.
        if (std::string_view(error.what()).find("doesn't exist") != std::string_view::npos)
            return true;
    }
    return privilegesOn(session, "mysql").count("SHOW CREATE ROUTINE") > 0;
}

std::string missingMysqlPrivileges(const model::Job& job, std::chrono::milliseconds limit,
                                   const MysqlSource& source) {
    platform::MysqlLogin login;
    login.host = job.IP;
    login.port = platform::parseInt(job.PORTA).value_or(3306);
    login.user = job.USUARIO;
    login.password = job.SENHA;
    login.connectTimeout = wholeSeconds(limit);
    login.readTimeout = wholeSeconds(limit);
    platform::MysqlSession session(login);
    const std::set<std::string> held = privilegesOn(session, job.BASEDADOS);
    std::vector<std::string> needed = {"SELECT", "SHOW VIEW", "TRIGGER", "EVENT"};
    if (!source.nonTransactional.empty())
        needed.push_back("LOCK TABLES");
    std::string missing;
    if (!held.count("ALL PRIVILEGES"))
        for (const std::string& privilege : needed)
            if (!held.count(privilege))
                missing += (missing.empty() ? "" : ", ") + privilege;
    if (!readsRoutines(session))
        missing +=
            std::string(missing.empty() ? "" : ", ") + "SELECT em mysql.proc (para ler as rotinas)";
    if (missing.empty())
        return {};
    std::string reason = "o usuário " + job.USUARIO +
                         " não tem os privilégios que o backup usa na base " + job.BASEDADOS +
                         ": " + missing;
    if (!source.nonTransactional.empty() && missing.find("LOCK TABLES") != std::string::npos)
        reason += " (LOCK TABLES: há tabelas sem transação)";
    return reason;
}

class MysqlEngine final : public DatabaseEngine {
public:
    model::DatabaseKind kind() const override { return model::DatabaseKind::MySql; }
    int defaultPort() const override { return kMysqlPort; }

    void checkRequest(const model::Job& job) const override {
        if (job.SENHA.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            throw BackupError("A senha do MySQL tem uma quebra de linha ou um caractere nulo e não "
                              "pode ser passada ao mysqldump");
        const std::string options = mysqlPasswordFile(job.SENHA);
        const std::size_t line = options.find("password=");
        if (options.size() - line - 1 > kMysqlOptionLineLimit)
            throw BackupError("A senha do MySQL é longa demais para o mysqldump (" +
                              std::to_string(job.SENHA.size()) +
                              " caracteres; o arquivo de "
                              "opções aceita até " +
                              std::to_string(kMysqlOptionLineLimit - 11) + ")");
    }

    DumpOptions prepareDump(const model::Job& job, const fs::path& dump,
                            std::vector<std::string>& notes) const override {
        return prepareMysqlDump(job, dump, notes);
    }

    DumpCommand dumpCommand(const model::Job& job, const DumpEnvironment& env, const std::string& B,
                            const fs::path& passwordFile,
                            const DumpOptions& options) const override {
        return mysqlCommand(job, env, B, passwordFile, options);
    }

    std::optional<std::string> dumpTrailerProblem(const fs::path& dump,
                                                  const fs::path&) const override {
        // "-- Dump completed on <date>" and a line break close the dump.
        if (fileTail(dump, 256).find(kMysqldumpTrailer) == std::string::npos)
            return std::string("o backup do mysqldump terminou sem a linha final \"") +
                   kMysqldumpTrailer + "\": o arquivo está incompleto";
        return std::nullopt;
    }

    // The tool silently leaves out what the user cannot see, so the server is asked first.
    std::string backupCheck(const model::Job& job, std::chrono::milliseconds limit,
                            const std::function<std::chrono::milliseconds()>& left,
                            DumpOptions& options) const override {
        const MysqlSource source = readMysqlSource(job, limit);
        if (std::string missing = missingMysqlPrivileges(job, left(), source); !missing.empty())
            return missing;
        options.consistentRead = source.nonTransactional.empty();
        return {};
    }

    void load(const fs::path& dump, const DatabaseTarget& target,
              const ToolRun& run) const override {
        loadMysqlDump(dump, target, run);
    }

    DatabaseState count(const DatabaseTarget& target, const ToolRun& run,
                        const ReadProgress& progress) const override {
        return countMysqlDatabase(target, run, progress);
    }

    std::unique_ptr<model::RestoreDrill> drill(model::Job job,
                                               DrillEnvironment env) const override {
        return std::make_unique<MysqlDrill>(std::move(job), std::move(env));
    }

    std::string scratchPlace(const model::Job& job, const DrillEnvironment& env) const override {
        const platform::MysqlLogin login = mysqlDrillLogin(job, env);
        return "m " + login.host + " " + std::to_string(login.port) + " " + login.user;
    }

    std::vector<std::string> dropAbandonedScratch(const model::Job& job,
                                                  const DrillEnvironment& env) const override {
        return dropAbandonedMysqlScratch(mysqlDrillLogin(job, env), env.workingFolder);
    }
};

} // namespace

const DatabaseEngine& mysqlEngine() {
    static const MysqlEngine engine;
    return engine;
}

} // namespace vardelo::backup
