#pragma once

#include "model/job.h"
#include "platform/clock.h"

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

} // namespace vardelo::core
