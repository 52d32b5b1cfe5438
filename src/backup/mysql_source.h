#pragma once

#include "model/job.h"

#include <chrono>
#include <string>
#include <vector>

namespace vardelo::backup {

// What a MySQL/MariaDB dump must know of its source before the tool starts.
struct MysqlSource {
    std::string characterSet; // the database's default, as the server names it
    std::string collation;
    // Base tables whose engine has no transactions (MyISAM, Aria, MEMORY...): a consistent read
    // does not cover them, so the dump locks the tables instead.
    std::vector<std::string> nonTransactional;
};

// Read on the program's own connection with the job's login, each wait within `limit`. Throws
// (platform::MysqlError, BackupError) with the server's words when it cannot be read.
MysqlSource readMysqlSource(const model::Job& job, std::chrono::milliseconds limit);

// The first lines of the dump: the source's character set and collation, as a comment and as
// the statement that gives them to the database the dump is loaded into (so a fresh database
// does not keep the server's default). Empty when the names are not plain identifiers.
std::string mysqlDumpHeader(const MysqlSource& source);

// The run-log line naming the tables locked while they are read; empty when there are none.
std::string lockedTablesNote(const MysqlSource& source);

} // namespace vardelo::backup
