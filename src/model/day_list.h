#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vardelo::model {

// The days a job can run on, as the clock compares them and the store keeps them (no accents),
// in the editor's order.
inline constexpr std::array<std::string_view, 8> kDiasDaLista = {
    "Diariamente",  "Domingo",      "Segunda-feira", "Terca-feira",
    "Quarta-feira", "Quinta-feira", "Sexta-feira",   "Sabado"};

// The list's item that the text names, whatever its case and accents and with blanks around it
// ignored ("Terça-feira", "TERCA-FEIRA" give "Terca-feira"); none for anything else ("ter").
std::optional<std::string> diaDaLista(std::string_view texto);

// Whether the text is a time the clock can meet: "hh:mm" from 00:00 to 23:59.
bool horarioValido(std::string_view texto);

} // namespace vardelo::model
