/*
 * Publishes a file by renaming it, and falls back to copying when source and destination lie on
 * different file systems. publishFile flushes the source, tries the rename and takes the copying
 * path only on EXDEV; other errors are thrown. The temporary of the copying path sits in the
 * destination's own folder, so its final rename stays within one file system. The folder is
 * flushed last, once the new name exists.
 */
#include "backup/publish_file.h"

#include "backup/backup_error.h"
#include "platform/new_file.h"
#include "platform/unique_fd.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

void syncFile(const fs::path& path) {
    // fsync acts on the file, not just on what this descriptor wrote, so a read-only open is
    // enough to flush data written earlier.
    platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0 || ::fsync(file.get()) != 0)
        throwSystemError("Não foi possível gravar " + path.string(), errno);
}

// The rename itself must survive a crash too.
void syncFolder(const fs::path& folder) {
    // Best effort: the file already has its final name here, so a folder that cannot be opened or
    // flushed does not turn the publish into an error.
    platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

struct TemporaryFile {
    fs::path path;
    platform::UniqueFd descriptor;
};

// A new file beside the destination, under a name nobody else uses.
TemporaryFile createTemporaryBeside(const fs::path& destination) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        // Eight hex digits and the closing zero take 9 of the 16 bytes. A draw of 0x12ab34 for
        // db.fbk gives .db.fbk.parcial-0012ab34.
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        fs::path temporary = destination.parent_path() /
                             ("." + destination.filename().string() + ".parcial-" + suffix);
        // Owner only: what is published here holds the database.
        platform::UniqueFd fd = platform::createNewFile(temporary);
        if (fd.get() >= 0)
            return {temporary, std::move(fd)};
        // Only a taken name is worth another draw; other errors, such as a missing folder, would
        // come back with every name.
        if (errno != EEXIST)
            throwSystemError("Não foi possível criar um arquivo em " +
                                 destination.parent_path().string(),
                             errno);
    }
    throw BackupError("Não foi possível criar um arquivo temporário para " + destination.string());
}

void copyContents(const fs::path& source, int to, const fs::path& temporary) {
    platform::UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0)
        throwSystemError("Não foi possível ler " + source.string(), errno);
    std::array<char, 1 << 16> buffer;
    for (;;) {
        ssize_t got = ::read(from.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throwSystemError("Não foi possível ler " + source.string(), errno);
        if (got == 0)
            return;
        // write may take less than asked: with got = 65536 and a first put of 40000, the next call
        // starts at offset 40000 with 25536 bytes left.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                throwSystemError("Não foi possível gravar " + temporary.string(), errno);
            done += put;
        }
    }
}

void copyThenRename(const fs::path& source, const fs::path& destination) {
    auto [temporary, out] = createTemporaryBeside(destination);
    try {
        copyContents(source, out.get(), temporary);
        // The data has to reach the disk before the rename, or a crash could leave the final name
        // on incomplete contents. close is checked as well, since some file systems report a write
        // error only there.
        if (::fsync(out.get()) != 0)
            throwSystemError("Não foi possível gravar " + temporary.string(), errno);
        if (int error = out.close())
            throwSystemError("Não foi possível gravar " + temporary.string(), error);
        if (::rename(temporary.c_str(), destination.c_str()) != 0)
            throwSystemError("Não foi possível publicar " + destination.string(), errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // The destination is complete by now, so a source that cannot be removed is no reason to fail.
    std::error_code ignored;
    fs::remove(source, ignored);
}

} // namespace

void publishFile(const fs::path& source, const fs::path& destination) {
    // A rename moves only the name: without this flush a crash could keep the new name and lose
    // the data behind it.
    syncFile(source);
    if (::rename(source.c_str(), destination.c_str()) != 0) {
        if (errno != EXDEV)
            throwSystemError("Não foi possível publicar " + destination.string(), errno);
        copyThenRename(source, destination);
    }
    syncFolder(destination.parent_path());
}

} // namespace vardelo::backup
