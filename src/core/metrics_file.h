#pragma once

#include "core/run_identity.h"
#include "store/job_health.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vardelo::core {

// The metrics file's name inside [METRICAS] PASTA, read by node_exporter's textfile collector.
inline constexpr const char* kArquivoDeMetricas = "vardelo-backup.prom";

// The file of a run that is no stored job's (an unattended run), beside the program's, so
// processes never overwrite each other's samples: "vardelo-backup-<n>.prom" for id "-<n>".
std::string arquivoDeMetricasDe(const std::string& id);

// The jobs' figures in the Prometheus text format, one series per job (labels id and
// descricao, the description made UTF-8, which the format requires), from what the health table
// keeps; the drill's series only when drills are on. A job that has run but never succeeded has
// a last success of 0, so an alert on its age fires for it too.
std::string textoDasMetricas(const std::vector<RunIdentity>& jobs,
                             const std::map<std::string, store::JobHealth>& saude,
                             bool conferencias);

// Writes the file whole or not at all (a temporary file in the same folder, flushed, renamed
// over the old one), so a reader never sees half of it. Throws with the reason.
void gravaMetricas(const std::filesystem::path& pasta, const std::string& texto,
                   const std::string& nome = kArquivoDeMetricas);

// A label value as the text format wants it: backslash, double quote and line break escaped.
std::string valorDeRotulo(const std::string& valor);

} // namespace vardelo::core
