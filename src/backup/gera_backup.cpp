#include "backup/gera_backup.h"

#include "backup/backup_error.h"
#include "backup/dump_command.h"
#include "backup/file_names.h"
#include "backup/publish_file.h"
#include "backup/run_folder.h"
#include "backup/verify_archive.h"
#include "backup/zip_packer.h"
#include "platform/child_process.h"

#include <optional>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

const char* const kErro = "Erro";

fs::path workingFolderOf(const DumpEnvironment& env) {
    return env.workingFolder.empty() ? fs::current_path() : fs::absolute(env.workingFolder);
}

// A relative target path means the same folder it means to the program: one inside W.
std::string targetPath(const std::string& T, const fs::path& W) {
    if (T.starts_with('/') || PastaDoCaminho(T).empty())
        return T;
    return (W / T).string();
}

void removeIfEmpty(const fs::path& file) {
    std::error_code ignored;
    if (fs::exists(file, ignored) && fs::file_size(file, ignored) == 0)
        fs::remove(file, ignored);
}

std::string describeEnd(const std::string& program, const platform::ChildOutcome& outcome) {
    if (outcome.kind == platform::ChildOutcome::Kind::Signalled)
        return program + " foi interrompido pelo sinal " + std::to_string(outcome.signal);
    return program + " terminou com o código de saída " + std::to_string(outcome.exitCode);
}

// Runs the tool and judges it: a tool that failed, or wrote an empty dump, leaves no dump behind
// and throws. A tool that could not be started leaves no dump either, like one that wrote none.
void runDumpTool(const DumpCommand& command, const RunFolder& run, const std::string& B,
                 const fs::path& passwordFile) {
    const fs::path dump = run / (B + ".bck");
    platform::ChildOutcome outcome;
    {
        std::optional<SecretFile> password;
        if (command.passwordFileContents)
            password.emplace(passwordFile, *command.passwordFileContents);
        platform::ChildProcessRequest launch{command.program, command.arguments, run.path(), {}, {}};
        if (!command.standardOutputName.empty())
            launch.standardOutput = run / command.standardOutputName;
        if (!command.standardErrorName.empty())
            launch.standardError = run / command.standardErrorName;
        outcome = platform::runChildProcess(launch);
    }
    std::error_code ignored;
    if (outcome.kind == platform::ChildOutcome::Kind::NotStarted) {
        removeIfEmpty(dump);
        removeIfEmpty(run / (B + ".txt"));
        return;
    }
    if (!outcome.succeeded()) {
        fs::remove(dump, ignored);
        throw BackupError(describeEnd(command.program, outcome));
    }
    if (fs::exists(dump, ignored) && fs::file_size(dump, ignored) == 0) {
        fs::remove(dump, ignored);
        throw BackupError(command.program + " gerou um arquivo de backup vazio");
    }
}

} // namespace

std::string GeraBackup(std::string& MsgErro, const DumpRequest& request,
                       const DumpEnvironment& env) {
    const platform::Clock& clock = env.clock ? *env.clock : platform::systemClock();
    std::optional<NomesDaExecucao> names;
    std::optional<RunFolder> run;
    std::string archiveName; // Z, inside the run folder
    bool archiveProduced = false;

    try {
        const fs::path W = workingFolderOf(env);
        names = ReservaNome(targetPath(request.ArquivoSalvo, W), clock.now());
        const std::string& B = names->base;
        run.emplace(W, B + "_");
        archiveName = B + "_" + platform::formatStampDigits(clock.now()) + ".zip";

        const fs::path passwordFile = *run / ".credenciais";
        DumpEnvironment toolEnv = env;
        toolEnv.workingFolder = W;
        if (std::optional<DumpCommand> command = MontaComando(request, toolEnv, B, passwordFile))
            runDumpTool(*command, *run, B, passwordFile);

        std::error_code ignored;
        if (fs::exists(*run / (B + ".bck"), ignored)) {
            const std::vector<ArchiveEntry> entries{{*run / (B + ".bck"), B + ".bck"},
                                                    {*run / (B + ".txt"), B + ".txt"}};
            packArchive(*run / archiveName, entries, env.compression, env.stop);
            if (env.afterPacking)
                env.afterPacking(*run / archiveName);
            verifyArchive(*run / archiveName, entries, env.stop); // only a sound archive counts
            archiveProduced = true;
        }
    } catch (const std::exception& e) {
        MsgErro = e.what();
    }

    std::string result = kErro;
    if (archiveProduced) {
        try {
            publishFile(*run / archiveName, names->arquivo());
            result = names->arquivo().string();
        } catch (const std::exception& e) {
            MsgErro = e.what();
        }
    }
    if (result != kErro) {
        // The archive is out and holds the tool's log too; a log that cannot replace the
        // placeholder is worth a line in the run log, not a failed run.
        try {
            publishFile(*run / (names->base + ".txt"), names->marcador());
        } catch (const std::exception& e) {
            MsgErro = e.what();
        }
    } else if (run && !run->empty()) {
        run->keep(); // what the tool and the packing left, for the user to look at
    }
    return result;
}

} // namespace vardelo::backup
