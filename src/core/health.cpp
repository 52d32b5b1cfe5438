#include "core/health.h"

#include "backup/utf8_text.h"
#include "model/strict_int.h"
#include "platform/secret_mask.h"

#include <cstdio>

namespace vardelo::core {

Health::Health(const platform::Clock& clock, std::function<void()> changed)
    : clock_(clock), changed_(std::move(changed)) {}

void Health::usa(store::JobStore* base, bool keeps) {
    base_ = base;
    keeps_ = base && keeps;
}

// The health marks are advice: a store that cannot keep them leaves the jobs running and says
// so once.
void Health::carrega(const store::Agenda& agenda) {
    if (!keeps_)
        return;
    try {
        store::HealthTable tabela = base_->saude();
        const std::string agora = carimboSaude(clock_.now());
        for (const model::Job& job : agenda.rows())
            if (const auto id = model::TryStrToInt(job.ID))
                tabela.acompanha(*id, agora);
        saude_ = tabela.le();
    } catch (const std::exception& error) {
        if (!avisouFalha_) {
            avisouFalha_ = true;
            std::fprintf(stderr, "Não foi possível ler a saúde dos agendamentos: %s\n",
                         error.what());
        }
    }
}

void Health::recalcula(const store::Agenda& agenda) {
    const platform::LocalTime agora = clock_.now();
    std::vector<Atencao> novas;
    for (const model::Job& job : agenda.rows()) {
        const auto it = saude_.find(job.ID);
        novas.push_back(
            avaliaSaude(job, it == saude_.end() ? std::nullopt : std::optional(it->second), agora));
    }
    minuto_ = segundosDoCarimbo(carimboSaude(agora)).value_or(0) / 60;
    if (novas == atencoes_)
        return;
    atencoes_ = std::move(novas);
    changed_();
}

void Health::recalculaSeMudouOMinuto(const store::Agenda& agenda) {
    if (segundosDoCarimbo(carimboSaude(clock_.now())).value_or(0) / 60 != minuto_)
        recalcula(agenda);
}

std::size_t Health::jobsComAtencao() const {
    std::size_t quantos = 0;
    for (const Atencao& atencao : atencoes_)
        quantos += atencao.precisa ? 1 : 0;
    return quantos;
}

const store::JobHealth* Health::saude(const std::string& id) const {
    const auto it = saude_.find(id);
    return it == saude_.end() ? nullptr : &it->second;
}

notify::Aviso Health::registra(const std::string& id, const std::string& descricao,
                               const std::vector<std::string>& segredos,
                               const std::vector<std::string>& usuarios, const RunResult& resultado,
                               const store::Agenda& agenda) {
    const platform::LocalTime agora = clock_.now();
    const std::string carimbo = carimboSaude(agora);
    store::JobHealth& saude = saude_[id];
    notify::Aviso aviso;
    aviso.idJob = id;
    aviso.descricao = descricao;
    aviso.host = notify::nomeDoComputador();
    aviso.quando = platform::formatDateTime(agora);
    aviso.sucesso = resultado.sucesso();
    const model::StageOutcome* atencao = resultado.atencao();
    aviso.atencao = atencao != nullptr;
    aviso.recuperacao = aviso.sucesso && !aviso.atencao && saude.ultimaFalhou;
    if (const model::StageOutcome* etapa = atencao ? atencao : resultado.falha()) {
        aviso.etapa = std::string(model::stepName(etapa->step));
        for (char c : backup::utf8Lines(etapa->reason))
            if (c != '\r')
                aviso.motivo += c == '\n' ? ' ' : c;
    }
    aviso.motivo = platform::maskSecrets(aviso.motivo, segredos, usuarios);

    if (saude.desde.empty())
        saude.desde = carimbo;
    saude.ultimaExecucao = carimbo;
    saude.ultimaFalhou = !aviso.sucesso || aviso.atencao;
    if (aviso.sucesso)
        saude.ultimoSucesso = carimbo;
    if (saude.ultimaFalhou) {
        saude.ultimaFalha = carimbo;
        saude.etapaFalha = aviso.etapa;
        saude.motivoFalha = aviso.motivo;
    }
    if (keeps_) {
        try {
            if (const auto numero = model::TryStrToInt(id)) {
                store::HealthTable tabela = base_->saude();
                if (aviso.atencao)
                    tabela.gravaAtencao(*numero, carimbo, aviso.etapa, aviso.motivo);
                else if (aviso.sucesso)
                    tabela.gravaSucesso(*numero, carimbo);
                else
                    tabela.gravaFalha(*numero, carimbo, aviso.etapa, aviso.motivo);
            }
        } catch (const std::exception& error) {
            if (!avisouFalha_) {
                avisouFalha_ = true;
                std::fprintf(stderr, "Não foi possível gravar a saúde do agendamento %s: %s\n",
                             id.c_str(), error.what());
            }
        }
    }
    recalcula(agenda);
    return aviso;
}

} // namespace vardelo::core
