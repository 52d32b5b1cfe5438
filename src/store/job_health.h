#pragma once

#include "store/sqlite_db.h"

#include <map>
#include <string>

namespace vardelo::store {

// What the program remembers of a job's runs, so a job that stopped backing up is noticed
// after a restart too. Times are "yyyy-mm-dd hh:mm:ss" local time; empty when none.
struct JobHealth {
    std::string desde;          // when the program first saw the job
    std::string ultimaExecucao; // end of the last run
    bool ultimaFalhou = false;  // the last run failed
    std::string ultimoSucesso;  // end of the last good run
    std::string ultimaFalha;    // end of the last failed run
    std::string etapaFalha;     // the step the last failed run stopped in
    std::string motivoFalha;    // why it failed

    bool operator==(const JobHealth&) const = default;
};

// The table saude of the job store: one row per job number, kept apart from agendamento so
// that an older copy of the program still opens the file. Every value is a bound parameter.
class HealthTable {
public:
    explicit HealthTable(Database& db) : db_(db) {}

    void cria();
    bool existe();
    // Every row, by job number as text.
    std::map<std::string, JobHealth> le();
    // Starts watching a job from stamp; a job already watched keeps its row.
    void acompanha(int id, const std::string& stamp);
    void gravaSucesso(int id, const std::string& stamp);
    void gravaFalha(int id, const std::string& stamp, const std::string& etapa,
                    const std::string& motivo);
    // A good run that still needs someone to look at it: its time counts as the last good
    // backup, and etapa and motivo as the last failure.
    void gravaAtencao(int id, const std::string& stamp, const std::string& etapa,
                      const std::string& motivo);
    // Nothing to do when the table is missing.
    void exclui(int id);

private:
    Database& db_;
};

} // namespace vardelo::store
