#pragma once

#include "core/stage_factory.h"
#include "platform/secret_box.h"
#include "store/job_store.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"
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

// A program folder in a temporary place: the store beside a pretend
// executable, the working folder (settings, logs) set to it, a private key.
struct ProgramFolder {
    TempDir dir;
    std::filesystem::path previousFolder = std::filesystem::current_path();
    FixedClock clock;
    RecordingPrompts prompts;
    ui::UserPrompts* otherPrompts = nullptr; // the recording ones when null
    std::optional<bool> systemTray; // the desktop's answer when empty
    core::StageFactory* stages = nullptr; // the real stages when null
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

    std::unique_ptr<ui::TFprincipal> window(std::vector<std::string> words = {}) {
        ui::StartupEnvironment environment;
        environment.exePath = exePath();
        environment.arguments = {exePath().string()};
        environment.arguments.insert(environment.arguments.end(), words.begin(), words.end());
        environment.clock = &clock;
        environment.prompts = otherPrompts ? otherPrompts : &prompts;
        environment.keyFile = keyFile();
        environment.wait = [](std::chrono::milliseconds) {};
        environment.systemTray = systemTray;
        environment.stages = stages;
        environment.balloonHold = balloonHold;
        return std::make_unique<ui::TFprincipal>(environment);
    }
};

} // namespace vardelo::testing
