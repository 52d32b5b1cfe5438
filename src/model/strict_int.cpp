/*
 * One parse serves three conversions that differ only in how they answer bad text: nothing, an
 * exception or a default. StrToIntDef("x", 5) gives 5.
 */
#include "model/strict_int.h"

#include "platform/decimal.h"

#include <string>

namespace vardelo::model {

std::optional<int> TryStrToInt(std::string_view text) {
    return platform::parseInt(text);
}

int StrToInt(std::string_view text) {
    if (auto value = TryStrToInt(text))
        return *value;
    throw ConversionError("\"" + std::string(text) + "\" não é um número inteiro válido");
}

int StrToIntDef(std::string_view text, int def) {
    return TryStrToInt(text).value_or(def);
}

} // namespace vardelo::model
