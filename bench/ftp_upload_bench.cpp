// Uploads one archive with the engine's EnviaFtp (retention off) and checks the result;
// bench/ftp_upload.sh runs it under /usr/bin/time beside curl.
//
//   ftp_upload_bench <archive> <port> <user> <password-file>
#include "offsite/envia_ftp.h"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: ftp_upload_bench <archive> <port> <user> <password-file>\n";
        return 2;
    }
    std::string password;
    std::getline(std::ifstream(argv[4]), password);
    vardelo::offsite::FtpSettings ftp;
    ftp.servidor = "127.0.0.1";
    ftp.porta = argv[2];
    ftp.usuario = argv[3];
    ftp.senha = password;
    ftp.pasta = "engine";
    ftp.limparApos = "0";
    const auto result = vardelo::offsite::EnviaFtp(argv[1], vardelo::offsite::MontaPastaFtp(ftp),
                                                   ftp, {}, vardelo::platform::systemClock(), {});
    if (!result.sent)
        std::cerr << "upload failed: " << result.reason << "\n";
    return result.sent ? 0 : 1;
}
