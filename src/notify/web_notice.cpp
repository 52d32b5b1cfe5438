/*
 * Calls web addresses over HTTP and judges them by the status they answer. chamaUrl posts a notice
 * as JSON; pingaUrl sends a GET, or a POST when it is given a body. Both fill the job's id into
 * the URL, check the scheme, run one CurlEasy transfer that keeps the status line and drops the
 * body, and then pass the handle to confereResposta. The handle must still be alive at that point,
 * because the response code is read from it.
 */
#include "notify/avisos.h"
#include "notify/curl_easy.h"
#include "vardelo/version.h"

#include <algorithm>
#include <memory>

namespace vardelo::notify {

namespace {

// Only the status line is kept of what the server sends, and only so much of it.
constexpr std::size_t kLinhaDeStatus = 256;

// libcurl calls this for each header line. A later status line replaces an earlier one, so after
// "100 Continue" the final answer's line remains. The full size is returned even when the line was
// cut, since a smaller one would abort the transfer.
std::size_t guardaStatus(char* dados, std::size_t tamanho, std::size_t quantos, void* destino) {
    const std::size_t total = tamanho * quantos;
    const std::string linha(dados, std::min(total, kLinhaDeStatus));
    if (linha.starts_with("HTTP/"))
        *static_cast<std::string*>(destino) = linha;
    return total;
}

// Without a write callback libcurl would print the body to standard output; claiming fewer bytes
// than given would fail the transfer.
std::size_t descarta(char*, std::size_t tamanho, std::size_t quantos, void*) {
    return tamanho * quantos;
}

// "HTTP/1.1 500 Erro interno\r\n" gives "Erro interno".
std::string razaoDoStatus(const std::string& linha) {
    const auto primeiro = linha.find(' ');
    // When there is no first space, segundo becomes npos too, so one test covers both. "HTTP/2
    // 204\r\n" has a single space and gives an empty reason.
    const auto segundo = primeiro == std::string::npos ? primeiro : linha.find(' ', primeiro + 1);
    if (segundo == std::string::npos)
        return {};
    std::string razao = linha.substr(segundo + 1);
    while (!razao.empty() && (razao.back() == '\r' || razao.back() == '\n'))
        razao.pop_back();
    return razao;
}

void confereEsquema(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> partes(curl_url(), curl_url_cleanup);
    if (!partes || curl_url_set(partes.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        throw NotifyError("URL sem http:// ou https://");
    char* esquema = nullptr;
    if (curl_url_get(partes.get(), CURLUPART_SCHEME, &esquema, 0) != CURLUE_OK)
        throw NotifyError("URL sem http:// ou https://");
    // Copied so that libcurl's text is freed before the throw below.
    const std::string nome = esquema;
    curl_free(esquema);
    if (nome != "http" && nome != "https")
        throw NotifyError("URL sem http:// ou https://");
}

// Whatever the server answers, the status decides; its reason phrase joins the error.
void confereResposta(CURL* curl, const std::string& status) {
    long codigo = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &codigo);
    // Redirects are not followed here, so a 301 counts as a failure like a 404 or a 500.
    if (codigo >= 300 || codigo < 200) {
        const std::string razao = razaoDoStatus(status);
        throw NotifyError("o servidor respondeu " + std::to_string(codigo) +
                          (razao.empty() ? "" : " " + razao));
    }
}

// Health-check services take a ping's reason only this long (healthchecks.io keeps 10 kB).
constexpr std::size_t kCorpoDoPing = 10000;

} // namespace

// Replaces every "{id}" and goes on after each one, so an inserted id is not searched again. For
// "h/{id}/x" and "7", em is 2, de becomes 6 and the tail "/x" completes "h/7/x".
std::string urlDoJob(const std::string& url, const std::string& idJob) {
    static const std::string marca = "{id}";
    std::string feita;
    std::size_t de = 0;
    for (std::size_t em = url.find(marca); em != std::string::npos; em = url.find(marca, de)) {
        feita += url.substr(de, em - de) + idJob;
        de = em + marca.size();
    }
    return feita + url.substr(de);
}

// Joins description, step and reason with ": ", leaving out an empty description or step together
// with its colon: "Loja" and "disco cheio" without a step give "Loja: disco cheio".
std::string corpoDoPing(const Aviso& aviso) {
    std::string corpo = aviso.descricao.empty() ? "" : aviso.descricao + ": ";
    corpo += aviso.etapa.empty() ? aviso.motivo : aviso.etapa + ": " + aviso.motivo;
    if (corpo.size() > kCorpoDoPing)
        corpo.resize(kCorpoDoPing);
    return corpo;
}

// The address is never part of an error: monitoring services often carry their key in it (in
// the path, the query or the host), so libcurl's plain error texts are used, not its account.
void chamaUrl(const AvisoConfig& config, const Aviso& aviso) {
    const std::string url = urlDoJob(config.url, aviso.idJob);
    // Checked once the id is in, so the URL judged is the one called.
    confereEsquema(url);
    const std::string corpo = jsonDoAviso(aviso);

    CurlEasy transferencia(config.prazo);
    CURL* curl = transferencia.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy the body, so corpo must stay unchanged until executa returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, corpo.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
    curl_slist* cabecalhos =
        curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> lista(cabecalhos,
                                                                            curl_slist_free_all);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lista.get());
    std::string status;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, guardaStatus);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &status);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, descarta);
    transferencia.executa(false);
    // An HTTP error status does not fail the transfer itself, so executa returns normally on a 500
    // and this check is what reports it.
    confereResposta(curl, status);
}

void pingaUrl(const AvisoConfig& config, const std::string& idJob, const std::string& sufixo,
              const std::string& corpo) {
    std::string url = urlDoJob(config.url, idJob);
    confereEsquema(url);
    // "h/abc/" with the suffix "/fail" gives "h/abc/fail", not a double slash. Without a suffix
    // the URL stays as configured.
    if (!sufixo.empty() && url.ends_with('/'))
        url.pop_back();
    url += sufixo;

    CurlEasy transferencia(config.prazo);
    CURL* curl = transferencia.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Declared outside the branch that uses it because the handle keeps the pointer through
    // executa; without a body it stays null.
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> lista(
        corpo.empty() ? nullptr
                      : curl_slist_append(nullptr, "Content-Type: text/plain; charset=utf-8"),
        curl_slist_free_all);
    if (corpo.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, corpo.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lista.get());
    }
    std::string status;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, guardaStatus);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &status);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, descarta);
    transferencia.executa(false);
    confereResposta(curl, status);
}

} // namespace vardelo::notify
