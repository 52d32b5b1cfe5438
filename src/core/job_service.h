#pragma once

#include "model/job.h"
#include "store/job_store.h"

#include <functional>
#include <optional>
#include <string>

namespace vardelo::core {

// Creating, changing and deleting jobs: the editor and the grid's commands go through here, never
// to the store themselves. Every change ends with the table loaded again (changed). Main thread
// only.
class JobService {
public:
    // What a save came to.
    struct Gravacao {
        enum class Resultado { Gravado, Recusado, NaoExiste };
        Resultado resultado = Resultado::Gravado;
        std::optional<model::JobProblem> problema; // Recusado: why, named by its column
        int id = 0;                                // Gravado: the job's number
    };

    JobService(store::JobStore* base, std::function<void()> changed);
    void usa(store::JobStore* base) { base_ = base; }

    // The stored job; throws when the store cannot be read.
    store::LoadedJob le(int id);
    // A new job when id is 0, else a rewrite of that job (its last-run time cleared; its stored
    // password kept when manterSenha). The job is checked first (model::Job::problemaParaGravar);
    // a store error throws.
    Gravacao grava(int id, const model::Job& job, bool manterSenha);
    // Deletes the job with its outcomes; false when it was not there.
    bool exclui(const std::string& id);

private:
    store::JobStore& base();

    store::JobStore* base_;
    std::function<void()> changed_;
};

} // namespace vardelo::core
