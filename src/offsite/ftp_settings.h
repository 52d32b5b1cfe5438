#pragma once

#include <string>

namespace vardelo::offsite {

// The [FTP] section as the settings file holds it; the password in plain form.
struct FtpSettings {
    std::string servidor;         // SERVIDOR; empty: the default backup server is used
    std::string porta;            // PORTA, decimal text
    std::string usuario;          // USUARIO
    std::string senha;            // SENHA
    std::string pasta;            // PASTA, the remote folder
    std::string limparApos = "7"; // LIMPARAPOS, days; "7" when the key is missing
};

// The [SERVIDORPADRAO] section: the deployment's own backup server, used when [FTP] SERVIDOR
// is empty. Nothing of it is built into the program.
struct DefaultFtpServer {
    std::string servidor;     // SERVIDOR
    std::string porta = "21"; // PORTA
    std::string usuario;      // USUARIO
    std::string senha;        // SENHA, plain form
    std::string pasta;        // PASTA, absolute base folder beginning and ending with "/"
};

} // namespace vardelo::offsite
