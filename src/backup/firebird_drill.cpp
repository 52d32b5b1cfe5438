/*
 * Restores a dump into a scratch Firebird file with gbak, reads it back with isql and compares it
 * with two readings of the source. Both countSourceBefore and countSource must have succeeded
 * before run(), because their results wait in the object for the comparison. A reading feeds one
 * script to isql and parses the K, N and C lines it prints. The scratch file and its run folder
 * carry the same run mark, by which a later drill tells an abandoned file from one in use. Errors
 * travel as exceptions until run() turns them into a StageOutcome.
 */
#include "backup/firebird_drill.h"

#include "backup/backup_error.h"
#include "backup/drill_limit.h"
#include "backup/extract_dump.h"
#include "backup/run_folder.h"
#include "backup/scratch_database.h"
#include "backup/tool_log.h"
#include "backup/utf8_text.h"
#include "platform/child_process.h"
#include "platform/new_file.h"

#include <fstream>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

constexpr const char* kDrill = "Conferência por restauração";

// One snapshot transaction (isql's default), so the whole reading belongs to one moment. Each
// record is a kind (T table, V view, P procedure, F function, G trigger, S generator, I active
// index, O the shutdown mode, E the end), a name and a number (a table's rows).
constexpr const char* kReadScript =
    "SET LIST ON;\n"
    "SET TERM ^ ;\n"
    "EXECUTE BLOCK RETURNS (K CHAR(1), N VARCHAR(252) CHARACTER SET UTF8, C BIGINT) AS\n"
    "BEGIN\n"
    "  K = 'T';\n"
    "  FOR SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS\n"
    "      WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL\n"
    "        AND COALESCE(RDB$RELATION_TYPE, 0) = 0\n"
    "      INTO :N DO\n"
    "  BEGIN\n"
    "    EXECUTE STATEMENT 'SELECT COUNT(*) FROM \"' || REPLACE(N, '\"', '\"\"') || '\"' INTO :C;\n"
    "    SUSPEND;\n"
    "  END\n"
    "  C = 0;\n"
    "  K = 'V';\n"
    "  FOR SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS\n"
    "      WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NOT NULL INTO :N DO "
    "SUSPEND;\n"
    "  K = 'P';\n"
    "  FOR SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES\n"
    "      WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO :N DO SUSPEND;\n"
    "  K = 'F';\n"
    "  FOR SELECT TRIM(RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS\n"
    "      WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO :N DO SUSPEND;\n"
    "  K = 'G';\n"
    "  FOR SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS\n"
    "      WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO :N DO SUSPEND;\n"
    "  K = 'S';\n"
    "  FOR SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS\n"
    "      WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO :N DO SUSPEND;\n"
    "  K = 'I';\n"
    "  FOR SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES\n"
    "      WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND COALESCE(RDB$INDEX_INACTIVE, 0) = 0\n"
    "      INTO :N DO SUSPEND;\n"
    "  K = 'O';\n"
    "  N = '';\n"
    "  SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE INTO :C;\n"
    "  SUSPEND;\n"
    "  K = 'E';\n"
    "  C = 0;\n"
    "  SUSPEND;\n"
    "END^\n"
    "SET TERM ; ^\n";

// Takes off the padding isql puts around values: "   T \r" gives "T", and text of blanks alone
// gives an empty string. Line feeds are not handled, since parseIsqlState has already split at
// them.
std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// No separator is added, so a folder that is not empty must end in "/". An empty one leaves the
// bare name, to be looked up on PATH.
std::string toolPath(const std::string& folder, const char* name) {
    return folder.empty() ? name : folder + name;
}

// isql as Debian names it, else as Firebird's own packages do.
std::string isqlProgram(const std::string& folder) {
    std::error_code ignored;
    // Plain isql is chosen only when the folder holds it and has no isql-fb. With an empty folder
    // the answer is isql-fb, and isql on PATH is not tried.
    if (!folder.empty() && !fs::exists(folder + "isql-fb", ignored) &&
        fs::exists(folder + "isql", ignored))
        return folder + "isql";
    return toolPath(folder, "isql-fb");
}

struct Login {
    std::string user, password;
};

// Runs isql on the database with the script; its output, or a BackupError with its last lines.
std::string runIsql(const std::string& toolFolder, const Login& login, const std::string& database,
                    const std::string& script, const fs::path& folder, std::stop_token stop) {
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
    isql.program = isqlProgram(toolFolder);
    // -b makes isql stop at the first failed statement and exit with an error, which the
    // succeeded() test below depends on. -ch UTF8 makes names arrive in one known encoding, and -q
    // leaves out the banner.
    isql.arguments = {"-q", "-b", "-ch", "UTF8", "-user", login.user};
    // The password goes through a file, not the argument list, which other processes could see. An
    // empty password leaves the option out altogether.
    if (!login.password.empty()) {
        isql.arguments.insert(isql.arguments.end(), {"-fetch_password", platform::kSecretFilePath});
        isql.secretFile = login.password;
    }
    isql.arguments.push_back(database);
    isql.standardInput = input;
    // Both streams share one file, so the tail quoted in a failure holds isql's error messages
    // beside its output.
    isql.standardOutput = output;
    isql.standardError = output;
    isql.workingFolder = folder;
    isql.stop = stop;
    const platform::ChildOutcome outcome = platform::runChildProcess(isql);
    if (outcome.kind == platform::ChildOutcome::Kind::NotStarted)
        throw BackupError("não foi possível iniciar o isql: " + outcome.startError);
    // Tested before the exit status, so that a tool ended on request is reported as stopped and
    // not as failed.
    if (outcome.stopped)
        throw BackupError("interrompida: o programa está sendo encerrado");
    if (!outcome.succeeded())
        throw BackupError("o isql falhou em " + database +
                          toolLogTail(output, login.password, login.user));
    return readWholeFile(output, 16 << 20);
}

// gbak's and isql's name for a database: "host/port:file".
std::string connectionOf(const DatabaseTarget& target) {
    // Host db1 with an empty port and the file /data/x.fdb gives "db1/3050:/data/x.fdb".
    return target.host + "/" + (target.port.empty() ? "3050" : target.port) + ":" + target.database;
}

} // namespace

// Restores the dump into target.database, which gbak creates. With -c gbak refuses a file that
// already exists, so the caller must give a name not in use. On failure the reason carries the end
// of gbak's messages and whatever failureHint adds.
void loadFirebirdBackup(const fs::path& dump, const DatabaseTarget& target, const ToolRun& run) {
    const fs::path messages = run.folder / "gbak.txt";
    platform::ChildProcessRequest gbak;
    gbak.program = toolPath(run.toolFolder, "gbak");
    gbak.arguments = {"-c", "-user", target.user};
    if (!target.password.empty()) {
        gbak.arguments.insert(gbak.arguments.end(), {"-fetch_password", platform::kSecretFilePath});
        gbak.secretFile = target.password;
    }
    // gbak takes the source first and the destination second. The dump is opened here as a plain
    // file, while the database is reached through the server.
    gbak.arguments.insert(gbak.arguments.end(), {dump.string(), connectionOf(target)});
    gbak.standardOutput = messages;
    gbak.standardError = messages;
    gbak.workingFolder = run.folder;
    gbak.stop = run.stop;
    const platform::ChildOutcome outcome = platform::runChildProcess(gbak);
    if (outcome.kind == platform::ChildOutcome::Kind::NotStarted)
        throw BackupError("não foi possível iniciar o gbak: " + outcome.startError);
    // The stop token alone does not say why it was set, so the reason comes from the caller's
    // whyStopped.
    if (outcome.stopped)
        throw BackupError(run.whyStopped());
    if (!outcome.succeeded())
        throw BackupError("o gbak não restaurou o backup (código de saída " +
                          std::to_string(outcome.exitCode) + ")" +
                          toolLogTail(messages, target.password, target.user) + run.failureHint());
}

// Runs the whole reading as one isql call and parses its output. A failed call or an incomplete
// output throws, so a returned state is a full one.
DatabaseState countFirebirdDatabase(const DatabaseTarget& target, const ToolRun& run,
                                    const ReadProgress& progress) {
    DatabaseState state =
        parseIsqlState(runIsql(run.toolFolder, {target.user, target.password}, connectionOf(target),
                               kReadScript, run.folder, run.stop));
    // isql hands over nothing until it ends, so progress is reported once, as 1 of 1. The function
    // must hold a target, since calling an empty std::function throws; readSource passes one that
    // does nothing.
    progress(1, 1);
    return state;
}

// Reads the records one line at a time. "K T", "N CLIENTES" and "C 12" together set the rows of
// table CLIENTES to 12: K starts a record, N names it and C completes it. Lines with other
// beginnings are skipped, and reading stops at the E record.
DatabaseState parseIsqlState(const std::string& output) {
    DatabaseState state;
    std::string kind, name;
    bool ended = false;
    std::size_t at = 0;
    while (at < output.size() && !ended) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("K ")) {
            kind = trim(line.substr(2));
            // Without this, a record lacking an N line would take over the name of the one before.
            name.clear();
            continue;
        }
        if (line.starts_with("N ")) {
            name = trim(line.substr(2));
            continue;
        }
        if (!line.starts_with("C "))
            continue;
        const std::string number = trim(line.substr(2));
        std::uint64_t value = 0;
        // Only plain digits pass, so an empty value, a minus sign or a null marker is refused.
        // Twenty digits is the length of the largest 64-bit number, and the loop below checks the
        // value itself.
        bool readable = !kind.empty() && !number.empty() && number.size() <= 20 &&
                        number.find_first_not_of("0123456789") == std::string::npos;
        for (std::size_t i = 0; readable && i < number.size(); ++i) {
            const auto digit = static_cast<std::uint64_t>(number[i] - '0');
            // Tests for overflow before the digit is added. After 1844674407370955161 a final 5
            // still fits, giving the 64-bit maximum, but for a 6 the bound falls to
            // 1844674407370955160 and the number is refused.
            readable = value <= (UINT64_MAX - digit) / 10;
            value = value * 10 + digit;
        }
        if (!readable)
            throw BackupError("a leitura do isql não pôde ser entendida na linha \"" +
                              utf8Lines(line.substr(0, 120)) + "\"");
        // The O and E records count without a name; the other kinds are ignored when their name is
        // empty, and so is a kind not listed here.
        if (kind == "T" && !name.empty())
            state.tables[name].rows = value;
        else if (kind == "I" && !name.empty())
            state.activeIndices.insert(name);
        else if (kind == "O")
            state.shutdownMode = value;
        else if (kind == "E")
            ended = true;
        else if (const char* word = kind == "V"   ? "visão"
                                    : kind == "P" ? "procedimento"
                                    : kind == "F" ? "função"
                                    : kind == "G" ? "gatilho"
                                    : kind == "S" ? "gerador"
                                                  : nullptr;
                 word && !name.empty())
            state.objects[word].insert(name);
        // A record is used once: a C line that follows without a new K line finds kind empty and
        // is refused.
        kind.clear();
        name.clear();
    }
    // The script sends E last, so its absence means that the output was cut short. Accepting it
    // would make tables that were never listed look like missing ones.
    if (!ended)
        throw BackupError("a leitura do isql terminou antes do fim");
    return state;
}

// Settles which server and user a drill works with. The job's port belongs to the job's host: when
// the settings name another server without a port, 3050 is used even if the job has its own.
FirebirdDrillServer firebirdDrillServer(const model::Job& job, const DrillEnvironment& env) {
    const std::string host = env.servidor.empty() ? job.IP : env.servidor;
    const std::string port = !env.porta.empty()     ? env.porta
                             : env.servidor.empty() ? (job.PORTA.empty() ? "3050" : job.PORTA)
                                                    : "3050";
    const bool ownUser = !env.usuario.empty();
    // User and password are taken as a pair. A user set for drills with an empty password logs in
    // without one, and the job's password is not mixed in.
    return {host + "/" + port, ownUser ? env.usuario : job.USUARIO, ownUser ? env.senha : job.SENHA,
            host, port};
}

// Deletes scratch databases left by drills that were cut off and returns one line for each file,
// saying whether it went. Failures in the deleting become lines too, so leftovers do not by
// themselves fail the drill that is starting.
std::vector<std::string> dropAbandonedFirebirdScratch(const model::Job& job,
                                                      const DrillEnvironment& env) {
    std::vector<std::string> lines;
    if (env.pasta.empty())
        return lines;
    const fs::path working = env.workingFolder.empty() ? fs::current_path() : env.workingFolder;
    const std::string site = drillSite(working);
    const FirebirdDrillServer server = firebirdDrillServer(job, env);
    std::vector<fs::path> abandoned;
    std::error_code error;
    // The error_code forms keep a folder that cannot be listed from throwing: the loop ends, and
    // the files found until then are still dealt with.
    for (fs::directory_iterator it(env.pasta, error), end; !error && it != end;
         it.increment(error)) {
        const fs::path file = it->path();
        if (file.extension() != ".fdb")
            continue;
        const std::optional<ScratchName> parts = parseScratchName(file.stem().string());
        // Both conditions are needed: the site keeps files made from another working folder out,
        // and the live run folder protects a drill that is still going. File names that do not
        // parse as scratch names are left alone.
        if (parts && parts->site == site && !liveRunFolder(working, drillFolderPrefix(parts->run)))
            abandoned.push_back(file);
    }
    if (abandoned.empty())
        return lines;
    try {
        const RunFolder folder(working, "limpeza");
        for (const fs::path& file : abandoned) {
            std::string why;
            try {
                // The server is asked first, because it may have the file open. The failure is
                // only kept for now, since deleting the file below may still succeed.
                runIsql(env.toolFolder, {server.user, server.password},
                        server.server + ":" + file.string(), "DROP DATABASE;\n", folder.path(),
                        env.stop);
            } catch (const std::exception& failed) {
                why = failed.what();
            }
            // A restore killed half-way may leave a file the server cannot open.
            std::error_code gone;
            // The file counts as gone if DROP DATABASE removed it, if remove does so now, or if it
            // vanished between the two. The last exists is for that third case, where remove
            // returns false although nothing is left.
            if (fs::exists(file, gone) && !fs::remove(file, gone) && fs::exists(file))
                lines.push_back("A base de conferência " + file.string() +
                                " de uma execução interrompida não pôde ser apagada: " +
                                (why.empty() ? gone.message() : why));
            else
                lines.push_back("Base de conferência de uma execução interrompida apagada: " +
                                file.string());
        }
    } catch (const std::exception& failed) {
        lines.push_back(std::string("Não foi possível apagar bases de conferência abandonadas: ") +
                        failed.what());
    }
    return lines;
}

FirebirdDrill::FirebirdDrill(model::Job job, DrillEnvironment environment)
    : job_(std::move(job)), env_(std::move(environment)) {}

namespace {

// Turns a failed reading into nullopt and a text in erro. It stops on env.stop alone, because the
// drill's own time starts later, in run().
std::optional<DatabaseState> readSource(const model::Job& job, const DrillEnvironment& env,
                                        std::string& erro) {
    try {
        RunFolder folder(env.workingFolder.empty() ? fs::current_path() : env.workingFolder,
                         "conferencia");
        const ToolRun run{.toolFolder = env.toolFolder,
                          .folder = folder.path(),
                          .stop = env.stop,
                          .limit = env.limite};
        return countFirebirdDatabase(jobDatabase(job), run, [](std::uint64_t, std::uint64_t) {});
    } catch (const std::exception& error) {
        // Both readings share one text, and the first failure is kept, so the second cannot hide
        // it.
        if (erro.empty())
            erro = error.what();
        return std::nullopt;
    }
}

} // namespace

// The reading is kept for run(); if it failed, antes_ stays empty and run() gives up before
// restoring anything.
void FirebirdDrill::countSourceBefore() {
    antes_ = readSource(job_, env_, erroDaOrigem_);
}

// Kept apart from the first reading, because compareDrill is given both.
void FirebirdDrill::countSource() {
    depois_ = readSource(job_, env_, erroDaOrigem_);
}

// Extracts, restores, counts, compares and then drops the copy, in that order. Problems on the way
// are gathered in reason, and success needs it to be still empty after the drop.
model::StageOutcome FirebirdDrill::run(const fs::path& archive, model::ProgressSink& progress) {
    std::vector<std::string> notes;
    // notes is captured by reference, so lines added to it later, such as those about abandoned
    // databases, also reach a failure's outcome.
    auto failure = [&notes](const std::string& reason) {
        model::StageOutcome outcome =
            model::StageOutcome::failure(model::Step::Drill, std::string(kDrill) + ": " + reason);
        outcome.notes = notes;
        return outcome;
    };
    if (!antes_ || !depois_)
        return failure("a origem não pôde ser contada: " + erroDaOrigem_);
    if (env_.pasta.empty())
        return failure("nenhuma pasta FBPASTA em [CONFERENCIA] para a base de conferência");

    // The clock starts here, after the early returns. Extraction, restore and count then share one
    // limit instead of each having its own.
    const DrillLimit limit(env_.stop, env_.limite);
    const FirebirdDrillServer server = firebirdDrillServer(job_, env_);
    const Login login{server.user, server.password};
    const fs::path working = env_.workingFolder.empty() ? fs::current_path() : env_.workingFolder;
    std::string pasta = env_.pasta;
    if (!pasta.ends_with('/'))
        pasta += '/';
    const std::string run = newDrillRun();
    // The name carries the site and the run, which dropAbandonedFirebirdScratch reads back if this
    // drill is cut off.
    const std::string scratchFile = pasta + scratchName(job_.ID, drillSite(working), run) + ".fdb";
    const std::string scratch = server.server + ":" + scratchFile;
    std::string reason;
    bool restored = false;
    bool gbakRan = false;
    std::optional<DatabaseState> copia;
    std::optional<RunFolder> folder; // held until the scratch database is gone
    try {
        // The folder first: from the moment the scratch file exists, its live lock says that it
        // is this drill's.
        folder.emplace(working, drillFolderPrefix(run));
        notes = dropAbandonedFirebirdScratch(job_, env_);
        const fs::path dump = *folder / "conferencia.fbk";
        extractDump(archive, dump, limit.token(),
                    [&progress](std::uint64_t done, std::uint64_t total) {
                        progress.report({model::Step::Drill, done, total});
                    });
        const ToolRun tools{
            .toolFolder = env_.toolFolder,
            .folder = folder->path(),
            .stop = limit.token(),
            .limit = env_.limite,
            .whyStopped =
                [&] {
                    // The token looks the same for both kinds of stop; expired() is what tells the
                    // time limit from the program's end.
                    return limit.expired() ? limitText(env_.limite)
                                           : "interrompida: o programa está sendo encerrado";
                },
        };
        // database holds the bare file path, since connectionOf puts the host and port in front.
        // The load and the count use this same target.
        const DatabaseTarget copy{server.host, server.port, login.user, login.password,
                                  scratchFile};
        // Set before the call, because a load that throws may already have made the file.
        gbakRan = true;
        loadFirebirdBackup(dump, copy, tools);
        restored = true;
        copia = countFirebirdDatabase(copy, tools,
                                      [&progress](std::uint64_t done, std::uint64_t total) {
                                          progress.report({model::Step::Drill, done, total});
                                      });
        reason = compareDrill(*antes_, *depois_, *copia);
    } catch (const std::exception& error) {
        reason = error.what();
    }
    // A gbak that failed removes what it made; one that was stopped may leave the file.
    if (gbakRan && folder) {
        try {
            // The empty stop token is deliberate: after a stop or a timeout the other token is
            // already set, and the drop would be ended as well.
            runIsql(env_.toolFolder, login, scratch, "DROP DATABASE;\n", folder->path(), {});
        } catch (const std::exception& error) {
            // After a failed restore there may be no database to drop, so that error is left out.
            // After a good one, a copy that stays behind fails the drill even if the comparison
            // matched.
            if (restored)
                reason += (reason.empty() ? "" : "; ") + std::string("a base de conferência ") +
                          scratch + " não pôde ser apagada: " + error.what();
        }
    }
    if (!reason.empty())
        return failure(reason);
    // copia has a value here: it was filled before compareDrill could leave reason empty.
    notes.push_back(drillSuccessLine(*copia));
    return model::StageOutcome::success(model::Step::Drill, std::move(notes));
}

} // namespace vardelo::backup
