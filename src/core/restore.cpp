/*
 * Lists a job's local archives and restores one of them into a new database. arquivosLocais merges
 * the target folder's files with the catalog's entries. restaura checks the request and that the
 * destination is free, extracts the dump into a run folder, creates the database if it is MySQL,
 * then has the engine load and count it. The order matters: the checks return before anything is
 * created, while later errors meet in one catch and go on to a clean-up that acts only if created
 * was set.
 */
#include "core/restore.h"

#include "backup/backup_error.h"
#include "backup/database_engine.h"
#include "backup/extract_dump.h"
#include "backup/file_names.h"
#include "backup/run_folder.h"
#include "model/archive_name.h"
#include "model/database_kind.h"
#include "platform/mysql_session.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <tuple>

namespace fs = std::filesystem;

namespace vardelo::core {
namespace {

// Only what a character set or collation name can be goes into the CREATE DATABASE we write.
bool plainName(const std::string& name) {
    // These names go into the statement unquoted, so a space, quote or semicolon must not pass:
    // "utf8mb4_bin" is accepted, "utf8; x" is not. An empty name is refused too.
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

std::string fileTime(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return {};
    // Local time, written from year down to second, so comparing two such texts also compares the
    // times.
    const std::time_t seconds = status.st_mtime;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Changes ASCII letters only and ignores the locale; other bytes, such as those of UTF-8 accents,
// stay as they are.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Keeps the parsed name beside the archive because the sort needs its day and number, which
// LocalArchive does not carry.
struct Found {
    LocalArchive archive;
    model::ArchiveName name;
};

// The base must match exactly, case included, while the extension may be in any case: ".ZIP"
// counts as ".zip".
std::optional<model::ArchiveName> ofSeries(const fs::path& file, const std::string& base) {
    std::optional<model::ArchiveName> name = model::ArchiveName::parse(file.filename().string());
    if (!name || name->base != base)
        return std::nullopt;
    const std::string extensions = lower(name->extensions);
    if (extensions != ".zip" && extensions != ".zip.age")
        return std::nullopt;
    return name;
}

std::string restoreStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

} // namespace

std::vector<LocalArchive> arquivosLocais(const model::Job& job,
                                         const std::vector<model::CatalogEntry>& catalog) {
    const std::string base = backup::NomeSemExtensao(job.ARQUIVOSALVO);
    std::map<fs::path, Found> found;
    auto consider = [&](const fs::path& file, const std::string& publishedAt) {
        const std::optional<model::ArchiveName> name = ofSeries(file, base);
        std::error_code error;
        // symlink_status does not follow links, so a symbolic link in the folder is not listed
        // even if it leads to an archive.
        if (!name || !fs::is_regular_file(fs::symlink_status(file, error)))
            return;
        // The normalized path makes one entry of the two sources: "./loja.zip" from the folder and
        // "loja.zip" from the catalog share a key.
        const fs::path key = file.lexically_normal();
        Found& entry = found[key];
        entry.name = *name;
        entry.archive.path = key;
        entry.archive.size = fs::file_size(file, error);
        entry.archive.encrypted = lower(name->extensions) == ".zip.age";
        // The catalog's time replaces one taken from the file; the file's own time only fills a
        // gap, so the result does not depend on which source came first.
        if (!publishedAt.empty())
            entry.archive.time = publishedAt;
        else if (entry.archive.time.empty())
            entry.archive.time = fileTime(file);
    };
    const fs::path folder = fs::path(job.ARQUIVOSALVO).parent_path();
    std::error_code error;
    // With the error code, a folder that cannot be opened or read further ends the loop instead of
    // throwing, and the catalog's entries are still considered. consider has its own error
    // variable, so a problem with one file does not stop the walk.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end;
         !error && it != end; it.increment(error))
        consider(it->path(), {});
    // Entries that name a destination or have no local path are left out. The others pass the same
    // checks as the folder's files, so one whose file is gone is dropped.
    for (const model::CatalogEntry& entry : catalog)
        if (entry.destination.empty() && !entry.localPath.empty())
            consider(entry.localPath, entry.publishedAt);
    std::vector<Found> list;
    for (auto& [path, entry] : found)
        list.push_back(entry);
    std::sort(list.begin(), list.end(), [](const Found& a, const Found& b) {
        // Compared with > for newest first. The time decides between equal days and numbers, and
        // after it !encrypted puts a plain ".zip" before its ".zip.age", since true sorts above
        // false.
        return std::tuple(a.name.year, a.name.month, a.name.day, a.name.number, a.archive.time,
                          !a.archive.encrypted) > std::tuple(b.name.year, b.name.month, b.name.day,
                                                             b.name.number, b.archive.time,
                                                             !b.archive.encrypted);
    });
    std::vector<LocalArchive> archives;
    for (const Found& entry : list)
        archives.push_back(entry.archive);
    return archives;
}

std::string linhaDoArquivo(const LocalArchive& archive) {
    return archive.path.string() + "  " + archive.time + "  " + std::to_string(archive.size) +
           " bytes  " + (archive.encrypted ? "cifrado" : "não cifrado");
}

DumpCharacterSet conjuntoDoDump(const fs::path& dump) {
    std::ifstream in(dump, std::ios::binary);
    std::string line;
    static const std::string kAlter = "ALTER DATABASE CHARACTER SET ";
    // The header is the dump's first lines; nothing past them is read.
    for (int i = 0; i < 4 && std::getline(in, line); ++i) {
        if (!line.starts_with(kAlter))
            continue;
        const std::string rest = line.substr(kAlter.size());
        const std::size_t collate = rest.find(" COLLATE ");
        if (collate == std::string::npos || !rest.ends_with(";"))
            return {};
        // 9 is the length of " COLLATE " and 10 adds the final semicolon. For "utf8mb4 COLLATE
        // utf8mb4_bin;" collate is 7 and the size 28, so the second name is the 11 characters from
        // position 16.
        DumpCharacterSet set{rest.substr(0, collate),
                             rest.substr(collate + 9, rest.size() - collate - 10)};
        // If either name fails, both are dropped and the database gets the server's default,
        // rather than a set with no matching collation.
        if (!plainName(set.characterSet) || !plainName(set.collation))
            return {};
        return set;
    }
    return {};
}

RestoreResult restaura(const RestoreRequest& request,
                       const std::function<void(const std::string&)>& progress) {
    RestoreResult result;
    auto say = [&](const std::string& line) {
        result.lines.push_back(line);
        if (progress)
            progress(line);
    };
    // Returns a copy of result with every line so far, the error last, so a caller can end with
    // "return fail(...)" at any point.
    auto fail = [&](const std::string& reason) {
        result.ok = false;
        result.reason = reason;
        say("Erro: " + reason);
        return result;
    };
    const backup::DatabaseEngine* engine = nullptr;
    try {
        engine = backup::engineOf(request.job);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    if (!engine)
        return fail("o tipo de base do job não tem restauração");
    if (request.destino.empty())
        return fail("DESTINO não foi informado");
    std::error_code error;
    if (!fs::is_regular_file(request.archive, error))
        return fail("o arquivo " + request.archive.string() + " não existe");
    if (request.archive.extension() == ".age")
        return fail("o arquivo " + request.archive.string() +
                    " é cifrado: decifre-o antes com o age");

    backup::DatabaseTarget target = backup::jobDatabase(request.job);
    // Another user brings its own password, even an empty one, so the job's password is not tried
    // with a login it does not belong to. A password alone goes with the job's user.
    if (!request.user.empty()) {
        target.user = request.user;
        target.password = request.password;
    } else if (!request.password.empty()) {
        target.password = request.password;
    }
    target.database = request.destino;
    if (target.port.empty())
        target.port = std::to_string(engine->defaultPort());
    const bool mysql = engine->kind() == model::DatabaseKind::MySql;
    say("Restauração do arquivo " + request.archive.string() + " em " + request.destino);

    platform::MysqlLogin login;
    login.host = target.host;
    login.user = target.user;
    login.password = target.password;
    // The cast to seconds drops fractions, so a limit of 500 ms would become 0; the lower bound
    // makes it 1 s.
    login.readTimeout = std::max(std::chrono::seconds(1),
                                 std::chrono::duration_cast<std::chrono::seconds>(request.limit));
    bool created = false;
    bool fileWasThere = false;
    std::string reason;
    try {
        login.port = std::stoi(target.port);
    } catch (const std::exception&) {
        return fail("PORTA \"" + target.port + "\" não é um número");
    }
    if (mysql) {
        try {
            platform::MysqlSession session(login);
            // In hex, so no sql_mode changes what the name is.
            static constexpr char kHex[] = "0123456789ABCDEF";
            std::string literal = "CONVERT(X'";
            // The bytes must be unsigned, or those above 0x7F would give a negative index into
            // kHex. "ab" becomes X'6162' and "ç" in UTF-8 becomes X'C3A7'.
            for (unsigned char c : request.destino)
                literal += {kHex[c >> 4], kHex[c & 15]};
            literal += "' USING utf8mb4)";
            session.execute("SET NAMES utf8mb4");
            if (!session
                     .query("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE "
                            "SCHEMA_NAME = " +
                            literal)
                     .empty())
                return fail("a base " + request.destino +
                            " já existe: a restauração nunca substitui uma base");
        } catch (const std::exception& e) {
            return fail(std::string("o servidor não respondeu: ") + e.what());
        }
    } else {
        // gbak -c itself refuses an existing file; where the file can be seen from here, it is
        // refused before anything runs, and only a file this restore made is ever removed.
        fileWasThere = fs::exists(fs::symlink_status(request.destino, error));
        if (fileWasThere)
            return fail("o arquivo " + request.destino +
                        " já existe: a restauração nunca substitui uma base");
    }

    try {
        const fs::path working =
            request.workingFolder.empty() ? fs::current_path() : request.workingFolder;
        // The stamp goes down to the second and gives each restore its own folder name. folder
        // must outlive the load and the count, as the dump lies in it and the tools get its path.
        const backup::RunFolder folder(working, "restauracao_" + restoreStamp());
        const fs::path dump = folder / (mysql ? "restauracao.sql" : "restauracao.fbk");
        say("Extraindo o backup do arquivo");
        backup::extractDump(request.archive, dump, request.stop,
                            [](std::uint64_t, std::uint64_t) {});
        const backup::ToolRun tools{.toolFolder = request.toolFolder,
                                    .folder = folder.path(),
                                    .stop = request.stop,
                                    .limit = request.limit};
        if (mysql) {
            const DumpCharacterSet set = conjuntoDoDump(dump);
            std::string create =
                "CREATE DATABASE " + platform::quoteMysqlIdentifier(target.database);
            if (!set.characterSet.empty())
                create += " CHARACTER SET " + set.characterSet + " COLLATE " + set.collation;
            try {
                platform::MysqlSession session(login);
                session.execute("SET NAMES utf8mb4");
                // No IF NOT EXISTS here: if somebody created the database after the check above,
                // this statement fails, created stays false, and the clean-up leaves that database
                // alone.
                session.execute(create);
                created = true;
            } catch (const std::exception& e) {
                throw backup::BackupError(std::string("a base não pôde ser criada: ") + e.what());
            }
            say(set.characterSet.empty()
                    ? "Base criada com o conjunto de caracteres padrão do servidor"
                    : "Base criada com o conjunto de caracteres " + set.characterSet +
                          ", colação " + set.collation);
        }
        say("Carregando o backup");
        // Set before the load, not after it, because a load that fails halfway can already have
        // left a file to remove.
        created = true; // Firebird: from here the file may be this restore's
        engine->load(dump, target, tools);
        say("Contando as tabelas");
        const backup::DatabaseState state =
            engine->count(target, tools, [](std::uint64_t, std::uint64_t) {});
        std::uint64_t rows = 0;
        for (const auto& [name, table] : state.tables)
            rows += table.rows;
        // A load that reported no error but left no tables counts as a failure, so the empty
        // database is removed as well.
        if (state.tables.empty())
            throw backup::BackupError("a base restaurada não tem tabelas");
        // Asked once more after the count, so a stop that came in during the last steps ends as a
        // failure with clean-up, not as a success.
        if (request.stop.stop_requested())
            throw backup::BackupError("interrompida: o programa está sendo encerrado");
        result.summary = "Restaurado em " + request.destino + ": " +
                         std::to_string(state.tables.size()) + " tabelas, " + std::to_string(rows) +
                         " linhas";
        say(result.summary);
        result.ok = true;
        return result;
    } catch (const std::exception& e) {
        // Only the reason is kept here; the clean-up follows outside the try, when the run folder
        // object has already been destroyed.
        reason = e.what();
    }
    if (created && mysql) {
        try {
            // The drop gets a wait of its own, so a very short or very long request.limit does not
            // govern the clean-up.
            login.readTimeout = std::chrono::seconds(120);
            platform::MysqlSession session(login);
            session.execute("SET NAMES utf8mb4");
            session.execute("DROP DATABASE IF EXISTS " +
                            platform::quoteMysqlIdentifier(target.database));
            say("A base " + request.destino + " incompleta foi apagada");
        } catch (const std::exception& e) {
            // Added to the first reason, not put in its place, so the user sees both why the
            // restore failed and what was left behind.
            reason +=
                "; a base " + request.destino + " incompleta não pôde ser apagada: " + e.what();
        }
    } else if (created && !fileWasThere &&
               // gbak refusing a file that appeared since the check: it is somebody else's.
               reason.find("already exists") == std::string::npos &&
               fs::exists(fs::symlink_status(request.destino, error))) {
        if (fs::remove(request.destino, error))
            say("O arquivo " + request.destino + " incompleto foi apagado");
        else
            reason += "; o arquivo " + request.destino +
                      " incompleto não pôde ser apagado: " + error.message();
    }
    return fail(reason);
}

} // namespace vardelo::core
