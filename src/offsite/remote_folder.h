#pragma once

#include "offsite/ftp_settings.h"

#include <string>

namespace vardelo::offsite {

// The remote folder of the next upload: [FTP] PASTA as it is for a configured server; for the
// default backup server "backupclientes/brintal/" + PASTA without its leading and trailing "/"
// + "/": an inner "/" is a folder level ("clientes/loja1").
std::string MontaPastaFtp(const FtpSettings& ftp);

// The folder without its leading and trailing "/"; inner ones stay.
std::string semBarrasNasPontas(const std::string& pasta);

// Leading and trailing characters below 33 removed, then every trailing "/" and "\", then one
// "/" appended; an empty folder becomes "/".
std::string normalizaPastaFtp(const std::string& folder);

// Where one upload goes: the configured server, or the default backup server when [FTP]
// SERVIDOR is empty.
struct FtpEndpoint {
    std::string host, port, user, password;
    bool defaultServer = false;
    std::string baseFolder;    // default server only
    std::string subfolder;     // default server only: the folder argument
    std::string workingFolder; // normalised, ending in "/"
    std::string transport = "ftp", fingerprint, keyFile, caFile;
};

FtpEndpoint chooseEndpoint(const FtpSettings& ftp, const DefaultFtpServer& padrao,
                           const std::string& pastaRemota);

// The retention age: LIMPARAPOS as a decimal integer, 3 when it is not one.
int retentionDays(const std::string& limparApos);

// A port text as the connection takes it; throws FtpError naming the text when it is not a
// decimal number from 1 to 65535.
int portNumber(const std::string& port);

} // namespace vardelo::offsite
