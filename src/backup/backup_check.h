#pragma once

#include "backup/gera_backup.h"
#include "model/job.h"

#include <chrono>
#include <string>

namespace vardelo::backup {

// Whether the job's backup would work, not only its connection, within `limit`:
// - MySQL/MariaDB: the user holds every privilege the dump uses on the database (SELECT, SHOW
//   VIEW, TRIGGER, EVENT, LOCK TABLES where a table has no transactions, and reading the
//   routines), checked on the server because the tool silently leaves out what the user cannot
//   see; then the dump tool runs with the job's options for the schema only;
// - Firebird: gbak reads the database's metadata (a backup of the metadata only).
// The tool runs in a run folder of its own in the working folder, gone afterwards. Empty: it
// would work; otherwise why not, in the server's or the tool's words (the password masked).
std::string problemaNoBackup(const model::Job& job, const DumpEnvironment& env,
                             std::chrono::milliseconds limit);

} // namespace vardelo::backup
