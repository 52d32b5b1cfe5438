#include "notify/curl_easy.h"

#include "notify/avisos.h"
#include "vardelo/version.h"

#include <mutex>

namespace vardelo::notify {

CurlEasy::CurlEasy(std::chrono::milliseconds prazo) : prazo_(prazo) {
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl_ = curl_easy_init();
    if (!curl_)
        throw NotifyError("não foi possível preparar a conexão");
    const long ms = static_cast<long>(prazo.count());
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, ms);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, ms);
    // Runs on a run's own thread: no signals for the name lookup's time-out.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, erro_);
    // Monitoring services show who called; a web server's log tells the program's calls apart.
    curl_easy_setopt(curl_, CURLOPT_USERAGENT, "Vardelo-Backup/" VARDELO_VERSION);
}

CurlEasy::~CurlEasy() {
    curl_easy_cleanup(curl_);
}

void CurlEasy::executa(bool detalhado) {
    erro_[0] = '\0';
    const CURLcode codigo = curl_easy_perform(curl_);
    if (codigo == CURLE_OK)
        return;
    if (codigo == CURLE_OPERATION_TIMEDOUT) {
        const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(prazo_).count();
        throw NotifyError("prazo de " + std::to_string(segundos) + " s esgotado");
    }
    throw NotifyError(detalhado && erro_[0] != '\0' ? std::string(erro_)
                                                    : std::string(curl_easy_strerror(codigo)));
}

} // namespace vardelo::notify
