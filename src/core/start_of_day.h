#pragma once

#include "platform/clock.h"

#include <string>

namespace vardelo::core {

// Whether an archive of the day was published for the base name in the folder (empty: the
// current one): "<base>_<ddmmyyyy>_<n>.zip" for any number n. Only a published archive counts:
// a failed run leaves its day's text file too, and must not keep the day's backup from being
// tried again; nor does an encrypted copy ("….zip.age") or a link.
bool backupDoDiaPublicado(const std::string& pasta, const std::string& base,
                          const platform::LocalTime& agora);

} // namespace vardelo::core
