#pragma once

#include "platform/database_probe.h"

namespace vardelo::core {

// The editor's connection test: the connection is opened, and then what the job's backup needs
// is checked with the saved tool folders (backup::problemaNoBackup), both within the request's
// timeout; "connected" only when a backup would work, the reason otherwise.
platform::ProbeResult testaConexao(const platform::ProbeRequest& pedido);

} // namespace vardelo::core
