/*
 * Passes job reads and changes to the store and calls changed_ after a save that took effect or a
 * delete. A null store makes these calls throw StoreError.
 */
#include "core/job_service.h"

#include "store/store_error.h"

namespace vardelo::core {

JobService::JobService(store::JobStore* base, std::function<void()> changed)
    : base_(base), changed_(std::move(changed)) {}

store::JobStore& JobService::base() {
    if (!base_)
        throw store::StoreError("o agendamento não está aberto");
    return *base_;
}

store::LoadedJob JobService::le(int id) {
    return base().LeJob(id);
}

JobService::Gravacao JobService::grava(int id, const model::Job& job, bool manterSenha) {
    Gravacao gravacao;
    // A refused job returns before the store is touched, with the reason in problema.
    if ((gravacao.problema = job.problemaParaGravar())) {
        gravacao.resultado = Gravacao::Resultado::Recusado;
        return gravacao;
    }
    if (id == 0) {
        gravacao.id = base().InsereJob(job);
    } else if (base().AlteraJob(id, job, manterSenha)) {
        gravacao.id = id;
    } else {
        // No row was rewritten, so changed_ is not called.
        gravacao.resultado = Gravacao::Resultado::NaoExiste;
        return gravacao;
    }
    if (changed_)
        changed_();
    return gravacao;
}

bool JobService::exclui(const std::string& id) {
    const bool excluido = base().ExcluiJob(id);
    // Called even when nothing was deleted, but not when the store throws.
    if (changed_)
        changed_();
    return excluido;
}

} // namespace vardelo::core
