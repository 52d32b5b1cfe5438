/*
 * Turns clock readings and two stamp layouts into one count of minutes and back, and searches
 * backwards for a job's latest scheduled minute. Both parsers check the separators, read the
 * numbers through digitos and end in minutoDasPartes, which refuses impossible dates and times.
 * The count treats each day as 1440 minutes of wall-clock time and applies no time zone, so
 * daylight saving changes do not move a scheduled time.
 */
#include "core/missed_runs.h"

#include "core/due_rule.h"

#include <chrono>
#include <cstdio>

namespace vardelo::core {

namespace {

namespace ch = std::chrono;

constexpr Minuto kMinutosPorDia = 24 * 60;

std::optional<Minuto> minutoDasPartes(int ano, int mes, int dia, int hora, int minuto) {
    const ch::year_month_day data{ch::year{ano} / ch::month{static_cast<unsigned>(mes)} /
                                  ch::day{static_cast<unsigned>(dia)}};
    // ok() refuses dates such as 31 February, which have the right digits but no day.
    if (!data.ok() || hora < 0 || hora > 23 || minuto < 0 || minuto > 59)
        return std::nullopt;
    // Whole days since the epoch, then the minutes of the day: 02/01/1970 01:30 is 1 * 1440 + 90 =
    // 1530.
    return static_cast<Minuto>(ch::sys_days{data}.time_since_epoch().count()) * kMinutosPorDia +
           hora * 60 + minuto;
}

// Digits at fixed places only: a stamp another program wrote differently is no stamp.
std::optional<int> digitos(const std::string& texto, std::size_t de, std::size_t quantos) {
    if (texto.size() < de + quantos)
        return std::nullopt;
    int valor = 0;
    for (std::size_t i = de; i < de + quantos; ++i) {
        if (texto[i] < '0' || texto[i] > '9')
            return std::nullopt;
        valor = valor * 10 + (texto[i] - '0');
    }
    return valor;
}

} // namespace

Minuto minutoDe(const platform::LocalTime& t) {
    // A reading that forms no valid date counts as 0, the epoch itself.
    return minutoDasPartes(t.year, t.month, t.day, t.hour, t.minute).value_or(0);
}

std::optional<Minuto> minutoDaDataExecucao(const std::string& texto) {
    // The length is tested first so the fixed positions can be indexed; whatever follows the
    // minutes is ignored.
    if (texto.size() < 16 || texto[2] != '/' || texto[5] != '/' || texto[10] != ' ' ||
        texto[13] != ':')
        return std::nullopt;
    const auto dia = digitos(texto, 0, 2), mes = digitos(texto, 3, 2), ano = digitos(texto, 6, 4),
               hora = digitos(texto, 11, 2), minuto = digitos(texto, 14, 2);
    if (!dia || !mes || !ano || !hora || !minuto)
        return std::nullopt;
    return minutoDasPartes(*ano, *mes, *dia, *hora, *minuto);
}

std::optional<Minuto> minutoDoCarimbo(const std::string& texto) {
    if (texto.size() < 16 || texto[4] != '-' || texto[7] != '-' || texto[10] != ' ' ||
        texto[13] != ':')
        return std::nullopt;
    const auto ano = digitos(texto, 0, 4), mes = digitos(texto, 5, 2), dia = digitos(texto, 8, 2),
               hora = digitos(texto, 11, 2), minuto = digitos(texto, 14, 2);
    if (!dia || !mes || !ano || !hora || !minuto)
        return std::nullopt;
    return minutoDasPartes(*ano, *mes, *dia, *hora, *minuto);
}

std::string formataMinuto(Minuto minuto) {
    // Takes minutes from the epoch on, because / and % round towards zero. 1530 splits into day 1
    // and 90 left over, giving "02/01/1970 01:30".
    const ch::sys_days dia{ch::days{minuto / kMinutosPorDia}};
    const ch::year_month_day data{dia};
    const int resto = static_cast<int>(minuto % kMinutosPorDia);
    char texto[24];
    std::snprintf(texto, sizeof texto, "%02u/%02u/%04d %02d:%02d",
                  static_cast<unsigned>(data.day()), static_cast<unsigned>(data.month()),
                  static_cast<int>(data.year()), resto / 60, resto % 60);
    return texto;
}

std::optional<Minuto> ultimaOcorrencia(const model::Job& job, Minuto antesDe) {
    if (job.porQueNuncaExecuta())
        return std::nullopt;
    const auto hora = digitos(job.HORARIO, 0, 2), minuto = digitos(job.HORARIO, 3, 2);
    if (!hora || !minuto)
        return std::nullopt;
    const Minuto hoje = antesDe / kMinutosPorDia;
    // Eight days are tried, not seven: for a Monday 22:00 job asked about on Monday at 10:00,
    // today's time is still ahead and the answer is last Monday, 7 days back.
    for (Minuto atras = 0; atras <= 7; ++atras) {
        const Minuto dia = hoje - atras;
        const Minuto quando = dia * kMinutosPorDia + *hora * 60 + *minuto;
        // The minute antesDe itself is excluded, so a run due right then is not taken for a past
        // one.
        if (quando >= antesDe)
            continue;
        platform::LocalTime data;
        data.weekday = static_cast<int>(
            ch::weekday{ch::sys_days{ch::days{static_cast<int>(dia)}}}.c_encoding());
        // Days are tried newest first, so the first match is the latest occurrence.
        if (job.DIA == "Diariamente" || job.DIA == mostradata(data))
            return quando;
    }
    return std::nullopt;
}

std::string textoRecuperada(Minuto agendada) {
    return "Execução recuperada (agendada para " + formataMinuto(agendada) + ")";
}

} // namespace vardelo::core
