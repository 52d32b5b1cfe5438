#pragma once

#include "model/destination.h"
#include "model/job.h"
#include "model/local_copy.h"
#include "model/restore_drill.h"
#include "model/stage.h"

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::settings {
struct ConfigValues;
}

namespace vardelo::core {

struct RunPlan;

// Makes a run's stages. The program's are the ICMP host test, the dump stage and the FTP copy
// (realStages); tests give their own to show what a real peer cannot.
class StageFactory {
public:
    virtual ~StageFactory() = default;

    // Whether the job's database host answers (Step::HostTest). When no test can be made at all
    // the stage counts as passed and its note says why.
    virtual model::StageOutcome testaServidor(const RunPlan& plan, std::stop_token stop) = 0;
    // The local copy of this run, made when its dump begins (on the run's thread).
    virtual std::unique_ptr<model::LocalCopy> copiaLocal(const RunPlan& plan,
                                                         std::stop_token stop) = 0;
    // Where the copy goes, made with the plan (on the main thread) from its snapshot; asked only
    // for a run that sends.
    virtual std::vector<std::unique_ptr<model::Destination>> destinos(const RunPlan& plan) = 0;
    // The restore drill of a run whose plan asks for one (RunPlan::conferir), made when its dump
    // begins (on the run's thread); none when the job's kind has no drill.
    virtual std::unique_ptr<model::RestoreDrill> conferencia(const RunPlan& plan,
                                                             std::stop_token stop) {
        (void)plan;
        (void)stop;
        return nullptr;
    }
    // At the program's start: drops, on the drill servers of the jobs, the scratch databases
    // that drills which died (killed, crashed) left; what was dropped, for the log.
    virtual std::vector<std::string> limpaConferencias(const std::vector<model::Job>& jobs,
                                                       const settings::ConfigValues& cfg,
                                                       const std::filesystem::path& pasta) {
        (void)jobs;
        (void)cfg;
        (void)pasta;
        return {};
    }
};

// The program's own stages.
StageFactory& realStages();

} // namespace vardelo::core
