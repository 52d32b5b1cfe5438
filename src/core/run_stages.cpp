#include "core/run_stages.h"

#include "backup/compression.h"
#include "backup/gera_backup.h"
#include "backup/tmy_thread.h"
#include "offsite/envia_ftp.h"
#include "offsite/remote_folder.h"
#include "platform/decimal.h"
#include "platform/icmp_echo.h"
#include "platform/secret_mask.h"
#include "platform/tcp_connect.h"
#include "settings/settings_holder.h"

#include <algorithm>
#include <optional>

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

// The upload as the run needs it: whether the copy arrived, why not (the server's answer), and
// what went wrong after a good copy (the retention, the FTP log), which marks the job for
// attention without failing the run. No FTP password leaves in those texts.
bool enviaArquivo(const std::string& arquivo, const std::string& pasta,
                  const settings::ConfigValues& cfg, const platform::Clock& relogio,
                  std::stop_token stop, std::string& motivo,
                  std::vector<std::string>& avisosLimpeza) {
    const offsite::UploadResult resultado =
        offsite::EnviaFtp(arquivo, pasta, ftpSettings(cfg), defaultServer(cfg), relogio, stop);
    const std::vector<std::string> senhas{cfg.CfgFtpSenha, cfg.CfgPadraoSenha};
    const std::vector<std::string> usuarios{cfg.CfgFtpUsuario, cfg.CfgPadraoUsuario};
    motivo = platform::maskSecrets(resultado.reason, senhas, usuarios);
    for (const std::string& erro : resultado.retentionErrors)
        avisosLimpeza.push_back(platform::maskSecrets(erro, senhas, usuarios));
    if (!resultado.logError.empty()) {
        if (resultado.sent)
            avisosLimpeza.push_back(resultado.logError);
        else
            motivo += (motivo.empty() ? "" : "; ") + resultado.logError;
    }
    return resultado.sent;
}

} // namespace

int portaDoBanco(int protocolo, const std::string& porta) {
    if (const std::optional<int> numero = platform::parseInt(porta); numero && *numero > 0)
        return *numero;
    return protocolo == 1 ? 3306 : 3050;
}

bool testaServidor(const std::string& host, int porta, std::string& nota,
                   std::chrono::milliseconds limite) {
    const auto inicio = std::chrono::steady_clock::now();
    const platform::EchoResult eco = platform::icmpEcho(host, limite);
    if (eco.unavailable.empty())
        return eco.answered;
    // Where ICMP cannot be used (an unprivileged user whose group is outside
    // net.ipv4.ping_group_range) the database port tells whether the host is there: a
    // connection made or refused is an answer, silence is not. Same bound as the echo.
    const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - (std::chrono::steady_clock::now() - inicio));
    const platform::TcpConnectResult tcp =
        platform::tcpConnect(host, porta, std::max(resto, std::chrono::milliseconds(0)));
    const bool respondeu = tcp.outcome != platform::TcpConnectResult::Outcome::NoAnswer;
    nota =
        "Teste de ICMP indisponível (" + eco.unavailable +
        "); servidor testado por conexão TCP à porta " + std::to_string(porta) + ": " +
        (tcp.outcome == platform::TcpConnectResult::Outcome::Connected ? "conectado" : tcp.reason);
    return respondeu;
}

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
    run.OnTestaServidor = [self](const std::string& host, std::string& nota) {
        return testaServidor(host, portaDoBanco(self->Protocolo, self->Porta), nota);
    };
    run.OnFtpAtivo = [] { return settings::processSettings().current()->CfgEnviaFtp; };
    run.OnPastaFtp = [] {
        return offsite::MontaPastaFtp(ftpSettings(*settings::processSettings().current()));
    };
    run.OnEnviaFtp = [self, relogio](const std::string& arquivo, const std::string& pasta,
                                     std::string& motivo, std::vector<std::string>& avisosLimpeza) {
        auto cfg = settings::processSettings().current();
        return enviaArquivo(arquivo, pasta, *cfg, *relogio, self->stop, motivo, avisosLimpeza);
    };
}

} // namespace vardelo::core
