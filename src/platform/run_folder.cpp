/*
 * Gives a run a private folder and tells live folders from dead ones by an flock, which the kernel
 * drops when the process holding it ends. The constructor makes and locks the folder, and the
 * destructor deletes it. The two free functions scan a parent folder and probe each lock without
 * waiting.
 */
#include "platform/run_folder.h"

#include "platform/new_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::platform {

namespace {

constexpr const char* kLock = ".vardelo-trava";
// The lock is taken under another name and renamed into place, so a folder that shows kLock
// has it held from the first moment: a cleaner never takes a starting run's folder for dead.
constexpr const char* kNewLock = ".vardelo-trava-nova";

[[noreturn]] void throwSystemError(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::system_category().message(error));
}

} // namespace

RunFolder::RunFolder(const fs::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throwSystemError("Não foi possível criar a pasta de trabalho em " + parent.string(), errno);
    path_ = pattern;
    const fs::path newLock = path_ / kNewLock;
    UniqueFd lock = createNewFile(newLock, O_RDWR);
    // flock belongs to the open file, not to its name, so the lock survives the rename.
    if (lock.get() < 0 || ::flock(lock.get(), LOCK_EX) != 0 ||
        ::rename(newLock.c_str(), (path_ / kLock).c_str()) != 0) {
        // Saved first, because remove_all may change errno. The folder must be removed here: a
        // constructor that throws never gets its destructor run.
        const int error = errno;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        throwSystemError("Não foi possível travar a pasta de trabalho " + path_.string(), error);
    }
    lock_ = std::move(lock);
}

RunFolder::~RunFolder() {
    std::error_code ignored;
    // lock_ is a member, so it is closed only after this body has run.
    fs::remove_all(path_, ignored);
}

std::vector<fs::path> removeAbandonedRunFolders(const fs::path& parent) {
    std::vector<fs::path> removed;
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        // lstat does not follow links, so a symbolic link to a folder is skipped.
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        UniqueFd lock(::open((it->path() / kLock).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (lock.get() < 0 || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // not a run folder, or its run is alive
        std::error_code ignored;
        // On failure remove_all returns the largest uintmax_t, which is also above 0, so the error
        // code has to be checked as well.
        if (fs::remove_all(it->path(), ignored) > 0 && !ignored)
            removed.push_back(it->path());
    }
    return removed;
}

bool liveRunFolder(const fs::path& parent, const std::string& prefix) {
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        if (!it->path().filename().string().starts_with(prefix))
            continue;
        UniqueFd lock(::open((it->path() / kLock).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // A shared lock is enough to probe: it fails against a run's exclusive lock, while two
        // probes do not disturb each other.
        if (lock.get() >= 0 && ::flock(lock.get(), LOCK_SH | LOCK_NB) != 0)
            return true;
    }
    return false;
}

} // namespace vardelo::platform
