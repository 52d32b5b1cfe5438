#include "core/host_test.h"
#include "core/run_plan.h"
#include "core/stage_factory.h"
#include "offsite/age_recipients.h"
#include "offsite/ftp_destination.h"
#include "offsite/ftp_error.h"

namespace vardelo::core {

namespace {

offsite::FtpSettings ftpSettings(const settings::ConfigValues& cfg) {
    offsite::FtpSettings ftp{cfg.CfgFtpServidor, cfg.CfgFtpPorta, cfg.CfgFtpUsuario,
                             cfg.CfgFtpSenha,    cfg.CfgFtpPasta, cfg.CfgLimparApos};
    ftp.transporte = cfg.CfgFtpTransporte;
    ftp.impressao = cfg.CfgFtpImpressao;
    ftp.chaveSsh = cfg.CfgFtpChaveSsh;
    return ftp;
}

offsite::DefaultFtpServer defaultServer(const settings::ConfigValues& cfg) {
    return {cfg.CfgPadraoServidor,   cfg.CfgPadraoPorta,     cfg.CfgPadraoUsuario,
            cfg.CfgPadraoSenha,      cfg.CfgPadraoPasta,     cfg.CfgPadraoTransporte,
            cfg.CfgPadraoImpressao,  cfg.CfgPadraoChaveSsh};
}

// Encrypted off-site copies are asked for ([CRIPTOGRAFIA] DESTINATARIOS) but this version does
// not make them yet: the copy is refused, never sent in the clear instead.
class EncryptionRefused final : public model::Destination {
public:
    EncryptionRefused(std::string label, std::string reason)
        : label_(std::move(label)), reason_(std::move(reason)) {}
    std::string label() const override { return label_; }
    model::Delivery deliver(const std::filesystem::path&, model::ProgressSink&,
                            std::stop_token) override {
        model::Delivery delivery;
        delivery.sent = model::StageOutcome::failure(model::Step::Send, reason_);
        return delivery;
    }

private:
    std::string label_, reason_;
};

std::string encryptionRefusal(const std::string& destinatarios) {
    try {
        (void)offsite::parseRecipients(destinatarios);
    } catch (const offsite::FtpError& error) {
        return error.what();
    }
    return "cópia criptografada pedida em [CRIPTOGRAFIA] DESTINATARIOS, que esta versão ainda "
           "não faz: nada foi enviado";
}

class RealStages final : public StageFactory {
public:
    model::StageOutcome testaServidor(const RunPlan& plan, std::stop_token) override {
        std::string nota;
        const bool respondeu = core::testaServidor(
            plan.job.IP, portaDoBanco(plan.job.codigoProtocolo(), plan.job.PORTA), nota);
        std::vector<std::string> notas;
        if (!nota.empty())
            notas.push_back(nota);
        if (respondeu)
            return model::StageOutcome::success(model::Step::HostTest, std::move(notas));
        model::StageOutcome falhou = model::StageOutcome::failure(
            model::Step::HostTest, "Endereço Ip :" + plan.job.IP + " Não localizado.");
        falhou.notes = std::move(notas);
        return falhou;
    }

    std::unique_ptr<model::LocalCopy> copiaLocal(const RunPlan& plan,
                                                 std::stop_token stop) override {
        backup::DumpEnvironment ambiente = plan.dump;
        if (ambiente.workingFolder.empty())
            ambiente.workingFolder = std::filesystem::current_path();
        ambiente.stop = stop;
        return std::make_unique<backup::GeraBackup>(plan.job, std::move(ambiente));
    }

    std::vector<std::unique_ptr<model::Destination>> destinos(const RunPlan& plan) override {
        std::vector<std::unique_ptr<model::Destination>> lista;
        auto ftp = std::make_unique<offsite::FtpDestination>(
            ftpSettings(*plan.settings), defaultServer(*plan.settings), plan.clock());
        if (!plan.settings->CfgDestinatarios.empty()) {
            lista.push_back(std::make_unique<EncryptionRefused>(
                ftp->label(), encryptionRefusal(plan.settings->CfgDestinatarios)));
            return lista;
        }
        lista.push_back(std::move(ftp));
        return lista;
    }
};

} // namespace

StageFactory& realStages() {
    static RealStages etapas;
    return etapas;
}

} // namespace vardelo::core
