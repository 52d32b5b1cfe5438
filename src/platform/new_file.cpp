/*
 * Creates files that did not exist before, writes them in full and checks who may change a path.
 * Temporary files go through the same exclusive creation as named ones, so a name already taken
 * leads to another try. Errors travel as errno values, except in the ownership check, which
 * answers with a text.
 */
#include "platform/new_file.h"

#include <cerrno>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace vardelo::platform {

UniqueFd createNewFile(const std::filesystem::path& path, int flags, mode_t mode) {
    return UniqueFd(::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
}

UniqueFd createTemporaryFile(const std::filesystem::path& folder, const std::string& prefix,
                             std::filesystem::path& path, int flags, mode_t mode) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread needs no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        // Subtracting 1 leaves out the string's terminating zero, so the index runs from 0 to 35.
        for (int i = 0; i < 10; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        path = folder / name;
        UniqueFd fd = createNewFile(path, flags, mode);
        // Only a taken name is worth another attempt; other errors, such as a missing folder, go
        // back with errno as open left it.
        if (fd.get() >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return UniqueFd(-1);
}

int writeAll(int fd, std::string_view contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t wrote = ::write(fd, contents.data() + done, contents.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so it is reported as a full disk rather than retried
        // forever.
        if (wrote <= 0)
            return wrote < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

std::string writableByOthers(const std::filesystem::path& path) {
    // stat follows links, so the owner and mode judged are the target's.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return path.string() + " pertence a outro usuário";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return path.string() + " pode ser alterado por outros usuários (use chmod go-w)";
    return {};
}

} // namespace vardelo::platform
