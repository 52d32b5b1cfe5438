// fuzz-link: vardelo_core
// Whole numbers: one rule everywhere (store, settings, FTP settings), the same as a plain
// reference reading: one optional sign, decimal digits only, within int range.
#include "fuzz_support.h"
#include "model/strict_int.h"
#include "offsite/remote_folder.h"
#include "platform/decimal.h"
#include "settings/ini_file.h"

#include <climits>

namespace {

std::optional<int> reference(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    if (at == text.size())
        return std::nullopt;
    long long value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return std::nullopt;
        value = value * 10 + (text[at] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(vardelo::fuzz::bytes(data, size));
    const std::optional<int> expected = reference(text);
    FUZZ_CHECK(vardelo::platform::parseInt(text) == expected);
    FUZZ_CHECK(vardelo::model::TryStrToInt(text) == expected);
    FUZZ_CHECK(vardelo::settings::parseDecimal(text) == expected);
    FUZZ_CHECK(vardelo::offsite::retentionDays(text) == expected.value_or(3));
    return 0;
}
