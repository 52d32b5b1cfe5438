#include "backup/firebird_engine.h"

#include "backup/backup_error.h"
#include "backup/dump_trailer.h"
#include "backup/firebird_drill.h"

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

class FirebirdEngine final : public DatabaseEngine {
public:
    model::DatabaseKind kind() const override { return model::DatabaseKind::Firebird; }
    int defaultPort() const override { return 3050; }

    void checkRequest(const model::Job& job) const override {
        if (job.USUARIO.starts_with('-'))
            throw BackupError("O usuário do Firebird não pode começar com \"-\" (o gbak o leria "
                              "como uma opção): " +
                              job.USUARIO);
    }

    DumpOptions prepareDump(const model::Job&, const fs::path&,
                            std::vector<std::string>&) const override {
        return {};
    }

    DumpCommand dumpCommand(const model::Job& r, const DumpEnvironment& env, const std::string& B,
                            const fs::path& passwordFile,
                            const DumpOptions& options) const override {
        const std::string port = r.PORTA.empty() ? std::to_string(defaultPort()) : r.PORTA;
        DumpCommand command;
        command.program = toolProgramPath(env.CfgGbak, "gbak", env.workingFolder);
        command.arguments = {"-b", "-t", "-l", "-user", r.USUARIO};
        if (options.schemaOnly)
            command.arguments.push_back("-m");
        // gbak refuses an empty password file; without the option it falls back to its own
        // defaults (ISC_PASSWORD, trusted authentication) instead of reading a password.
        if (!r.SENHA.empty()) {
            command.arguments.insert(command.arguments.end(),
                                     {"-fetch_password", passwordFile.string()});
            command.passwordFileContents = r.SENHA;
        }
        command.arguments.insert(command.arguments.end(),
                                 {r.IP + "/" + port + ":" + r.BASEDADOS, fileArgument(B + ".bck"),
                                  "-v", "-y", fileArgument(B + ".txt")});
        // gbak writes to its -y log only once it has read its switches; what it says before that
        // (and anything it prints outside the log) lands here and joins the log afterwards. It
        // cannot go straight into B.txt: gbak refuses a log file that already exists.
        command.standardOutputName = B + ".saida";
        command.standardErrorName = B + ".erros";
        command.extraLogNames = {command.standardOutputName, command.standardErrorName};
        return command;
    }

    std::optional<std::string> dumpTrailerProblem(const fs::path&,
                                                  const fs::path& toolLog) const override {
        // Our own lines (what gbak printed elsewhere) may follow gbak's in the log.
        if (fileTail(toolLog, 64 * 1024).find(kGbakTrailer) == std::string::npos)
            return std::string("o registro do gbak não tem a linha final \"") + kGbakTrailer +
                   "\": o backup pode estar incompleto";
        return std::nullopt;
    }

    // gbak's metadata-only run is the whole check.
    std::string backupCheck(const model::Job&, std::chrono::milliseconds,
                            const std::function<std::chrono::milliseconds()>&,
                            DumpOptions&) const override {
        return {};
    }

    void load(const fs::path& dump, const DatabaseTarget& target,
              const ToolRun& run) const override {
        loadFirebirdBackup(dump, target, run);
    }

    DatabaseState count(const DatabaseTarget& target, const ToolRun& run,
                        const ReadProgress& progress) const override {
        return countFirebirdDatabase(target, run, progress);
    }

    std::unique_ptr<model::RestoreDrill> drill(model::Job job,
                                               DrillEnvironment env) const override {
        return std::make_unique<FirebirdDrill>(std::move(job), std::move(env));
    }

    std::string scratchPlace(const model::Job& job, const DrillEnvironment& env) const override {
        const FirebirdDrillServer server = firebirdDrillServer(job, env);
        return "f " + server.server + " " + server.user + " " + env.pasta;
    }

    std::vector<std::string> dropAbandonedScratch(const model::Job& job,
                                                  const DrillEnvironment& env) const override {
        return dropAbandonedFirebirdScratch(job, env);
    }
};

} // namespace

const DatabaseEngine& firebirdEngine() {
    static const FirebirdEngine engine;
    return engine;
}

} // namespace vardelo::backup
