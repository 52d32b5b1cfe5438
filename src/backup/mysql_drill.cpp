/*
 * Proves a MySQL backup by restoring it: the dump is taken out of the archive, loaded into a
 * scratch database and counted, and the result is compared with counts of the source.
 * countSourceBefore and countSource must both have succeeded before run, which refuses to start
 * without their two readings. Source and copy go through the same reader, so their rows, checksums
 * and object names are gathered alike. Within run, a failure becomes a reason text instead of
 * leaving the method, so that the scratch database is dropped before the outcome is returned.
 */
#include "backup/mysql_drill.h"

#include "backup/backup_error.h"
#include "backup/definer_filter.h"
#include "backup/drill_limit.h"
#include "backup/dump_command.h"
#include "backup/extract_dump.h"
#include "backup/run_folder.h"
#include "backup/scratch_database.h"
#include "backup/tool_log.h"
#include "platform/child_process.h"
#include "platform/decimal.h"

#include <algorithm>
#include <functional>
#include <set>

namespace fs = std::filesystem;

namespace vardelo::backup {

// missingRights checks the login against this list and reports what is lacking in this order, in
// the words information_schema uses for privileges.
const std::vector<std::string> kMysqlDrillRights = {
    "CREATE",      "DROP",        "INSERT",         "ALTER",         "INDEX",
    "LOCK TABLES", "CREATE VIEW", "CREATE ROUTINE", "ALTER ROUTINE", "TRIGGER",
    "EVENT",       "REFERENCES",  "SELECT"};

namespace {

constexpr const char* kDrill = "Conferência por restauração";
constexpr std::size_t kMaxTables = 100000;

using Report = ReadProgress;

// Accepts plain digits and nothing else, so NULL, an empty text or a sign ends the count with an
// error instead of passing as zero. Nineteen digits at most keep the sum from overflowing:
// 9999999999999999999 still fits in 64 unsigned bits, while some twenty-digit numbers do not.
std::uint64_t toCount(const std::optional<std::string>& text) {
    std::uint64_t value = 0;
    if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos ||
        text->size() > 19)
        throw BackupError("o servidor deu uma contagem ilegível: " + text.value_or("NULL"));
    for (char c : *text)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

// An empty text means MySQL's standard port; anything else must be a number from 1 to 65535, so
// "0" and "70000" are refused here, before a connection is tried.
int portNumber(const std::string& text) {
    if (text.empty())
        return 3306;
    const std::optional<int> port = platform::parseInt(text);
    if (!port || *port < 1 || *port > 65535)
        throw BackupError("porta do MySQL inválida: " + text);
    return *port;
}

// The conversion drops fractions, so 90500 ms becomes 90 s and 500 ms would become 0; the lower
// bound turns that into one second.
std::chrono::seconds readBound(std::chrono::milliseconds limite) {
    return std::max(std::chrono::seconds(1),
                    std::chrono::duration_cast<std::chrono::seconds>(limite));
}

// Collects names under their kind, which keeps a view and a trigger of the same name apart. The
// queries go by DATABASE(), so the session must have been opened with a database selected.
void readObjects(platform::MysqlSession& session, DatabaseState& state) {
    for (const platform::MysqlRow& row :
         session.query("SELECT ROUTINE_TYPE, ROUTINE_NAME FROM information_schema.ROUTINES "
                       "WHERE ROUTINE_SCHEMA = DATABASE()",
                       kMaxTables))
        state.objects[row.at(0).value_or("") == "FUNCTION" ? "função" : "procedimento"].insert(
            row.at(1).value_or(""));
    const std::pair<const char*, const char*> kinds[] = {
        {"gatilho", "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS "
                    "WHERE TRIGGER_SCHEMA = DATABASE()"},
        {"visão", "SELECT TABLE_NAME FROM information_schema.VIEWS "
                  "WHERE TABLE_SCHEMA = DATABASE()"},
        {"evento", "SELECT EVENT_NAME FROM information_schema.EVENTS "
                   "WHERE EVENT_SCHEMA = DATABASE()"},
    };
    for (const auto& [kind, query] : kinds)
        for (const platform::MysqlRow& row : session.query(query, kMaxTables))
            state.objects[kind].insert(row.at(0).value_or(""));
}

// The session's database in one consistent read: its objects by name, then its base tables'
// rows and checksums, inside one snapshot when every table is InnoDB (no lock: the shop keeps
// writing), else under LOCK TABLES ... READ (a lock the dump itself takes for such tables).
DatabaseState readDatabase(platform::MysqlSession& session, const std::stop_token& stop,
                           const Report& report) {
    DatabaseState state;
    readObjects(session, state);
    const std::vector<platform::MysqlRow> tables =
        session.query("SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES "
                      "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE'",
                      kMaxTables);
    bool allInnoDb = true;
    std::string lock;
    for (const platform::MysqlRow& row : tables) {
        // A table without an engine name counts as not InnoDB, which leads to the lock rather than
        // the snapshot.
        allInnoDb = allInnoDb && row.at(1) && *row.at(1) == "InnoDB";
        // Builds one statement, such as LOCK TABLES `a` READ, `b` READ, because a second LOCK
        // TABLES would release the locks of the first.
        lock += (lock.empty() ? "LOCK TABLES " : ", ") +
                platform::quoteMysqlIdentifier(row.at(0).value_or("")) + " READ";
    }
    bool locked = false;
    // With no tables there is nothing to hold still, and a LOCK TABLES without names would not be
    // valid SQL; the matching release below is skipped too.
    if (tables.empty()) {
    } else if (allInnoDb) {
        // MySQL honours WITH CONSISTENT SNAPSHOT at this isolation level only, so the level is set
        // before the transaction starts.
        session.execute("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
        session.execute("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
    } else {
        session.execute(lock);
        locked = true;
    }
    std::uint64_t done = 0;
    for (const platform::MysqlRow& row : tables) {
        // The stop is looked at between tables, so a count or checksum under way is not cut short
        // by it.
        if (stop.stop_requested())
            throw BackupError("interrompida: o programa está sendo encerrado");
        const std::string name = platform::quoteMysqlIdentifier(row.at(0).value_or(""));
        // The plain name is the key, so that source and copy match by table; the quoted form is
        // for the SQL text alone.
        TableState& table = state.tables[row.at(0).value_or("")];
        table.rows = toCount(session.query("SELECT COUNT(*) FROM " + name, 1).at(0).at(0));
        const std::vector<platform::MysqlRow> sum = session.query("CHECKSUM TABLE " + name, 1);
        if (!sum.empty() && sum.at(0).size() > 1)
            table.checksum = sum.at(0).at(1);
        report(++done, tables.size());
    }
    // Releases whichever of the two was taken above: the lock, or the snapshot's transaction.
    if (locked)
        session.execute("UNLOCK TABLES");
    else if (!tables.empty())
        session.execute("COMMIT");
    return state;
}

// The rights of kMysqlDrillRights the login's user has neither globally nor on the database (as
// far as information_schema shows them: a right given through a role is not seen, so this only
// explains a failure, never causes one).
std::vector<std::string> missingRights(const platform::MysqlLogin& login,
                                       const std::string& database) {
    // This runs while another failure is being put into words, so an error here gives an empty
    // list rather than replacing the failure being reported.
    try {
        platform::MysqlLogin quick = login;
        // No database is selected: the one being asked about may not exist, as when its creation
        // has just failed.
        quick.database.clear();
        quick.readTimeout = std::chrono::seconds(30);
        platform::MysqlSession session(quick);
        // CURRENT_USER() gives shop@% while GRANTEE holds 'shop'@'%', so the two halves are cut at
        // the "@" and quoted again.
        const std::string grantee =
            "(SELECT CONCAT('''', SUBSTRING_INDEX(CURRENT_USER(), '@', 1), '''@''', "
            "SUBSTRING_INDEX(CURRENT_USER(), '@', -1), ''''))";
        std::set<std::string> held;
        // The database's name is the drill's own: letters, digits and "_" only.
        for (const platform::MysqlRow& row : session.query(
                 "SELECT PRIVILEGE_TYPE FROM information_schema.USER_PRIVILEGES WHERE GRANTEE = " +
                 grantee +
                 " UNION SELECT PRIVILEGE_TYPE FROM information_schema.SCHEMA_PRIVILEGES WHERE "
                 "GRANTEE = " +
                 grantee + " AND '" + database + "' LIKE TABLE_SCHEMA"))
            held.insert(row.at(0).value_or(""));
        std::vector<std::string> missing;
        for (const std::string& right : kMysqlDrillRights)
            if (!held.contains(right))
                missing.push_back(right);
        return missing;
    } catch (const std::exception&) {
        return {};
    }
}

// Starts with a space and stands in brackets, so callers can append it to a message as it is; when
// no right is known to be missing it is empty and the message stays unchanged.
std::string rightsHint(const platform::MysqlLogin& login, const std::string& database) {
    const std::vector<std::string> missing = missingRights(login, database);
    if (missing.empty())
        return {};
    std::string list;
    for (const std::string& right : missing)
        list += (list.empty() ? "" : ", ") + right;
    return " (faltam ao usuário " + login.user + " da conferência os direitos " + list +
           " em vbk\\_conferencia\\_%)";
}

// The run's limit becomes the read timeout, so a single long COUNT or CHECKSUM may take as long as
// the whole run is allowed.
platform::MysqlLogin loginOf(const DatabaseTarget& target, const ToolRun& run) {
    platform::MysqlLogin login{target.host, portNumber(target.port), target.user, target.password,
                               target.database};
    login.readTimeout = readBound(run.limit);
    return login;
}

} // namespace

// Feeds the dump to the mysql client as its standard input and waits for it to end. The client's
// messages go to mysql.txt in the run folder, whose last lines are quoted if the load fails. The
// target database must exist already, because the client is told to select it.
void loadMysqlDump(const fs::path& dump, const DatabaseTarget& target, const ToolRun& run) {
    const fs::path errors = run.folder / "mysql.txt";
    platform::ChildProcessRequest load;
    // The folder is joined to the name without a separator, so it must end in "/"; an empty one
    // leaves the bare name to be looked up.
    load.program = run.toolFolder.empty() ? "mysql" : run.toolFolder + "mysql";
    // The mysql client accepts this option only as its first argument. It points at the secret
    // file, which keeps the password off the command line, where other processes could read it.
    load.arguments = {"--defaults-extra-file=" + std::string(platform::kSecretFilePath),
                      "--batch",
                      "--default-character-set=utf8mb4",
                      "-h",
                      target.host,
                      "--port=" + std::to_string(portNumber(target.port))};
    if (!target.user.empty())
        load.arguments.push_back("-u" + target.user);
    load.arguments.push_back("--database=" + target.database);
    load.secretFile = mysqlPasswordFile(target.password);
    load.standardInput = dump;
    load.standardError = errors;
    load.workingFolder = run.folder;
    load.stop = run.stop;
    const platform::ChildOutcome outcome = platform::runChildProcess(load);
    if (outcome.kind == platform::ChildOutcome::Kind::NotStarted)
        throw BackupError("não foi possível iniciar o mysql: " + outcome.startError);
    // Asked before the exit status, because a client ended by a stop has not succeeded either and
    // would be reported as a failed load.
    if (outcome.stopped)
        throw BackupError(run.whyStopped());
    if (!outcome.succeeded())
        throw BackupError("o mysql não carregou o backup (" +
                          (outcome.kind == platform::ChildOutcome::Kind::Signalled
                               ? "sinal " + std::to_string(outcome.signal)
                               : "código de saída " + std::to_string(outcome.exitCode)) +
                          ")" + toolLogTail(errors, target.password, target.user) +
                          run.failureHint());
}

// Uses nothing of the run but its stop and limit, which is why readSource can pass a ToolRun with
// just those two.
DatabaseState countMysqlDatabase(const DatabaseTarget& target, const ToolRun& run,
                                 const ReadProgress& progress) {
    platform::MysqlSession session(loginOf(target, run));
    return readDatabase(session, run.stop, progress);
}

// Settles where the scratch database goes: values from the environment come first and the job's
// fill the gaps. The database is left unset, since the login serves to create and drop one.
platform::MysqlLogin mysqlDrillLogin(const model::Job& job, const DrillEnvironment& env) {
    platform::MysqlLogin admin;
    admin.host = env.servidor.empty() ? job.IP : env.servidor;
    const bool ownUser = !env.usuario.empty();
    // User and password switch together, so a password is not tried with the other login's user.
    admin.user = ownUser ? env.usuario : job.USUARIO;
    admin.password = ownUser ? env.senha : job.SENHA;
    admin.readTimeout = readBound(env.limite);
    // The job's port belongs to the job's server. With a separate server and no port of its own,
    // an empty text is passed and portNumber gives 3306, even if the job says 3307.
    admin.port = portNumber(!env.porta.empty()     ? env.porta
                            : env.servidor.empty() ? job.PORTA
                                                   : std::string());
    return admin;
}

// Clears scratch databases left by runs that did not reach their own drop. Whatever goes wrong
// becomes a line in the result instead of an exception, so a failed cleanup does not stop the
// drill that asked for it.
std::vector<std::string> dropAbandonedMysqlScratch(const platform::MysqlLogin& login,
                                                   const fs::path& workingFolder) {
    std::vector<std::string> lines;
    const std::string site = drillSite(workingFolder);
    try {
        platform::MysqlLogin quick = login;
        quick.database.clear();
        quick.readTimeout = std::chrono::seconds(120);
        platform::MysqlSession session(quick);
        // The escaped underscores match literally; a bare "_" in LIKE would stand for any
        // character. This is a first sieve, and the parsed name decides below.
        for (const platform::MysqlRow& row :
             session.query("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA "
                           "WHERE SCHEMA_NAME LIKE 'vbk\\_conferencia\\_%'",
                           kMaxTables)) {
            const std::string name = row.at(0).value_or("");
            const std::optional<ScratchName> parts = parseScratchName(name);
            // Three reasons to leave a database alone: its name does not parse as a scratch name,
            // it carries another site, or its run still has a live folder here and may be using
            // it.
            if (!parts || parts->site != site ||
                liveRunFolder(workingFolder, drillFolderPrefix(parts->run)))
                continue;
            // Caught per database, so that one that cannot be dropped does not keep the rest from
            // being tried.
            try {
                session.execute("DROP DATABASE " + platform::quoteMysqlIdentifier(name));
                lines.push_back("Base de conferência de uma execução interrompida apagada: " +
                                name + " em " + login.host);
            } catch (const std::exception& error) {
                lines.push_back(
                    "A base de conferência " + name +
                    " de uma execução interrompida não pôde ser apagada: " + error.what());
            }
        }
    } catch (const std::exception& error) {
        lines.push_back("Não foi possível procurar bases de conferência abandonadas em " +
                        login.host + ": " + error.what());
    }
    return lines;
}

MysqlDrill::MysqlDrill(model::Job job, DrillEnvironment environment)
    : job_(std::move(job)), env_(std::move(environment)) {}

namespace {

// Turns a failed count into an empty result and a reason, leaving it to run to report the failure.
std::optional<DatabaseState> readSource(const model::Job& job, const DrillEnvironment& env,
                                        std::string& erro) {
    try {
        const ToolRun run{.stop = env.stop, .limit = env.limite};
        return countMysqlDatabase(jobDatabase(job), run, [](std::uint64_t, std::uint64_t) {});
    } catch (const std::exception& error) {
        // Both source counts share this text and the first reason is kept: if the count before
        // fails and the one after fails too, the earlier cause is the one reported.
        if (erro.empty())
            erro = error.what();
        return std::nullopt;
    }
}

} // namespace

void MysqlDrill::countSourceBefore() {
    antes_ = readSource(job_, env_, erroDaOrigem_);
}

void MysqlDrill::countSource() {
    depois_ = readSource(job_, env_, erroDaOrigem_);
}

// Works in a fixed order: run folder, old scratch databases, extraction, creation, load, count,
// comparison, drop. Whatever fails on the way ends up in reason, and an empty reason at the end is
// what makes the drill a success.
model::StageOutcome MysqlDrill::run(const fs::path& archive, model::ProgressSink& progress) {
    std::vector<std::string> notes;
    // Holds notes by reference, so a failure also carries the cleanup lines added after this
    // point.
    auto failure = [&notes](const std::string& reason) {
        model::StageOutcome outcome =
            model::StageOutcome::failure(model::Step::Drill, std::string(kDrill) + ": " + reason);
        outcome.notes = notes;
        return outcome;
    };
    // Comes before anything is created, so there is nothing to undo when a source reading is
    // missing.
    if (!antes_ || !depois_)
        return failure("a origem não pôde ser contada: " + erroDaOrigem_);

    // Its token covers both a quitting program and the time limit, and is what extraction, load
    // and count watch; expired() later tells which of the two it was.
    const DrillLimit limit(env_.stop, env_.limite);
    const fs::path working = env_.workingFolder.empty() ? fs::current_path() : env_.workingFolder;
    const std::string run = newDrillRun();
    std::string name;
    std::string reason;
    // Set only once CREATE DATABASE has succeeded, so a database that this run did not create is
    // never dropped by it.
    bool created = false;
    platform::MysqlLogin admin;
    std::optional<DatabaseState> copia;
    std::optional<RunFolder> folder; // held until the scratch database is gone
    try {
        admin = mysqlDrillLogin(job_, env_);
        // The folder first: from the moment the scratch database exists, its live lock says
        // that it is this drill's.
        folder.emplace(working, drillFolderPrefix(run));
        // Job, site and run are put into the name so that a later run can parse it and tell
        // whether the database was abandoned.
        name = scratchName(job_.ID, drillSite(working), run);
        notes = dropAbandonedMysqlScratch(admin, working);
        const fs::path dump = *folder / "conferencia.sql";
        // Progress: the dump's bytes as they come out of the archive, then the tables counted.
        DefinerFilter definers;
        extractDump(
            archive, dump, limit.token(),
            [&progress](std::uint64_t done, std::uint64_t total) {
                progress.report({model::Step::Drill, done, total});
            },
            &definers);
        // The session lives in this inner block alone, so it is gone before the client starts
        // loading.
        try {
            platform::MysqlSession session(admin);
            session.execute("CREATE DATABASE " + platform::quoteMysqlIdentifier(name));
            created = true;
        } catch (const std::exception& error) {
            throw BackupError(std::string("a base de conferência não pôde ser criada: ") +
                              error.what() + rightsHint(admin, name));
        }
        // The two lambdas refer to limit, admin and name by reference; all three are declared
        // outside the try block and outlive the tools.
        const ToolRun tools{
            .toolFolder = env_.toolFolder,
            .folder = folder->path(),
            .stop = limit.token(),
            .limit = env_.limite,
            .whyStopped =
                [&] {
                    return limit.expired() ? limitText(env_.limite)
                                           : "interrompida: o programa está sendo encerrado";
                },
            .failureHint = [&] { return rightsHint(admin, name); },
        };
        // The port goes back to text because DatabaseTarget carries it so; portNumber reads it
        // again for the load and for the count.
        const DatabaseTarget copy{admin.host, std::to_string(admin.port), admin.user,
                                  admin.password, name};
        loadMysqlDump(dump, copy, tools);
        copia =
            countMysqlDatabase(copy, tools, [&progress](std::uint64_t done, std::uint64_t total) {
                progress.report({model::Step::Drill, done, total});
            });
        reason = compareDrill(*antes_, *depois_, *copia);
        // A copy that matches still fails if the limit ran out by the time the comparison was
        // done; a difference already found keeps its own reason.
        if (reason.empty() && limit.expired())
            reason = limitText(env_.limite);
    } catch (const std::exception& error) {
        // Does not return: the scratch database may exist by now, and the drop below has to run
        // first.
        reason = error.what();
    }
    if (created) {
        try {
            // The drop gets its own two minutes and does not watch the limit's token, so it is
            // still tried after a stop or an expired limit.
            admin.readTimeout = std::chrono::seconds(120);
            platform::MysqlSession session(admin);
            session.execute("DROP DATABASE " + platform::quoteMysqlIdentifier(name));
        } catch (const std::exception& error) {
            // A database that stays behind fails the drill even when the copy matched. After an
            // earlier failure the text is joined on with "; ", so both reasons are told.
            reason += (reason.empty() ? "" : "; ") + std::string("a base de conferência ") + name +
                      " não pôde ser apagada: " + error.what() + rightsHint(admin, name);
        }
    }
    if (!reason.empty())
        return failure(reason);
    // copia is set whenever this point is reached: reason is empty only if the try block ran to
    // its end, past the count.
    notes.push_back(drillSuccessLine(*copia));
    return model::StageOutcome::success(model::Step::Drill, std::move(notes));
}

} // namespace vardelo::backup
