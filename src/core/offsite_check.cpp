/*
 * Checks settings text without asking any server and returns the first problem found, worded for
 * the person. problemaNoEnvio goes from the transport and recipients to the pin, which depends on
 * the transport, and then to the two tool folders.
 */
#include "core/offsite_check.h"

#include "offsite/age_recipients.h"
#include "offsite/ftp_error.h"
#include "offsite/remote_folder.h"
#include "offsite/remote_session.h"
#include "offsite/server_pin.h"

#include <filesystem>
#include <system_error>

namespace vardelo::core {

namespace {

using settings::Setting;

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    // Blank text comes back empty, which pinProblem then treats as no pin at all.
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

std::optional<std::string> pinProblem(offsite::Transport transport, const std::string& pin,
                                      bool pinMayBeMissing) {
    using offsite::Transport;
    // SFTP needs a pin unless the caller allows it to be missing; FTPS may go without, but one
    // that is given must be well formed. Other transports pass with the pin unread.
    if (transport == Transport::Sftp && pin.empty() && pinMayBeMissing)
        return std::nullopt;
    if (transport == Transport::Sftp && pin.empty())
        return "Servidor SFTP sem impressão do servidor (IMPRESSAO): informe a impressão da "
               "chave do servidor (a linha de ssh-keygen -l, SHA256:…) ou use \"Testar envio\"";
    if (transport == Transport::Sftp && !offsite::hostKeyPinWellFormed(pin))
        return "Impressão do servidor SFTP ilegível (IMPRESSAO): \"" + pin +
               "\"; use a linha de ssh-keygen -l (SHA256: e 43 caracteres)";
    if (transport == Transport::Ftps && !pin.empty() && !offsite::certificatePinWellFormed(pin))
        return "Impressão do certificado FTPS ilegível (IMPRESSAO): \"" + pin +
               "\"; use a impressão SHA-256 do certificado (64 dígitos hexadecimais, AA:BB:…)";
    return std::nullopt;
}

std::optional<std::string> toolFolderProblem(const char* nome, const std::string& caminho) {
    std::error_code error;
    const std::filesystem::path path(caminho);
    // Only an existing regular file is a problem: an empty, missing or folder path passes here.
    // With the error code, a path that cannot be examined counts as no file instead of throwing.
    // "/usr/bin/mysqldump" is answered with "/usr/bin".
    if (caminho.empty() || !std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return std::string("O caminho para o ") + nome + " indica um arquivo (\"" + caminho +
           "\"), não a pasta dele: informe a pasta \"" + path.parent_path().string() + "\"";
}

} // namespace

std::optional<std::string> problemaNoEnvio(const settings::SettingsText& valores,
                                           bool pinMayBeMissing) {
    offsite::Transport transport{};
    try {
        // Both parsers report unreadable text by throwing FtpError. The recipients are parsed just
        // for that, and the transport is kept for the pin check.
        transport = offsite::parseTransport(valores[Setting::FtpTransporte]);
        (void)offsite::parseRecipients(valores[Setting::Destinatarios]);
    } catch (const offsite::FtpError& error) {
        return error.what();
    }
    // The transport and pin speak of the configured server; the default server has its own.
    if (!valores[Setting::FtpServidor].empty())
        if (auto problema =
                pinProblem(transport, trimmed(valores[Setting::FtpImpressao]), pinMayBeMissing))
            return problema;
    if (auto problema = toolFolderProblem("GBAK", valores[Setting::Gbak]))
        return problema;
    return toolFolderProblem("MYSQLDUMP", valores[Setting::Mysqldump]);
}

std::string pastaGravada(const std::string& pasta) {
    return offsite::semBarrasNasPontas(pasta);
}

} // namespace vardelo::core
