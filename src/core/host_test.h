#pragma once

#include "model/database_kind.h"

#include <chrono>
#include <optional>
#include <string>

namespace vardelo::core {

// The database port a run's host test connects to: the job's, else the kind's engine's default
// (Firebird's for a kind without an engine).
int portaDoBanco(std::optional<model::DatabaseKind> tipo, const std::string& porta);

// Whether the database host answers: an ICMP echo, or where ICMP cannot be used at all, a TCP
// connection to the database port (made or refused counts as an answer), both within `limite`.
// With the TCP test, nota says so and why, for the run log.
bool testaServidor(const std::string& host, int porta, std::string& nota,
                   std::chrono::milliseconds limite = std::chrono::milliseconds(5000));

} // namespace vardelo::core
