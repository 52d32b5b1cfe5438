#include "backup/gera_backup.h"

#include "backup/backup_error.h"
#include "backup/dump_command.h"
#include "backup/file_names.h"
#include "backup/following_deflate.h"
#include "backup/publish_file.h"
#include "backup/run_folder.h"
#include "backup/tool_log.h"
#include "backup/verify_archive.h"
#include "backup/zip_packer.h"
#include "platform/child_process.h"

#include <fstream>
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

std::string describeEnd(const std::string& program, const platform::ChildOutcome& outcome) {
    if (outcome.kind == platform::ChildOutcome::Kind::Signalled)
        return program + " foi interrompido pelo sinal " + std::to_string(outcome.signal);
    return program + " terminou com o código de saída " + std::to_string(outcome.exitCode);
}

// Whatever the tool printed outside its own log joins it, so the log tells the whole story.
void gatherToolLog(const DumpCommand& command, const RunFolder& run, const std::string& B) {
    std::string extra;
    for (const std::string& name : command.extraLogNames)
        extra += readWholeFile(run / name);
    if (extra.empty())
        return;
    std::ofstream log(run / (B + ".txt"), std::ios::binary | std::ios::app);
    log << extra;
}

// Runs the tool and judges it: a tool that could not be started, failed, or left no dump (or an
// empty one) throws, its reason followed by the last lines of its log.
void runDumpTool(const DumpCommand& command, const RunFolder& run, const std::string& B,
                 const DumpRequest& request, std::stop_token stop) {
    const fs::path dump = run / (B + ".bck");
    platform::ChildOutcome outcome;
    {
        platform::ChildProcessRequest launch;
        launch.secretFile = command.passwordFileContents;
        launch.program = command.program;
        launch.arguments = command.arguments;
        launch.workingFolder = run.path();
        launch.stop = stop;
        if (!command.standardOutputName.empty())
            launch.standardOutput = run / command.standardOutputName;
        if (!command.standardErrorName.empty())
            launch.standardError = run / command.standardErrorName;
        outcome = platform::runChildProcess(launch);
    }
    if (outcome.kind == platform::ChildOutcome::Kind::NotStarted)
        throw BackupError("Não foi possível iniciar a ferramenta de backup " + outcome.startError);
    gatherToolLog(command, run, B);
    std::string reason;
    std::error_code ignored;
    if (outcome.stopped)
        throw BackupError(command.program + " interrompido: o programa está sendo encerrado");
    if (!outcome.succeeded())
        reason = describeEnd(command.program, outcome);
    else if (!fs::exists(dump, ignored))
        reason = command.program + " terminou sem gerar o arquivo de backup";
    else if (fs::file_size(dump, ignored) == 0)
        reason = command.program + " gerou um arquivo de backup vazio";
    if (!reason.empty())
        throw BackupError(reason + toolLogTail(run / (B + ".txt"), request.Senha, request.Usuario));
}

// Dumps, archives and tool logs hold the database: only their owner may read them, whatever
// the umask says. They are still in the private run folder, so nobody can open them meanwhile.
void keepToOwner(const fs::path& file) {
    std::error_code error;
    if (!fs::exists(file, error))
        return; // packing names what is missing
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, error);
    if (error)
        throw BackupError("Não foi possível proteger " + file.string() + ": " + error.message());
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
        validaPedido(request);
        const fs::path W = workingFolderOf(env);
        names = ReservaNome(targetPath(request.ArquivoSalvo, W), clock.now());
        const std::string& B = names->base;
        run.emplace(W, B + "_");
        archiveName = B + "_" + platform::formatStampDigits(clock.now()) + ".zip";

        // The password reaches the tool in memory only, never in a file of the run folder.
        const fs::path passwordFile = platform::kSecretFilePath;
        DumpEnvironment toolEnv = env;
        toolEnv.workingFolder = W;
        std::optional<DumpCommand> command = MontaComando(request, toolEnv, B, passwordFile);
        if (!command)
            throw BackupError("Não há ferramenta de backup para o protocolo " +
                              std::to_string(request.Protocolo));
        std::optional<PackedStream> dump;
        {
            // The dump is packed while the tool writes it, so the archive is ready moments after
            // the tool ends; a tool that fails or is stopped takes the packing with it.
            FollowingDeflate packing(*run / (B + ".bck"), env.compression, env.stop,
                                     env.packingProgress);
            runDumpTool(*command, *run, B, request, env.stop);
            if (env.stop.stop_requested())
                throw BackupError("backup interrompido: o programa está sendo encerrado");
            for (const char* extension : {".bck", ".txt"})
                keepToOwner(*run / (B + extension));
            dump.emplace(packing.finish());
        }
        // The packed stream stands for the dump now; without it the disk never holds more than
        // the dump and its archive, as when the finished dump was packed.
        std::error_code ignored; // one that cannot go goes with the run folder
        fs::remove(*run / (B + ".bck"), ignored);

        const std::vector<ArchiveEntry> entries{{*run / (B + ".bck"), B + ".bck", &*dump},
                                                {*run / (B + ".txt"), B + ".txt"}};
        packArchive(*run / archiveName, entries, env.compression, env.stop);
        keepToOwner(*run / archiveName);
        if (env.afterPacking)
            env.afterPacking(*run / archiveName);
        verifyArchive(*run / archiveName, entries, env.stop); // only a sound archive counts
        archiveProduced = true;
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
    } else if (env.stop.stop_requested()) {
        // An interrupted run leaves nothing behind: its number of the day is free again, and a
        // start-of-day run is not taken for done.
        std::error_code ignored;
        if (names)
            fs::remove(names->marcador(), ignored);
    }
    // The run folder goes whole, on failure too: a failed run's dump must not take the disk
    // from the next run. Why it failed is in MsgErro, the tool's last lines included.
    return result;
}

} // namespace vardelo::backup
