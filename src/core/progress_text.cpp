/*
 * Turns a run's progress report into a short Portuguese phrase and decides which phrases are worth
 * printing as lines. textoDoProgresso chooses the wording by step and takes sizes, times and
 * shares from small helpers that cut rather than round. LinhasDeProgresso calls it only for
 * reports it lets through, and remembers the last line given per run id.
 */
#include "core/progress_text.h"

#include <cmath>
#include <cstdio>

namespace vardelo::core {

namespace {

// Cuts instead of rounding, so a figure does not run ahead of the work: 9.99 gives "9,9". From 10
// up the decimal goes, so 35.8 gives "35".
std::string decimal(double value) {
    char text[32];
    if (value >= 10)
        std::snprintf(text, sizeof text, "%.0f", std::floor(value));
    else
        std::snprintf(text, sizeof text, "%.1f", std::floor(value * 10) / 10);
    std::string result = text;
    for (char& c : result)
        if (c == '.')
            c = ',';
    return result;
}

// The result starts with a space so callers can append it directly, and is empty while the total
// is 0. A fraction of 0.999 shows as 99 %.
std::string percentual(const RunProgress& progress) {
    const auto fracao = fracaoDoProgresso(progress);
    return fracao ? " " + std::to_string(static_cast<int>(*fracao * 100)) + " %" : std::string();
}

std::string duracao(std::chrono::milliseconds tempo) {
    const long long segundos = tempo.count() / 1000;
    if (segundos < 60)
        return std::to_string(segundos) + " s";
    return std::to_string(segundos / 60) + " min " + std::to_string(segundos % 60) + " s";
}

} // namespace

std::string megabytes(double bytes) {
    return decimal(bytes / 1e6) + " MB";
}

std::optional<double> fracaoDoProgresso(const RunProgress& progress) {
    if (progress.total == 0)
        return std::nullopt;
    // A zero total has already returned, so the division is defined; a done that has passed its
    // total is held at 1.
    const double fracao = static_cast<double>(progress.done) / static_cast<double>(progress.total);
    return fracao < 0 ? 0 : fracao > 1 ? 1 : fracao;
}

std::string textoDoProgresso(const std::string& nome, const RunProgress& progress) {
    std::string texto;
    switch (progress.step) {
    case model::Step::Start:
        texto = "iniciando";
        break;
    case model::Step::HostTest:
        texto = "testando o servidor";
        break;
    case model::Step::Dump:
        texto = "extraindo dados";
        if (progress.done > 0)
            texto += ", " + megabytes(static_cast<double>(progress.done)) + " em " +
                     duracao(progress.elapsed);
        break;
    case model::Step::Pack:
        texto = "compactando" + percentual(progress);
        break;
    case model::Step::Verify:
        texto = "verificando" + percentual(progress);
        break;
    case model::Step::Publish:
        texto = "publicando o arquivo";
        break;
    case model::Step::Send:
        texto = "enviando";
        if (progress.total > 0) {
            // total is above 0 here, so percentual returns text and substr(1) only drops its
            // leading space: 120 MB of 900 MB gives "(13 %)".
            texto += " " + megabytes(static_cast<double>(progress.done)) + " de " +
                     megabytes(static_cast<double>(progress.total)) + " (" +
                     percentual(progress).substr(1) + ")";
            if (progress.bytesPerSecond > 0)
                texto += ", " + megabytes(progress.bytesPerSecond) + "/s";
        }
        break;
    case model::Step::Retain:
        texto = "limpando cópias antigas";
        break;
    case model::Step::Drill:
        texto = "conferindo por restauração" + (progress.total > 0 ? percentual(progress) : "");
        break;
    case model::Step::LocalRetain:
        texto = "limpando arquivos antigos";
        break;
    case model::Step::Notify:
        texto = "enviando avisos";
        break;
    }
    return nome + ": " + texto;
}

LinhasDeProgresso::LinhasDeProgresso(std::chrono::seconds intervalo, Agora agora)
    : intervalo_(intervalo), agora_(std::move(agora)) {}

std::optional<std::string> LinhasDeProgresso::linha(const std::string& id, const std::string& nome,
                                                    const RunProgress& progress) {
    const auto agora = agora_();
    const bool comTotal = progress.total > 0;
    auto it = ultimas_.find(id);
    // With a 10 s interval, a report 4 s after the last line is dropped and one at exactly 10 s is
    // printed. false >= true fails, so a size that becomes known prints at once.
    if (it != ultimas_.end() && it->second.step == progress.step &&
        it->second.comTotal >= comTotal && agora - it->second.quando < intervalo_)
        return std::nullopt;
    // Written only when a line goes out, so dropped reports do not postpone the next one.
    ultimas_[id] = {progress.step, comTotal, agora};
    return textoDoProgresso(nome, progress);
}

void LinhasDeProgresso::termina(const std::string& id) {
    ultimas_.erase(id);
}

} // namespace vardelo::core
