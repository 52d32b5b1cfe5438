#pragma once

#include "model/job.h"

#include <string>

namespace vardelo::core {

// Whose run it is for everything that follows a job across runs: its health and size history,
// its catalog entries, its metrics, notices and pings. The job row's own rules (status, last-run
// time) still go by the row number the run carries, which is 0 for the command line's runs.
struct RunIdentity {
    std::string id;        // a stored job's number; a described database's is negative
    std::string descricao; // how notices and metrics name it

    bool operator==(const RunIdentity&) const = default;
};

// A stored job is its own: its number and description.
RunIdentity identidadeDoJob(const model::Job& job);

// A database described on the command line: the same protocol, host, port, database and target
// always give the same id, whatever the other values (user, password) and in any process, and a
// different one for anything else that is backed up. The description says what it backs up.
// Takes the job as the run will use it (protocol as its code, target filled in).
RunIdentity identidadeDescrita(const model::Job& job);

} // namespace vardelo::core
