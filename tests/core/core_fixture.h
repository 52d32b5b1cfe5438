#pragma once

#include "backup/tmy_thread.h"
#include "core/app_core.h"
#include "platform/secret_box.h"
#include "store/job_store.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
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

    // Runs queued reports until done() holds; false when it did not within the limit.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                if (!added_.wait_until(lock, end, [this] { return !tasks_.empty(); }))
                    return done();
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
    std::vector<std::string> balloons;
    int jobsShown = 0;
    bool unattended = false;
    bool finished = false;

    void jobsChanged() override { ++jobsShown; }
    void rowChanged(const store::ReportEffect&) override {}
    void balloon(const std::string&, const std::string& text) override { balloons.push_back(text); }
    void message(Icon, const std::string&, const std::string& text) override {
        messages.push_back(text);
    }
    void unattendedStarted() override { unattended = true; }
    void unattendedFinished() override { finished = true; }
};

inline store::JobRow dailyJob(const std::string& description, const std::string& time) {
    store::JobRow row;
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

    int addJob(const store::JobRow& row) {
        platform::SecretBox secrets(dir / "key");
        store::JobStore base(dir / "agendamento.sdb", secrets);
        base.CriaTabelas();
        base.VerificaVersao();
        return base.InsereJob(store::JobValues::fromRow(row));
    }

    // Each run's stages: the host answers unless the job's database is named "fora", and the
    // dump stage records the job and publishes a pretend archive, or fails with dumpFailure
    // while that is set.
    void makeCore(std::vector<std::string> words = {}) {
        CoreEnvironment env;
        env.exePath = exePath();
        env.arguments = {exePath().string()};
        env.arguments.insert(env.arguments.end(), words.begin(), words.end());
        env.clock = &clock;
        env.keyFile = dir / "key";
        env.wait = [](std::chrono::milliseconds) {};
        env.bindStages = [this](backup::TMyThread& run) { bindStages(run); };
        core = std::make_unique<AppCore>(std::move(env), view, loop.post());
    }

    virtual void bindStages(backup::TMyThread& run) {
        run.OnTestaServidor = [this](const std::string&, std::string&) {
            ++hostTests;
            return hostAnswers.load();
        };
        run.OnGeraBackup = [this](std::string& erro, int, const std::string& base,
                                  const std::string&, const std::string&, const std::string&,
                                  const std::string&, const std::string&) {
            std::lock_guard lock(mutex);
            dumped.push_back(base);
            if (!dumpFailure.empty()) {
                erro = dumpFailure;
                return std::string();
            }
            return base == "fora" ? std::string("Erro") : std::string("/tmp/x/bkp.zip");
        };
        if (uploadStage)
            uploadStage(run);
    }

    // Empty: the dump stage succeeds again.
    void failDumpsWith(std::string reason) {
        std::lock_guard lock(mutex);
        dumpFailure = std::move(reason);
    }

    std::vector<std::string> dumpedSoFar() {
        std::lock_guard lock(mutex);
        return dumped;
    }

    bool runsEnd() {
        return loop.runUntil([this] { return !core->execucoesEmCurso(); });
    }

    testing::TempDir dir;
    std::filesystem::path previousFolder = std::filesystem::current_path();
    testing::FixedClock clock;
    RecordingView view;
    MainLoop loop;
    std::unique_ptr<AppCore> core;
    std::mutex mutex;
    std::vector<std::string> dumped;
    std::string dumpFailure; // guarded by mutex
    std::atomic<bool> hostAnswers{true};
    std::atomic<int> hostTests{0};
    // Binds the upload's stages on top of the others, when set.
    std::function<void(backup::TMyThread&)> uploadStage;
};

} // namespace vardelo::core::test
