#include "backup/mysql_drill.h"

#include "backup/backup_error.h"
#include "backup/drill_limit.h"
#include "backup/dump_command.h"
#include "backup/extract_dump.h"
#include "backup/run_folder.h"
#include "backup/tool_log.h"
#include "platform/child_process.h"
#include "platform/mysql_session.h"

#include <algorithm>
#include <random>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

constexpr const char* kDrill = "Conferência por restauração";
constexpr std::size_t kMaxTables = 100000;

std::uint64_t toCount(const std::optional<std::string>& text) {
    return text ? std::stoull(*text) : 0;
}

int portNumber(const std::string& text) {
    try {
        return text.empty() ? 3306 : std::stoi(text);
    } catch (const std::exception&) {
        throw BackupError("porta do MySQL inválida: " + text);
    }
}

// The base tables of the session's database and their row counts. InnoDB tables alone are read
// inside one consistent snapshot, so the counts belong to one moment.
TableCounts countTables(platform::MysqlSession& session, const std::stop_token& stop,
                        const std::function<void(std::uint64_t, std::uint64_t)>& report) {
    const std::vector<platform::MysqlRow> tables =
        session.query("SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES "
                      "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE'",
                      kMaxTables);
    bool allInnoDb = !tables.empty();
    for (const platform::MysqlRow& row : tables)
        allInnoDb = allInnoDb && row.at(1) && *row.at(1) == "InnoDB";
    if (allInnoDb) {
        session.execute("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
        session.execute("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
    }
    TableCounts counts;
    std::uint64_t done = 0;
    for (const platform::MysqlRow& row : tables) {
        if (stop.stop_requested())
            throw BackupError("interrompida: o programa está sendo encerrado");
        const std::string name = row.at(0).value_or("");
        counts[name] =
            toCount(session.query("SELECT COUNT(*) FROM " + platform::quoteMysqlIdentifier(name), 1)
                        .at(0)
                        .at(0));
        report(++done, tables.size());
    }
    if (allInnoDb)
        session.execute("COMMIT");
    return counts;
}

} // namespace

std::string compareCounts(const TableCounts& origem, const TableCounts& copia) {
    std::string differences;
    auto add = [&differences](const std::string& phrase) {
        differences += (differences.empty() ? "" : "; ") + phrase;
    };
    for (const auto& [table, rows] : origem) {
        const auto it = copia.find(table);
        if (it == copia.end())
            add("tabela " + table + " ausente na cópia restaurada");
        else if (it->second != rows)
            add("tabela " + table + ": " + std::to_string(it->second) + " linhas, origem " +
                std::to_string(rows));
    }
    for (const auto& [table, rows] : copia)
        if (!origem.contains(table))
            add("tabela " + table + " não existe na origem");
    return differences;
}

std::string limitText(std::chrono::milliseconds limite) {
    const auto minutos = std::chrono::duration_cast<std::chrono::minutes>(limite).count();
    std::string text = "o tempo limite de ";
    if (minutos > 0)
        text.append(std::to_string(minutos)).append(" minutos");
    else
        text.append(std::to_string(limite.count())).append(" ms");
    return text.append(" acabou");
}

std::string drillSuccessLine(const TableCounts& counts) {
    std::uint64_t rows = 0;
    for (const auto& [table, n] : counts)
        rows += n;
    return std::string(kDrill) + ": " + std::to_string(counts.size()) + " tabelas, " +
           std::to_string(rows) + " linhas, iguais à origem";
}

std::string scratchName(const std::string& prefix, const std::string& jobId) {
    std::string job;
    for (char c : jobId)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            job += c;
    job = job.substr(0, 16);
    std::random_device random;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string part;
    for (int i = 0; i < 12; ++i)
        part += kHex[random() % 16];
    return prefix + (job.empty() ? "0" : job) + "_" + part;
}

MysqlDrill::MysqlDrill(model::Job job, DrillEnvironment environment)
    : job_(std::move(job)), env_(std::move(environment)) {}

void MysqlDrill::countSource() {
    try {
        platform::MysqlLogin login{job_.IP, portNumber(job_.PORTA), job_.USUARIO, job_.SENHA,
                                   job_.BASEDADOS};
        login.readTimeout = std::max(std::chrono::seconds(1),
                                     std::chrono::duration_cast<std::chrono::seconds>(env_.limite));
        platform::MysqlSession session(login);
        origem_ = countTables(session, env_.stop, [](std::uint64_t, std::uint64_t) {});
    } catch (const std::exception& error) {
        erroDaOrigem_ = error.what();
    }
}

model::StageOutcome MysqlDrill::run(const fs::path& archive, model::ProgressSink& progress) {
    auto failure = [](const std::string& reason) {
        return model::StageOutcome::failure(model::Step::Drill,
                                            std::string(kDrill) + ": " + reason);
    };
    if (!origem_)
        return failure("a origem não pôde ser contada: " + erroDaOrigem_);

    const DrillLimit limit(env_.stop, env_.limite);
    platform::MysqlLogin admin;
    admin.host = env_.servidor.empty() ? job_.IP : env_.servidor;
    const bool ownUser = !env_.usuario.empty();
    admin.user = ownUser ? env_.usuario : job_.USUARIO;
    admin.password = ownUser ? env_.senha : job_.SENHA;
    admin.readTimeout = std::max(std::chrono::seconds(1),
                                 std::chrono::duration_cast<std::chrono::seconds>(env_.limite));
    const std::string name = scratchName("vbk_conferencia_", job_.ID);
    std::string reason;
    bool created = false;
    try {
        admin.port = portNumber(!env_.porta.empty()     ? env_.porta
                                : env_.servidor.empty() ? job_.PORTA
                                                        : std::string());
        RunFolder folder(env_.workingFolder.empty() ? fs::current_path() : env_.workingFolder,
                         "conferencia");
        const fs::path dump = folder / "conferencia.sql";
        const fs::path errors = folder / "mysql.txt";
        // Progress: the dump's bytes as they come out of the archive, then the tables counted.
        extractDump(archive, dump, limit.token(),
                    [&progress](std::uint64_t done, std::uint64_t total) {
                        progress.report({model::Step::Drill, done, total});
                    });
        {
            platform::MysqlSession session(admin);
            session.execute("CREATE DATABASE " + platform::quoteMysqlIdentifier(name));
            created = true;
        }
        platform::ChildProcessRequest load;
        load.program = env_.toolFolder.empty() ? "mysql" : env_.toolFolder + "mysql";
        load.arguments = {"--defaults-extra-file=" + std::string(platform::kSecretFilePath),
                          "--batch", "-h", admin.host, "--port=" + std::to_string(admin.port)};
        if (!admin.user.empty())
            load.arguments.push_back("-u" + admin.user);
        load.arguments.push_back("--database=" + name);
        load.secretFile = mysqlPasswordFile(admin.password);
        load.standardInput = dump;
        load.standardError = errors;
        load.workingFolder = folder.path();
        load.stop = limit.token();
        const platform::ChildOutcome outcome = platform::runChildProcess(load);
        if (outcome.kind == platform::ChildOutcome::Kind::NotStarted)
            throw BackupError("não foi possível iniciar o mysql: " + outcome.startError);
        if (outcome.stopped)
            throw BackupError(limit.expired() ? limitText(env_.limite)
                                              : "interrompida: o programa está sendo encerrado");
        if (!outcome.succeeded())
            throw BackupError("o mysql não carregou o backup (" +
                              (outcome.kind == platform::ChildOutcome::Kind::Signalled
                                   ? "sinal " + std::to_string(outcome.signal)
                                   : "código de saída " + std::to_string(outcome.exitCode)) +
                              ")" + toolLogTail(errors, admin.password, admin.user));
        platform::MysqlLogin copy = admin;
        copy.database = name;
        platform::MysqlSession session(copy);
        const TableCounts copia = countTables(
            session, limit.token(), [&progress](std::uint64_t done, std::uint64_t total) {
                progress.report({model::Step::Drill, done, total});
            });
        reason = compareCounts(*origem_, copia);
        if (reason.empty() && limit.expired())
            reason = limitText(env_.limite);
    } catch (const std::exception& error) {
        reason = error.what();
    }
    if (created) {
        try {
            admin.readTimeout = std::chrono::seconds(120);
            platform::MysqlSession session(admin);
            session.execute("DROP DATABASE " + platform::quoteMysqlIdentifier(name));
        } catch (const std::exception& error) {
            reason += (reason.empty() ? "" : "; ") + std::string("a base de conferência ") + name +
                      " não pôde ser apagada: " + error.what();
        }
    }
    if (!reason.empty())
        return failure(reason);
    return model::StageOutcome::success(model::Step::Drill, {drillSuccessLine(*origem_)});
}

} // namespace vardelo::backup
