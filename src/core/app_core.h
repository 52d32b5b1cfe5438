#pragma once

#include "core/command_line.h"
#include "core/core_view.h"
#include "core/hand_over.h"
#include "core/health_rule.h"
#include "core/run_owner.h"
#include "platform/clock.h"
#include "platform/secret_box.h"
#include "store/agenda.h"
#include "store/job_row.h"
#include "store/job_store.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vardelo::backup {
class TMyThread;
struct Desfecho;
} // namespace vardelo::backup

namespace vardelo::notify {
struct Aviso;
}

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
    // Binds a run's host test, dump stage and upload; empty: the real ones.
    std::function<void(backup::TMyThread&)> bindStages;
};

// The application without its windows: the job table, the scheduler's tick, the start of runs
// and their reports, the command-line modes and the quit. Everything here runs on the main
// thread except the runs, whose reports come back through the hand-over.
class AppCore {
public:
    AppCore(CoreEnvironment environment, CoreView& view, HandOver::Post post);
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;
    // Quits if that has not happened yet.
    ~AppCore();

    // The guarded start: removes the folders of runs that died, opens and migrates the store,
    // reads the command line and the settings, then runs the unattended backup or loads the
    // jobs and acts on the other words. Throws on failure; the caller reports it. True when the
    // scheduler is to run.
    bool start();

    // One scheduler tick: starts every due job. A job whose stored values a run cannot use is
    // skipped with one message (per problem, until the jobs are loaded again).
    void tick();

    // The Run command on a row of the table.
    void runJob(std::size_t row);
    // The Delete command on a row of the table (refused while a job is dumping).
    void deleteJob(std::size_t row);

    // Stops every run, waits for them, and drops any report still to come. Idempotent.
    void quit();

    void reloadJobs();
    void reloadSettings();
    bool existeBackupAtivo() const; // some job reported "S"
    // Commands that change the job table are refused while a job is dumping: true, after
    // telling the user, when that is so.
    bool recusaSeBackupAtivo();
    bool execucaoEmCurso(const std::string& id) const;
    bool execucoesEmCurso() const { return !execucoesEmCurso_.empty(); }

    const store::Agenda& agenda() const { return Agenda; }
    const store::JobRow& jobAtual() const { return JobAtual; }
    const ParametrosLinha& parametros() const { return Parametros; }
    const std::string& nomeBaseExe() const { return nomeBaseExe_; }
    store::JobStore& store() { return *base_; }
    const platform::SecretBox& secrets() const { return secrets_; }
    const platform::Clock& clock() const { return clock_; }
    // One per row of the job table, in its order: whether the job needs attention and why.
    const std::vector<Atencao>& atencoes() const { return atencoes_; }
    std::size_t jobsComAtencao() const;

    static const std::string TituloApp;

private:
    void abreAgenda();
    void IniciaBackup();
    void GravaExecucao(backup::TMyThread& run, const std::string& id, const std::string& codigo,
                       const std::string& texto);
    void AvisoFim(const std::string& id);
    // On the main thread while the run waits: keeps the outcome and tells the view; gives the
    // notice the run sends from its own thread. No secret reaches either.
    notify::Aviso RegistraDesfecho(const std::string& id, const std::string& descricao,
                                   const std::vector<std::string>& segredos,
                                   const std::vector<std::string>& usuarios,
                                   const backup::Desfecho& desfecho);
    void carregaSaude();
    void recalculaSaude();
    void ExecutaBkpParametros();
    void ExecutaIniciar();
    // The store's folder with a trailing slash: beside the executable, or the user's data folder
    // for an installed copy (the default jobs' "backup" folder goes there too).
    std::string pastaDosDados() const;
    void avisaAoUsuario(const std::vector<std::string>& avisos);
    void mostraTarefaEmExecucao();
    void mostraErro(const std::string& texto);

    CoreEnvironment env_;
    CoreView& view_;
    const platform::Clock& clock_;
    platform::SecretBox secrets_;
    HandOver handOver_;
    std::unique_ptr<store::JobStore> base_;
    std::filesystem::path pastaDosDados_;
    std::string nomeBaseExe_;

    store::Agenda Agenda;
    store::JobRow JobAtual;
    ParametrosLinha Parametros;
    // Set when a run starts, cleared when its last report has been handled; survives reloads.
    std::multiset<std::string> execucoesEmCurso_;
    std::set<std::string> problemasAvisados_;
    // Warnings for the next run the command line starts (values it read, the stored job's).
    std::vector<std::string> avisosDaLinha_;
    bool quitting_ = false;
    bool avisouFalhaAgenda_ = false;
    // Why the job store could not be opened for an unattended run, which goes on without it.
    std::string falhaAgenda_;
    // The jobs' run outcomes by job number, as the store keeps them, and what they mean now.
    std::map<std::string, store::JobHealth> saude_;
    std::vector<Atencao> atencoes_;
    long long minutoDaSaude_ = -1;
    bool avisouFalhaSaude_ = false;
    bool saudeNaAgenda_ = false; // the store keeps the outcomes (not a newer program's file)
    // Last, so runs stop before anything they report into goes away.
    RunOwner runs_;
};

} // namespace vardelo::core
