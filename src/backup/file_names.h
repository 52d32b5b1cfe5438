#pragma once

#include "platform/clock.h"

#include <filesystem>
#include <string>

namespace vardelo::backup {

// The folder part of a target path without its final "/" ("/" itself for a file in the root);
// empty when the path has no folder.
std::string PastaDoCaminho(const std::string& path);

// The file-name part of P with the first occurrence of its extension removed ("copia.exe" gives
// "copia", "a.txt.bkp_05032024_1.txt" gives "a.bkp_05032024_1.txt").
std::string NomeSemExtensao(const std::string& P);

// The names of one run in its target folder.
struct NomesDaExecucao {
    std::filesystem::path pasta; // D
    std::string base;            // B
    std::filesystem::path marcador() const { return pasta / (base + ".txt"); }
    std::filesystem::path arquivo() const { return pasta / (base + ".zip"); }
};

// Finds the day's next number for the target path T and reserves it by creating the placeholder
// D + B + ".txt" ("Inicio") only where no file of that name exists, so two runs of one target
// path started together never share a number. B is T's file-name part as typed, "_", the day as
// ddmmyyyy, "_" and the number; T's folder tree is created when missing, and a T without a
// folder is an error.
NomesDaExecucao ReservaNome(const std::string& T, const platform::LocalTime& now);

} // namespace vardelo::backup
