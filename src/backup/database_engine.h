#pragma once

#include "backup/drill_environment.h"
#include "backup/dump_command.h"
#include "model/database_kind.h"
#include "model/job.h"
#include "model/restore_drill.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vardelo::backup {

// Everything the program does that depends on a job's database kind: its dump, the connection
// test's check of the backup, and the restore drill's reads and load. One per kind, chosen by
// engineFor; a kind without one has no dump tool.
class DatabaseEngine {
public:
    virtual ~DatabaseEngine() = default;

    virtual model::DatabaseKind kind() const = 0;
    // The port the kind's server listens on when the job names none.
    virtual int defaultPort() const = 0;

    // --- the dump
    // Refuses, with a BackupError that says why, a job the tool cannot be given safely.
    virtual void checkRequest(const model::Job& job) const = 0;
    // Before the tool starts: reads what the dump must know of the source, may write the dump's
    // first lines, and says how the tool reads the database; run-log lines go to notes.
    virtual DumpOptions prepareDump(const model::Job& job, const std::filesystem::path& dump,
                                    std::vector<std::string>& notes) const = 0;
    // The tool's command (see MontaComando).
    virtual DumpCommand dumpCommand(const model::Job& job, const DumpEnvironment& env,
                                    const std::string& B, const std::filesystem::path& passwordFile,
                                    const DumpOptions& options) const = 0;
    // Why the finished dump cannot be whole: the tool's closing line missing from the dump or
    // from its log; none when it is there.
    virtual std::optional<std::string>
    dumpTrailerProblem(const std::filesystem::path& dump,
                       const std::filesystem::path& toolLog) const = 0;

    // --- the connection test
    // What the server must grant before the tool's schema-only run, within `limit` (`left`
    // gives what remains of it); empty when nothing is missing. May set how the tool reads.
    virtual std::string backupCheck(const model::Job& job, std::chrono::milliseconds limit,
                                    const std::function<std::chrono::milliseconds()>& left,
                                    DumpOptions& options) const = 0;

    // --- the drill, and a restore
    // Loads a dump, as it came out of the archive, into the target; throws BackupError with the
    // tool's words.
    virtual void load(const std::filesystem::path& dump, const DatabaseTarget& target,
                      const ToolRun& run) const = 0;
    // One consistent read of the target (a drill's source is jobDatabase(job)): its tables'
    // rows and its objects. Throws.
    virtual DatabaseState count(const DatabaseTarget& target, const ToolRun& run,
                                const ReadProgress& progress) const = 0;
    // The drill of one run of the job.
    virtual std::unique_ptr<model::RestoreDrill> drill(model::Job job,
                                                       DrillEnvironment env) const = 0;
    // Where the job's drills keep their scratch databases (server, login, folder): jobs with the
    // same place are looked at once.
    virtual std::string scratchPlace(const model::Job& job, const DrillEnvironment& env) const = 0;
    // Drops the scratch databases of drills that died; a run-log line for each.
    virtual std::vector<std::string> dropAbandonedScratch(const model::Job& job,
                                                          const DrillEnvironment& env) const = 0;
};

// The one place an engine is chosen: the kind's, or none (PostgreSQL has no dump tool yet).
const DatabaseEngine* engineFor(model::DatabaseKind kind);
// The engine of the job's PROTOCOLO; none for a code no kind has. Throws ConversionError for a
// PROTOCOLO that is not a number.
const DatabaseEngine* engineOf(const model::Job& job);

} // namespace vardelo::backup
