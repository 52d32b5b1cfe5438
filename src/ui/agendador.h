#pragma once

#include "platform/clock.h"
#include "store/job_row.h"

#include <string>

namespace vardelo::ui {

// Today's weekday name as jobs spell it (no accents).
std::string mostradata(const platform::LocalTime& agora);

// What one scheduler tick compares every job with.
struct MomentoDoTique {
    std::string hoje; // dd/mm/yyyy
    std::string nomeDia;
    std::string agora; // hh:mm
};
MomentoDoTique momentoDoTique(const platform::LocalTime& agora);

// Whether a job is due in this tick: its day rule matches (a daily job that
// has not yet reached extraction today, or today's weekday name), its minute
// is now, and no run of it is under way.
bool jobDevido(const store::JobRow& job, const MomentoDoTique& momento, bool execucaoEmCurso);

} // namespace vardelo::ui
