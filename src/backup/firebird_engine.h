#pragma once

#include "backup/database_engine.h"

namespace vardelo::backup {

// Firebird: gbak's backup, isql's reads, gbak -c's restore.
const DatabaseEngine& firebirdEngine();

} // namespace vardelo::backup
