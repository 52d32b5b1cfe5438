#include "offsite/limpa_ftp.h"

#include "offsite/ftp_error.h"
#include "offsite/ftp_listing.h"
#include "offsite/retention_plan.h"

#include <optional>

namespace vardelo::offsite {

namespace {

void openFolder(RemoteSession& session, const RetentionRequest& request) {
    session.open();
    session.enterFolder(request.workingFolder, false);
}

// The listing in active mode, else once in passive mode: on the same session when the server
// said no, on a new one when it said nothing (its late answer would be taken for the next one's).
// FTPS lists in passive mode only: libcurl 7.88 cannot start TLS on a data connection it
// accepted ("sa_addr inet_ntop() failed"), so active mode would fail every time. SFTP has one
// mode.
std::string listWithFallback(std::optional<RemoteSession>& session, const RetentionRequest& request,
                             FtpLog& log, std::stop_token stop) {
    if (request.endpoint.transport != Transport::Ftp)
        return session->list(ListMode::Passive);
    try {
        return session->list(ListMode::Active);
    } catch (const ActiveModeSilent& silent) {
        log.add(std::string("Listagem em modo ativo sem resposta (") + silent.what() +
                "), usando modo passivo em nova conexão");
        session.reset();
        session.emplace(request.endpoint, request.bounds, stop);
        openFolder(*session, request);
    } catch (const ActiveModeRefused& refused) {
        log.add(std::string("Listagem em modo ativo recusada (") + refused.what() +
                "), usando modo passivo");
    }
    return session->list(ListMode::Passive);
}

// What the generations kept past the daily window says why; every other kept name is bare.
std::string keptLine(const RetentionItem& item) {
    if (!keptByGenerations(item.reason))
        return item.name;
    return item.name + " (" + std::string(reasonText(item.reason)) + ")";
}

void runRetention(const RetentionRequest& request, FtpLog& log, const platform::Clock& clock,
                  std::stop_token stop, std::vector<std::string>& problems) {
    std::optional<RemoteSession> session(std::in_place, request.endpoint, request.bounds, stop);
    openFolder(*session, request);
    const std::string listing = listWithFallback(session, request, log, stop);
    const std::vector<ListingEntry> entries = parseListing(listing, clock.now());
    if (entries.empty()) {
        session->quit();
        return;
    }
    log.add("Verificando arquivos para limpeza");
    const RetentionPlan plan = planRetention(
        entries, request.today, request.archiveName,
        RetentionRules::remote(request.days, request.generations), request.othersNames);
    int deleted = 0, refused = 0;
    std::vector<std::string> kept;
    for (const RetentionItem& item : plan.items) {
        if (!item.remove) {
            kept.push_back(keptLine(item));
            continue;
        }
        log.add("Apagando " + item.name);
        if (const auto refusal = session->remove(item.name)) {
            log.add("Não foi possível apagar " + item.name + ": " + *refusal);
            problems.push_back("Não foi possível apagar " + item.name + ": " + *refusal);
            ++refused;
        } else {
            ++deleted;
            if (request.onDeleted)
                request.onDeleted(item.name);
        }
    }
    if (deleted > 0)
        log.add("Limpeza efetuada");
    if (refused > 0)
        log.add("Limpeza incompleta: " + std::to_string(refused) + " arquivo(s) não apagado(s)");
    if (deleted == 0 && refused == 0)
        log.add("Não existem arquivos para limpeza");
    if (!kept.empty()) {
        log.add("Arquivos mantidos");
        for (const std::string& name : kept)
            log.add(name);
    }
    session->quit();
}

} // namespace

std::vector<std::string> LimpaFtp(const RetentionRequest& request, FtpLog& log,
                                  const platform::Clock& clock, std::stop_token stop) {
    std::vector<std::string> problems;
    try {
        runRetention(request, log, clock, stop, problems);
    } catch (const FtpError& e) {
        if (stop.stop_requested()) {
            log.add("Limpeza interrompida: o programa está sendo encerrado");
        } else {
            log.add(std::string("Erro na limpeza: ") + e.what());
            problems.push_back(std::string("Erro na limpeza: ") + e.what());
        }
    }
    return problems;
}

} // namespace vardelo::offsite
