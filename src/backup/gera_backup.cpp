#include "backup/gera_backup.h"

#include "backup/backup_error.h"
#include "backup/database_engine.h"
#include "backup/dump_command.h"
#include "backup/file_names.h"
#include "backup/following_deflate.h"
#include "backup/publish_file.h"
#include "backup/run_folder.h"
#include "backup/tool_log.h"
#include "backup/verify_archive.h"
#include "backup/zip_packer.h"
#include "platform/child_process.h"
#include "platform/free_space.h"
#include "platform/new_file.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <optional>
#include <sys/statvfs.h>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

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
    // The run's folder is private: the tool's own log is added to, else made new.
    const fs::path file = run / (B + ".txt");
    platform::UniqueFd log(::open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (log.get() < 0)
        log = platform::createNewFile(file);
    if (log.get() >= 0)
        platform::writeAll(log.get(), extra);
}

// Reports the dump's size twice a second while the tool writes it; stops with the object.
class DumpGrowth {
public:
    DumpGrowth(fs::path file, model::ProgressSink& progress)
        : thread_([file = std::move(file), &progress](std::stop_token stop) {
              std::mutex mutex;
              std::condition_variable_any wakeUp;
              std::unique_lock lock(mutex);
              while (!stop.stop_requested()) {
                  std::error_code missing;
                  const auto size = fs::file_size(file, missing);
                  if (!missing)
                      progress.report({model::Step::Dump, size, 0});
                  wakeUp.wait_for(lock, stop, std::chrono::milliseconds(500), [] { return false; });
              }
          }) {}

private:
    std::jthread thread_;
};

// What the tool writes on standard error is also kept in memory, up to this much: on a full
// disk its complaint cannot reach the log file.
constexpr std::size_t kToolErrorTail = 16 * 1024;

// Runs the tool and judges it: a tool that could not be started, failed, or left no dump (or an
// empty one) throws, its reason followed by the last lines of its log.
void runDumpTool(const DumpCommand& command, const RunFolder& run, const std::string& B,
                 const model::Job& job, const DatabaseEngine& engine, std::stop_token stop,
                 model::ProgressSink& progress) {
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
        std::error_code absent;
        launch.appendOutput = command.standardOutputName == B + ".bck" && fs::exists(dump, absent);
        launch.errorTailBytes = kToolErrorTail;
        if (!command.standardErrorName.empty())
            launch.standardError = run / command.standardErrorName;
        DumpGrowth growth(dump, progress);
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
    else if (auto problem = engine.dumpTrailerProblem(dump, run / (B + ".txt")))
        reason = command.program + " terminou com o código 0, mas " + *problem;
    if (reason.empty())
        return;
    // Where standard error is the log, the copy in memory is the whole of it even when the disk
    // took none; otherwise it stands in for a log that holds nothing.
    const std::string kept = toolTextTail(outcome.errorTail, job.SENHA, job.USUARIO);
    std::string tail = toolLogTail(run / (B + ".txt"), job.SENHA, job.USUARIO);
    if (!kept.empty() && (command.standardErrorName == B + ".txt" || tail.empty()))
        tail = kept;
    throw BackupError(reason + tail);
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

// A tool that meets a full disk does not always say so (gbak ends well when its log could not be
// written): a working folder left with almost no room is named beside the reason.
std::string fullFolderNote(const fs::path& folder) {
    struct statvfs space {};
    if (folder.empty() || ::statvfs(folder.c_str(), &space) != 0)
        return {};
    const std::uint64_t free = std::uint64_t(space.f_bavail) * space.f_frsize;
    if (free >= 64 * 1024)
        return {};
    return "; a pasta de trabalho " + folder.string() + " está sem espaço (" +
           std::to_string(free) + " bytes livres)";
}

// The system's own words for a full disk or quota, as our writes, libzip and the tools give them.
bool saysDiskIsFull(const std::string& reason) {
    for (int code : {ENOSPC, EDQUOT})
        if (reason.find(std::system_category().message(code)) != std::string::npos)
            return true;
    return false;
}

} // namespace

GeraBackup::GeraBackup(model::Job job, DumpEnvironment environment)
    : job_(std::move(job)), env_(std::move(environment)) {}

GeraBackup::~GeraBackup() {
    packing_.reset(); // its thread ends before the folder it reads goes
    packedDump_.reset();
    run_.reset();
    // An interrupted run leaves nothing behind: its number of the day is free again, and a
    // start-of-day run is not taken for done. Nor does one that failed for want of room: a
    // placeholder would only fill the disk it could not write.
    if (!published_ && names_ && (env_.stop.stop_requested() || diskFull_)) {
        std::error_code ignored;
        fs::remove(names_->marcador(), ignored);
    }
}

// A tool may not say it (gbak that could not finish its own log): a file system of the run left
// with next to no room at the failure counts as full too.
model::StageOutcome GeraBackup::failure(model::Step step, const std::exception& error) {
    constexpr std::uint64_t kNextToNothing = 64 * 1024;
    auto full = [](const fs::path& folder) {
        const std::optional<platform::FileSystemRoom> room = platform::roomAt(folder);
        return room && room->livre < kNextToNothing;
    };
    diskFull_ = diskFull_ || saysDiskIsFull(error.what()) ||
                (names_ && (full(workingFolderOf(env_)) || full(names_->pasta)));
    return model::StageOutcome::failure(step, error.what());
}

model::StageOutcome GeraBackup::dump(model::ProgressSink& progress) {
    fs::path W;
    try {
        validaPedido(job_);
        const platform::Clock& clock = env_.clock ? *env_.clock : platform::systemClock();
        W = workingFolderOf(env_);
        names_ = ReservaNome(targetPath(job_.ARQUIVOSALVO, W), clock.now());
        const std::string& B = names_->base;
        run_.emplace(W, B + "_");
        archiveName_ = B + "_" + platform::formatStampDigits(clock.now()) + ".zip";

        // The password reaches the tool in memory only, never in a file of the run folder.
        const fs::path passwordFile = platform::kSecretFilePath;
        DumpEnvironment toolEnv = env_;
        toolEnv.workingFolder = W;
        const DatabaseEngine* engine = engineOf(job_);
        if (!engine)
            throw BackupError("Não há ferramenta de backup para o protocolo " + job_.PROTOCOLO);
        std::vector<std::string> notes;
        const DumpOptions options = engine->prepareDump(job_, *run_ / (B + ".bck"), notes);
        const DumpCommand command = engine->dumpCommand(job_, toolEnv, B, passwordFile, options);
        // The dump is packed while the tool writes it, so the archive is ready moments after
        // the tool ends; a tool that fails or is stopped takes the packing with it.
        packing_.emplace(*run_ / (B + ".bck"), env_.compression, env_.stop,
                         [this](const PackingProgress& figures) { packingFigures(figures); });
        runDumpTool(command, *run_, B, job_, *engine, env_.stop, progress);
        if (env_.stop.stop_requested())
            throw BackupError("backup interrompido: o programa está sendo encerrado");
        for (const char* extension : {".bck", ".txt"})
            keepToOwner(*run_ / (B + extension));
        std::error_code unknown;
        dumpSize_ = fs::file_size(*run_ / (B + ".bck"), unknown);
        if (unknown)
            dumpSize_ = 0;
        return model::StageOutcome::success(model::Step::Dump, notes);
    } catch (const std::exception& error) {
        packing_.reset();
        // A full working folder is named beside the reason, whether or not the tool said so.
        return failure(model::Step::Dump, std::runtime_error(error.what() + fullFolderNote(W)));
    }
}

std::vector<ArchiveEntry> GeraBackup::entries() const {
    const std::string& B = names_->base;
    return {{*run_ / (B + ".bck"), B + ".bck", packedDump_ ? &*packedDump_ : nullptr},
            {*run_ / (B + ".txt"), B + ".txt"}};
}

// On the packing thread: never waits.
void GeraBackup::packingFigures(const PackingProgress& figures) {
    if (env_.packingProgress)
        env_.packingProgress(figures);
    packedSoFar_.store(figures.bytesPacked);
    if (model::ProgressSink* sink = packSink_.load())
        sink->report({model::Step::Pack, figures.bytesPacked, packTotal_.load()});
}

model::StageOutcome GeraBackup::pack(model::ProgressSink& progress) {
    try {
        const fs::path dump = *run_ / (names_->base + ".bck");
        // Out of the dump and the log together, as the archive's writing counts them.
        std::uint64_t total = 0;
        for (const fs::path& file : {dump, *run_ / (names_->base + ".txt")}) {
            std::error_code unknown;
            const std::uintmax_t size = fs::file_size(file, unknown);
            total += unknown ? 0 : size;
        }
        packTotal_.store(total);
        // Reported before the packing thread may report, so the figures only rise.
        progress.report({model::Step::Pack, packedSoFar_.load(), packTotal_.load()});
        packSink_.store(&progress);
        packedDump_.emplace(packing_->finish());
        packing_.reset();
        // The packed stream stands for the dump now; without it the disk never holds more than
        // the dump and its archive, as when the finished dump was packed.
        std::error_code ignored; // one that cannot go goes with the run folder
        fs::remove(dump, ignored);

        packArchive(temporaryArchive(), entries(), env_.compression, env_.stop, progress);
        keepToOwner(temporaryArchive());
        if (env_.afterPacking)
            env_.afterPacking(temporaryArchive());
        return model::StageOutcome::success(model::Step::Pack);
    } catch (const std::exception& error) {
        packing_.reset();
        return failure(model::Step::Pack, error);
    }
}

// Only a sound archive counts.
model::StageOutcome GeraBackup::verify(model::ProgressSink& progress) {
    try {
        verifyArchive(temporaryArchive(), entries(), env_.stop, progress);
        return model::StageOutcome::success(model::Step::Verify);
    } catch (const std::exception& error) {
        return failure(model::Step::Verify, error);
    }
}

model::StageOutcome GeraBackup::publish() {
    try {
        publishFile(temporaryArchive(), names_->arquivo());
        published_ = true;
    } catch (const std::exception& error) {
        return failure(model::Step::Publish, error);
    }
    // The archive is out and holds the tool's log too; a log that cannot replace the
    // placeholder is worth a line in the run log, not a failed run.
    try {
        publishFile(*run_ / (names_->base + ".txt"), names_->marcador());
    } catch (const std::exception& error) {
        return model::StageOutcome::success(model::Step::Publish,
                                            {std::string("Erro: ") + error.what()});
    }
    return model::StageOutcome::success(model::Step::Publish);
}

std::filesystem::path GeraBackup::archive() const {
    return published_ ? names_->arquivo() : fs::path();
}

} // namespace vardelo::backup
