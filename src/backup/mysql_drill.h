#pragma once

#include "backup/drill_environment.h"
#include "model/job.h"
#include "model/restore_drill.h"
#include "platform/mysql_session.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::backup {

// The rights the drill user needs on its scratch databases, as the README's GRANT lists them.
extern const std::vector<std::string> kMysqlDrillRights;

// The MySQL/MariaDB drill: the source read through its own connection before and after the dump
// (each inside a consistent snapshot when every table is InnoDB, under LOCK TABLES ... READ
// otherwise), the dump loaded with the mysql client into the scratch database (its DEFINERs
// made the drill user's on the way), read, compared, and the scratch database dropped after
// success, failure or stop. Before it begins, the scratch databases of drills that died go.
class MysqlDrill final : public model::RestoreDrill {
public:
    MysqlDrill(model::Job job, DrillEnvironment environment);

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

// Loads a dump into the target's database (which exists) with the mysql client, its errors in
// the run folder's mysql.txt.
void loadMysqlDump(const std::filesystem::path& dump, const DatabaseTarget& target,
                   const ToolRun& run);
// The target's database in one consistent read, through the program's own connection (each
// wait within run.limit).
DatabaseState countMysqlDatabase(const DatabaseTarget& target, const ToolRun& run,
                                 const ReadProgress& progress);

// The login a drill of the job makes its scratch database with.
platform::MysqlLogin mysqlDrillLogin(const model::Job& job, const DrillEnvironment& env);

// Drops the scratch databases on the login's server that this site made and whose drill no
// longer holds its run folder in workingFolder; a run log line for each dropped, or each that
// could not be.
std::vector<std::string> dropAbandonedMysqlScratch(const platform::MysqlLogin& login,
                                                   const std::filesystem::path& workingFolder);

} // namespace vardelo::backup
