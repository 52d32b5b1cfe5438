/*
 * Joins the caller's text and the system's message for an errno value into a BackupError.
 */
#include "backup/backup_error.h"

#include <system_error>

namespace vardelo::backup {

void throwSystemError(const std::string& what, int error) {
    throw BackupError(what + ": " + std::system_category().message(error));
}

} // namespace vardelo::backup
