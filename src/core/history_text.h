#pragma once

#include "store/run_history.h"

#include <string>

namespace vardelo::core {

// One run of a job's history as its window shows it, one text per column.
struct LinhaDoHistorico {
    std::string inicio;      // dd/mm/aaaa hh:mm:ss
    std::string duracao;     // "42 s", "3 min 05 s", "1 h 02 min"
    std::string resultado;   // as kept
    std::string motivo;      // empty when none
    std::string tamanho;     // the archive's size, "—" when none was published
    std::string destino;     // "—" when not sent
    std::string origem;      // agendada, manual, recuperada, linha de comando
    std::string conferencia; // "—" when no drill ran

    bool operator==(const LinhaDoHistorico&) const = default;
};

LinhaDoHistorico linhaDoHistorico(const store::RunHistoryEntry& entrada);

} // namespace vardelo::core
