#pragma once

#include "core/app_core.h"
#include "core/stage_factory.h"
#include "platform/secret_box.h"
#include "store/job_store.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"
#include "ui/main_thread_post.h"
#include "ui/recording_prompts.h"
#include "ui/tfprincipal.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace vardelo::testing {

// A Firebird job as the job editor would store it, backing up to target.
inline model::Job firebirdJob(const std::filesystem::path& target) {
    model::Job row;
    row.DIA = "Diariamente";
    row.HORARIO = "23:59";
    row.DESCRICAO = "Empresa";
    row.PROTOCOLO = "0";
    row.PORTA = "3050";
    row.BASEDADOS = "/dados/empresa.fdb";
    row.ARQUIVOSALVO = target.string();
    row.IP = "127.0.0.1";
    row.USUARIO = "SYSDBA";
    row.SENHA = "s3nha";
    row.FTPENVIAR = "N";
    return row;
}

// The program as main composes it: the core, then its window; at the end the core stops its
// runs before the window goes, then the core goes.
struct Program {
    std::unique_ptr<core::AppCore> core;
    std::unique_ptr<ui::TFprincipal> window;

    Program() = default;
    Program(Program&&) = default;
    Program& operator=(Program&& other) {
        end();
        core = std::move(other.core);
        window = std::move(other.window);
        return *this;
    }
    ~Program() { end(); }

    void end() {
        if (core)
            core->quit();
        window.reset();
        core.reset();
    }
    ui::TFprincipal* get() const { return window.get(); }
    ui::TFprincipal* operator->() const { return window.get(); }
};

// A program folder in a temporary place: the store beside a pretend
// executable, the working folder (settings, logs) set to it, a private key.
struct ProgramFolder {
    TempDir dir;
    std::filesystem::path previousFolder = std::filesystem::current_path();
    FixedClock clock;
    RecordingPrompts prompts;
    ui::UserPrompts* otherPrompts = nullptr; // the recording ones when null
    std::optional<bool> systemTray;          // the desktop's answer when empty
    core::StageFactory* stages = nullptr;    // the real stages when null
    std::optional<std::chrono::milliseconds> balloonHold;

    ProgramFolder() { std::filesystem::current_path(dir.path()); }
    ~ProgramFolder() { std::filesystem::current_path(previousFolder); }

    std::filesystem::path exePath() const { return dir / "vardelo-backup"; }
    std::filesystem::path keyFile() const { return dir / "config" / "key"; }

    // Jobs written the way the job editor writes them.
    int addJob(const model::Job& row) {
        platform::SecretBox secrets(keyFile());
        store::JobStore base(dir / "agendamento.sdb", secrets);
        base.CriaTabelas();
        base.VerificaVersao();
        return base.InsereJob(row);
    }

    // The seams go to the core (the clock, the key, the stages, no pauses) and to the window
    // (the answers to its questions, the tray, the balloons' hold).
    Program window(std::vector<std::string> words = {}) {
        core::CoreEnvironment environment;
        environment.exePath = exePath();
        environment.arguments = {exePath().string()};
        environment.arguments.insert(environment.arguments.end(), words.begin(), words.end());
        environment.clock = &clock;
        environment.keyFile = keyFile();
        environment.wait = [](std::chrono::milliseconds) {};
        environment.stages = stages;
        Program program;
        program.core =
            std::make_unique<core::AppCore>(std::move(environment), ui::mainThreadPost());
        ui::MainWindowOptions options;
        options.prompts = otherPrompts ? otherPrompts : &prompts;
        options.systemTray = systemTray;
        options.balloonHold = balloonHold;
        program.window = std::make_unique<ui::TFprincipal>(*program.core, options);
        return program;
    }
};

} // namespace vardelo::testing
