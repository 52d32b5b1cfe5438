#pragma once

#include "backup/drill_environment.h"
#include "model/job.h"
#include "model/restore_drill.h"

#include <optional>
#include <string>
#include <vector>

namespace vardelo::backup {

// What isql prints for the reading script in list mode: records of "K <kind>", "N <name>" and
// "C <number>" lines. Throws BackupError, with the line, for a number that is not one.
DatabaseState parseIsqlState(const std::string& output);

// Restores a gbak backup into the target's file on its server with gbak -c, its messages in the
// run folder's gbak.txt.
void loadFirebirdBackup(const std::filesystem::path& dump, const DatabaseTarget& target,
                        const ToolRun& run);
// The target database in one snapshot transaction, read with isql in the run folder.
DatabaseState countFirebirdDatabase(const DatabaseTarget& target, const ToolRun& run,
                                    const ReadProgress& progress);

// The Firebird drill: the source read with isql inside one snapshot transaction before and after
// the dump (tables and rows; procedures, functions, triggers, views, generators; active indices),
// the archive's backup restored with gbak -c into a scratch database in [CONFERENCIA] FBPASTA on
// the drill server, read, compared (also: online, every index active that is active in the
// source), and dropped afterwards. Before it begins, the scratch files of drills that died go.
class FirebirdDrill final : public model::RestoreDrill {
public:
    FirebirdDrill(model::Job job, DrillEnvironment environment);

    void countSourceBefore() override;
    void countSource() override;
    model::StageOutcome run(const std::filesystem::path& archive,
                            model::ProgressSink& progress) override;

private:
    model::Job job_;
    DrillEnvironment env_;
    std::optional<DatabaseState> antes_, depois_;
    std::string erroDaOrigem_;
};

// The drill server ("host/port") and login a drill of the job restores with.
struct FirebirdDrillServer {
    std::string server, user, password;
    std::string host, port; // server is "host/port"
};
FirebirdDrillServer firebirdDrillServer(const model::Job& job, const DrillEnvironment& env);

// Drops the scratch databases in env.pasta that this site made and whose drill no longer holds
// its run folder in env.workingFolder, when this machine can list that folder (the drill server
// is this one): each through the server, else removed as a file. A run log line for each.
std::vector<std::string> dropAbandonedFirebirdScratch(const model::Job& job,
                                                      const DrillEnvironment& env);

} // namespace vardelo::backup
