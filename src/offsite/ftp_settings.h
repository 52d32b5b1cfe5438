#pragma once

#include "offsite/retention_plan.h"

#include <string>

namespace vardelo::offsite {

// The [FTP] section as the settings file holds it; the password in plain form.
struct FtpSettings {
    std::string servidor;           // SERVIDOR; empty: the default backup server is used
    std::string porta;              // PORTA, decimal text
    std::string usuario;            // USUARIO
    std::string senha;              // SENHA
    std::string pasta;              // PASTA, the remote folder
    std::string limparApos = "7";   // LIMPARAPOS, days; "7" when the key is missing
    std::string transporte = "ftp"; // TRANSPORTE: "ftp", "ftps" or "sftp"
    std::string impressao{};        // IMPRESSAO, the server's pinned identity
    std::string chaveSsh{};         // CHAVESSH, an SSH private key file for SFTP
    // No key in the settings file: a CA file trusted in place of the system's store (FTPS
    // without a pin); tests point it at their server's certificate.
    std::string caFile{};
    // Not of [FTP]: what [RETENCAO] keeps on the server beyond LIMPARAPOS's daily window.
    Generations geracoes{};
};

// The [SERVIDORPADRAO] section: the deployment's own backup server, used when [FTP] SERVIDOR
// is empty. Nothing of it is built into the program.
struct DefaultFtpServer {
    std::string servidor;           // SERVIDOR
    std::string porta;              // PORTA; empty: 21, or 22 for SFTP
    std::string usuario;            // USUARIO
    std::string senha;              // SENHA, plain form
    std::string pasta;              // PASTA, absolute base folder beginning and ending with "/"
    std::string transporte = "ftp"; // TRANSPORTE
    std::string impressao{};        // IMPRESSAO
    std::string chaveSsh{};         // CHAVESSH
};

} // namespace vardelo::offsite
