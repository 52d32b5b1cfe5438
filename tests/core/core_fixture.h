#pragma once

#include "core/app_core.h"
#include "core/fake_stages.h"
#include "platform/secret_box.h"
#include "store/job_store.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vardelo::core::test {

// The main thread's event loop, pumped by the test itself.
class MainLoop {
public:
    HandOver::Post post() {
        return [this](std::function<void()> work) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(work));
            added_.notify_all();
        };
    }

    // Runs queued reports until done() holds; false when it did not within the limit. A
    // condition another thread makes true posts nothing, so it is looked at again every few
    // milliseconds as well as after every report.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= end)
                return false;
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                if (!added_.wait_until(lock, std::min(end, now + std::chrono::milliseconds(5)),
                                       [this] { return !tasks_.empty(); }))
                    continue;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable added_;
    std::deque<std::function<void()>> tasks_;
};

// Records what the core shows.
struct RecordingView final : CoreView {
    std::vector<std::string> messages;
    std::vector<std::string> balloons; // their texts
    std::vector<Balao> balloonsShown;
    std::vector<RunProgress> progress;
    int jobsShown = 0;
    bool unattended = false;
    bool finished = false;

    void jobsChanged() override { ++jobsShown; }
    void rowChanged(const store::ReportEffect&) override {}
    void balloon(const Balao& balao) override {
        balloons.push_back(balao.texto);
        balloonsShown.push_back(balao);
    }
    void progressChanged(const std::string&, const std::string&,
                         const RunProgress& shown) override {
        progress.push_back(shown);
    }
    void message(Icon, const std::string&, const std::string& text) override {
        messages.push_back(text);
    }
    void unattendedStarted() override { unattended = true; }
    void unattendedFinished() override { finished = true; }
};

inline model::Job dailyJob(const std::string& description, const std::string& time) {
    model::Job row;
    row.DIA = "Diariamente";
    row.HORARIO = time;
    row.DESCRICAO = description;
    row.PROTOCOLO = "1";
    row.PORTA = "3306";
    row.BASEDADOS = "vendas";
    row.ARQUIVOSALVO = "/tmp/nao-usado/bkp";
    row.IP = "127.0.0.1";
    row.USUARIO = "backup";
    row.FTPENVIAR = "N";
    return row;
}

// A program folder in a temporary place (store beside a pretend executable, the working folder
// set to it, a private key) and a core over it whose runs do no real work.
class CoreTest : public ::testing::Test {
protected:
    CoreTest() { std::filesystem::current_path(dir.path()); }
    ~CoreTest() override {
        core.reset();
        std::filesystem::current_path(previousFolder);
    }

    std::filesystem::path exePath() const { return dir / "vardelo-backup"; }

    int addJob(const model::Job& row) {
        platform::SecretBox secrets(dir / "key");
        store::JobStore base(dir / "agendamento.sdb", secrets);
        base.CriaTabelas();
        base.VerificaVersao();
        return base.InsereJob(row);
    }

    void makeCore(std::vector<std::string> words = {}) {
        CoreEnvironment env;
        env.exePath = exePath();
        env.arguments = {exePath().string()};
        env.arguments.insert(env.arguments.end(), words.begin(), words.end());
        env.clock = &clock;
        env.keyFile = dir / "key";
        env.wait = [](std::chrono::milliseconds) {};
        env.stages = &stages;
        core = std::make_unique<AppCore>(std::move(env), view, loop.post());
    }

    // Empty: the dump stage succeeds again.
    void failDumpsWith(std::string reason) {
        stages.failWith(model::Step::Dump, std::move(reason));
    }
    std::vector<std::string> dumpedSoFar() { return stages.dumped(); }

    bool runsEnd() {
        return loop.runUntil([this] { return !core->execucoesEmCurso(); });
    }

    testing::TempDir dir;
    std::filesystem::path previousFolder = std::filesystem::current_path();
    testing::FixedClock clock;
    RecordingView view;
    MainLoop loop;
    FakeStages stages;
    std::unique_ptr<AppCore> core;
};

} // namespace vardelo::core::test
