/*
 * Tries out a job's backup without its data and returns the reason it would fail, or an empty
 * text. The request is validated first, then the job's engine makes its own check, and last the
 * dump tool runs for the schema only. All steps draw on one time limit, and exceptions come back
 * as masked text instead of leaving the function.
 */
#include "backup/backup_check.h"

#include "backup/database_engine.h"
#include "backup/dump_command.h"
#include "backup/run_folder.h"
#include "backup/tool_log.h"
#include "platform/child_process.h"
#include "platform/secret_mask.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

// The cast drops fractions, so 2500 ms reads as 2 s; the floor keeps 500 ms from being reported as
// 0 s.
std::chrono::seconds wholeSeconds(std::chrono::milliseconds limit) {
    return std::max(std::chrono::seconds(1),
                    std::chrono::duration_cast<std::chrono::seconds>(limit));
}

std::string describeEnd(const std::string& program, const platform::ChildOutcome& outcome,
                        std::chrono::milliseconds limit) {
    // Tested first, so a tool that ran out of time is reported that way whatever kind of end was
    // recorded.
    if (outcome.timedOut)
        return program + " não terminou em " + std::to_string(wholeSeconds(limit).count()) + " s";
    if (outcome.kind == platform::ChildOutcome::Kind::Signalled)
        return program + " foi interrompido pelo sinal " + std::to_string(outcome.signal);
    return program + " terminou com o código de saída " + std::to_string(outcome.exitCode);
}

std::string schemaOnlyRun(const model::Job& job, const DumpEnvironment& env,
                          std::chrono::milliseconds limit, const DumpOptions& options) {
    const fs::path W =
        env.workingFolder.empty() ? fs::current_path() : fs::absolute(env.workingFolder);
    // Must stay alive until the tool's log has been read below, because the log lies in this
    // folder.
    const RunFolder run(W, "teste_");
    const std::string B = "teste";
    DumpEnvironment toolEnv = env;
    // The tool starts inside the run folder, so it is given the absolute working folder; a
    // relative one would resolve against the wrong place.
    toolEnv.workingFolder = W;
    const std::optional<DumpCommand> command =
        MontaComando(job, toolEnv, B, platform::kSecretFilePath, options);
    if (!command)
        return "não há ferramenta de backup para o protocolo " + job.PROTOCOLO;
    platform::ChildProcessRequest launch;
    launch.program = command->program;
    launch.arguments = command->arguments;
    launch.secretFile = command->passwordFileContents;
    launch.workingFolder = run.path();
    if (!command->standardOutputName.empty())
        launch.standardOutput = run / command->standardOutputName;
    launch.errorTailBytes = 16 * 1024;
    launch.timeLimit = limit;
    launch.stop = env.stop;
    const platform::ChildOutcome outcome = platform::runChildProcess(launch);
    if (outcome.kind == platform::ChildOutcome::Kind::NotStarted)
        return "não foi possível iniciar a ferramenta de backup " + outcome.startError;
    if (outcome.succeeded())
        return {};
    // gbak says why in its -y log; what it printed outside it comes after.
    std::string tail = toolLogTail(run / (B + ".txt"), job.SENHA, job.USUARIO);
    if (tail.empty())
        tail = toolTextTail(outcome.errorTail, job.SENHA, job.USUARIO);
    return describeEnd(command->program, outcome, limit) + tail;
}

} // namespace

std::string problemaNoBackup(const model::Job& job, const DumpEnvironment& env,
                             std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    // The time still unused, but never under one second: of 30 s with 12 s spent, 18 s remain;
    // after 35 s it still gives 1 s, so the whole check can outlast the limit a little.
    auto left = [&] {
        return std::max(std::chrono::milliseconds(1000),
                        limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start));
    };
    try {
        validaPedido(job);
        DumpOptions options{.schemaOnly = true};
        // A kind without an engine is refused by the run below, in the run's words.
        if (const DatabaseEngine* engine = engineOf(job))
            if (std::string missing = engine->backupCheck(job, limit, left, options);
                !missing.empty())
                return missing;
        // The remaining time is taken only now, so the tool gets what the engine's check left
        // over.
        return schemaOnlyRun(job, env, left(), options);
    } catch (const std::exception& error) {
        // An error text may quote the job's credentials, so it is masked before it is returned.
        const std::string secrets[] = {job.SENHA};
        const std::string names[] = {job.USUARIO};
        return platform::maskSecrets(error.what(), secrets, names);
    }
}

} // namespace vardelo::backup
