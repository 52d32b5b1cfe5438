#pragma once

#include "backup/compression.h"
#include "backup/file_names.h"
#include "backup/following_deflate.h"
#include "backup/packed_stream.h"
#include "backup/packing_progress.h"
#include "backup/run_folder.h"
#include "backup/zip_packer.h"
#include "model/job.h"
#include "model/local_copy.h"
#include "platform/clock.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::backup {

// What the dump stage takes from the settings and the process, fixed when the run is planned.
struct DumpEnvironment {
    std::string CfgGbak; // tool folders as loaded (ending in "/"), empty: found on PATH
    std::string CfgMysqldump;
    std::filesystem::path workingFolder;    // the process's current directory in the program
    const platform::Clock* clock = nullptr; // nullptr: the system clock
    Compression compression = Compression::Normal;
    std::stop_token stop{};                    // the program is quitting: give up, publish nothing
    PackingProgressCallback packingProgress{}; // the dump's packing, as the tool writes it
    // Test seam: called with the temporary archive between packing and checking it.
    std::function<void(const std::filesystem::path&)> afterPacking{};
};

// The dump stage of one run, in the four steps a run reports: the dump tool writes the dump in a
// private run folder (its size reported as it grows) while the dump is packed as it grows; the
// rest of it is packed and the archive written with the tool's log (packing is reported from
// the pack step on); the archive is read back; and it is published as
// "<target>_<ddmmyyyy>_<n>.zip" beside its log in the target folder. A failure comes back as the
// step's outcome with its reason (the tool's exit and the last lines of its log, the packer's or
// the check's finding). The run folder goes when the object goes, whatever happened; a run that
// was stopped before publishing also removes its placeholder, so the day's number is free again.
class GeraBackup final : public model::LocalCopy {
public:
    GeraBackup(model::Job job, DumpEnvironment environment);
    ~GeraBackup() override;
    GeraBackup(const GeraBackup&) = delete;
    GeraBackup& operator=(const GeraBackup&) = delete;

    model::StageOutcome dump(model::ProgressSink& progress) override;
    model::StageOutcome pack(model::ProgressSink& progress) override;
    model::StageOutcome verify(model::ProgressSink& progress) override;
    model::StageOutcome publish() override;
    std::filesystem::path archive() const override;
    std::uint64_t dumpSize() const override { return dumpSize_; }

private:
    std::filesystem::path temporaryArchive() const { return *run_ / archiveName_; }
    std::vector<ArchiveEntry> entries() const;
    void packingFigures(const PackingProgress& figures);
    model::StageOutcome failure(model::Step step, const std::exception& error);

    model::Job job_;
    DumpEnvironment env_;
    std::optional<NomesDaExecucao> names_;
    std::optional<RunFolder> run_;
    std::string archiveName_; // Z, inside the run folder
    bool published_ = false;
    bool diskFull_ = false; // a stage failed for want of room
    std::uint64_t dumpSize_ = 0;
    // The pack step's sink once it has begun, and the bytes it packs (the dump's and the log's):
    // the packing thread reports to it.
    std::atomic<model::ProgressSink*> packSink_{nullptr};
    std::atomic<std::uint64_t> packTotal_{0};
    std::atomic<std::uint64_t> packedSoFar_{0};
    std::optional<PackedStream> packedDump_;  // once the dump is packed whole
    std::optional<FollowingDeflate> packing_; // last: its thread reports to the members above
};

} // namespace vardelo::backup
