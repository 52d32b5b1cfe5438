#include "core/run_stages.h"

#include "backup/compression.h"
#include "backup/gera_backup.h"
#include "backup/tmy_thread.h"
#include "backup/tool_log.h"
#include "offsite/envia_ftp.h"
#include "offsite/ftp_error.h"
#include "offsite/ftp_log.h"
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

// Why an upload failed, as its FTP log tells it: the first exception of the session (a refused
// login, a connection that could not be made), else the last failure of the transfer.
std::string motivoDoLogFtp(const std::string& arquivo) {
    const std::string texto = backup::readWholeFile(offsite::ftpLogPath(arquivo), 64 * 1024);
    std::string excecao, falha;
    for (std::size_t inicio = 0; inicio < texto.size();) {
        std::size_t fim = texto.find("\r\n", inicio);
        if (fim == std::string::npos)
            fim = texto.size();
        const std::string linha = texto.substr(inicio, fim - inicio);
        if (excecao.empty() && linha.starts_with("Exception: "))
            excecao = linha.substr(11);
        else if (linha.starts_with("Falha no envio: "))
            falha = linha.substr(16);
        inicio = fim + 2;
    }
    return !excecao.empty() ? excecao : falha;
}

// The upload as the run needs it: whether the copy arrived, why not, and what went wrong in the
// retention after a good copy.
bool enviaArquivo(const std::string& arquivo, const std::string& pasta,
                  const settings::ConfigValues& cfg, const platform::Clock& relogio,
                  std::stop_token stop, std::string& motivo,
                  std::vector<std::string>& avisosLimpeza) {
    bool enviado = false;
    try {
        enviado =
            offsite::EnviaFtp(arquivo, pasta, ftpSettings(cfg), defaultServer(cfg), relogio, stop);
    } catch (const offsite::FtpError& error) {
        // The retention's errors leave after a good upload; a log that could not be written
        // leaves whatever became of the copy, which then cannot count as sent.
        const std::string texto = error.what();
        if (texto.starts_with("Não foi possível gravar o log FTP")) {
            motivo = texto;
            return false;
        }
        avisosLimpeza.push_back(texto);
        return true;
    }
    if (!enviado)
        motivo = motivoDoLogFtp(arquivo);
    return enviado;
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
    run.OnEnviaFtp = [self, relogio](const std::string& arquivo, const std::string& pasta,
                                     std::string& motivo, std::vector<std::string>& avisosLimpeza) {
        auto cfg = settings::processSettings().current();
        return enviaArquivo(arquivo, pasta, *cfg, *relogio, self->stop, motivo, avisosLimpeza);
    };
}

} // namespace vardelo::core
