/*
 * Judges a restored copy against two reads of its source and words the outcome for the log.
 * compareDrill gathers every difference it finds into one string instead of stopping at the first,
 * and an empty string means success. drillSuccessLine does no checking of its own, so it fits only
 * after an empty result.
 */
#include "backup/drill_compare.h"

#include <algorithm>

namespace vardelo::backup {

namespace {

constexpr const char* kDrill = "Conferência por restauração";

} // namespace

std::string compareDrill(const DatabaseState& before, const DatabaseState& after,
                         const DatabaseState& copy) {
    std::string differences;
    auto add = [&differences](const std::string& phrase) {
        differences += (differences.empty() ? "" : "; ") + phrase;
    };
    if (before.tables.empty() && after.tables.empty())
        add("nenhuma tabela contada na origem");
    // Driven by the first read: a table created during the run is in the second read only, and the
    // copy may have it or not.
    for (const auto& [table, then] : before.tables) {
        const auto now = after.tables.find(table);
        if (now == after.tables.end())
            continue; // dropped during the run: the dump may or may not hold it
        const auto restored = copy.tables.find(table);
        if (restored == copy.tables.end()) {
            add("tabela " + table + " ausente na cópia restaurada");
            continue;
        }
        // The count may have fallen as well as risen, hence min and max: with 120 rows before and
        // 100 after, a copy of 100 to 120 passes and 99 is reported.
        const std::uint64_t low = std::min(then.rows, now->second.rows);
        const std::uint64_t high = std::max(then.rows, now->second.rows);
        const std::uint64_t rows = restored->second.rows;
        // Checksums are looked at only once the row count fits, and only if the source table was
        // the same in both reads and both sides have one. A table that changed meanwhile has no
        // single right checksum.
        if (rows < low || rows > high)
            add("tabela " + table + ": " + std::to_string(rows) + " linhas, origem " +
                (low == high ? std::to_string(low)
                             : "entre " + std::to_string(low) + " e " + std::to_string(high)));
        else if (then == now->second && then.checksum && restored->second.checksum &&
                 *then.checksum != *restored->second.checksum)
            add("tabela " + table + ": " + std::to_string(rows) +
                " linhas como na origem, mas o CHECKSUM TABLE difere (" +
                *restored->second.checksum + ", origem " + *then.checksum + ")");
    }
    // The reverse check: a table in the copy that neither source read had.
    for (const auto& [table, state] : copy.tables)
        if (!before.tables.contains(table) && !after.tables.contains(table))
            add("tabela " + table + " não existe na origem");
    // A missing kind counts as having no names, so a copy without that kind is reported once for
    // each object lost.
    for (const auto& [kind, names] : before.objects) {
        const auto now = after.objects.find(kind);
        const auto restored = copy.objects.find(kind);
        for (const std::string& name : names)
            if (now != after.objects.end() && now->second.contains(name) &&
                (restored == copy.objects.end() || !restored->second.contains(name)))
                add(kind + " " + name + " ausente na cópia restaurada");
    }
    for (const std::string& index : before.activeIndices)
        if (after.activeIndices.contains(index) && !copy.activeIndices.contains(index))
            add("índice " + index + " inativo ou ausente na cópia restaurada");
    // No value means the state was not read, and that passes.
    if (copy.shutdownMode && *copy.shutdownMode != 0)
        add("a cópia restaurada não está online (modo de desligamento " +
            std::to_string(*copy.shutdownMode) + ")");
    return differences;
}

std::string limitText(std::chrono::milliseconds limite) {
    // Minutes are rounded down: 7200000 ms gives 120, while 45000 ms, under a minute, is written
    // in ms.
    const auto minutos = std::chrono::duration_cast<std::chrono::minutes>(limite).count();
    std::string text = "o tempo limite de ";
    if (minutos > 0)
        text.append(std::to_string(minutos)).append(" minutos");
    else
        text.append(std::to_string(limite.count())).append(" ms");
    return text.append(" acabou");
}

std::string drillSuccessLine(const DatabaseState& copy) {
    std::uint64_t rows = 0;
    for (const auto& [table, state] : copy.tables)
        rows += state.rows;
    std::size_t objects = 0;
    for (const auto& [kind, names] : copy.objects)
        objects += names.size();
    std::string line = std::string(kDrill) + ": " + std::to_string(copy.tables.size()) +
                       " tabelas, " + std::to_string(rows) + " linhas";
    if (objects > 0)
        line += ", " + std::to_string(objects) + " outros objetos";
    return line + ", iguais à origem";
}

} // namespace vardelo::backup
