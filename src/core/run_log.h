#pragma once

#include "platform/clock.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vardelo::core {

// Saves a run's log as LogBackUp/Log_Id<job>_<ddmmyyyyhhmmss>.txt under the folder (empty: the
// current one): UTF-8, every line ended by CR LF, created only where no file of that name exists.
// Two runs of one job number ending in the same second (two unattended copies) each keep theirs,
// the second under a numbered name. When LogBackUp cannot be written the log goes into `reserva`
// (the user's state folder; made owner-only when missing) and standard error says where. The
// file, or nothing when it could not be written anywhere (the reasons then go to standard error).
std::optional<std::filesystem::path> salvaRegistro(const std::filesystem::path& pasta, int job,
                                                   const std::vector<std::string>& linhas,
                                                   const platform::LocalTime& quando,
                                                   const std::filesystem::path& reserva = {});

// The newest run log of the job in the folder's LogBackUp, by the time in its name; nothing when
// there is none.
std::optional<std::filesystem::path> ultimoRegistro(const std::filesystem::path& pasta, int job);

// A deleted job's run logs stay for reading, as Excluido_Log_Id<job>_…: a new job that takes
// its number never shows them as its own. A name already taken keeps the log as it was. The
// logs that could not be renamed, for the user.
std::vector<std::string> arquivaRegistros(const std::filesystem::path& pasta, int job);

// The FTP log the run of that run log wrote: "<base>_<ddmmyyyy>_<n>_ftp.txt" in the target
// folder, written between the run's start (its "Data: " line) and its log; the newest of them.
std::optional<std::filesystem::path> registroFtpDaExecucao(const std::filesystem::path& registro,
                                                           const std::filesystem::path& pasta,
                                                           const std::string& base);

} // namespace vardelo::core
