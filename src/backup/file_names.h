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
    std::string base;            // B, the archive name's stem: <target base>_<ddmmyyyy>_<n>
    std::filesystem::path marcador() const { return pasta / (base + ".txt"); }
    std::filesystem::path arquivo() const { return pasta / (base + ".zip"); }
};

// Finds the day's next number for the target path T (folder and base name) and reserves it by
// creating the placeholder D + B + ".txt" ("Inicio") only where no file of that name exists, so
// two runs of one target path started together never share a number. Whatever the base name
// holds (dots, ".txt"), the archive is named by the one archive-name rule, so the start-of-day
// check and the off-site retention recognise it. Creates T's folder tree when missing; a path
// without a folder is an error.
NomesDaExecucao ReservaNome(const std::string& T, const platform::LocalTime& now);

} // namespace vardelo::backup
