#pragma once

#include "model/job.h"
#include "platform/clock.h"

#include <optional>
#include <string>

namespace vardelo::core {

// Today's weekday name as jobs spell it (no accents).
std::string mostradata(const platform::LocalTime& agora);

// What one scheduler tick compares every job with.
struct MomentoDoTique {
    std::string hoje; // dd/mm/yyyy
    std::string nomeDia;
    std::string agora; // hh:mm
};
MomentoDoTique momentoDoTique(const platform::LocalTime& agora);

// Whether a job is due in this tick: its day rule matches ("Diariamente" or today's weekday
// name), its minute is now, it has not already run at or after that minute today (a run that
// reached the database stamps DATA_EXECUCAO), and no run of it is under way (its SITUACAO is
// "N" and none has been started). So every job runs
// once at its time, a job run by hand earlier in the day still runs at its time, and a run that
// never reached the database is tried again while the minute lasts.
bool jobDevido(const model::Job& job, const std::string& situacao, const MomentoDoTique& momento,
               bool execucaoEmCurso);

// The minute the clock will next start the job, from agora on: today when its time is still to
// come (or is now and it has not run yet), else the next day its rule names; none when the
// clock never will (model::Job::porQueNuncaExecuta).
std::optional<platform::LocalTime> proximaExecucao(const model::Job& job,
                                                   const platform::LocalTime& agora);

// The job's line in the grid's tooltip: why it will never run, else
// "Próxima execução: terça-feira 15/12 23:50".
std::string dicaDaAgenda(const model::Job& job, const platform::LocalTime& agora);

} // namespace vardelo::core
