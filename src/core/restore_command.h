#pragma once

#include "model/archive_catalog.h"
#include "platform/clock.h"
#include "store/agenda.h"

#include <cstdio>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::settings {
struct ConfigValues;
}

namespace vardelo::core {

// Whether an argument asks for RESTAURAR (the word before its first "#").
bool pedeRestauracao(const std::vector<std::string>& arguments);

// What RESTAURAR works with: the loaded jobs, the catalog (null: none), the settings, where its
// log and run folder go.
struct AmbienteDaRestauracao {
    const store::Agenda* agenda = nullptr;
    model::ArchiveCatalog* catalogo = nullptr;
    const settings::ConfigValues* cfg = nullptr;
    std::filesystem::path pasta; // the working folder: LogBackUp and the run folder
    const platform::Clock* clock = nullptr;
    std::stop_token stop{};
    std::string recusa;        // why nothing may run (the store or settings cannot be trusted)
    std::FILE* saida = stdout; // LISTAR's lines
    std::FILE* erros = stderr; // progress and the reason of a failure
};

// RESTAURAR#ID=<job>#DESTINO=<database or file>#[ARQUIVO=<archive>#][USER=..#PASS=..#] restores
// the job's newest local archive (or the one named) into the new destination, its log in
// LogBackUp/Restauracao_Id<job>_<ddmmyyyyhhmmss>.txt; RESTAURAR#LISTAR=S#ID=<job># prints the
// job's local archives, newest first. The exit code: 0 only for a whole, counted restore (or
// a listing), 1 otherwise.
int comandoRestaurar(const std::vector<std::string>& arguments, const AmbienteDaRestauracao& env);

} // namespace vardelo::core
