#include "core/run_status.h"

namespace vardelo::core {

namespace {

// What a retention could not prune leaves the archives standing: never a failed run.
bool retencao(model::Step step) {
    return step == model::Step::Retain || step == model::Step::LocalRetain;
}

} // namespace

const model::StageOutcome* RunResult::falha() const {
    for (const model::StageOutcome& etapa : etapas)
        if (!etapa.ok && etapa.step != model::Step::Notify && !retencao(etapa.step))
            return &etapa;
    return nullptr;
}

const model::StageOutcome* RunResult::atencao() const {
    if (!sucesso())
        return nullptr;
    for (const model::StageOutcome& etapa : etapas)
        if (!etapa.ok && retencao(etapa.step))
            return &etapa;
    return nullptr;
}

bool RunResult::envioFalhou() const {
    for (const model::StageOutcome& etapa : etapas)
        if (!etapa.ok && etapa.step == model::Step::Send)
            return true;
    return false;
}

const model::StageOutcome* RunResult::conferencia() const {
    for (const model::StageOutcome& etapa : etapas)
        if (etapa.step == model::Step::Drill)
            return &etapa;
    return nullptr;
}

namespace situacoes {

Situacao inicio() {
    return {"N", "Executando"};
}

Situacao extraindo() {
    return {"S", "Extraindo dados"};
}

Situacao servidorNaoLocalizado(const std::string& host) {
    return {"E", "Endereço Ip :" + host + "\r\n" + "Não localizado."};
}

Situacao semArquivo() {
    return {"E", "Executado com Erro"};
}

Situacao enviando() {
    return {"F", "Enviando arquivo para Ftp"};
}

Situacao conferindo() {
    return {"S", "Conferência por restauração"};
}

Situacao envio(bool enviado) {
    if (enviado)
        return {"F", "Arquivo enviado para FTP"};
    return {"G", "Erro enviado arquivo para FTP"};
}

// Once the archive is published a run stands as good unless its copy or its drill failed (the
// archive stays published either way); a retention that
// could not prune stays a good run here (health and the notice say it).
Situacao final(const RunResult& resultado) {
    if (!resultado.publicado)
        return {"N", semArquivo().texto};
    if (resultado.envioFalhou())
        return {"N", envio(false).texto};
    if (const model::StageOutcome* conferencia = resultado.conferencia();
        conferencia && !conferencia->ok)
        return {"N", "Executado, mas a conferência por restauração falhou"};
    return {"N", "Executado com sucesso"};
}

} // namespace situacoes

} // namespace vardelo::core
