/*
 * Hands out a file's bytes while its writer may still be adding more. The reading thread loops in
 * read, which opens the file once it exists, takes what is there and otherwise sleeps in wait. A
 * finish, an abandon or a stop, from whichever thread, sets its flag first and then writes to an
 * eventfd that cuts the sleep short. When read has come back short, readWhole compares what was
 * read with what stands at the path.
 */
#include "backup/growing_file.h"

#include "backup/backup_error.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vardelo::backup {

namespace {

// Non-blocking, so that a write at the counter's limit or a read of a zero counter returns instead
// of hanging its thread.
platform::UniqueFd wakeUpDescriptor(const std::string& name) {
    platform::UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (fd.get() < 0)
        throwSystemError("Não foi possível acompanhar " + name, errno);
    return fd;
}

} // namespace

GrowingFile::GrowingFile(const std::filesystem::path& file, std::stop_token stop,
                         std::function<void(std::uint64_t)> onRead,
                         std::chrono::milliseconds pollInterval)
    : name_(file.string()), stop_(std::move(stop)), onRead_(std::move(onRead)),
      pollInterval_(pollInterval), wake_(wakeUpDescriptor(name_)) {
    // A stop requested before this point runs the callback right here, so wake_ has to exist
    // already.
    stopWake_.emplace(stop_, [this] { wake(); });
}

GrowingFile::~GrowingFile() {
    stopWake_.reset(); // no wake-up may come in once the descriptor is gone
}

void GrowingFile::wake() {
    const std::uint64_t one = 1;
    // Cannot fail short of a counter at its limit, which still wakes the reader.
    [[maybe_unused]] ssize_t written = ::write(wake_.get(), &one, sizeof one);
}

void GrowingFile::finish() {
    State expected = State::Writing;
    // Leaves Abandoned alone: a finish that comes after an abandon does not make a failed file
    // look complete.
    state_.compare_exchange_strong(expected, State::Finished, std::memory_order_acq_rel);
    wake();
}

void GrowingFile::abandon() {
    state_.store(State::Abandoned, std::memory_order_release);
    wake();
}

void GrowingFile::openIfThere() {
    const int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        file_.emplace(fd);
    else if (errno != ENOENT)
        throwSystemError("Não foi possível ler " + name_, errno);
}

void GrowingFile::wait() {
    pollfd entry{wake_.get(), POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(pollInterval_.count())) > 0) {
        // Reading sets the counter back to zero; otherwise the next poll would return at once and
        // the reader would spin.
        std::uint64_t count;
        [[maybe_unused]] ssize_t drained = ::read(wake_.get(), &count, sizeof count);
    }
}

std::size_t GrowingFile::read(std::uint8_t* out, std::size_t capacity) {
    std::size_t filled = 0;
    while (filled < capacity) {
        if (stop_.stop_requested())
            throw BackupError(kStopReason);
        // The state is taken before the read: a writer declared finished had written its last
        // byte by then, so a read that finds nothing more has found the end.
        const State state = state_.load(std::memory_order_acquire);
        if (state == State::Abandoned)
            throw BackupError("Compactação de " + name_ + " abandonada");
        if (!file_)
            openIfThere();
        if (file_) {
            const ssize_t got = ::read(file_->get(), out + filled, capacity - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throwSystemError("Não foi possível ler " + name_, errno);
            if (got > 0) {
                filled += static_cast<std::size_t>(got);
                total_ += static_cast<std::uint64_t>(got);
                if (onRead_)
                    onRead_(total_);
                continue;
            }
        }
        // With 100 bytes asked for and 60 left after finish, one pass takes 60, the next gets 0
        // and ends here, and read returns 60.
        if (state == State::Finished)
            break;
        struct stat info;
        if (file_ && ::fstat(file_->get(), &info) == 0 &&
            static_cast<std::uint64_t>(info.st_size) < total_)
            shrank_ = true;
        wait();
    }
    return filled;
}

bool GrowingFile::readWhole() const {
    struct stat now;
    // A file that was never opened counts as whole if the path is still empty.
    if (!file_)
        return ::stat(name_.c_str(), &now) != 0 && errno == ENOENT;
    struct stat followed;
    if (::fstat(file_->get(), &followed) != 0 || ::stat(name_.c_str(), &now) != 0)
        return false;
    // Device and inode together tell the file held open from another one put under the same name.
    return !shrank_ && followed.st_dev == now.st_dev && followed.st_ino == now.st_ino &&
           static_cast<std::uint64_t>(followed.st_size) == total_;
}

} // namespace vardelo::backup
