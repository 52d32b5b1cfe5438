/*
 * Builds the channel list once, at construction, and sends every later notice through it. envia
 * and inicio hand the whole list to the notify functions, while testa picks one channel and calls
 * it directly, so that its failure comes back as the window's message.
 */
#include "core/notifier.h"

#include "core/run_plan.h"

namespace vardelo::core {

Notifier::Notifier(const settings::ConfigValues& cfg) : Notifier(avisoConfig(cfg)) {}

Notifier::Notifier(const notify::AvisoConfig& destino) : canais_(notify::canaisDe(destino)) {}

std::vector<std::string> Notifier::envia(const notify::Aviso& aviso) const {
    return notify::enviaAvisos(canais_, aviso);
}

std::vector<std::string> Notifier::inicio(const std::string& idJob) const {
    return notify::avisaInicio(canais_, idJob);
}

Notifier::Teste Notifier::testa(Canal canal) const {
    const bool email = canal == Canal::Email;
    const notify::Canal* escolhido = nullptr;
    for (const auto& c : canais_)
        if (dynamic_cast<const notify::CanalEmail*>(c.get()) ? email : !email)
            escolhido = c.get();
    if (!escolhido)
        return {false,
                email ? "Nenhum servidor SMTPSERVIDOR em [AVISOS]." : "Nenhuma URL em [AVISOS]."};
    notify::Aviso aviso;
    aviso.idJob = "0";
    aviso.descricao = "Teste de aviso";
    aviso.host = notify::nomeDoComputador();
    aviso.quando = platform::formatDateTime(platform::systemClock().now());
    aviso.teste = true;
    aviso.etapa = "Teste";
    aviso.motivo = "Aviso de teste enviado da janela Configurações";
    // A failed send is an answer to show, so its reason is returned instead of leaving through the
    // caller.
    try {
        escolhido->envia(aviso);
    } catch (const std::exception& error) {
        return {false, error.what()};
    }
    return {true, email ? "Aviso de teste enviado por e-mail." : "Aviso de teste enviado à URL."};
}

} // namespace vardelo::core
