/*
 * Works out where one upload goes, from settings held as text: server, port, account and remote
 * folder. MontaPastaFtp and chooseEndpoint take the same branch, on an empty servidor, so both
 * need the same settings to agree. The functions share no state. A port stays text in FtpEndpoint,
 * and its range is checked only by portNumber.
 */
#include "offsite/remote_folder.h"

#include "offsite/ftp_error.h"
#include "platform/decimal.h"

#include <algorithm>
#include <cctype>

namespace vardelo::offsite {

std::string MontaPastaFtp(const FtpSettings& ftp) {
    if (!ftp.servidor.empty())
        return ftp.pasta;
    return "backupclientes/brintal/" + semBarrasNasPontas(ftp.pasta) + "/";
}

std::string semBarrasNasPontas(const std::string& pasta) {
    std::size_t begin = 0, end = pasta.size();
    while (begin < end && pasta[begin] == '/')
        ++begin;
    // Stopping at begin keeps a text made only of "/" from running backwards; it gives an empty
    // string.
    while (end > begin && pasta[end - 1] == '/')
        --end;
    return pasta.substr(begin, end - begin);
}

std::string normalizaPastaFtp(const std::string& folder) {
    // The cast matters where char is signed: bytes of accented letters would be negative and be
    // trimmed as blanks.
    auto isControlOrBlank = [](char c) { return static_cast<unsigned char>(c) < 33; };
    std::size_t begin = 0, end = folder.size();
    while (begin < end && isControlOrBlank(folder[begin]))
        ++begin;
    while (end > begin && isControlOrBlank(folder[end - 1]))
        --end;
    // Blanks go first, so "/dados/ " still loses its "/" and becomes "/dados/". A leading "/"
    // stays, which keeps an absolute folder absolute.
    while (end > begin && (folder[end - 1] == '/' || folder[end - 1] == '\\'))
        --end;
    return folder.substr(begin, end - begin) + "/";
}

namespace {

// The port an empty PORTA means; the transport's own checks come at connection time.
std::string portOrDefault(const std::string& port, const std::string& transport) {
    if (!port.empty())
        return port;
    // Case and blanks are ignored, so " SFTP " gives 22; every other word gives 21.
    std::string word;
    for (char c : transport)
        if (!std::isspace(static_cast<unsigned char>(c)))
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "sftp" ? "22" : "21";
}

} // namespace

FtpEndpoint chooseEndpoint(const FtpSettings& ftp, const DefaultFtpServer& padrao,
                           const std::string& pastaRemota) {
    FtpEndpoint endpoint;
    if (!ftp.servidor.empty()) {
        endpoint.host = ftp.servidor;
        endpoint.port = portOrDefault(ftp.porta, ftp.transporte);
        endpoint.transport = ftp.transporte;
        endpoint.fingerprint = ftp.impressao;
        endpoint.keyFile = ftp.chaveSsh;
        endpoint.user = ftp.usuario;
        endpoint.password = ftp.senha;
        endpoint.workingFolder = normalizaPastaFtp(pastaRemota);
    } else {
        endpoint.host = padrao.servidor;
        endpoint.port = portOrDefault(padrao.porta, padrao.transporte);
        endpoint.transport = padrao.transporte;
        endpoint.fingerprint = padrao.impressao;
        endpoint.keyFile = padrao.chaveSsh;
        endpoint.user = padrao.usuario;
        endpoint.password = padrao.senha;
        endpoint.defaultServer = true;
        endpoint.baseFolder = padrao.pasta;
        endpoint.subfolder = pastaRemota;
        // Plain joining: "/srv/" and "loja1" give "/srv/loja1/", so the base must bring its own
        // final "/".
        endpoint.workingFolder = normalizaPastaFtp(padrao.pasta + pastaRemota);
    }
    endpoint.caFile = ftp.caFile;
    return endpoint;
}

int retentionDays(const std::string& limparApos) {
    // A missing key does not lead to 3, because FtpSettings already holds "7".
    return platform::parseInt(limparApos).value_or(3);
}

int portNumber(const std::string& port) {
    const std::optional<int> value = platform::parseInt(port);
    if (!value || *value < 1 || *value > 65535)
        throw FtpError("Porta FTP inválida: \"" + port + "\"");
    return *value;
}

} // namespace vardelo::offsite
