#pragma once

#include "model/job.h"
#include "platform/clock.h"

#include <optional>
#include <string>

namespace vardelo::core {

// Local wall-clock minutes counted from 1 January 1970, so scheduled minutes, run stamps and the
// clock compare as numbers across days.
using Minuto = long long;

Minuto minutoDe(const platform::LocalTime& t);
// "dd/mm/yyyy hh:mm[:ss]" (DATA_EXECUCAO); none when the text is not one.
std::optional<Minuto> minutoDaDataExecucao(const std::string& texto);
// "yyyy-mm-dd hh:mm[:ss]" (the health table's stamps); none when the text is not one.
std::optional<Minuto> minutoDoCarimbo(const std::string& texto);
// "dd/mm/yyyy hh:mm".
std::string formataMinuto(Minuto minuto);

// The latest minute before antesDe at which the clock would have started the job (its day rule
// and HORARIO, up to a week back); none for a job the clock never starts.
std::optional<Minuto> ultimaOcorrencia(const model::Job& job, Minuto antesDe);

// The run log's first words for a run that makes up for the one of that minute.
std::string textoRecuperada(Minuto agendada);

} // namespace vardelo::core
