#pragma once

#include <chrono>
#include <string>

namespace vardelo::core {

// The database port a run's host test connects to: the job's, else the protocol's default.
int portaDoBanco(int protocolo, const std::string& porta);

// Whether the database host answers: an ICMP echo, or where ICMP cannot be used at all, a TCP
// connection to the database port (made or refused counts as an answer), both within `limite`.
// With the TCP test, nota says so and why, for the run log.
bool testaServidor(const std::string& host, int porta, std::string& nota,
                   std::chrono::milliseconds limite = std::chrono::milliseconds(5000));

} // namespace vardelo::core
