/*
 * Reads a file through a POSIX descriptor, opened in the constructor and closed in the destructor,
 * and turns system errors into exceptions.
 */
#include "backup/deflate_input.h"

#include "backup/backup_error.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vardelo::backup {

FileInput::FileInput(const std::filesystem::path& file) : name_(file.string()) {
    fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throwSystemError("Não foi possível ler " + name_, errno);
}

FileInput::~FileInput() {
    ::close(fd_);
}

std::size_t FileInput::read(std::uint8_t* out, std::size_t capacity) {
    std::size_t filled = 0;
    // One read may return less than asked, so it repeats until out is full; an interrupted call is
    // retried, and only 0 means the end.
    while (filled < capacity) {
        ssize_t got = ::read(fd_, out + filled, capacity - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throwSystemError("Não foi possível ler " + name_, errno);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

} // namespace vardelo::backup
