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
    return pendencias.empty() ? nullptr : &pendencias.front();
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

std::string motivoDoDesfecho(const RunResult& resultado, const model::StageOutcome& etapa) {
    std::string motivo;
    for (char c : etapa.reason)
        if (c != '\r')
            motivo += c == '\n' ? ' ' : c;
    // The drills name themselves in their reasons; the step's name already says it.
    const std::string prefixo = std::string(model::stepName(etapa.step)) + ": ";
    if (motivo.starts_with(prefixo))
        motivo.erase(0, prefixo.size());
    // A good run's outcomes (a retention, a copy not asked of the switch) failed no copy.
    if (etapa.ok || resultado.sucesso() || !resultado.publicado || resultado.arquivo.empty())
        return motivo;
    if (etapa.step == model::Step::Send)
        return "Cópia local guardada em " + resultado.arquivo +
               "; a cópia externa falhou: " + motivo;
    if (etapa.step == model::Step::Drill)
        return "Cópia local guardada em " + resultado.arquivo +
               "; a conferência por restauração falhou: " + motivo;
    return motivo;
}

std::string motivoComEtapa(const RunResult& resultado, const model::StageOutcome& etapa) {
    std::string motivo = motivoDoDesfecho(resultado, etapa);
    if (motivo.starts_with("Cópia local guardada em "))
        return motivo;
    return std::string(model::stepName(etapa.step)) + ": " + motivo;
}

std::string oQueFalhou(model::Step step) {
    switch (step) {
    case model::Step::Start:
        return "o início da execução";
    case model::Step::HostTest:
        return "o teste de conexão do servidor";
    case model::Step::Dump:
        return "a geração do backup";
    case model::Step::Pack:
        return "a compactação";
    case model::Step::Verify:
        return "a verificação do arquivo";
    case model::Step::Publish:
        return "a publicação do arquivo";
    case model::Step::Send:
        return "a cópia externa";
    case model::Step::Retain:
        return "a limpeza do FTP";
    case model::Step::LocalRetain:
        return "a limpeza local";
    case model::Step::Drill:
        return "a conferência por restauração";
    case model::Step::Notify:
        return "o aviso";
    }
    return "o backup";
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
