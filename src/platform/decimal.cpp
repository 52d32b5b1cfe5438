#include "platform/decimal.h"

#include <charconv>
#include <climits>

namespace vardelo::platform {

std::optional<int> parseInt(std::string_view text) {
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
    if (magnitude > largestMagnitude || (!negative && magnitude == largestMagnitude))
        return std::nullopt;
    return negative ? static_cast<int>(-static_cast<long long>(magnitude))
                    : static_cast<int>(magnitude);
}

} // namespace vardelo::platform
