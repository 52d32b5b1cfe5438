#pragma once

#include "backup/database_engine.h"

namespace vardelo::backup {

// MySQL/MariaDB: mysqldump's dump, reads through the program's own connection, the mysql
// client's load.
const DatabaseEngine& mysqlEngine();

} // namespace vardelo::backup
