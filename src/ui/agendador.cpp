/*
 * Turns one reading of the local time into the same text forms that job rows hold, so deciding
 * whether a job is due takes only string comparisons.
 */
#include "ui/agendador.h"

namespace vardelo::ui {

std::string mostradata(const platform::LocalTime& agora) {
    static const char* const nomes[] = {"Domingo",      "Segunda-feira", "Terca-feira",
                                        "Quarta-feira", "Quinta-feira",  "Sexta-feira",
                                        "Sabado"};
    return nomes[agora.weekday % 7];
}

MomentoDoTique momentoDoTique(const platform::LocalTime& agora) {
    return {platform::formatDate(agora), mostradata(agora), platform::formatHourMinute(agora)};
}

bool jobDevido(const store::JobRow& job, const MomentoDoTique& momento, bool execucaoEmCurso) {
    // The first ten characters are the date; an empty value stays empty and differs from today, so
    // a daily job without a date still matches.
    const std::string ultimaData = job.DATA_EXECUCAO.substr(0, 10);
    const bool diaConfere =
        (job.DIA == "Diariamente" && ultimaData != momento.hoje) || job.DIA == momento.nomeDia;
    if (!diaConfere || job.HORARIO != momento.agora)
        return false;
    return job.SITUACAO == "N" && !execucaoEmCurso;
}

} // namespace vardelo::ui
