#pragma once

#include "model/archive_catalog.h"
#include "model/job.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::core {

// One archive of the job's series in its target folder.
struct LocalArchive {
    std::filesystem::path path;
    std::string time; // "yyyy-mm-dd hh:mm:ss": when it was published (the file's time if unknown)
    std::uint64_t size = 0;
    bool encrypted = false; // ".zip.age"
};

// The job's archives on this machine, newest first: those the catalog knows that are still there
// and every regular file of the job's series in its target folder (so archives made before the
// catalog count too). Newest is the later day, then the higher number of that day.
std::vector<LocalArchive> arquivosLocais(const model::Job& job,
                                         const std::vector<model::CatalogEntry>& catalog);

// "<path>  <time>  <size> bytes  cifrado|não cifrado": one line of RESTAURAR#LISTAR=S.
std::string linhaDoArquivo(const LocalArchive& archive);

// A restore of one local archive into a database that does not exist yet.
struct RestoreRequest {
    model::Job job;                // the job whose archive it is (server, login, kind)
    std::filesystem::path archive; // the local archive
    std::string destino;           // MySQL: a database name; Firebird: the new file on the server
    std::string user, password;    // empty user: the job's login
    std::string toolFolder;        // the client tools' folder (ending in "/"), empty: PATH
    std::filesystem::path workingFolder;
    std::chrono::milliseconds limit = std::chrono::minutes(120); // bounds each wait
    std::stop_token stop{};
};

struct RestoreResult {
    bool ok = false;
    std::string reason;             // why it failed
    std::string summary;            // "Restaurado em <destino>: <N> tabelas, <M> linhas"
    std::vector<std::string> lines; // the log's lines, in order (no password)
};

// Loads the archive's dump into request.destino with the job's engine and counts it. The
// destination must be free: a MySQL database of that name, or a Firebird file, is never touched.
// Whatever the restore created is dropped when it fails or is stopped. progress gets each line
// as it happens.
RestoreResult restaura(const RestoreRequest& request,
                       const std::function<void(const std::string&)>& progress);

// The character set and collation the dump's first lines record ("ALTER DATABASE CHARACTER SET
// <cs> COLLATE <co>;"); empty when it records none.
struct DumpCharacterSet {
    std::string characterSet, collation;
};
DumpCharacterSet conjuntoDoDump(const std::filesystem::path& dump);

} // namespace vardelo::core
