#pragma once

#include "model/job.h"
#include "platform/clock.h"
#include "store/job_store.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vardelo::store {

// What the window shows after a run's report: the status text in the status
// column of the row, and the new last-run stamp when there is one.
struct ReportEffect {
    std::size_t row = 0; // index into the Agenda; the grid row is row + 1
    std::string statusText;
    std::optional<std::string> stamp;
    // Why the stamp could not be stored; the row holds it all the same.
    std::optional<std::string> storeError{};

    bool operator==(const ReportEffect&) const = default;
};

// The in-memory job table, in store order, with each job's run status
// (SITUACAO: "N" after every load, then what the job's runs report), and the
// run reports that update it. Empty until the first load.
class Agenda {
public:
    // Replaces every row with the job table; gives the password warnings.
    std::vector<std::string> CarregaAgenda(JobStore& store);

    std::size_t QtdeJobs() const { return rows_.size(); }
    const std::vector<model::Job>& rows() const { return rows_; }
    // SITUACAO of row i. Throws std::out_of_range.
    const std::string& situacao(std::size_t i) const { return situacoes_.at(i); }
    // Why the job's stored password could not be opened at the last load;
    // empty when it could.
    std::string avisoSenha(const std::string& id) const;
    // A copy of row i. Throws std::out_of_range.
    model::Job CarregaJobAtual(std::size_t i) const { return rows_.at(i); }
    // The first row whose ID is the number in decimal, or -1.
    int LocalizaJob(int id) const;

    // A run's status report. Nothing happens (and nothing is returned) with no
    // rows, with id "0" (command-line runs) or with an id no row holds. "S"
    // stamps the row's DATA_EXECUCAO with the clock, in the store and in
    // memory. A store that cannot be written never fails the run: the row is
    // stamped all the same (so the job does not start again in its minute) and
    // the effect carries the store's error.
    std::optional<ReportEffect> GravaExecucao(JobStore& store, const platform::Clock& clock,
                                              const std::string& id, const std::string& code,
                                              const std::string& text);

private:
    std::vector<model::Job> rows_;
    std::vector<std::string> situacoes_;
    std::map<std::string, std::string> avisosSenha_;
};

} // namespace vardelo::store
