#pragma once

#include "backup/gera_backup.h"
#include "model/job.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vardelo::backup {

// One dump tool run, as an argument vector: the program and every field are single arguments,
// and the password travels only in a file the tool is handed (platform::kSecretFilePath, held
// in memory), never on the command line.
struct DumpCommand {
    std::string program;
    std::vector<std::string> arguments;
    std::string standardOutputName; // file in the run folder for the tool's output; empty: none
    std::string standardErrorName;
    std::optional<std::string> passwordFileContents; // what the tool reads at passwordFile
    // Files in the run folder whose contents are added to the tool's log once the tool has ended
    // (what a tool prints outside the log it writes itself).
    std::vector<std::string> extraLogNames;
};

// Refuses, with a BackupError that says why, a request no tool can be given safely: a MySQL
// password that the option file cannot carry whole (a line break, a NUL, too long), a Firebird
// user that gbak would read as a switch, a protocol code that is not a number (ConversionError).
// Called before anything is written.
void validaPedido(const model::Job& request);

// The longest line a MySQL/MariaDB client reads from an option file as one line (its line
// buffer holds 4096 bytes, the line break and the terminating NUL included).
constexpr std::size_t kMysqlOptionLineLimit = 4094;

// How a dump reads the database, decided from what the source holds.
struct DumpOptions {
    // Every table is transactional: one consistent read, no table locked. Otherwise the tables
    // are locked while they are read.
    bool consistentRead = false;
    // The schema only, no rows (the connection test's run of the tool).
    bool schemaOnly = false;
};

// The command for the job's protocol (nullopt: the protocol has no dump tool). B is the run's
// base name; the tool runs in the run folder, where B.bck and B.txt are made. A MySQL dump holds
// what a restore needs besides the rows: routines, events, triggers, in utf8mb4.
std::optional<DumpCommand> MontaComando(const model::Job& request, const DumpEnvironment& env,
                                        const std::string& B,
                                        const std::filesystem::path& passwordFile,
                                        const DumpOptions& options = {});

// A tool in the tool folder (empty: found on PATH). The tool runs inside the run folder, so a
// relative tool folder is read from the working folder the settings meant.
std::string toolProgramPath(const std::string& folder, const std::string& name,
                            const std::filesystem::path& workingFolder);
// A file name as a tool's argument: one that begins with "-" would be read as an option.
std::string fileArgument(const std::string& name);

// A MySQL/MariaDB option file that gives the client its password.
std::string mysqlPasswordFile(const std::string& password);

} // namespace vardelo::backup
