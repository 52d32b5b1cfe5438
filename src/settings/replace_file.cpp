#include "settings/replace_file.h"

#include "platform/new_file.h"
#include "settings/settings_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vardelo::settings {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Reports the result, because a failed close can be the first sign of a
    // write that never reached the disk.
    bool close() {
        if (fd_ < 0)
            return true;
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Removes the temporary file unless it was renamed into place.
class TemporaryName {
public:
    explicit TemporaryName(std::filesystem::path path) : path_(std::move(path)) {}
    ~TemporaryName() {
        if (!committed_)
            ::unlink(path_.c_str());
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    const std::filesystem::path& path() const { return path_; }
    void commit() { committed_ = true; }

private:
    std::filesystem::path path_;
    bool committed_ = false;
};

[[noreturn]] void fail(const std::filesystem::path& target, int error) {
    throw SettingsError("não foi possível gravar o arquivo de configurações " + target.string() +
                        ": " + std::strerror(error));
}

bool writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        contents.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// The rename is durable only once the folder itself is on disk; a failure here
// does not undo the new file, so it is not reported.
void syncFolder(const std::filesystem::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

} // namespace

void replaceFile(const std::filesystem::path& target, std::string_view contents) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";

    struct stat existing {};
    // A link at the name is replaced, and its target's mode and owner are not taken over.
    bool exists = ::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    // Created with 0644 and the user's umask: readable as any other file the user makes, never
    // writable by the group or others, which would make the program refuse it at its next start.
    std::filesystem::path temporary;
    const int fd = platform::createTemporaryFile(folder, "." + target.filename().string() + ".tmp-",
                                                 temporary, O_WRONLY, 0644)
                       .release();
    if (fd < 0)
        fail(target, errno);
    FileDescriptor file(fd);
    TemporaryName name(temporary);

    if (!writeAll(file.get(), contents))
        fail(target, errno);
    if (exists) {
        // Only a privileged process can give the file back to its owner; for
        // everyone else the owner is already right. The owner goes first
        // because a change of owner may clear mode bits.
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            (void)::fchown(file.get(), existing.st_uid, existing.st_gid);
        if (::fchmod(file.get(), existing.st_mode & 07777) != 0)
            fail(target, errno);
    }
    if (::fsync(file.get()) != 0 || !file.close())
        fail(target, errno);
    if (::rename(name.path().c_str(), target.c_str()) != 0)
        fail(target, errno);
    name.commit();
    syncFolder(folder);
}

} // namespace vardelo::settings
