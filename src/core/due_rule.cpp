/*
 * Turns the local time into the texts jobs are stored with and decides by comparing them whether a
 * job starts in this tick. Since the minute must match exactly, a job is due only in ticks that
 * fall within it.
 */
#include "core/due_rule.h"

namespace vardelo::core {

std::string mostradata(const platform::LocalTime& agora) {
    static const char* const nomes[] = {"Domingo",      "Segunda-feira", "Terca-feira",
                                        "Quarta-feira", "Quinta-feira",  "Sexta-feira",
                                        "Sabado"};
    return nomes[agora.weekday % 7];
}

MomentoDoTique momentoDoTique(const platform::LocalTime& agora) {
    return {platform::formatDate(agora), mostradata(agora), platform::formatHourMinute(agora)};
}

namespace {

// DATA_EXECUCAO is "dd/mm/yyyy hh:mm:ss"; its date and minute compare as texts of fixed width.
bool jaExecutouNoHorario(const model::Job& job, const MomentoDoTique& momento) {
    // For a job at 22:00, a run today at 09:30 compares lower and does not block it, while one at
    // 22:00:05 does for the rest of that minute. An empty or short stamp counts as never run.
    const std::string& ultima = job.DATA_EXECUCAO;
    if (ultima.size() < 16 || ultima.compare(0, 10, momento.hoje) != 0)
        return false;
    return ultima.substr(11, 5) >= job.HORARIO;
}

} // namespace

bool jobDevido(const model::Job& job, const std::string& situacao, const MomentoDoTique& momento,
               bool execucaoEmCurso) {
    const bool diaConfere = job.DIA == "Diariamente" || job.DIA == momento.nomeDia;
    if (!diaConfere || job.HORARIO != momento.agora)
        return false;
    if (jaExecutouNoHorario(job, momento))
        return false;
    return situacao == "N" && !execucaoEmCurso;
}

} // namespace vardelo::core
