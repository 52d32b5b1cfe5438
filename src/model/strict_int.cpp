#include "model/strict_int.h"

#include <charconv>
#include <climits>
#include <string>

namespace vardelo::model {

std::optional<int> TryStrToInt(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // from_chars would take a second sign; only digits may follow ours.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9')
        return std::nullopt;
    unsigned long long magnitude = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    // INT_MIN has one more unit of magnitude than INT_MAX.
    constexpr unsigned long long largestMagnitude = static_cast<unsigned long long>(INT_MAX) + 1;
    if (magnitude > largestMagnitude)
        return std::nullopt;
    long long value = static_cast<long long>(magnitude);
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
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
