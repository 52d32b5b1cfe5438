#include "offsite/envia_ftp.h"

#include "model/archive_name.h"
#include "offsite/calendar.h"
#include "offsite/file_hash.h"
#include "offsite/ftp_error.h"
#include "offsite/ftp_listing.h"
#include "offsite/ftp_log.h"
#include "offsite/limpa_ftp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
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

struct Delivery {
    StoreOutcome outcome;
    bool renameRefused = false; // whole under the temporary name, but not renamed
    bool onlyCopy = false;      // ... and the older copy already deleted: it is the only one
};

// Whether a name is on the server.
enum class Presence { Absent, Present, Unknown };

// After an upload (the session in binary mode, the file's own name asked for): SIZE tells.
Presence presenceOf(RemoteSession& session, const std::string& name) {
    switch (session.remoteSize(name).kind) {
    case SizeAnswer::Kind::Known:
        return Presence::Present;
    case SizeAnswer::Kind::Missing:
        return Presence::Absent;
    default:
        return Presence::Unknown;
    }
}

// The folder's names as its listing gives them, asked once: before an upload SIZE cannot tell
// (a server answers 550 to SIZE in ASCII mode, for a file that is not there and for one it will
// not size alike). Nothing when the server will not list the folder.
class FolderNames {
public:
    FolderNames(RemoteSession& session, const platform::Clock& clock)
        : session_(session), clock_(clock) {}

    Presence of(const std::string& name) {
        if (!names_) {
            try {
                names_.emplace();
                for (const ListingEntry& entry :
                     parseListing(session_.list(ListMode::Passive), clock_.now()))
                    names_->push_back(entry.name);
            } catch (const ActiveModeRefused&) {
                listed_ = false;
            } catch (const FtpError&) {
                if (!session_.usable())
                    throw;
                listed_ = false;
            }
        }
        if (!listed_)
            return Presence::Unknown;
        return std::any_of(names_->begin(), names_->end(),
                           [&](const std::string& n) { return model::equalIgnoringCase(n, name); })
                   ? Presence::Present
                   : Presence::Absent;
    }

private:
    RemoteSession& session_;
    const platform::Clock& clock_;
    std::optional<std::vector<std::string>> names_;
    bool listed_ = true;
};

// The remote name of this upload and whether an older copy of the owner's has it.
struct ChosenName {
    std::string name;
    bool replacesOwn = false;
    std::optional<long long> reservation;
};

ChosenName chooseName(RemoteSession& session, const std::string& archiveName,
                      const std::string& destination, const CatalogLink& link,
                      const platform::Clock& clock, const std::string& localArchive) {
    ChosenName chosen;
    chosen.name = archiveName;
    const auto entryFor = [&](const std::string& remoteName) {
        model::CatalogEntry entry;
        entry.owner = link.owner;
        entry.localPath = localArchive;
        entry.destination = destination;
        entry.remoteName = remoteName;
        entry.encrypted = link.encrypted;
        return entry;
    };
    FolderNames folder(session, clock);
    const std::optional<model::ArchiveName> parsed = model::ArchiveName::parse(archiveName);
    if (!link.catalog || !parsed) {
        // No catalog to say whose a name is: the archive's own name, as the job always had it.
        chosen.replacesOwn = folder.of(archiveName) != Presence::Absent;
        if (link.catalog) {
            chosen.reservation = link.catalog->reserve(entryFor(archiveName));
            if (!chosen.reservation)
                throw FtpError("o nome " + archiveName + " é de outro job no catálogo");
        }
        return chosen;
    }
    model::ArchiveName name = *parsed;
    name.base = link.catalog->seriesBase(link.owner, destination, parsed->base);
    // A day holds as many runs as the local folder gives numbers; past that many more tries
    // something is wrong with the server's answers.
    for (int tries = 0; tries < 1000; ++tries, ++name.number) {
        const std::string candidate = name.fileName();
        const std::optional<model::ArchiveOwner> holder =
            link.catalog->holder(destination, candidate);
        if (holder && *holder != link.owner)
            continue;
        // A file there that the catalog does not give the owner is somebody else's; a server
        // that will not list is taken at the catalog's word.
        const Presence presence = folder.of(candidate);
        if (presence == Presence::Present && !holder)
            continue;
        chosen.reservation = link.catalog->reserve(entryFor(candidate));
        if (!chosen.reservation)
            continue; // taken by another run a moment ago
        chosen.name = candidate;
        chosen.replacesOwn = presence != Presence::Absent && holder;
        return chosen;
    }
    throw FtpError("nenhum nome livre no servidor para " + archiveName);
}

// The temporary copy, its size checked, then renamed: only a whole file gets the name, and an
// older copy of the name stays until the rename takes its place.
Delivery deliver(RemoteSession& session, const std::string& arquivo, const ChosenName& chosen,
                 const std::string& temporary, long long size, const std::stop_token& stop,
                 model::ProgressSink& progress, FtpLog& log) {
    Delivery d;
    d.outcome = session.store(arquivo, temporary, 256 * 1024, progress);
    StoreOutcome& outcome = d.outcome;
    try {
        if (outcome.stored) {
            const SizeAnswer remote = session.remoteSize(temporary);
            if (remote.kind == SizeAnswer::Kind::Known && remote.bytes != size) {
                outcome.stored = false;
                outcome.error = "o servidor guardou " + std::to_string(remote.bytes) +
                                " bytes de " + std::to_string(size);
            } else if (remote.kind != SizeAnswer::Kind::Known &&
                       remote.kind != SizeAnswer::Kind::NotSupported) {
                outcome.stored = false;
                outcome.error = "tamanho não confirmado pelo servidor" +
                                (remote.reply.empty() ? std::string() : ": " + remote.reply);
            }
        }
        if (outcome.stored) {
            std::optional<std::string> refusal = session.rename(temporary, chosen.name);
            // Only a refusal of the target: a server that will not rename the temporary copy at
            // all (RNFR refused) would refuse the second rename too, the older copy gone.
            if (refusal && chosen.replacesOwn && !refusal->starts_with("RNFR") &&
                presenceOf(session, chosen.name) != Presence::Absent) {
                // A server that will not rename over a file: the owner's older copy goes only
                // now that the new one is whole beside it.
                log.add("Apagando arquivo do servidor");
                if (auto kept = session.remove(chosen.name)) {
                    refusal = *refusal + "; " + *kept;
                } else {
                    refusal = session.rename(temporary, chosen.name);
                    d.onlyCopy = refusal.has_value();
                }
            }
            if (refusal) {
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
    if (d.onlyCopy) {
        log.add("Cópia inteira deixada no servidor como " + temporary);
        return;
    }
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

std::string stampOf(const platform::LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// The catalog's faults never undo a copy the server holds, nor make one out of a failure.
template <typename Work> void onCatalog(FtpLog& log, Work work) {
    try {
        work();
    } catch (const std::exception& e) {
        log.add(std::string("Erro no catálogo de arquivos: ") + e.what());
    }
}

} // namespace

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

std::string destinationKey(const FtpEndpoint& endpoint) {
    std::string transport;
    for (char c : endpoint.transport)
        if (c != ' ' && c != '\t')
            transport += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (transport.empty())
        transport = "ftp";
    return transport + "://" + endpoint.user + "@" + endpoint.host + ":" + endpoint.port +
           (endpoint.workingFolder.starts_with("/") ? "" : "~/") + endpoint.workingFolder;
}

UploadResult EnviaFtp(const std::string& arquivo, const std::string& pastaRemota,
                      const FtpSettings& ftp, const DefaultFtpServer& padrao,
                      const platform::Clock& clock, std::stop_token stop,
                      const UploadBounds& bounds, model::ProgressSink& progress,
                      const CatalogLink& link) {
    const std::string archiveName = fileNameOf(arquivo);
    const FtpEndpoint endpoint = chooseEndpoint(ftp, padrao, pastaRemota);
    const std::string destination = destinationKey(endpoint);
    const std::string localArchive = link.localArchive.empty() ? arquivo : link.localArchive;
    const CalendarDate today = dateOf(clock.now());
    const int days = retentionDays(ftp.limparApos);
    const long long size = localSize(arquivo);

    FtpLog log;
    UploadResult result;
    result.remoteName = archiveName;
    std::optional<RemoteEndpoint> remote;
    StoreOutcome outcome;
    std::optional<long long> reservation;
    {
        log.add("Iniciando");
        std::optional<RemoteSession> session;
        try {
            log.add("Servidor conectado " + endpoint.host);
            log.add("Porta usada " + endpoint.port);
            remote = remoteEndpointOf(endpoint);
            session.emplace(*remote, bounds.upload, stop);
            session->open();
            session->enterFolder(endpoint.workingFolder, true);
            std::string current;
            try {
                current = session->currentFolder();
            } catch (const FtpError&) {
            }
            log.add("Current FTP directory: " + current);
        } catch (const FtpError& e) {
            outcome.error = e.what();
            log.add("Exception: " + outcome.error);
        }
        // Only steps that happened are logged: a failed connection or login ends here.
        if (outcome.error.empty()) {
            Delivery delivery;
            try {
                const ChosenName chosen =
                    chooseName(*session, archiveName, destination, link, clock, localArchive);
                reservation = chosen.reservation;
                result.remoteName = chosen.name;
                log.add("Iniciando o envio " + arquivo + " tamanho " + std::to_string(size) +
                        " para " + endpoint.workingFolder + chosen.name);
                delivery = deliver(*session, arquivo, chosen, model::temporaryNameOf(chosen.name),
                                   size, stop, progress, log);
            } catch (const std::exception& e) {
                delivery.outcome.error = e.what();
                delivery.outcome.stopped = stop.stop_requested();
            }
            outcome = delivery.outcome;
            if (outcome.stored) {
                log.add("Envio concluído com sucesso");
            } else {
                log.add("Falha no envio: " + outcome.error);
                removeTemporary(*session, delivery, model::temporaryNameOf(result.remoteName), log);
            }
        }
        if (!outcome.stored)
            log.add("Erro enviado arquivo");
        if (session)
            session->quit();
    }

    if (link.catalog && reservation) {
        if (outcome.stored)
            onCatalog(log, [&] {
                link.catalog->confirm(*reservation, static_cast<std::uint64_t>(size),
                                      sha256OfFile(arquivo), stampOf(clock.now()));
            });
        else
            onCatalog(log, [&] { link.catalog->release(*reservation); });
    }

    if (days > 0) {
        if (!outcome.stored) {
            log.add("Limpeza não executada: o arquivo não chegou inteiro ao servidor");
        } else if (stop.stop_requested()) {
            log.add("Limpeza não executada: o programa está sendo encerrado");
        } else {
            RetentionRequest request{.endpoint = *remote,
                                     .workingFolder = endpoint.workingFolder,
                                     .archiveName = result.remoteName,
                                     .today = today,
                                     .days = days,
                                     .generations = ftp.geracoes,
                                     .bounds = bounds.retention};
            if (link.catalog) {
                onCatalog(log, [&] {
                    request.othersNames = link.catalog->namesOfOthers(link.owner, destination);
                    request.onDeleted = [&](const std::string& name) {
                        onCatalog(log,
                                  [&] { link.catalog->forget(link.owner, destination, name); });
                    };
                });
            }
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
