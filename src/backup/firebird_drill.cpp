#include "backup/firebird_drill.h"

#include "backup/backup_error.h"
#include "backup/drill_limit.h"
#include "backup/extract_dump.h"
#include "backup/run_folder.h"
#include "backup/tool_log.h"
#include "platform/child_process.h"
#include "platform/new_file.h"

#include <fstream>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

constexpr const char* kDrill = "Conferência por restauração";

// One snapshot transaction (isql's default), so every count belongs to one moment.
constexpr const char* kCountScript =
    "SET LIST ON;\n"
    "SET TERM ^ ;\n"
    "EXECUTE BLOCK RETURNS (N VARCHAR(252) CHARACTER SET UTF8, C BIGINT) AS\n"
    "BEGIN\n"
    "  FOR SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS\n"
    "      WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL\n"
    "        AND COALESCE(RDB$RELATION_TYPE, 0) = 0\n"
    "      INTO :N DO\n"
    "  BEGIN\n"
    "    EXECUTE STATEMENT 'SELECT COUNT(*) FROM \"' || REPLACE(N, '\"', '\"\"') || '\"' INTO :C;\n"
    "    SUSPEND;\n"
    "  END\n"
    "END^\n"
    "SET TERM ; ^\n";

std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string toolPath(const std::string& folder, const char* name) {
    return folder.empty() ? name : folder + name;
}

// isql as Debian names it, else as Firebird's own packages do.
std::string isqlProgram(const std::string& folder) {
    std::error_code ignored;
    if (!folder.empty() && !fs::exists(folder + "isql-fb", ignored) &&
        fs::exists(folder + "isql", ignored))
        return folder + "isql";
    return toolPath(folder, "isql-fb");
}

struct Login {
    std::string user, password;
};

// Runs isql on the database with the script; its output, or a BackupError with its last lines.
std::string runIsql(const DrillEnvironment& env, const Login& login, const std::string& database,
                    const std::string& script, const RunFolder& folder, std::stop_token stop) {
    const fs::path input = folder / "script.sql";
    const fs::path output = folder / "isql.txt";
    {
        // The folder is the run's own: an earlier call's files go before new ones are made.
        std::error_code ignored;
        fs::remove(input, ignored);
        fs::remove(output, ignored);
        const platform::UniqueFd file = platform::createNewFile(input);
        if (file.get() < 0 || platform::writeAll(file.get(), script) != 0)
            throw BackupError(input.string() + ": não pôde ser gravado");
    }
    platform::ChildProcessRequest isql;
    isql.program = isqlProgram(env.toolFolder);
    isql.arguments = {"-q", "-b", "-ch", "UTF8", "-user", login.user};
    if (!login.password.empty()) {
        isql.arguments.insert(isql.arguments.end(), {"-fetch_password", platform::kSecretFilePath});
        isql.secretFile = login.password;
    }
    isql.arguments.push_back(database);
    isql.standardInput = input;
    isql.standardOutput = output;
    isql.standardError = output;
    isql.workingFolder = folder.path();
    isql.stop = stop;
    const platform::ChildOutcome outcome = platform::runChildProcess(isql);
    if (outcome.kind == platform::ChildOutcome::Kind::NotStarted)
        throw BackupError("não foi possível iniciar o isql: " + outcome.startError);
    if (outcome.stopped)
        throw BackupError("interrompida: o programa está sendo encerrado");
    if (!outcome.succeeded())
        throw BackupError("o isql falhou em " + database +
                          toolLogTail(output, login.password, login.user));
    return readWholeFile(output, 16 << 20);
}

} // namespace

TableCounts parseIsqlCounts(const std::string& output) {
    TableCounts counts;
    std::string name;
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("N "))
            name = trim(line.substr(2));
        else if (line.starts_with("C ") && !name.empty())
            counts[name] = std::stoull(trim(line.substr(2)));
    }
    return counts;
}

FirebirdDrill::FirebirdDrill(model::Job job, DrillEnvironment environment)
    : job_(std::move(job)), env_(std::move(environment)) {}

void FirebirdDrill::countSource() {
    try {
        const std::string port = job_.PORTA.empty() ? "3050" : job_.PORTA;
        RunFolder folder(env_.workingFolder.empty() ? fs::current_path() : env_.workingFolder,
                         "conferencia");
        origem_ = parseIsqlCounts(runIsql(env_, {job_.USUARIO, job_.SENHA},
                                          job_.IP + "/" + port + ":" + job_.BASEDADOS, kCountScript,
                                          folder, env_.stop));
    } catch (const std::exception& error) {
        erroDaOrigem_ = error.what();
    }
}

model::StageOutcome FirebirdDrill::run(const fs::path& archive, model::ProgressSink& progress) {
    auto failure = [](const std::string& reason) {
        return model::StageOutcome::failure(model::Step::Drill,
                                            std::string(kDrill) + ": " + reason);
    };
    if (!origem_)
        return failure("a origem não pôde ser contada: " + erroDaOrigem_);
    if (env_.pasta.empty())
        return failure("nenhuma pasta FBPASTA em [CONFERENCIA] para a base de conferência");

    const DrillLimit limit(env_.stop, env_.limite);
    const std::string host = env_.servidor.empty() ? job_.IP : env_.servidor;
    const std::string port = !env_.porta.empty()     ? env_.porta
                             : env_.servidor.empty() ? (job_.PORTA.empty() ? "3050" : job_.PORTA)
                                                     : "3050";
    const bool ownUser = !env_.usuario.empty();
    const Login login{ownUser ? env_.usuario : job_.USUARIO, ownUser ? env_.senha : job_.SENHA};
    std::string pasta = env_.pasta;
    if (!pasta.ends_with('/'))
        pasta += '/';
    const std::string scratch =
        host + "/" + port + ":" + pasta + scratchName("vbk_conferencia_", job_.ID) + ".fdb";
    std::string reason;
    bool restored = false;
    bool gbakRan = false;
    std::optional<RunFolder> folder;
    try {
        folder.emplace(env_.workingFolder.empty() ? fs::current_path() : env_.workingFolder,
                       "conferencia");
        const fs::path dump = *folder / "conferencia.fbk";
        extractDump(archive, dump, limit.token(),
                    [&progress](std::uint64_t done, std::uint64_t total) {
                        progress.report({model::Step::Drill, done, total});
                    });
        platform::ChildProcessRequest gbak;
        gbak.program = toolPath(env_.toolFolder, "gbak");
        gbak.arguments = {"-c", "-user", login.user};
        if (!login.password.empty()) {
            gbak.arguments.insert(gbak.arguments.end(),
                                  {"-fetch_password", platform::kSecretFilePath});
            gbak.secretFile = login.password;
        }
        gbak.arguments.insert(gbak.arguments.end(), {dump.string(), scratch});
        gbak.standardOutput = *folder / "gbak.txt";
        gbak.standardError = *folder / "gbak.txt";
        gbak.workingFolder = folder->path();
        gbak.stop = limit.token();
        gbakRan = true;
        const platform::ChildOutcome outcome = platform::runChildProcess(gbak);
        if (outcome.kind == platform::ChildOutcome::Kind::NotStarted)
            throw BackupError("não foi possível iniciar o gbak: " + outcome.startError);
        if (outcome.stopped)
            throw BackupError(limit.expired() ? limitText(env_.limite)
                                              : "interrompida: o programa está sendo encerrado");
        if (!outcome.succeeded())
            throw BackupError("o gbak não restaurou o backup (código de saída " +
                              std::to_string(outcome.exitCode) + ")" +
                              toolLogTail(*folder / "gbak.txt", login.password, login.user));
        restored = true;
        const TableCounts copia =
            parseIsqlCounts(runIsql(env_, login, scratch, kCountScript, *folder, limit.token()));
        progress.report({model::Step::Drill, 1, 1});
        reason = compareCounts(*origem_, copia);
    } catch (const std::exception& error) {
        reason = error.what();
    }
    // A gbak that failed removes what it made; one that was stopped may leave the file.
    if (gbakRan && folder) {
        try {
            runIsql(env_, login, scratch, "DROP DATABASE;\n", *folder, {});
        } catch (const std::exception& error) {
            if (restored)
                reason += (reason.empty() ? "" : "; ") + std::string("a base de conferência ") +
                          scratch + " não pôde ser apagada: " + error.what();
        }
    }
    if (!reason.empty())
        return failure(reason);
    return model::StageOutcome::success(model::Step::Drill, {drillSuccessLine(*origem_)});
}

} // namespace vardelo::backup
