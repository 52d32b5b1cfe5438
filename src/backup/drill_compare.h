#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vardelo::backup {

// One table as a drill reads it: its rows and, where the server gives one, its checksum.
struct TableState {
    std::uint64_t rows = 0;
    std::optional<std::string> checksum;
    bool operator==(const TableState&) const = default;
};

// What one consistent read of a database gives a drill: its tables, its other objects by kind
// (the kind is the word the reason uses: "procedimento", "gatilho", ...), and for Firebird its
// active indices and whether it is online.
struct DatabaseState {
    std::map<std::string, TableState> tables;
    std::map<std::string, std::set<std::string>> objects;
    std::set<std::string> activeIndices;
    std::optional<std::uint64_t> shutdownMode; // Firebird: 0 is online
    bool operator==(const DatabaseState&) const = default;
};

// The differences between the restored copy and the source read before and after the dump, one
// phrase each ("tabela orders: 0 linhas, origem 5000"); empty when the copy is what the dump
// could have read. A table's rows may lie between the two reads (the shop kept selling); a table
// whose rows and checksum did not change between them must have that checksum in the copy. An
// object is asked of the copy when both reads had it. A source without tables is a failure: a
// drill that compared nothing proves nothing.
std::string compareDrill(const DatabaseState& before, const DatabaseState& after,
                         const DatabaseState& copy);

// Why a drill that ran out of time stopped ("o tempo limite de 120 minutos acabou").
std::string limitText(std::chrono::milliseconds limite);

// The run log's line of a drill that found the copy equal to the source.
std::string drillSuccessLine(const DatabaseState& copy);

} // namespace vardelo::backup
