#include "offsite/limpa_ftp.h"

#include "offsite/ftp_error.h"
#include "offsite/ftp_listing.h"
#include "offsite/ftp_session.h"
#include "offsite/remote_folder.h"
#include "offsite/retention_plan.h"

#include <optional>

namespace vardelo::offsite {

namespace {
constexpr auto retentionReplyTimeout = std::chrono::seconds(60);

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

void openFolder(FtpSession& session, const RetentionRequest& request) {
    session.connect(request.host, portNumber(request.port));
    session.login(request.user, request.password);
    if (const FtpReply cwd = session.command("CWD " + request.workingFolder); !cwd.positive())
        throw FtpError("CWD " + request.workingFolder + " recusado: " + firstLine(cwd.text));
}

// The listing in active mode, else once in passive mode: on the same session when the server
// said no, on a new one when it said nothing (its late answer would be taken for the next one's).
std::string listWithFallback(std::optional<FtpSession>& session, const RetentionRequest& request,
                             FtpLog& log, std::stop_token stop) {
    try {
        return session->list(ListMode::Active, request.activeModeWait);
    } catch (const ActiveModeSilent& silent) {
        log.add(std::string("Listagem em modo ativo sem resposta (") + silent.what() +
                "), usando modo passivo em nova conexão");
        session->drop();
        session.emplace(retentionReplyTimeout, stop);
        openFolder(*session, request);
    } catch (const ActiveModeRefused& refused) {
        log.add(std::string("Listagem em modo ativo recusada (") + refused.what() +
                "), usando modo passivo");
    }
    return session->list(ListMode::Passive);
}

void runRetention(std::optional<FtpSession>& session, const RetentionRequest& request, FtpLog& log,
                  const platform::Clock& clock, std::stop_token stop) {
    openFolder(*session, request);
    const std::string listing = listWithFallback(session, request, log, stop);
    const std::vector<ListingEntry> entries = parseListing(listing, clock.now());
    if (!entries.empty()) {
        log.add("Verificando arquivos para limpeza");
        const RetentionPlan plan =
            planRetention(entries, clock.now(), request.today, request.archiveName, request.days);
        int deleted = 0;
        std::vector<std::string> kept;
        for (const RetentionItem& item : plan.items) {
            if (!item.remove) {
                kept.push_back(item.name);
                continue;
            }
            log.add("Apagando " + item.name);
            if (const FtpReply dele = session->command("DELE " + item.name); !dele.positive())
                throw FtpError("DELE " + item.name + " recusado: " + firstLine(dele.text));
            ++deleted;
        }
        log.add(deleted == 0 ? "Não existem arquivos para limpeza" : "Limpeza efetuada");
        if (!kept.empty()) {
            log.add("Arquivos mantidos");
            for (const std::string& name : kept)
                log.add(name);
        }
    }
    session->quit();
}
} // namespace

void LimpaFtp(const RetentionRequest& request, FtpLog& log, const platform::Clock& clock,
              std::stop_token stop) {
    std::optional<FtpSession> session(std::in_place, retentionReplyTimeout, stop);
    try {
        runRetention(session, request, log, clock, stop);
    } catch (const FtpError&) {
        if (!stop.stop_requested())
            throw;
        log.add("Limpeza interrompida: o programa está sendo encerrado");
    }
}

} // namespace vardelo::offsite
