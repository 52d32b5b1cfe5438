#include "offsite/remote_folder.h"

#include "offsite/ftp_error.h"
#include "platform/decimal.h"

namespace vardelo::offsite {

std::string MontaPastaFtp(const FtpSettings& ftp) {
    if (!ftp.servidor.empty())
        return ftp.pasta;
    std::string folder = "backupclientes/brintal/";
    for (char c : ftp.pasta)
        if (c != '/')
            folder += c;
    return folder + "/";
}

std::string normalizaPastaFtp(const std::string& folder) {
    auto isControlOrBlank = [](char c) { return static_cast<unsigned char>(c) < 33; };
    std::size_t begin = 0, end = folder.size();
    while (begin < end && isControlOrBlank(folder[begin]))
        ++begin;
    while (end > begin && isControlOrBlank(folder[end - 1]))
        --end;
    while (end > begin && (folder[end - 1] == '/' || folder[end - 1] == '\\'))
        --end;
    return folder.substr(begin, end - begin) + "/";
}

FtpEndpoint chooseEndpoint(const FtpSettings& ftp, const DefaultFtpServer& padrao,
                           const std::string& pastaRemota) {
    FtpEndpoint endpoint;
    if (!ftp.servidor.empty()) {
        endpoint.host = ftp.servidor;
        endpoint.port = ftp.porta;
        endpoint.user = ftp.usuario;
        endpoint.password = ftp.senha;
        endpoint.workingFolder = normalizaPastaFtp(pastaRemota);
    } else {
        endpoint.host = padrao.servidor;
        endpoint.port = padrao.porta.empty() ? "21" : padrao.porta;
        endpoint.user = padrao.usuario;
        endpoint.password = padrao.senha;
        endpoint.defaultServer = true;
        endpoint.baseFolder = padrao.pasta;
        endpoint.subfolder = pastaRemota;
        endpoint.workingFolder = normalizaPastaFtp(padrao.pasta + pastaRemota);
    }
    return endpoint;
}

int retentionDays(const std::string& limparApos) {
    return platform::parseInt(limparApos).value_or(3);
}

int portNumber(const std::string& port) {
    const std::optional<int> value = platform::parseInt(port);
    if (!value || *value < 1 || *value > 65535)
        throw FtpError("Porta FTP inválida: \"" + port + "\"");
    return *value;
}

} // namespace vardelo::offsite
