#pragma once

#include <string>
#include <string_view>

namespace vardelo::store {

// The code text that PROTOCOLO holds for a protocol word: "0" Firebird,
// "1" MySQL, "2" PostgreSQL. A word naming none of them comes back unchanged,
// so a word that already is a code passes through.
std::string CodigoProtocolo(std::string_view palavra);

} // namespace vardelo::store
