#pragma once

#include "core/command_line.h"
#include "core/run_identity.h"
#include "model/job.h"
#include "platform/clock.h"
#include "store/agenda.h"

#include <filesystem>
#include <optional>

namespace vardelo::core {

// The job of an unattended run (EXECBKP with BDPARANS) from the values on the command line:
// number 0, the protocol word turned into its code, "<data folder>/backup/bkp" when ARQU is empty.
model::Job jobAutonomo(model::Job JobAtual, const std::filesystem::path& pastaDosDados);

// A run of the command line: the job it runs (number 0) and whose run it is.
struct ExecucaoDoComando {
    model::Job job;
    RunIdentity identidade;
};

// The start-of-day run (INICIAREXEC), or nothing when there is none to run today: the stored job
// named by ID (else the values of BDPARANS), as "<its folder>/bkp_iniciar", number 0, unless an
// archive of that name was already published today. A stored job's run is that job's; the
// described database's has its own identity.
std::optional<ExecucaoDoComando> jobDoInicioDoDia(const ParametrosLinha& parametros,
                                                  const model::Job& JobAtual,
                                                  const store::Agenda& agenda,
                                                  const std::filesystem::path& pastaDosDados,
                                                  const platform::LocalTime& agora);

} // namespace vardelo::core
