#pragma once

#include "backup/gera_backup.h"
#include "model/job.h"

#include <string>

namespace vardelo::backup {

// A job as the dump stage reads it: protocol code, database, target, host, user, password and
// port; the rest stays empty.
inline model::Job dumpJob(int protocolo, std::string base, std::string target, std::string ip,
                          std::string user, std::string password, std::string port) {
    model::Job job;
    job.PROTOCOLO = std::to_string(protocolo);
    job.BASEDADOS = std::move(base);
    job.ARQUIVOSALVO = std::move(target);
    job.IP = std::move(ip);
    job.USUARIO = std::move(user);
    job.SENHA = std::move(password);
    job.PORTA = std::move(port);
    return job;
}

// The dump stage's four steps in the order a run takes them, the stage gone afterwards: the
// published archive's full path, or "Erro" with the failing step's reason in MsgErro. A note of
// a good publish ("Erro: …") lands in MsgErro too, without its prefix.
inline std::string runDumpStage(std::string& MsgErro, const model::Job& job,
                                const DumpEnvironment& env) {
    GeraBackup stage(job, env);
    model::StageOutcome outcome = stage.dump(model::noProgress());
    if (outcome.ok)
        outcome = stage.pack(model::noProgress());
    if (outcome.ok)
        outcome = stage.verify(model::noProgress());
    if (outcome.ok)
        outcome = stage.publish();
    if (!outcome.ok) {
        MsgErro = outcome.reason;
        return "Erro";
    }
    for (const std::string& note : outcome.notes)
        MsgErro = note.substr(note.starts_with("Erro: ") ? 6 : 0);
    return stage.archive().string();
}

} // namespace vardelo::backup
