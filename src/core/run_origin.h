#pragma once

#include <string_view>

namespace vardelo::core {

// What started a run, as its history shows it.
enum class Origem { Agendada, Manual, Recuperada, LinhaDeComando };

constexpr std::string_view textoDaOrigem(Origem origem) {
    switch (origem) {
    case Origem::Agendada:
        return "agendada";
    case Origem::Recuperada:
        return "recuperada";
    case Origem::LinhaDeComando:
        return "linha de comando";
    case Origem::Manual:
        break;
    }
    return "manual";
}

} // namespace vardelo::core
