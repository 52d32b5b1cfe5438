/*
 * Ties a working folder and a file holding a secret to the lifetime of an object: the constructors
 * create them or throw, the destructors delete them and ignore errors.
 */
#include "backup/run_folder.h"

#include "backup/backup_error.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::backup {

RunFolder::RunFolder(const fs::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X in place, so pattern holds the real name afterwards; the folder
    // gets mode 0700.
    if (!::mkdtemp(pattern.data()))
        throwSystemError("Não foi possível criar a pasta de trabalho em " + parent.string(), errno);
    path_ = pattern;
}

RunFolder::~RunFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

SecretFile::SecretFile(fs::path path, const std::string& contents) : path_(std::move(path)) {
    // O_EXCL refuses a name that already exists, so the secret is not written into somebody else's
    // file.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throwSystemError("Não foi possível criar " + path_.string(), errno);
    ssize_t written = ::write(fd, contents.data(), contents.size());
    // A short write sets no errno, so it is reported as a full disk. The first error wins over a
    // later one from close.
    int error = written < 0 ? errno : (written != ssize_t(contents.size()) ? ENOSPC : 0);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // A constructor that throws gets no destructor call, so the incomplete file is removed here.
    if (error != 0) {
        ::unlink(path_.c_str());
        throwSystemError("Não foi possível gravar " + path_.string(), error);
    }
}

SecretFile::~SecretFile() {
    ::unlink(path_.c_str());
}

} // namespace vardelo::backup
