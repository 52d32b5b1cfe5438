#pragma once

#include "store/sqlite_db.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vardelo::store {

// One ended run of a job, as its history window shows it. Times are "yyyy-mm-dd hh:mm:ss" local
// time, as the health table keeps them.
struct RunHistoryEntry {
    std::string inicio;               // when the run started
    long long duracao = 0;            // its length in seconds
    std::string resultado;            // "Sucesso", "Atenção" or "Falha"
    std::string motivo;               // why it failed or needs attention; empty otherwise
    std::uint64_t tamanhoArquivo = 0; // the published archive's bytes; 0 when none
    std::string destino;              // where the copy went; empty when none was sent
    std::string origem;               // what started it: agendada, manual, recuperada, ...
    std::string conferencia;          // the restore drill's result; empty when none ran

    // The order runs were written in, so in which they ended; set when read. Not part of ==.
    long long ordem = 0;

    bool operator==(const RunHistoryEntry& outra) const {
        return inicio == outra.inicio && duracao == outra.duracao && resultado == outra.resultado &&
               motivo == outra.motivo && tamanhoArquivo == outra.tamanhoArquivo &&
               destino == outra.destino && origem == outra.origem &&
               conferencia == outra.conferencia;
    }
};

// The table historico of the job store: one row per ended run, beside saude so an older copy of
// the program still opens the file. Every value is a bound parameter.
class RunHistoryTable {
public:
    explicit RunHistoryTable(Database& db) : db_(db) {}

    void cria();
    bool existe();
    // Adds the run of job id and, in the same transaction, removes every run of any job that
    // started before podaAntes, so the table never grows past the days it keeps.
    void grava(int id, const RunHistoryEntry& entrada, const std::string& podaAntes);
    // The job's runs, newest first; the newest limite of them when limite is not negative.
    std::vector<RunHistoryEntry> le(int id, int limite = -1);
    // Nothing to do when the table is missing.
    void exclui(int id);

private:
    Database& db_;
};

} // namespace vardelo::store
