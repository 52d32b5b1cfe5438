#pragma once

#include "platform/secret_box.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vardelo::settings {

// Every key of the settings file, as the settings window shows and saves
// them: folders without the "/" a load appends, passwords in plain form.
struct SettingsFileValues {
    std::string gbak, mysqldump;
    int protocolo = 0;
    std::string servidor, porta, baseDados, usuario, senha;
    bool enviaFtp = false;
    std::string ftpServidor, ftpPorta, ftpUsuario, ftpSenha, ftpPasta;
    std::string limparApos = "7";
    std::string compressao = "normal"; // "rapida": the fast packer
    // The notices ([AVISOS]).
    std::string smtpServidor, smtpPorta = "25", smtpUsuario, smtpSenha;
    bool smtpTls = false;
    std::string avisoDe, avisoPara, avisoUrl;
    // How the off-site copy travels ("ftp", "ftps", "sftp"), the server's pinned identity, the
    // SSH private key file; the age recipients of the off-site copy ([CRIPTOGRAFIA]).
    std::string ftpTransporte = "ftp", ftpImpressao, ftpChaveSsh;
    std::string destinatarios;
    bool avisoUrlPings = false;
    // Restore drills ([CONFERENCIA]) and the metrics file ([METRICAS]).
    bool conferenciaAtiva = false;
    std::string conferenciaIntervaloDias = "7", conferenciaLimiteMinutos = "120";
    std::string confMysqlServidor, confMysqlPorta, confMysqlUsuario, confMysqlSenha;
    std::string confFbServidor, confFbPorta, confFbUsuario, confFbSenha, confFbPasta;
    std::string metricasPasta;
    // Set by a read when the stored password could not be opened (it reads
    // as empty). A write with the flag still set keeps the stored value in
    // place of the empty text; whoever takes a new password clears it.
    bool senhaIlegivel = false, ftpSenhaIlegivel = false, smtpSenhaIlegivel = false,
         confMysqlSenhaIlegivel = false, confFbSenhaIlegivel = false;

    bool operator==(const SettingsFileValues&) const = default;
};

struct SettingsFileLoad {
    SettingsFileValues values;
    std::vector<std::string> warnings; // passwords that could not be opened
};

// Throws SettingsError when the file exists but cannot be read.
SettingsFileLoad readSettingsFile(const std::filesystem::path& iniFile,
                                  const platform::SecretBox& secrets);

// Writes the window's keys ([CONFIG], [FTP], [AVISOS], [CRIPTOGRAFIA], [CONFERENCIA],
// [METRICAS]) in their fixed order as one replacement of the file, creating it when missing and
// keeping every other section, key and comment: the file holds all of them or, when anything
// fails (a key file that cannot be used, a full or read-only folder), stays as it was. Values are
// written as given; the caller applies its own rules (such as dropping
// "/" from ftpPasta) first.
void writeSettingsFile(const std::filesystem::path& iniFile, const SettingsFileValues& values,
                       const platform::SecretBox& secrets);

} // namespace vardelo::settings
