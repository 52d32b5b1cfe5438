#pragma once

#include "core/run_plan.h"
#include "core/stage_factory.h"
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::core::test {

// A door one thread waits at until another opens it; every wait is bounded.
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // False when it was not opened within the limit.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Stages that do no real work: the host answers unless told otherwise; the local copy records
// the job's database and publishes a pretend archive, unless the job's database is named "fora"
// (its dump fails) or a step was told to fail; the copy fails when told. `during` runs inside
// every local step and the copy, on the run's thread, to hold a run there or report progress.
class FakeStages final : public StageFactory {
public:
    std::atomic<bool> hostAnswers{true};
    std::atomic<int> hostTests{0};
    std::function<void(model::Step, model::ProgressSink&, std::stop_token)> during;
    // When set, every copy writes this file as its log, as the FTP copy does beside the archive.
    std::filesystem::path copyLog;
    // The program's own local copy (the dump tool, packing, publishing) instead of the pretend one.
    std::atomic<bool> realLocalCopy{false};
    // The program's own destinations (the FTP copy) instead of the pretend one.
    std::atomic<bool> realDestinations{false};
    // The archive the pretend local copy publishes.
    std::filesystem::path archivePath = "/tmp/x/bkp_05032024_1.zip";

    // Empty: the step succeeds again.
    void failWith(model::Step step, std::string reason) {
        std::lock_guard lock(mutex_);
        failures_[step] = std::move(reason);
    }
    std::vector<std::string> dumped() {
        std::lock_guard lock(mutex_);
        return dumped_;
    }
    // The target (ARQUIVOSALVO) of each local copy made.
    std::vector<std::string> targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }
    // The FTP server each copy was made to, from its run's plan.
    std::vector<std::string> sentTo() {
        std::lock_guard lock(mutex_);
        return sentTo_;
    }

    model::StageOutcome testaServidor(const RunPlan&, std::stop_token) override {
        ++hostTests;
        if (hostAnswers)
            return model::StageOutcome::success(model::Step::HostTest);
        return model::StageOutcome::failure(model::Step::HostTest, "não responde");
    }

    std::unique_ptr<model::LocalCopy> copiaLocal(const RunPlan& plan,
                                                 std::stop_token stop) override {
        if (realLocalCopy)
            return realStages().copiaLocal(plan, stop);
        {
            std::lock_guard lock(mutex_);
            dumped_.push_back(plan.job.BASEDADOS);
            targets_.push_back(plan.job.ARQUIVOSALVO);
        }
        return std::make_unique<Local>(*this, plan.job.BASEDADOS == "fora", stop);
    }

    // Makes the run's restore drill, when set; none otherwise.
    std::function<std::unique_ptr<model::RestoreDrill>()> drill;
    std::unique_ptr<model::RestoreDrill> conferencia(const RunPlan&, std::stop_token) override {
        return drill ? drill() : nullptr;
    }

    // What the start's look for dead drills' scratch databases answers, given the jobs.
    std::function<std::vector<std::string>(const std::vector<model::Job>&)> limpeza;
    std::vector<std::string> limpaConferencias(const std::vector<model::Job>& jobs,
                                               const settings::ConfigValues&,
                                               const std::filesystem::path&) override {
        return limpeza ? limpeza(jobs) : std::vector<std::string>{};
    }

    std::vector<std::unique_ptr<model::Destination>> destinos(const RunPlan& plan) override {
        if (realDestinations)
            return realStages().destinos(plan);
        std::vector<std::unique_ptr<model::Destination>> lista;
        lista.push_back(std::make_unique<Copy>(*this, plan.settings->CfgFtpServidor));
        return lista;
    }

private:
    model::StageOutcome step(model::Step step, model::ProgressSink& progress,
                             std::stop_token stop) {
        if (during)
            during(step, progress, stop);
        std::lock_guard lock(mutex_);
        const auto failure = failures_.find(step);
        if (failure != failures_.end() && !failure->second.empty())
            return model::StageOutcome::failure(step, failure->second);
        return model::StageOutcome::success(step);
    }

    class Local final : public model::LocalCopy {
    public:
        Local(FakeStages& stages, bool down, std::stop_token stop)
            : stages_(stages), down_(down), stop_(stop) {}
        model::StageOutcome dump(model::ProgressSink& progress) override {
            if (down_)
                return model::StageOutcome::failure(model::Step::Dump, "base fora do ar");
            return stages_.step(model::Step::Dump, progress, stop_);
        }
        model::StageOutcome pack(model::ProgressSink& progress) override {
            return stages_.step(model::Step::Pack, progress, stop_);
        }
        model::StageOutcome verify(model::ProgressSink& progress) override {
            return stages_.step(model::Step::Verify, progress, stop_);
        }
        model::StageOutcome publish() override {
            return stages_.step(model::Step::Publish, model::noProgress(), stop_);
        }
        std::filesystem::path archive() const override { return stages_.archivePath; }

    private:
        FakeStages& stages_;
        bool down_;
        std::stop_token stop_;
    };

    class Copy final : public model::Destination {
    public:
        Copy(FakeStages& stages, std::string server)
            : stages_(stages), server_(std::move(server)) {}
        std::string label() const override { return server_; }
        model::Delivery deliver(const std::filesystem::path&, model::ProgressSink& progress,
                                std::stop_token stop) override {
            {
                std::lock_guard lock(stages_.mutex_);
                stages_.sentTo_.push_back(server_);
            }
            model::Delivery delivery;
            if (!stages_.copyLog.empty()) {
                testing::writeFile(stages_.copyLog, "Iniciando\r\nSair.\r\n");
                delivery.log = stages_.copyLog;
            }
            delivery.sent = stages_.step(model::Step::Send, progress, stop);
            if (delivery.sent.ok) {
                delivery.kept = stages_.step(model::Step::Retain, progress, stop);
                if (!delivery.kept->ok)
                    delivery.kept->notes = {"Erro na limpeza do FTP: " + delivery.kept->reason};
            }
            return delivery;
        }

    private:
        FakeStages& stages_;
        std::string server_;
    };

    std::mutex mutex_;
    std::map<model::Step, std::string> failures_;
    std::vector<std::string> dumped_;
    std::vector<std::string> targets_;
    std::vector<std::string> sentTo_;
};

} // namespace vardelo::core::test
