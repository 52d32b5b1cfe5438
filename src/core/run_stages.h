#pragma once

#include "platform/clock.h"

#include <chrono>
#include <string>

namespace vardelo::backup {
class TMyThread;
}

namespace vardelo::core {

// The database port a run's host test connects to: the job's, else the protocol's default.
int portaDoBanco(int protocolo, const std::string& porta);

// Whether the database host answers: an ICMP echo, or where ICMP cannot be used at all, a TCP
// connection to the database port (made or refused counts as an answer), both within `limite`.
// With the TCP test, nota says so and why, for the run log.
bool testaServidor(const std::string& host, int porta, std::string& nota,
                   std::chrono::milliseconds limite = std::chrono::milliseconds(5000));

// Binds the run's real work: the ICMP host test, the dump stage with the tool folders of the
// current settings, and the off-site copy. Each stage gives up when the run is asked to stop.
void bindRunStages(backup::TMyThread& run, const platform::Clock& clock);

} // namespace vardelo::core
