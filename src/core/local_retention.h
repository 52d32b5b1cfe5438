#pragma once

#include "offsite/calendar.h"
#include "offsite/retention_plan.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vardelo::settings {
struct ConfigValues;
}

namespace vardelo::core {

// [RETENCAO] as each retention takes it. In the target folder MINIMO is 3 when empty. On the
// server its generations apply only once the section is in use (a key of it set), so a settings
// file without it prunes the server as LIMPARAPOS always did.
offsite::Generations geracoesLocais(const settings::ConfigValues& cfg);
offsite::Generations geracoesRemotas(const settings::ConfigValues& cfg);

struct LimpezaLocal {
    std::vector<std::string> registro;  // the run log's lines: each decision and why
    std::vector<std::string> problemas; // each file that could not be removed
};

// After a good run, with `dias` above zero: the job's archives in the folder of `arquivo` (the
// archive just made) that the plan removes (offsite::planRetention, the target folder's rules),
// each with its tool log (".txt"), upload log ("_ftp.txt") and encrypted copy (".age"). Only
// regular files go; one that cannot be removed is logged and the next one is tried.
LimpezaLocal limpaLocal(const std::filesystem::path& arquivo, const offsite::CalendarDate& hoje,
                        int dias, const offsite::Generations& geracoes);

} // namespace vardelo::core
