#pragma once

#include "backup/gera_backup.h"
#include "core/notifier.h"
#include "core/run_identity.h"
#include "core/run_origin.h"
#include "model/archive_catalog.h"
#include "model/destination.h"
#include "model/job.h"
#include "model/strict_int.h"
#include "platform/clock.h"
#include "settings/config_values.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vardelo::core {

class StageFactory;

// What a run takes from the program besides the job and the settings.
struct RunContext {
    const platform::Clock* clock = nullptr; // nullptr: the system clock
    // The fixed pauses between stages; empty: really wait, cut short by a stop.
    std::function<void(std::chrono::milliseconds)> pausa;
    std::filesystem::path pastaDeTrabalho; // LogBackUp is made here; empty: the current folder
    // Where the run log goes when LogBackUp cannot be written (the user's state folder); empty:
    // nowhere else.
    std::filesystem::path pastaReserva;
    // An unattended run: nobody is there to read a message, so a job a run cannot convert still
    // runs, to fail with the reason in its log (RunPlan::impedimento) instead of not starting.
    bool autonomo = false;
    // Where the copies of every run are recorded and their remote names chosen; nullptr: none
    // (no job store).
    model::ArchiveCatalog* catalogo = nullptr;
};

// One run, decided once when it starts: the job as it was then and everything the settings say
// about it, from one snapshot, so a save during the run changes the next run and never this one.
// The run's thread owns it from then on.
struct RunPlan {
    model::Job job; // its password plain
    int numero = 0; // the job number; 0 for a run of the command line
    // Whose health, metrics, notices and pings the run's are; the job's own unless the run
    // says otherwise (Runs::inicia).
    RunIdentity identidade;
    Origem origem = Origem::Manual;                         // what started it, for its history
    std::shared_ptr<const settings::ConfigValues> settings; // the snapshot everything came from
    backup::DumpEnvironment dump; // tool folders, packing level, working folder
    bool envia = false;           // the FTP switch is on and the job asks for the copy
    std::vector<std::unique_ptr<model::Destination>> destinos; // where the copy goes
    Notifier avisos;                                           // who hears of the outcome
    std::vector<std::string> segredos; // never in a notice: the job's and the settings' passwords
    std::vector<std::string> usuarios; // the user names a reason shows anyway (never masked)
    // Why the run cannot work at all (an unattended run's value no stage can use): the run
    // reports its start, then fails with this; no stage runs.
    std::string impedimento;
    std::vector<std::string> avisosIniciais; // problems found before the run, for its log
    // A restore drill follows a good run ([CONFERENCIA] ATIVA and the job's last drill old
    // enough); decided by the program from the job's health when the run starts.
    bool conferir = false;
    // The job's last dump and archive sizes (the health's), for the room the run needs before it
    // dumps; 0 when not known.
    std::uint64_t dumpAnterior = 0;
    std::uint64_t arquivoAnterior = 0;
    RunContext contexto;

    // Every secret masked out of the text, the user names left as they are.
    std::string semSegredos(const std::string& texto) const;
    const platform::Clock& clock() const {
        return contexto.clock ? *contexto.clock : platform::systemClock();
    }
    // Whose archives the run's are in the catalog: the job the run is recorded as (an
    // INICIAREXEC run is its stored job's, a described database its own) and its target. The
    // one place the catalog's owner comes from.
    model::ArchiveOwner dono() const {
        return {model::TryStrToInt(identidade.id).value_or(numero), job.ARQUIVOSALVO};
    }
    // The job's name for people, so that lines of runs side by side say whose they are: its
    // description, else its identity's, else "agendamento <n>".
    std::string nome() const;
};

// The plan for a run of the job under the settings snapshot. Throws model::ConversionError naming
// the column when the job's number, protocol code or port is not a whole number, before anything
// is made; for an unattended run (contexto.autonomo) that reason becomes the plan's impedimento.
RunPlan planeja(model::Job job, std::shared_ptr<const settings::ConfigValues> settings,
                StageFactory& etapas, RunContext contexto);

// The notice settings of a snapshot.
notify::AvisoConfig avisoConfig(const settings::ConfigValues& cfg);

} // namespace vardelo::core
