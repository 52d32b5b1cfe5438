#pragma once

#include "backup/compression.h"
#include "backup/packing_progress.h"
#include "platform/clock.h"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

namespace vardelo::backup {

// The run's own copies of the job's values.
struct DumpRequest {
    int Protocolo = 0; // 0 Firebird, 1 MySQL, other: no tool
    std::string BaseDados, ArquivoSalvo, Ip, Usuario, Senha, Porta;
};

struct DumpEnvironment {
    std::string CfgGbak; // tool folders as loaded (ending in "/"), empty: found on PATH
    std::string CfgMysqldump;
    std::filesystem::path workingFolder;    // the process's current directory in the program
    const platform::Clock* clock = nullptr; // nullptr: the system clock
    Compression compression = Compression::Normal;
    std::stop_token stop{}; // the program is quitting: give up, publish nothing
    PackingProgressCallback packingProgress{}; // the dump's packing, as the tool writes it
    // Test seam: called with the temporary archive between packing and checking it.
    std::function<void(const std::filesystem::path&)> afterPacking{};
};

// The dump stage: returns the published archive's full path, or "Erro"
// (or empty when an error stopped publishing before the result was set); MsgErro gets the
// message of a caught error.
std::string GeraBackup(std::string& MsgErro, const DumpRequest& request,
                       const DumpEnvironment& env);

} // namespace vardelo::backup
