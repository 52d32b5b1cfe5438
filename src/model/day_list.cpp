#include "model/day_list.h"

namespace vardelo::model {

namespace {

// The letters of U+00C0..U+00FF without their accents, lower case; '#' for the few that are not
// an accented Latin letter.
constexpr std::string_view kSemAcento = "aaaaaa#ceeeeiiii#nooooo#ouuuuy##"
                                        "aaaaaa#ceeeeiiii#nooooo#ouuuuy#y";

// Lower case without accents, or none when a character is outside what a Portuguese keyboard
// types (such a text cannot be a list item anyway).
std::optional<std::string> dobra(std::string_view texto) {
    std::string dobrado;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if (c < 0x80) {
            dobrado +=
                (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
            continue;
        }
        // Two-byte UTF-8 sequences of U+00C0..U+00FF start with 0xC3.
        if (c != 0xC3 || i + 1 >= texto.size())
            return std::nullopt;
        const auto segundo = static_cast<unsigned char>(texto[++i]);
        if (segundo < 0x80 || segundo > 0xBF)
            return std::nullopt;
        dobrado += kSemAcento[segundo - 0x80];
    }
    return dobrado;
}

std::string_view semBrancos(std::string_view texto) {
    const auto inicio = texto.find_first_not_of(" \t");
    if (inicio == std::string_view::npos)
        return {};
    return texto.substr(inicio, texto.find_last_not_of(" \t") - inicio + 1);
}

} // namespace

std::optional<std::string> diaDaLista(std::string_view texto) {
    const std::optional<std::string> procurado = dobra(semBrancos(texto));
    if (!procurado || procurado->empty())
        return std::nullopt;
    for (std::string_view item : kDiasDaLista)
        if (dobra(item) == procurado)
            return std::string(item);
    return std::nullopt;
}

bool horarioValido(std::string_view texto) {
    auto digito = [&](std::size_t i) { return texto[i] >= '0' && texto[i] <= '9'; };
    if (texto.size() != 5 || texto[2] != ':' || !digito(0) || !digito(1) || !digito(3) ||
        !digito(4))
        return false;
    const int hora = (texto[0] - '0') * 10 + (texto[1] - '0');
    const int minuto = (texto[3] - '0') * 10 + (texto[4] - '0');
    return hora < 24 && minuto < 60;
}

} // namespace vardelo::model
