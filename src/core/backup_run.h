#pragma once

#include "core/run_plan.h"
#include "core/run_status.h"
#include "model/progress.h"
#include "model/restore_drill.h"
#include "notify/avisos.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::core {

class StageFactory;

// How far a run's current stage has come, as people are shown it.
struct RunProgress {
    model::Step step = model::Step::Start;
    std::uint64_t done = 0;
    std::uint64_t total = 0;             // 0: not known
    std::chrono::milliseconds elapsed{}; // since the stage began
    double bytesPerSecond = 0;           // on average since the stage began

    bool operator==(const RunProgress&) const = default;
};

// One status report of a run: the letter and text, and for a failed run's last report the
// reason people need.
struct RunReport {
    Situacao situacao;
    bool ultimo = false; // the run's last report
    // Why: on a failed run's last report, and on the report of a failed copy (the server's
    // answer). No secret is in it.
    std::optional<std::string> motivo;
};

// The files a run left for people to read.
struct RunFiles {
    std::optional<std::filesystem::path> registro;    // the run log
    std::optional<std::filesystem::path> registroFtp; // the copy's log, when the copy ran
    std::filesystem::path arquivo;                    // the published archive, if any
};

// What a run tells the program as it goes, on the run's own thread. inicio, relato, desfecho
// and fim wait until the program has taken them (the program's side runs them on its main
// thread); an error they throw reaches the run. progresso must return at once.
class RunEvents {
public:
    virtual ~RunEvents() = default;
    virtual void inicio(const RunPlan& plan) = 0;
    // Lines it gives are added to the run log.
    virtual std::vector<std::string> relato(const RunPlan& plan, const RunReport& report) = 0;
    virtual void progresso(const RunPlan& plan, const RunProgress& progress) noexcept = 0;
    // The outcome of a run that was not stopped, before its notices; the notice to send.
    virtual notify::Aviso desfecho(const RunPlan& plan, const RunResult& result) = 0;
    virtual void fim(const RunPlan& plan, const RunFiles& files) = 0;
};

// A backup run: the host test, the dump stage's four steps, the off-site copy, the notices and
// the end step, each stage's outcome turned into the reports and the run log lines of the
// program's texts (core/run_status). Never throws; always ends by handing fim over.
class BackupRun {
public:
    BackupRun(RunPlan plan, StageFactory& etapas, RunEvents& eventos);

    // The whole run, on the calling thread. A stop request skips the stages still to come; the
    // stage under way gives up, and the log ends with "Execução interrompida".
    void execute(std::stop_token stop = {});

    const RunPlan& plan() const { return plan_; }

private:
    class Progress;
    struct Interrompida {};

    // Tools and servers may answer in Latin-1: the log is UTF-8 whatever they send.
    void log(const std::string& line);
    // A line holding text from outside (a stage's reason or note, a notice's failure), which may
    // echo a password: masked. The program's own texts are not, so a mask never tells a password
    // by hiding a word everyone knows is there.
    void logDeFora(const std::string& line);
    void relata(const Situacao& situacao, std::optional<std::string> motivo = std::nullopt);
    void pausa();
    void paraSePedido() const;
    void comeca(model::Step step);
    bool registra(model::StageOutcome outcome);
    void testaServidor();
    void copiaLocal();
    void catalogaArquivo();
    // Where the dump and the archive being made go (the plan's working folder, else the
    // current one).
    std::filesystem::path pastaDeTrabalho() const;
    void envia();
    void confere();
    void limpaPastaLocal();
    void finaliza();

    RunPlan plan_;
    StageFactory& etapas_;
    RunEvents& eventos_;
    std::stop_token stop_;
    std::vector<std::string> registro_;
    RunResult resultado_;
    model::Step etapa_ = model::Step::Start;
    bool servidorRespondeu_ = false;
    std::optional<std::size_t> testeDoServidor_; // the host test's outcome in resultado_
    std::chrono::steady_clock::time_point inicioDaEtapa_;
    RunFiles arquivos_;
    std::unique_ptr<model::RestoreDrill> conferencia_; // made with the dump, when planned
    std::chrono::steady_clock::time_point inicio_;
};

} // namespace vardelo::core
