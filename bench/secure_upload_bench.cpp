// Uploads one archive with the engine's EnviaFtp (retention off) over FTPS or SFTP;
// bench/secure_upload.sh runs it under /usr/bin/time beside curl.
//
//   secure_upload_bench <archive> <ftps|sftp> <port> <user> <password-file> <pin> <folder> [key]
#include "offsite/envia_ftp.h"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 8 && argc != 9) {
        std::cerr << "usage: secure_upload_bench <archive> <ftps|sftp> <port> <user> "
                     "<password-file> <pin> <folder> [key]\n";
        return 2;
    }
    std::string password;
    std::getline(std::ifstream(argv[5]), password);
    vardelo::offsite::FtpSettings ftp;
    ftp.servidor = "127.0.0.1";
    ftp.transporte = argv[2];
    ftp.porta = argv[3];
    ftp.usuario = argv[4];
    ftp.senha = password;
    ftp.impressao = argv[6];
    ftp.pasta = argv[7];
    ftp.limparApos = "0";
    if (argc == 9)
        ftp.chaveSsh = argv[8];
    const auto result = vardelo::offsite::EnviaFtp(argv[1], vardelo::offsite::MontaPastaFtp(ftp),
                                                   ftp, {}, vardelo::platform::systemClock(), {});
    if (!result.sent)
        std::cerr << "upload failed: " << result.reason << "\n";
    return result.sent ? 0 : 1;
}
