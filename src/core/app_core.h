#pragma once

#include "core/command_line.h"
#include "core/core_view.h"
#include "core/hand_over.h"
#include "core/health.h"
#include "core/job_service.h"
#include "core/notifier.h"
#include "core/runs.h"
#include "core/scheduler.h"
#include "core/settings_service.h"
#include "core/stage_factory.h"
#include "model/job.h"
#include "platform/clock.h"
#include "platform/secret_box.h"
#include "store/agenda.h"
#include "store/archive_catalog_table.h"
#include "store/job_store.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::core {

// What the core takes from the process at start. The program passes the real values; tests
// point them at a temporary folder and a fixed clock.
struct CoreEnvironment {
    std::filesystem::path exePath;          // full path of the running executable
    std::vector<std::string> arguments;     // the command line, [0] the program
    const platform::Clock* clock = nullptr; // the system clock when null
    std::filesystem::path keyFile;          // the per-user default when empty
    // The fixed pauses of a run; empty: really wait.
    std::function<void(std::chrono::milliseconds)> wait;
    // The runs' stages; null: the real ones.
    StageFactory* stages = nullptr;
};

// The files a person reads to learn what the last run of a job did.
struct UltimoRegistro {
    std::optional<std::filesystem::path> registro;    // the run log
    std::optional<std::filesystem::path> registroFtp; // that run's FTP log, when it sent
    std::filesystem::path pasta;                      // the job's target folder
};

// The application without its windows, composed of its services: the job store and table, the
// scheduler, the runs, the health marks, the notices and the job service; plus the start-up
// sequence and the command-line modes that use them. Everything here runs on the main thread
// except the runs, whose reports come back through the hand-over.
//
// The process entry makes the core first and its window after it; the window attaches itself as
// the core's view and detaches before it goes. The end runs the other way: quit() stops the
// runs while the window still shows them, then the window goes, then the core. Reports that come
// while no view is attached are dropped; what a run records (the store, the health, its log)
// still happens.
class AppCore {
public:
    // post queues work on the main thread's event loop; it must outlive the core.
    AppCore(CoreEnvironment environment, HandOver::Post post);
    // With its view attached from the start; the view must outlive the core.
    AppCore(CoreEnvironment environment, CoreView& view, HandOver::Post post);
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;
    // Quits if that has not happened yet.
    ~AppCore();

    // From now on the core reports to view (one at a time; a second replaces the first).
    void attach(CoreView& view) { view_.attach(&view); }
    // The view goes: nothing more reaches it. Does nothing when another view is attached.
    void detach(const CoreView& view) { view_.detach(&view); }

    // The guarded start: removes the folders of runs that died, opens and migrates the store,
    // reads the command line and the settings, then runs the unattended backup or loads the
    // jobs and acts on the other words. Throws on failure; the caller reports it. True when the
    // scheduler is to run.
    bool start();

    // RESTAURAR instead of start(): opens the store and the settings, then restores or lists
    // (comandoRestaurar); the exit code.
    int restauraDaLinha(std::stop_token stop);
    // One scheduler tick.
    void tick();

    // The Run command on a row of the table.
    void runJob(std::size_t row);
    // The Delete command on a row of the table (refused while a job is dumping).
    void deleteJob(std::size_t row);

    // Stops every run, waits for them, and drops any report still to come. Idempotent.
    void quit();

    void reloadJobs();
    // The runs' snapshot from the settings file (configuracoes().recarrega()).
    void reloadSettings();
    bool existeBackupAtivo() const; // some job reported "S"
    // Commands that change the job table are refused while a job is dumping: true, after
    // telling the user, when that is so.
    bool recusaSeBackupAtivo();
    bool execucaoEmCurso(const std::string& id) const { return runs_.emCurso(id); }
    bool execucoesEmCurso() const { return runs_.algumaEmCurso(); }

    const store::Agenda& agenda() const { return agenda_; }
    const ParametrosLinha& parametros() const { return parametros_; }
    const std::string& nomeBaseExe() const { return nomeBaseExe_; }
    const std::filesystem::path& exePath() const { return env_.exePath; }
    const platform::Clock& clock() const { return clock_; }
    // One per row of the job table, in its order: whether the job needs attention and why.
    const std::vector<Atencao>& atencoes() const { return health_.atencoes(); }
    std::size_t jobsComAtencao() const { return health_.jobsComAtencao(); }
    // The status text of a row as the table is (re)loaded: its last report in this process,
    // else the outcome the store remembers of its last run, else "Aguardando".
    std::string situacaoMostrada(std::size_t row) const;

    // The editor's way to the store.
    JobService& jobs() { return jobs_; }
    // The settings window's way to the settings file.
    SettingsService& configuracoes() { return configuracoes_; }
    // The last run log of the job on that row and its FTP log; nothing found when it never ran
    // (or its logs were removed).
    UltimoRegistro ultimoRegistro(std::size_t row) const;
    // The ended runs of the job on that row, newest first; none for a row that is not there.
    std::vector<store::RunHistoryEntry> historico(std::size_t row) const;
    // The tray menu's lines: the next backup and the last result (core/tray_lines).
    std::string linhaDoProximo() const;
    std::string linhaDoUltimo() const;

    static const std::string TituloApp;

private:
    // Passes each report on to the attached view, or drops it while none is.
    class AttachedView final : public CoreView {
    public:
        void attach(CoreView* view) { view_ = view; }
        void detach(const CoreView* view) {
            if (view_ == view)
                view_ = nullptr;
        }
        void jobsChanged() override;
        void rowChanged(const store::ReportEffect& effect) override;
        void balloon(const Balao& balao) override;
        void message(Icon icon, const std::string& caption, const std::string& text) override;
        void unattendedStarted() override;
        void unattendedFinished() override;
        void healthChanged() override;
        void progressChanged(const std::string& id, const std::string& nome,
                             const RunProgress& progress) override;
        void runEnded(const std::string& id) override;

    private:
        CoreView* view_ = nullptr;
    };

    void abreAgenda();
    // Starts a run of the job; avisos are problems found before it (the command line's), for
    // its log; identidade whose run it is when not the job's own.
    void inicia(const model::Job& job, std::vector<std::string> avisos = {},
                std::optional<RunIdentity> identidade = std::nullopt,
                Origem origem = Origem::Manual);
    // The store's folder: beside the executable, or the user's data folder for an installed copy
    // (the default jobs' "backup" folder goes there too).
    const std::filesystem::path& pastaDosDados() const { return pastaDosDados_; }
    void avisaAoUsuario(const std::vector<std::string>& avisos);
    void mostraTarefaEmExecucao();
    void mostraErro(const std::string& texto);

    CoreEnvironment env_;
    AttachedView view_;
    const platform::Clock& clock_;
    platform::SecretBox secrets_;
    HandOver handOver_;
    std::unique_ptr<store::JobStore> base_;
    std::unique_ptr<store::ArchiveCatalogTable> catalogo_; // in base_'s file; before runs_
    std::filesystem::path pastaDosDados_;
    std::string nomeBaseExe_;
    store::Agenda agenda_;
    ParametrosLinha parametros_;
    // Why the job store could not be opened for an unattended run, which goes on without it.
    std::string falhaAgenda_;
    // What the start dropped of dead drills, for the first run's log.
    std::vector<std::string> limpezaDaPartida_;

    Health health_;
    JobService jobs_;
    SettingsService configuracoes_;
    Scheduler scheduler_;
    // Last, so runs stop before anything they report into goes away.
    Runs runs_;
};

} // namespace vardelo::core
