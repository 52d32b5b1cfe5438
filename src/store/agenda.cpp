/*
 * Keeps the loaded jobs and their run status in two parallel lists: row i of one belongs to row i
 * of the other. A load replaces both, and a run's report then finds its row by ID, stamps it on
 * "S" and sets its status. The caller gets back what there is to show.
 */
#include "store/agenda.h"

#include <algorithm>

namespace vardelo::store {

std::vector<std::string> Agenda::CarregaAgenda(JobStore& store) {
    // Loaded into a local first: if the store throws, the previous rows and statuses stay as they
    // were.
    LoadedAgenda loaded = store.CarregaAgenda();
    rows_ = std::move(loaded.rows);
    // Same length as rows_, so a row index found there is valid here too.
    situacoes_.assign(rows_.size(), "N");
    avisosSenha_ = std::move(loaded.warningByJob);
    return std::move(loaded.warnings);
}

std::string Agenda::avisoSenha(const std::string& id) const {
    auto found = avisosSenha_.find(id);
    return found == avisosSenha_.end() ? std::string() : found->second;
}

int Agenda::LocalizaJob(int id) const {
    const std::string wanted = std::to_string(id);
    // IDs compare as text: 7 finds "7" but not "07".
    auto found = std::find_if(rows_.begin(), rows_.end(),
                              [&](const model::Job& row) { return row.ID == wanted; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

std::optional<ReportEffect> Agenda::GravaExecucao(JobStore& store, const platform::Clock& clock,
                                                  const std::string& id, const std::string& code,
                                                  const std::string& text) {
    if (rows_.empty() || id == "0")
        return std::nullopt;
    auto found = std::find_if(rows_.begin(), rows_.end(),
                              [&](const model::Job& row) { return row.ID == id; });
    if (found == rows_.end())
        return std::nullopt;

    ReportEffect effect{static_cast<std::size_t>(found - rows_.begin()), text, std::nullopt,
                        std::nullopt};
    // "S" is reported when the dump begins, so the stamp marks its start.
    if (code == "S") {
        std::string stamp = platform::formatDateTime(clock.now());
        try {
            store.GravaExecucao(id, stamp);
        } catch (const std::exception& error) {
            effect.storeError = error.what();
        }
        found->DATA_EXECUCAO = stamp;
        effect.stamp = std::move(stamp);
    }
    // Runs for every code, "S" included, even when the store refused the stamp.
    situacoes_[effect.row] = code;
    return effect;
}

} // namespace vardelo::store
