#include "core/run_plan.h"
#include "core/stage_factory.h"
#include "offsite/ftp_destination.h"
#include "platform/icmp_echo.h"

namespace vardelo::core {

namespace {

offsite::FtpSettings ftpSettings(const settings::ConfigValues& cfg) {
    return {cfg.CfgFtpServidor, cfg.CfgFtpPorta, cfg.CfgFtpUsuario,
            cfg.CfgFtpSenha,    cfg.CfgFtpPasta, cfg.CfgLimparApos};
}

offsite::DefaultFtpServer defaultServer(const settings::ConfigValues& cfg) {
    return {cfg.CfgPadraoServidor, cfg.CfgPadraoPorta, cfg.CfgPadraoUsuario, cfg.CfgPadraoSenha,
            cfg.CfgPadraoPasta};
}

class RealStages final : public StageFactory {
public:
    model::StageOutcome testaServidor(const RunPlan& plan, std::stop_token) override {
        const platform::EchoResult eco = platform::icmpEcho(plan.job.IP);
        if (!eco.unavailable.empty())
            return model::StageOutcome::success(model::Step::HostTest,
                                                {"Teste de ICMP indisponível: " + eco.unavailable});
        if (eco.answered)
            return model::StageOutcome::success(model::Step::HostTest);
        return model::StageOutcome::failure(model::Step::HostTest,
                                            "Endereço Ip :" + plan.job.IP + " Não localizado.");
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
        lista.push_back(std::make_unique<offsite::FtpDestination>(
            ftpSettings(*plan.settings), defaultServer(*plan.settings), plan.clock()));
        return lista;
    }
};

} // namespace

StageFactory& realStages() {
    static RealStages etapas;
    return etapas;
}

} // namespace vardelo::core
