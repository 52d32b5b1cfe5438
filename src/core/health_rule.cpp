/*
 * Judges a job by its health row and the current time, and writes the texts shown beside the mark.
 * Moments travel as 19-character stamps: carimboSaude writes them, segundosDoCarimbo checks them
 * and turns them into seconds, and avaliaSaude compares those with a limit that depends on the
 * job's schedule. Nothing here keeps state.
 */
#include "core/health_rule.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>

namespace vardelo::core {

namespace {

constexpr long long kHora = 3600;
// A day plus two hours of slack; the weekly limit below is a week plus one day.
constexpr long long kLimiteDiario = 26 * kHora;
constexpr long long kLimiteSemanal = 8 * 24 * kHora;

long long segundos(const platform::LocalTime& t) {
    using namespace std::chrono;
    // The fields are taken as they stand, with no time zone, so the result is good for differences
    // between two such times.
    const sys_days dia{year{t.year} / month{static_cast<unsigned>(t.month)} /
                       day{static_cast<unsigned>(t.day)}};
    return static_cast<long long>(dia.time_since_epoch().count()) * 24 * kHora + t.hour * kHora +
           t.minute * 60LL + t.second;
}

// "yyyy-mm-dd hh:mm:ss" as the window writes dates: "dd/mm/yyyy hh:mm:ss".
std::string paraExibir(const std::string& carimbo) {
    // Length is the one thing checked; a text of another length is shown unchanged.
    if (carimbo.size() != 19)
        return carimbo;
    return carimbo.substr(8, 2) + "/" + carimbo.substr(5, 2) + "/" + carimbo.substr(0, 4) +
           carimbo.substr(10);
}

std::string dicaDe(const store::JobHealth& saude) {
    std::string dica =
        "Último backup bom: " +
        (saude.ultimoSucesso.empty() ? std::string("nenhum") : paraExibir(saude.ultimoSucesso));
    if (!saude.ultimaFalha.empty())
        dica += "\nÚltima falha: " + paraExibir(saude.ultimaFalha) + " (" + saude.etapaFalha +
                "): " + saude.motivoFalha;
    return dica;
}

std::string medidasDe(const store::JobHealth& saude) {
    std::string medidas;
    if (!saude.ultimaConferencia.empty())
        medidas = "Última conferência por restauração: " + paraExibir(saude.ultimaConferencia) +
                  (saude.conferenciaOk ? " (iguais à origem)" : " (falhou)");
    // The line break goes in only when the drill's line comes before it.
    if (saude.ultimoArquivoBytes > 0)
        medidas += (medidas.empty() ? "" : "\n") + std::string("Último arquivo: ") +
                   tamanhoParaExibir(saude.ultimoArquivoBytes);
    return medidas;
}

} // namespace

std::string tamanhoParaExibir(std::uint64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    const char* unidades[] = {"KB", "MB", "GB", "TB"};
    double valor = static_cast<double>(bytes) / 1024;
    std::size_t unidade = 0;
    // Stops at the last unit, so 2048 TB reads "2048,0 TB". 12800 bytes take no turn of the loop:
    // 12800 / 1024 gives "12,5 KB".
    while (valor >= 1024 && unidade + 1 < std::size(unidades)) {
        valor /= 1024;
        ++unidade;
    }
    char texto[32];
    std::snprintf(texto, sizeof texto, "%.1f %s", valor, unidades[unidade]);
    std::string resultado = texto;
    std::replace(resultado.begin(), resultado.end(), '.', ',');
    return resultado;
}

std::string carimboSaude(const platform::LocalTime& t) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return texto;
}

std::optional<long long> segundosDoCarimbo(const std::string& carimbo) {
    platform::LocalTime t;
    char resto = 0;
    // Exactly six matches means nothing followed the seconds: "2024-1-05 10:00:00x" has 19
    // characters but matches seven.
    if (carimbo.size() != 19 ||
        std::sscanf(carimbo.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.year, &t.month, &t.day,
                    &t.hour, &t.minute, &t.second, &resto) != 6)
        return std::nullopt;
    const std::chrono::year_month_day data{std::chrono::year{t.year} /
                                           std::chrono::month{static_cast<unsigned>(t.month)} /
                                           std::chrono::day{static_cast<unsigned>(t.day)}};
    // %2d accepts a sign, hence the tests for negative values; ok() refuses dates such as 30
    // February.
    if (!data.ok() || t.hour > 23 || t.minute > 59 || t.second > 59 || t.hour < 0 || t.minute < 0 ||
        t.second < 0)
        return std::nullopt;
    return segundos(t);
}

Atencao avaliaSaude(const model::Job& job, const std::optional<store::JobHealth>& saude,
                    const platform::LocalTime& agora) {
    if (!saude)
        return {};
    Atencao atencao;
    atencao.dica = dicaDe(*saude);
    atencao.medidas = medidasDe(*saude);
    // A failed last run settles the matter whatever the age of the last good backup; the texts are
    // already filled in.
    if (saude->ultimaFalhou) {
        atencao.precisa = true;
        return atencao;
    }
    const std::string& desde = saude->ultimoSucesso.empty() ? saude->desde : saude->ultimoSucesso;
    const std::optional<long long> referencia = segundosDoCarimbo(desde);
    // Without a readable starting moment the texts are given but no mark.
    if (!referencia)
        return atencao;
    const long long limite = job.DIA == "Diariamente" ? kLimiteDiario : kLimiteSemanal;
    // A daily job last good on 2024-05-01 at 22:00:00 is marked once 2024-05-03 00:00:00 has
    // passed; exactly 26 h is still within the limit.
    atencao.precisa = segundos(agora) - *referencia > limite;
    return atencao;
}

} // namespace vardelo::core
