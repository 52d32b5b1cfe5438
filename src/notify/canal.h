#pragma once

#include "notify/avisos.h"

#include <memory>
#include <string>
#include <vector>

namespace vardelo::notify {

// One way of telling people of a run's outcome. The notifier holds a list of them, made from one
// settings snapshot; the settings window's test buttons use the same ones.
class Canal {
public:
    virtual ~Canal() = default;
    // As the run log names it when a notice could not be sent: "por e-mail", "pela web".
    virtual std::string nome() const = 0;
    // Whether this outcome calls for a notice here.
    virtual bool quer(const Aviso& aviso) const = 0;
    // Throws NotifyError with the reason when the notice could not be delivered.
    virtual void envia(const Aviso& aviso) const = 0;
    // A run of job idJob started; most channels have nothing to say then. Throws as envia does.
    virtual void inicio(const std::string& /*idJob*/) const {}
};

// The e-mail: for a failure, for the first good run after one, and for a good run that needs
// attention.
class CanalEmail final : public Canal {
public:
    explicit CanalEmail(AvisoConfig config) : config_(std::move(config)) {}
    std::string nome() const override { return "por e-mail"; }
    bool quer(const Aviso& aviso) const override {
        return !aviso.sucesso || aviso.recuperacao || aviso.atencao;
    }
    void envia(const Aviso& aviso) const override { enviaEmail(config_, aviso); }

private:
    AvisoConfig config_;
};

// The web call: for every run's end.
class CanalWeb final : public Canal {
public:
    explicit CanalWeb(AvisoConfig config) : config_(std::move(config)) {}
    std::string nome() const override { return "pela web"; }
    bool quer(const Aviso&) const override { return true; }
    void envia(const Aviso& aviso) const override {
        if (!config_.urlPings)
            chamaUrl(config_, aviso);
        else if (aviso.sucesso)
            pingaUrl(config_, aviso.idJob, "");
        else
            pingaUrl(config_, aviso.idJob, "/fail", corpoDoPing(aviso));
    }
    void inicio(const std::string& idJob) const override {
        if (config_.urlPings)
            pingaUrl(config_, idJob, "/start");
    }

private:
    AvisoConfig config_;
};

using Canais = std::vector<std::unique_ptr<Canal>>;

// The channels the settings ask for: the e-mail when an SMTP server is set, the web call when a
// URL is.
Canais canaisDe(const AvisoConfig& config);

// Sends the notice on every channel that wants it. Never throws: one line per notice that could
// not be sent ("Aviso por e-mail não enviado: <reason>"), for the run's log.
std::vector<std::string> enviaAvisos(const Canais& canais, const Aviso& aviso);
// Tells every channel a run of job idJob started; never throws, one line per call that failed.
std::vector<std::string> avisaInicio(const Canais& canais, const std::string& idJob);

} // namespace vardelo::notify
