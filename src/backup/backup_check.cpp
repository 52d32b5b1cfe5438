#include "backup/backup_check.h"

#include "backup/dump_command.h"
#include "backup/mysql_source.h"
#include "backup/run_folder.h"
#include "backup/tool_log.h"
#include "platform/child_process.h"
#include "platform/decimal.h"
#include "platform/mysql_session.h"
#include "platform/secret_mask.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

std::chrono::seconds wholeSeconds(std::chrono::milliseconds limit) {
    return std::max(std::chrono::seconds(1),
                    std::chrono::duration_cast<std::chrono::seconds>(limit));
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

std::string describeEnd(const std::string& program, const platform::ChildOutcome& outcome,
                        std::chrono::milliseconds limit) {
    if (outcome.timedOut)
        return program + " não terminou em " + std::to_string(wholeSeconds(limit).count()) + " s";
    if (outcome.kind == platform::ChildOutcome::Kind::Signalled)
        return program + " foi interrompido pelo sinal " + std::to_string(outcome.signal);
    return program + " terminou com o código de saída " + std::to_string(outcome.exitCode);
}

std::string schemaOnlyRun(const model::Job& job, const DumpEnvironment& env,
                          std::chrono::milliseconds limit, const DumpOptions& options) {
    const fs::path W =
        env.workingFolder.empty() ? fs::current_path() : fs::absolute(env.workingFolder);
    const RunFolder run(W, "teste_");
    const std::string B = "teste";
    DumpEnvironment toolEnv = env;
    toolEnv.workingFolder = W;
    const std::optional<DumpCommand> command =
        MontaComando(job, toolEnv, B, platform::kSecretFilePath, options);
    if (!command)
        return "não há ferramenta de backup para o protocolo " + job.PROTOCOLO;
    platform::ChildProcessRequest launch;
    launch.program = command->program;
    launch.arguments = command->arguments;
    launch.secretFile = command->passwordFileContents;
    launch.workingFolder = run.path();
    if (!command->standardOutputName.empty())
        launch.standardOutput = run / command->standardOutputName;
    launch.errorTailBytes = 16 * 1024;
    launch.timeLimit = limit;
    launch.stop = env.stop;
    const platform::ChildOutcome outcome = platform::runChildProcess(launch);
    if (outcome.kind == platform::ChildOutcome::Kind::NotStarted)
        return "não foi possível iniciar a ferramenta de backup " + outcome.startError;
    if (outcome.succeeded())
        return {};
    // gbak says why in its -y log; what it printed outside it comes after.
    std::string tail = toolLogTail(run / (B + ".txt"), job.SENHA, job.USUARIO);
    if (tail.empty())
        tail = toolTextTail(outcome.errorTail, job.SENHA, job.USUARIO);
    return describeEnd(command->program, outcome, limit) + tail;
}

} // namespace

std::string problemaNoBackup(const model::Job& job, const DumpEnvironment& env,
                             std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    auto left = [&] {
        return std::max(std::chrono::milliseconds(1000),
                        limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start));
    };
    try {
        validaPedido(job);
        DumpOptions options{.schemaOnly = true};
        if (job.codigoProtocolo() == 1) {
            const MysqlSource source = readMysqlSource(job, limit);
            if (std::string missing = missingMysqlPrivileges(job, left(), source); !missing.empty())
                return missing;
            options.consistentRead = source.nonTransactional.empty();
        }
        return schemaOnlyRun(job, env, left(), options);
    } catch (const std::exception& error) {
        const std::string secrets[] = {job.SENHA};
        const std::string names[] = {job.USUARIO};
        return platform::maskSecrets(error.what(), secrets, names);
    }
}

} // namespace vardelo::backup
