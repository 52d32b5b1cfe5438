/*
 * Picks a run's file names and reserves them in the target folder. ReservaNome makes the folder
 * tree, then counts up from 1 until createPlaceholder makes a .txt file that was not there; that
 * creation is itself the reservation. Only an existing file moves the search on: other errors are
 * thrown, so a full disk or a refused folder does not loop.
 */
#include "backup/file_names.h"

#include "backup/backup_error.h"
#include "model/archive_name.h"
#include "platform/new_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

void createFolderOf(const std::string& F) {
    std::string folder = PastaDoCaminho(F);
    if (folder.empty())
        throw BackupError("O caminho de destino não tem pasta: " + F);
    std::error_code error;
    fs::create_directories(folder, error);
    // create_directories also returns false for a folder that already exists, so the error code is
    // tested instead.
    if (error)
        throw BackupError("Não foi possível criar a pasta " + folder + ": " + error.message());
}

// Creates the placeholder only if no file of that name exists: false when one does. Owner
// only, like the tool's log that takes its place.
bool createPlaceholder(const fs::path& path) {
    int fd = platform::createNewFile(path).release();
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throwSystemError("Não foi possível criar " + path.string(), errno);
    }
    const std::string_view contents = "Inicio\r\n";
    ssize_t written = ::write(fd, contents.data(), contents.size());
    // A short write sets no errno, so 3 of the 8 bytes written is reported as a full disk.
    int error = written < 0 ? errno : (written != ssize_t(contents.size()) ? ENOSPC : 0);
    // close can report a write error that came late; an earlier error is kept, since it is nearer
    // the cause.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // The file is removed so that a failed attempt does not keep its number taken.
    if (error != 0) {
        ::unlink(path.c_str());
        throwSystemError("Não foi possível gravar " + path.string(), error);
    }
    return true;
}

} // namespace

std::string PastaDoCaminho(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NomeSemExtensao(const std::string& P) {
    std::string name = P.substr(P.rfind('/') + 1); // npos + 1 == 0: no folder
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return name;
    const std::string extension = name.substr(dot);
    name.erase(name.find(extension), extension.size());
    return name;
}

NomesDaExecucao ReservaNome(const std::string& T, const platform::LocalTime& now) {
    createFolderOf(T);
    NomesDaExecucao names;
    names.pasta = PastaDoCaminho(T);
    const std::string base = T.substr(T.rfind('/') + 1);
    // The exclusive create settles a race with another run of this target path.
    for (unsigned long n = 1;; ++n) {
        // With the day's _1 and _2 placeholders present, the third turn reserves _3.
        names.base = model::ArchiveName(base, now, n).stem();
        if (createPlaceholder(names.marcador()))
            return names;
    }
}

} // namespace vardelo::backup
