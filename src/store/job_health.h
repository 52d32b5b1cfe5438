#pragma once

#include "store/sqlite_db.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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
    // The run's figures, for the grid's tip and the metrics file.
    std::string ultimaConferencia;        // when the last restore drill ended
    bool conferenciaOk = false;           // whether it found the copy equal to the source
    std::vector<std::uint64_t> tamanhos;  // the last good dumps' sizes, oldest first (five at most)
    std::uint64_t ultimoArquivoBytes = 0; // the last published archive's size
    long long ultimaDuracao = 0;          // the last run's length in seconds

    bool operator==(const JobHealth&) const = default;
};

// The table saude of the job store: one row per job number, kept apart from agendamento so
// that an older copy of the program still opens the file. Every value is a bound parameter.
class HealthTable {
public:
    explicit HealthTable(Database& db) : db_(db) {}

    // Creates the table, or adds the columns an older program's table lacks (one transaction).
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
    // The run's figures of the row (drill, sizes, duration), as saude holds them.
    void gravaMedidas(int id, const JobHealth& saude);
    // Nothing to do when the table is missing.
    void exclui(int id);

private:
    Database& db_;
};

} // namespace vardelo::store
