#include "offsite/envia_ftp.h"

#include "offsite/calendar.h"
#include "offsite/ftp_error.h"
#include "offsite/ftp_log.h"
#include "offsite/ftp_session.h"
#include "offsite/limpa_ftp.h"

#include <charconv>
#include <exception>
#include <filesystem>
#include <system_error>

namespace vardelo::offsite {

namespace {

constexpr auto uploadReplyTimeout = std::chrono::seconds(300);

long long localSize(const std::string& arquivo) {
    std::error_code error;
    const auto size = std::filesystem::file_size(arquivo, error);
    return error ? -1 : static_cast<long long>(size);
}

// The default server's folder, one MKD per level that is missing, so a new subfolder whose
// parents do not exist yet is made whole instead of the archive landing in the base folder.
void createLevels(FtpSession& session, const std::string& baseFolder,
                  const std::string& subfolder) {
    std::string path = normalizaPastaFtp(baseFolder);
    std::size_t begin = 0;
    while (begin < subfolder.size()) {
        auto end = subfolder.find('/', begin);
        if (end == std::string::npos)
            end = subfolder.size();
        if (end > begin) {
            path += subfolder.substr(begin, end - begin) + "/";
            if (!session.command("CWD " + path).positive())
                session.command("MKD " + path);
        }
        begin = end + 1;
    }
}

void connectionPhase(FtpSession& session, const FtpEndpoint& endpoint, FtpLog& log) {
    log.add("Servidor conectado " + endpoint.host);
    log.add("Porta usada " + endpoint.port);
    if (endpoint.host.empty())
        throw FtpError("Nenhum servidor FTP configurado: SERVIDOR vazio em [FTP] e em "
                       "[SERVIDORPADRAO]");
    session.connect(endpoint.host, portNumber(endpoint.port));
    session.login(endpoint.user, endpoint.password);
    if (endpoint.defaultServer) {
        session.command("CWD " + endpoint.baseFolder);
        if (!ExistePastaFtp(session, endpoint.subfolder))
            createLevels(session, endpoint.baseFolder, endpoint.subfolder);
    }
    session.command("CWD " + endpoint.workingFolder);
}

// SIZE after the transfer: a server that reports another size than ours holds a broken copy.
void checkWholeCopy(FtpSession& session, const std::string& name, long long size,
                    StoreOutcome& outcome) {
    FtpReply reply;
    try {
        reply = session.command("SIZE " + name);
    } catch (const FtpError& e) {
        outcome.stored = false;
        outcome.error = e.what();
        return;
    }
    if (reply.code != 213)
        return; // no SIZE here: the transfer reply has to do
    const std::string text = reply.text.substr(0, reply.text.find('\n'));
    long long remote = -1;
    const auto space = text.find(' ');
    if (space != std::string::npos)
        std::from_chars(text.data() + space + 1, text.data() + text.size(), remote);
    if (remote != size) {
        outcome.stored = false;
        outcome.error =
            "o servidor guardou " + std::to_string(remote) + " bytes de " + std::to_string(size);
    }
}

StoreOutcome storeArchive(FtpSession& session, const std::string& arquivo, const std::string& name,
                          long long size, model::ProgressSink& progress) {
    if (!session.connected()) {
        StoreOutcome outcome;
        outcome.error = "sem conexão com o servidor";
        return outcome;
    }
    StoreOutcome outcome = session.store(arquivo, name, 256 * 1024, progress);
    if (outcome.stored)
        checkWholeCopy(session, name, size, outcome);
    return outcome;
}

} // namespace

bool ExistePastaFtp(FtpSession& session, const std::string& pasta) {
    try {
        if (session.currentFolder().empty())
            return false;
        return session.command("CWD " + pasta).positive();
    } catch (const FtpError&) {
        return false;
    }
}

UploadResult EnviaFtp(const std::string& arquivo, const std::string& pastaRemota,
                      const FtpSettings& ftp, const DefaultFtpServer& padrao,
                      const platform::Clock& clock, std::stop_token stop,
                      model::ProgressSink& progress) {
    const std::string name = fileNameOf(arquivo);
    const FtpEndpoint endpoint = chooseEndpoint(ftp, padrao, pastaRemota);
    const std::string today = dateText(clock.now());
    const int days = retentionDays(ftp.limparApos);
    const long long size = localSize(arquivo);

    FtpLog log;
    StoreOutcome outcome;
    UploadResult result;
    std::string connectionError;
    {
        FtpSession session(uploadReplyTimeout, stop);
        log.add("Iniciando");
        try {
            connectionPhase(session, endpoint, log);
        } catch (const std::exception& e) {
            log.add(std::string("Exception: ") + e.what());
            connectionError = e.what();
        }

        std::string current;
        try {
            current = session.currentFolder();
        } catch (const FtpError&) {
        }
        log.add("Current FTP directory: " + current);

        log.add("Apagando arquivo do servidor");
        try {
            session.command("DELE " + endpoint.workingFolder + name);
        } catch (const FtpError&) {
            // Nothing there is the usual case.
        }

        log.add("Iniciando o envio " + arquivo + " tamanho " + std::to_string(size) + " para " +
                endpoint.workingFolder + name);
        outcome = storeArchive(session, arquivo, name, size, progress);
        if (outcome.stored) {
            log.add("Envio concluído com sucesso");
        } else {
            log.add("Falha no envio: " + outcome.error);
            if (outcome.started) {
                log.add("Apagando arquivo incompleto do servidor");
                session.useCleanupTimeout();
                try {
                    session.command("DELE " + name);
                } catch (const FtpError&) {
                }
            }
            log.add("Erro enviado arquivo");
        }
        if (session.stopRequested())
            session.useCleanupTimeout();
        session.quit();
    }

    if (days > 0) {
        if (!outcome.stored) {
            log.add("Limpeza não executada: o arquivo não chegou inteiro ao servidor");
        } else if (stop.stop_requested()) {
            log.add("Limpeza não executada: o programa está sendo encerrado");
        } else {
            RetentionRequest request{
                endpoint.host,          endpoint.port, endpoint.user, endpoint.password,
                endpoint.workingFolder, name,          today,         days};
            try {
                LimpaFtp(request, log, clock, stop);
            } catch (const std::exception& e) {
                result.retentionErrors.push_back(e.what());
            }
        }
    }

    log.add("Sair.");
    log.save(ftpLogPath(arquivo));
    result.sent = outcome.stored;
    // A failed connection is the telling reason; the transfer's own failure follows from it.
    if (!result.sent)
        result.reason = connectionError.empty() ? outcome.error : connectionError;
    return result;
}

} // namespace vardelo::offsite
