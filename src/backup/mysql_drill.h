#pragma once

#include "model/job.h"
#include "model/restore_drill.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

namespace vardelo::backup {

// Where and how a drill restores: the scratch server and user ([CONFERENCIA]; an empty value
// stands for the job's own), the client tools' folder, the time it may take.
struct DrillEnvironment {
    std::string servidor, porta, usuario, senha;
    std::string pasta;      // Firebird: the folder on the server for the scratch database
    std::string toolFolder; // as loaded (ending in "/"), empty: found on PATH
    std::filesystem::path workingFolder;
    std::chrono::milliseconds limite = std::chrono::minutes(120);
    std::stop_token stop{};
};

// Each table's row count, by name.
using TableCounts = std::map<std::string, std::uint64_t>;

// The differences between the source's tables and the restored copy's, one phrase each
// ("tabela orders: 0 linhas, origem 5000"); empty when they are the same.
std::string compareCounts(const TableCounts& origem, const TableCounts& copia);

// Why a drill that ran out of time stopped ("o tempo limite de 120 minutos acabou").
std::string limitText(std::chrono::milliseconds limite);

// The run log's line of a drill that found the copy equal to the source.
std::string drillSuccessLine(const TableCounts& counts);

// A scratch database name of safe characters only: prefix, the job's letters and digits, a
// random part.
std::string scratchName(const std::string& prefix, const std::string& jobId);

// The MySQL/MariaDB drill: the source counted through its own connection (inside a consistent
// snapshot when every table is InnoDB), the dump loaded with the mysql client into
// vbk_conferencia_<job>_<random>, counted, compared, and the scratch database dropped after
// success, failure or stop.
class MysqlDrill final : public model::RestoreDrill {
public:
    MysqlDrill(model::Job job, DrillEnvironment environment);

    void countSource() override;
    model::StageOutcome run(const std::filesystem::path& archive,
                            model::ProgressSink& progress) override;

private:
    model::Job job_;
    DrillEnvironment env_;
    std::optional<TableCounts> origem_;
    std::string erroDaOrigem_;
};

} // namespace vardelo::backup
