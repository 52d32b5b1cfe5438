#pragma once

#include <string>

namespace vardelo::settings {

// The settings that runs use, as the last load left them. The tool folders
// already end in "/" when set; the FTP password is in plain form.
struct ConfigValues {
    std::string CfgGbak, CfgMysqldump, CfgFtpServidor, CfgFtpPorta, CfgFtpUsuario, CfgFtpSenha,
        CfgFtpPasta, CfgLimparApos;
    bool CfgEnviaFtp = false;
    std::string CfgCompressao; // "normal" or "rapida"
    // The default backup server, used when no FTP server is configured.
    std::string CfgPadraoServidor, CfgPadraoPorta, CfgPadraoUsuario, CfgPadraoSenha,
        CfgPadraoPasta;
    // Where failure notices go (section AVISOS); the SMTP password is in plain form.
    std::string CfgAvisoSmtpServidor, CfgAvisoSmtpUsuario, CfgAvisoSmtpSenha, CfgAvisoDe,
        CfgAvisoPara, CfgAvisoUrl;
    int CfgAvisoSmtpPorta = 25;
    bool CfgAvisoSmtpTls = false;
    // How the off-site copy travels: "ftp", "ftps" or "sftp" as written (checked at run start);
    // the server's pinned identity; the SSH private key file.
    std::string CfgFtpTransporte = "ftp", CfgFtpImpressao{}, CfgFtpChaveSsh{};
    std::string CfgPadraoTransporte = "ftp", CfgPadraoImpressao{}, CfgPadraoChaveSsh{};
    // [CRIPTOGRAFIA] DESTINATARIOS: the age recipients of the off-site copy; empty: plain.
    std::string CfgDestinatarios{};
    // The web call follows the health-check convention (<URL>/start, <URL>, <URL>/fail).
    bool CfgAvisoUrlPings = false;
    // Restore drills (section CONFERENCIA): a scratch server and user for each kind, empty
    // values standing for the job's own; passwords in plain form.
    bool CfgConferenciaAtiva = false;
    int CfgConferenciaIntervaloDias = 7;
    int CfgConferenciaLimiteMinutos = 120;
    std::string CfgConfMysqlServidor, CfgConfMysqlPorta, CfgConfMysqlUsuario, CfgConfMysqlSenha;
    std::string CfgConfFbServidor, CfgConfFbPorta, CfgConfFbUsuario, CfgConfFbSenha, CfgConfFbPasta;
    // Where vardelo-backup.prom is written after every run (section METRICAS); empty: nowhere.
    std::string CfgMetricasPasta;

    bool operator==(const ConfigValues&) const = default;
};

} // namespace vardelo::settings
