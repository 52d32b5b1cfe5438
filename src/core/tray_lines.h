#pragma once

#include "model/job.h"
#include "platform/clock.h"
#include "store/run_history.h"

#include <optional>
#include <string>
#include <vector>

namespace vardelo::core {

// "Próximo: <descrição>, <dia> <hh:mm>": the job the clock starts first from agora on (the
// first in the table when two share the minute), by the scheduler's own rule; <dia> is "hoje",
// "amanhã" or the weekday and date. "Próximo: nenhum agendamento" when the clock starts none.
std::string linhaDoProximo(const std::vector<model::Job>& jobs, const platform::LocalTime& agora);

// A job's newest ended run, for the last-result line.
struct UltimaExecucao {
    std::string descricao;
    store::RunHistoryEntry execucao;
};

// "Último: <descrição>, <resultado>, <quando>": the run that ended last among ultimas (the
// last written);
// <quando> is "hoje hh:mm", "ontem hh:mm" or "dd/mm/aaaa hh:mm". "Último: nenhuma execução"
// when there is none.
std::string linhaDoUltimo(const std::vector<UltimaExecucao>& ultimas,
                          const platform::LocalTime& agora);

} // namespace vardelo::core
