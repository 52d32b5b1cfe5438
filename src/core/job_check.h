#pragma once

#include "store/job_row.h"

#include <optional>
#include <string>

namespace vardelo::core {

// A stored value a run cannot start with, named by its column so the user can mend it.
struct JobProblem {
    std::string field;   // the column, e.g. "PROTOCOLO"
    std::string message; // "PROTOCOLO: \"x\" não é um número inteiro válido"

    bool operator==(const JobProblem&) const = default;
};

// The job's values converted as a run needs them.
struct CheckedJob {
    int id = 0;
    int protocolo = 0;
};

// Checks the fields a run converts (ID, PROTOCOLO, PORTA); the first bad one is reported. Day and
// time are not checked here: a job whose day or time has another form simply never falls due.
std::optional<JobProblem> problemaDoJob(const store::JobRow& job);

// The converted values; throws store::ConversionError naming the field.
CheckedJob converteJob(const store::JobRow& job);

} // namespace vardelo::core
