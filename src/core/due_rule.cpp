#include "core/due_rule.h"

#include <chrono>
#include <cstdio>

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

std::optional<platform::LocalTime> proximaExecucao(const model::Job& job,
                                                   const platform::LocalTime& agora) {
    if (job.porQueNuncaExecuta())
        return std::nullopt;
    const MomentoDoTique momento = momentoDoTique(agora);
    const bool aindaHoje = job.HORARIO > momento.agora ||
                           (job.HORARIO == momento.agora && !jaExecutouNoHorario(job, momento));
    namespace ch = std::chrono;
    const ch::sys_days hoje{ch::year{agora.year} / agora.month / agora.day};
    for (int dias = aindaHoje ? 0 : 1; dias <= 7; ++dias) {
        const ch::year_month_day data{hoje + ch::days{dias}};
        platform::LocalTime quando;
        quando.year = static_cast<int>(data.year());
        quando.month = static_cast<int>(static_cast<unsigned>(data.month()));
        quando.day = static_cast<int>(static_cast<unsigned>(data.day()));
        quando.weekday = static_cast<int>(ch::weekday{ch::sys_days{data}}.c_encoding());
        if (job.DIA != "Diariamente" && job.DIA != mostradata(quando))
            continue;
        quando.hour = std::stoi(job.HORARIO.substr(0, 2));
        quando.minute = std::stoi(job.HORARIO.substr(3, 2));
        return quando;
    }
    return std::nullopt;
}

std::string dicaDaAgenda(const model::Job& job, const platform::LocalTime& agora) {
    if (std::optional<std::string> nunca = job.porQueNuncaExecuta())
        return *nunca;
    const std::optional<platform::LocalTime> quando = proximaExecucao(job, agora);
    if (!quando)
        return {};
    static const char* const nomes[] = {"domingo",      "segunda-feira", "terça-feira",
                                        "quarta-feira", "quinta-feira",  "sexta-feira",
                                        "sábado"};
    char data[16];
    std::snprintf(data, sizeof data, " %02d/%02d ", quando->day, quando->month);
    return std::string("Próxima execução: ") + nomes[quando->weekday % 7] + data +
           platform::formatHourMinute(*quando);
}

} // namespace vardelo::core
