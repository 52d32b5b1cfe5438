#pragma once

#include <optional>
#include <stdexcept>
#include <string_view>

namespace vardelo::model {

class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An optionally signed decimal integer in int range, nothing before or after
// it. Anything else, the empty text included, throws ConversionError with the
// message "<text>" não é um número inteiro válido.
int StrToInt(std::string_view text);

// The same conversion, giving def instead of throwing.
int StrToIntDef(std::string_view text, int def);

// The same conversion, giving nothing instead of throwing.
std::optional<int> TryStrToInt(std::string_view text);

} // namespace vardelo::model
