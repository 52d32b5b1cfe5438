/*
 * Words two status lines, the next scheduled run and the last ended one. Each makes one pass over
 * its list to pick a single record, then describes that record's date relative to agora, counted
 * in calendar days. The current time comes in as an argument, so the choice and the wording use
 * the same moment.
 */
#include "core/tray_lines.h"

#include "core/due_rule.h"
#include "core/health.h"

#include <chrono>
#include <cstdio>
#include <tuple>

namespace vardelo::core {

namespace {

// Days on one continuous count, so a subtraction crosses month and year ends: 1 March 2023 minus
// 28 February 2023 is 1.
std::chrono::sys_days diaDe(int ano, int mes, int dia) {
    using namespace std::chrono;
    return sys_days(year_month_day(year(ano), month(static_cast<unsigned>(mes)),
                                   day(static_cast<unsigned>(dia))));
}

// The remainders hold each number to two digits, so the text and its terminator fit the buffer.
std::string horaMinuto(int hora, int minuto) {
    char texto[8];
    std::snprintf(texto, sizeof texto, "%02d:%02d", hora % 100, minuto % 100);
    return texto;
}

std::string diaDoProximo(const platform::LocalTime& quando, const platform::LocalTime& agora) {
    static const char* const nomes[] = {"domingo",      "segunda-feira", "terça-feira",
                                        "quarta-feira", "quinta-feira",  "sexta-feira",
                                        "sábado"};
    // Dates are compared, not elapsed hours: from 23:50 to a run at 00:10 is one day, hence
    // "amanhã".
    const auto dias =
        (diaDe(quando.year, quando.month, quando.day) - diaDe(agora.year, agora.month, agora.day))
            .count();
    if (dias == 0)
        return "hoje";
    if (dias == 1)
        return "amanhã";
    char data[8];
    std::snprintf(data, sizeof data, "%02d/%02d", quando.day % 100, quando.month % 100);
    // The table starts on Sunday, so weekday has to count from Sunday as 0; the remainder keeps
    // the index inside the seven names.
    return std::string(nomes[quando.weekday % 7]) + " " + data;
}

// "yyyy-mm-dd hh:mm:ss" against today; the stamp as it is when it is not one.
std::string quandoFoi(const std::string& carimbo, const platform::LocalTime& agora) {
    int ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0;
    // Six numbers read are not enough, the date must also exist: "2024-02-30 10:00:00" fails ok()
    // and is returned unchanged.
    if (std::sscanf(carimbo.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &ano, &mes, &dia, &hora, &minuto,
                    &segundo) != 6 ||
        !std::chrono::year_month_day(std::chrono::year(ano),
                                     std::chrono::month(static_cast<unsigned>(mes)),
                                     std::chrono::day(static_cast<unsigned>(dia)))
             .ok())
        return carimbo;
    // Subtracted the other way round from diaDoProximo, so past days are positive. A stamp dated
    // after today gives a negative count and gets the full date.
    const auto dias = (diaDe(agora.year, agora.month, agora.day) - diaDe(ano, mes, dia)).count();
    if (dias == 0)
        return "hoje " + horaMinuto(hora, minuto);
    if (dias == 1)
        return "ontem " + horaMinuto(hora, minuto);
    char data[16];
    std::snprintf(data, sizeof data, "%02d/%02d/%04d ", dia % 100, mes % 100, ano % 10000);
    return data + horaMinuto(hora, minuto);
}

std::string resultadoNaFrase(const std::string& resultado) {
    if (resultado == resultados::kSucesso)
        return "sucesso";
    if (resultado == resultados::kFalha)
        return "falha";
    if (resultado == resultados::kAtencao)
        return "atenção";
    return resultado;
}

} // namespace

std::string linhaDoProximo(const std::vector<model::Job>& jobs, const platform::LocalTime& agora) {
    const model::Job* primeiro = nullptr;
    platform::LocalTime quando;
    for (const model::Job& job : jobs) {
        const std::optional<platform::LocalTime> proxima = proximaExecucao(job, agora);
        if (!proxima)
            continue;
        // std::tie compares the fields from year down to minute. Seconds are left out, so two runs
        // in the same minute are equal and the strict comparison below keeps the job that comes
        // first in the table.
        const auto chave = [](const platform::LocalTime& t) {
            return std::tie(t.year, t.month, t.day, t.hour, t.minute);
        };
        if (!primeiro || chave(*proxima) < chave(quando)) {
            primeiro = &job;
            quando = *proxima;
        }
    }
    if (!primeiro)
        return "Próximo: nenhum agendamento";
    return "Próximo: " + primeiro->DESCRICAO + ", " + diaDoProximo(quando, agora) + " " +
           horaMinuto(quando.hour, quando.minute);
}

std::string linhaDoUltimo(const std::vector<UltimaExecucao>& ultimas,
                          const platform::LocalTime& agora) {
    const UltimaExecucao* ultima = nullptr;
    // The highest ordem decides, not the start time, so a long run that began earlier can still be
    // the one shown.
    for (const UltimaExecucao& candidata : ultimas)
        if (!ultima || candidata.execucao.ordem > ultima->execucao.ordem)
            ultima = &candidata;
    if (!ultima)
        return "Último: nenhuma execução";
    return "Último: " + ultima->descricao + ", " + resultadoNaFrase(ultima->execucao.resultado) +
           ", " + quandoFoi(ultima->execucao.inicio, agora);
}

} // namespace vardelo::core
