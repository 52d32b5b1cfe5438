#include "store/protocol_code.h"

#include <array>
#include <utility>

namespace vardelo::store {

std::string CodigoProtocolo(std::string_view palavra) {
    std::string upper(palavra);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // Tested in this order: the first name found wins.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> names{{
        {"FIREBIRD", "0"},
        {"MYSQL", "1"},
        {"POSTGRES", "2"},
    }};
    for (auto [name, code] : names)
        if (upper.find(name) != std::string::npos)
            return std::string(code);
    return std::string(palavra);
}

} // namespace vardelo::store
