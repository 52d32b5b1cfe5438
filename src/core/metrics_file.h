#pragma once

#include "model/job.h"
#include "store/job_health.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vardelo::core {

// The metrics file's name inside [METRICAS] PASTA, read by node_exporter's textfile collector.
inline constexpr const char* kArquivoDeMetricas = "vardelo-backup.prom";

// The jobs' figures in the Prometheus text format, one series per job (labels job and
// descricao), from what the health table keeps; the drill's series only when drills are on.
std::string textoDasMetricas(const std::vector<model::Job>& jobs,
                             const std::map<std::string, store::JobHealth>& saude,
                             bool conferencias);

// Writes the file whole or not at all (a temporary file in the same folder, flushed, renamed
// over the old one), so a reader never sees half of it. Throws with the reason.
void gravaMetricas(const std::filesystem::path& pasta, const std::string& texto);

// A label value as the text format wants it: backslash, double quote and line break escaped.
std::string valorDeRotulo(const std::string& valor);

} // namespace vardelo::core
