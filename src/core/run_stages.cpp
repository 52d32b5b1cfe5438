#include "core/run_stages.h"

#include "backup/gera_backup.h"
#include "backup/tmy_thread.h"
#include "platform/icmp_echo.h"
#include "settings/settings_holder.h"

namespace vardelo::core {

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
    // Until the off-site copy is part of the program, an upload asked for fails and is reported
    // as a failed upload.
    run.OnPastaFtp = [] { return std::string(); };
    run.OnEnviaFtp = [](const std::string&, const std::string&) { return false; };
}

} // namespace vardelo::core
