#pragma once

#include "notify/canal.h"
#include "settings/config_values.h"

#include <string>
#include <vector>

namespace vardelo::core {

// Who hears of a run's outcome: the list of notice channels one settings snapshot asks for (the
// e-mail when [AVISOS] SMTPSERVIDOR is set, the web call when URL is). Runs send through the one
// in their plan; the settings window's test buttons through one made from the typed fields.
class Notifier {
public:
    Notifier() = default;
    explicit Notifier(const settings::ConfigValues& cfg);
    // Straight from the notice settings, such as the ones typed in the settings window.
    explicit Notifier(const notify::AvisoConfig& destino);

    // Every channel that wants the outcome; one line for the run log per notice not sent.
    std::vector<std::string> envia(const notify::Aviso& aviso) const;
    // A run of job idJob started (the health-check ping's "/start"); one log line per call that
    // failed.
    std::vector<std::string> inicio(const std::string& idJob) const;

    enum class Canal { Email, Web };
    struct Teste {
        bool enviado = false;
        std::string mensagem; // what the window shows: done, not set, or why it failed
    };
    // One test notice on that channel.
    Teste testa(Canal canal) const;

    const notify::Canais& canais() const { return canais_; }

private:
    notify::Canais canais_;
};

} // namespace vardelo::core
