#pragma once

#include "backup/mysql_drill.h"

namespace vardelo::backup {

// The counts isql prints for the counting script, "N <table>" and "C <rows>" lines in list mode.
TableCounts parseIsqlCounts(const std::string& output);

// The Firebird drill: the source counted with isql inside one snapshot transaction, the
// archive's backup restored with gbak -c into a scratch database vbk_conferencia_<job>_<random>.fdb
// in [CONFERENCIA] FBPASTA on the drill server, counted, compared, and dropped afterwards.
class FirebirdDrill final : public model::RestoreDrill {
public:
    FirebirdDrill(model::Job job, DrillEnvironment environment);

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
