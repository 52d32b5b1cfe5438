#include "core/run_stages.h"

#include "backup/compression.h"
#include "backup/gera_backup.h"
#include "backup/tmy_thread.h"
#include "offsite/envia_ftp.h"
#include "offsite/remote_folder.h"
#include "platform/icmp_echo.h"
#include "settings/settings_holder.h"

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

} // namespace

void bindRunStages(backup::TMyThread& run, const platform::Clock& clock) {
    // Settings are read once per call from the current snapshot, so a reload never mixes two
    // versions. The run outlives every call of its own stages.
    backup::TMyThread* self = &run;
    const platform::Clock* relogio = &clock;
    run.OnGeraBackup = [self, relogio](std::string& MsgErro, int Protocolo,
                                       const std::string& BaseDados,
                                       const std::string& ArquivoSalvo, const std::string& Ip,
                                       const std::string& Usuario, const std::string& Senha,
                                       const std::string& Porta) {
        auto cfg = settings::processSettings().current();
        backup::DumpRequest pedido{Protocolo, BaseDados, ArquivoSalvo, Ip, Usuario, Senha, Porta};
        backup::DumpEnvironment ambiente;
        ambiente.CfgGbak = cfg->CfgGbak;
        ambiente.CfgMysqldump = cfg->CfgMysqldump;
        ambiente.workingFolder = std::filesystem::current_path();
        ambiente.clock = relogio;
        ambiente.stop = self->stop;
        ambiente.compression = backup::compressionFromSetting(cfg->CfgCompressao);
        return backup::GeraBackup(MsgErro, pedido, ambiente);
    };
    run.OnTestaServidor = [](const std::string& host, std::string& nota) {
        platform::EchoResult eco = platform::icmpEcho(host);
        if (!eco.unavailable.empty()) {
            nota = "Teste de ICMP indisponível: " + eco.unavailable;
            return true;
        }
        return eco.answered;
    };
    run.OnFtpAtivo = [] { return settings::processSettings().current()->CfgEnviaFtp; };
    run.OnPastaFtp = [] {
        return offsite::MontaPastaFtp(ftpSettings(*settings::processSettings().current()));
    };
    run.OnEnviaFtp = [self, relogio](const std::string& arquivo, const std::string& pasta) {
        auto cfg = settings::processSettings().current();
        return offsite::EnviaFtp(arquivo, pasta, ftpSettings(*cfg), defaultServer(*cfg), *relogio,
                                 self->stop)
            .sent;
    };
}

} // namespace vardelo::core
