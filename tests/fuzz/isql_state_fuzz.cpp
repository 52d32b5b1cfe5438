// fuzz-link: vardelo_backup
// The Firebird drill's reader of isql's list output: whatever isql prints, it either gives a
// state or refuses with a BackupError (never another exception, never a wrapped-around count),
// and a state it gives reads back the same once printed again. Each number it accepts is the
// decimal value of the digits on its line.
#include "backup/backup_error.h"
#include "backup/firebird_drill.h"
#include "fuzz_support.h"

#include <map>

namespace {

using vardelo::backup::DatabaseState;

std::string print(const DatabaseState& state) {
    static const std::map<std::string, std::string> letters = {
        {"visão", "V"}, {"procedimento", "P"}, {"função", "F"}, {"gatilho", "G"}, {"gerador", "S"}};
    std::string out;
    auto record = [&out](const std::string& kind, const std::string& name, std::uint64_t n) {
        out += "K " + kind + "\nN " + name + "\nC " + std::to_string(n) + "\n\n";
    };
    for (const auto& [name, table] : state.tables)
        record("T", name, table.rows);
    for (const auto& [kind, names] : state.objects)
        for (const std::string& name : names)
            record(letters.at(kind), name, 0);
    for (const std::string& name : state.activeIndices)
        record("I", name, 0);
    if (state.shutdownMode)
        record("O", "", *state.shutdownMode);
    record("E", "", 0);
    return out;
}

// The value of a line "C <digits>" as a reference reads it, when it fits.
bool digitsValue(const std::string& digits, std::uint64_t& value) {
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return !digits.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(vardelo::fuzz::bytes(data, size));
    DatabaseState state;
    try {
        state = vardelo::backup::parseIsqlState(text);
    } catch (const vardelo::backup::BackupError&) {
        return 0;
    }
    FUZZ_CHECK(vardelo::backup::parseIsqlState(print(state)) == state);
    // A table's count is the value of some line's digits, read as a reference does.
    const std::string lines = "\n" + text;
    for (const auto& [name, table] : state.tables) {
        bool found = false;
        for (std::size_t at = lines.find("\nC "); at != std::string::npos && !found;
             at = lines.find("\nC ", at + 1)) {
            const std::size_t end = lines.find('\n', at + 1);
            std::string digits =
                lines.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
            digits.erase(0, digits.find_first_not_of(" \t\r"));
            digits.erase(digits.find_last_not_of(" \t\r") + 1);
            std::uint64_t value = 0;
            found = digitsValue(digits, value) && value == table.rows;
        }
        FUZZ_CHECK(found);
    }
    return 0;
}
