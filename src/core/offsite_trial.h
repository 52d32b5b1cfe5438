#pragma once

#include "settings/settings_table.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::core {

// One step of a trial upload and what came of it: the server's answer, or why it was not tried.
struct PassoDoEnvio {
    std::string passo;
    bool ok = false;
    std::string resposta;
};

struct TesteDeEnvio {
    std::vector<PassoDoEnvio> passos; // up to the first that failed
    bool ok = false;                  // every step went through
    // The server's key or certificate when it was not taken and no pin was set, as a pin takes
    // it; empty otherwise (a pin that does not match names the presented one in its answer).
    std::string impressaoApresentada;
};

// Tries the off-site settings as given (saved or not) the way a run would use them, within a
// run's bounds: connects, checks the server's pin, logs in, makes or enters the folder, writes a
// small temporary file and removes it. The local copy of that file is made in a private folder
// of `workFolder` and removed at the end. Never throws.
TesteDeEnvio testaEnvio(const settings::SettingsText& valores,
                        const std::filesystem::path& workFolder, std::stop_token stop = {});

} // namespace vardelo::core
