#include "offsite/limpa_ftp.h"

#include "offsite/ftp_error.h"
#include "offsite/ftp_listing.h"
#include "offsite/ftp_session.h"
#include "offsite/remote_folder.h"
#include "offsite/retention_plan.h"

namespace vardelo::offsite {

namespace {
constexpr auto retentionReplyTimeout = std::chrono::seconds(60);

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

std::string listWithFallback(FtpSession& session, FtpLog& log) {
    try {
        return session.list(ListMode::Active);
    } catch (const ActiveModeRefused& refused) {
        log.add(std::string("Listagem em modo ativo recusada (") + refused.what() +
                "), usando modo passivo");
        return session.list(ListMode::Passive);
    }
}

void runRetention(FtpSession& session, const RetentionRequest& request, FtpLog& log,
                  const platform::Clock& clock) {
    const int port = portNumber(request.port);
    session.connect(request.host, port);
    session.login(request.user, request.password);
    if (const FtpReply cwd = session.command("CWD " + request.workingFolder); !cwd.positive())
        throw FtpError("CWD " + request.workingFolder + " recusado: " + firstLine(cwd.text));
    const std::string listing = listWithFallback(session, log);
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
            if (const FtpReply dele = session.command("DELE " + item.name); !dele.positive())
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
    session.quit();
}
} // namespace

void LimpaFtp(const RetentionRequest& request, FtpLog& log, const platform::Clock& clock,
              std::stop_token stop) {
    FtpSession session(retentionReplyTimeout, stop);
    try {
        runRetention(session, request, log, clock);
    } catch (const FtpError&) {
        if (!session.stopRequested())
            throw;
        log.add("Limpeza interrompida: o programa está sendo encerrado");
    }
}

} // namespace vardelo::offsite
