/*
 * Checks that a job's numeric columns hold integers before a run converts them. problemaDoJob
 * reports the first bad column, and converteJob turns that report into an exception or returns the
 * numbers.
 */
#include "core/job_check.h"

#include "store/strict_int.h"

namespace vardelo::core {

namespace {

std::optional<JobProblem> inteiro(const char* field, const std::string& value, bool emptyAllowed) {
    // An empty value passes only where the caller allows it, as for the port.
    if (emptyAllowed && value.empty())
        return std::nullopt;
    if (store::TryStrToInt(value))
        return std::nullopt;
    return JobProblem{field, std::string(field) + ": \"" + value +
                                 "\" não é um número inteiro válido"};
}

} // namespace

std::optional<JobProblem> problemaDoJob(const store::JobRow& job) {
    if (auto problem = inteiro("ID", job.ID, false))
        return problem;
    if (auto problem = inteiro("PROTOCOLO", job.PROTOCOLO, false))
        return problem;
    // An empty port lets the tool use its own default.
    return inteiro("PORTA", job.PORTA, true);
}

CheckedJob converteJob(const store::JobRow& job) {
    // Checking first makes the error carry the message that names the column.
    if (std::optional<JobProblem> problem = problemaDoJob(job))
        throw store::ConversionError(problem->message);
    return {store::StrToInt(job.ID), store::StrToInt(job.PROTOCOLO)};
}

} // namespace vardelo::core
