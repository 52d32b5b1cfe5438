#include "offsite/envia_ftp.h"

#include "model/archive_name.h"
#include "offsite/calendar.h"
#include "offsite/ftp_error.h"
#include "offsite/ftp_log.h"
#include "offsite/limpa_ftp.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace vardelo::offsite {

namespace {

long long localSize(const std::string& arquivo) {
    std::error_code error;
    const auto size = std::filesystem::file_size(arquivo, error);
    return error ? -1 : static_cast<long long>(size);
}

RemoteEndpoint remoteEndpointOf(const FtpEndpoint& endpoint) {
    if (endpoint.host.empty())
        throw FtpError("Nenhum servidor FTP configurado: SERVIDOR vazio em [FTP] e em "
                       "[SERVIDORPADRAO]");
    RemoteEndpoint remote{parseTransport(endpoint.transport), endpoint.host,
                          portNumber(endpoint.port), endpoint.user, endpoint.password};
    remote.fingerprint = endpoint.fingerprint;
    remote.keyFile = endpoint.keyFile;
    remote.caFile = endpoint.caFile;
    return remote;
}

struct Delivery {
    StoreOutcome outcome;
    bool renameRefused = false; // whole under the temporary name, but not renamed
};

// The temporary copy, its size checked, then renamed: only a whole file gets the name.
Delivery deliver(RemoteSession& session, const std::string& arquivo, const std::string& name,
                 const std::string& temporary, long long size, const std::stop_token& stop,
                 model::ProgressSink& progress) {
    Delivery d;
    d.outcome = session.store(arquivo, temporary, 256 * 1024, progress);
    StoreOutcome& outcome = d.outcome;
    try {
        if (outcome.stored) {
            const auto remote = session.remoteSize(temporary);
            if (remote && *remote != size) {
                outcome.stored = false;
                outcome.error = "o servidor guardou " + std::to_string(*remote) + " bytes de " +
                                std::to_string(size);
            }
        }
        if (outcome.stored) {
            if (auto refusal = session.rename(temporary, name)) {
                outcome.stored = false;
                outcome.error = *refusal;
                d.renameRefused = true;
            }
        }
    } catch (const FtpError& e) {
        outcome.stored = false;
        outcome.error = e.what();
        outcome.stopped = stop.stop_requested();
    }
    return d;
}

// What the server may keep of a failed upload goes, unless the session is gone.
void removeTemporary(RemoteSession& session, const Delivery& d, const std::string& temporary,
                     FtpLog& log) {
    if (!d.outcome.started && !d.renameRefused)
        return;
    if (!session.usable()) {
        log.add("Arquivo temporário deixado no servidor: " + temporary);
        return;
    }
    log.add(d.renameRefused ? "Apagando arquivo temporário do servidor"
                            : "Apagando arquivo incompleto do servidor");
    try {
        if (auto refusal = session.remove(temporary))
            log.add("Arquivo temporário deixado no servidor: " + temporary + " (" + *refusal + ")");
    } catch (const FtpError& e) {
        log.add("Arquivo temporário deixado no servidor: " + temporary + " (" + e.what() + ")");
    }
}

} // namespace

UploadResult EnviaFtp(const std::string& arquivo, const std::string& pastaRemota,
                      const FtpSettings& ftp, const DefaultFtpServer& padrao,
                      const platform::Clock& clock, std::stop_token stop,
                      const UploadBounds& bounds, model::ProgressSink& progress) {
    const std::string name = fileNameOf(arquivo);
    const std::string temporary = model::temporaryNameOf(name);
    const FtpEndpoint endpoint = chooseEndpoint(ftp, padrao, pastaRemota);
    const CalendarDate today = dateOf(clock.now());
    const int days = retentionDays(ftp.limparApos);
    const long long size = localSize(arquivo);

    FtpLog log;
    UploadResult result;
    std::optional<RemoteEndpoint> remote;
    StoreOutcome outcome;
    {
        log.add("Iniciando");
        std::optional<RemoteSession> session;
        std::string failure; // of the connection phase: then nothing else goes to the server
        try {
            log.add("Servidor conectado " + endpoint.host);
            log.add("Porta usada " + endpoint.port);
            remote = remoteEndpointOf(endpoint);
            session.emplace(*remote, bounds.upload, stop);
            session->open();
            session->enterFolder(endpoint.workingFolder, true);
        } catch (const FtpError& e) {
            failure = e.what();
            log.add("Exception: " + failure);
        }
        const bool ready = failure.empty();

        std::string current;
        if (ready) {
            try {
                current = session->currentFolder();
            } catch (const FtpError&) {
            }
        }
        log.add("Current FTP directory: " + current);

        log.add("Apagando arquivo do servidor");
        if (ready) {
            try {
                session->remove(name); // nothing there is the usual case
            } catch (const FtpError&) {
            }
        }

        log.add("Iniciando o envio " + arquivo + " tamanho " + std::to_string(size) + " para " +
                endpoint.workingFolder + name);
        Delivery delivery;
        if (ready)
            delivery = deliver(*session, arquivo, name, temporary, size, stop, progress);
        else
            delivery.outcome.error = failure;
        outcome = delivery.outcome;
        if (outcome.stored) {
            log.add("Envio concluído com sucesso");
        } else {
            log.add("Falha no envio: " + outcome.error);
            if (ready)
                removeTemporary(*session, delivery, temporary, log);
            log.add("Erro enviado arquivo");
        }
        if (session)
            session->quit();
    }

    if (days > 0) {
        if (!outcome.stored) {
            log.add("Limpeza não executada: o arquivo não chegou inteiro ao servidor");
        } else if (stop.stop_requested()) {
            log.add("Limpeza não executada: o programa está sendo encerrado");
        } else {
            RetentionRequest request{*remote,      endpoint.workingFolder, name, today, days,
                                     ftp.geracoes, bounds.retention};
            result.retentionErrors = LimpaFtp(request, log, clock, stop);
        }
    }

    log.add("Sair.");
    try {
        log.save(ftpLogPath(arquivo));
    } catch (const FtpError& e) {
        result.logError = e.what();
    }
    result.sent = outcome.stored;
    if (!result.sent)
        result.reason = outcome.error;
    return result;
}

} // namespace vardelo::offsite
