/*
 * Turns the collected log lines into one file on disk and derives that file's path from the
 * archive's. save() joins the lines, writes them to a temporary file in the target's folder and
 * renames it over the final name, so a failure before the rename leaves an earlier log as it was.
 * Errors travel as errno values until fail() throws them as FtpError.
 */
#include "offsite/ftp_log.h"

#include "offsite/ftp_error.h"
#include "platform/new_file.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vardelo::offsite {

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, int error) {
    throw FtpError("Não foi possível gravar o log FTP " + file.string() + ": " +
                   std::strerror(error));
}

// One write may take only part of the text, so each pass goes on from done; a call interrupted by
// a signal is simply repeated.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

void FtpLog::save(const std::filesystem::path& file) const {
    std::string text;
    for (const std::string& line : lines_)
        text += line + "\r\n";
    // A new file of our own (exclusive, 0600) renamed over the name: whatever was
    // planted there, a link included, is replaced and never written through.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    std::filesystem::path temporary;
    platform::UniqueFd fd =
        platform::createTemporaryFile(folder, "." + file.filename().string() + ".", temporary);
    if (fd.get() < 0)
        fail(file, errno);
    // The first error wins: a failing close counts only when the write succeeded, and the rename
    // is tried only when both did.
    int error = writeAll(fd.get(), text) ? 0 : errno;
    if (const int closing = fd.close(); error == 0)
        error = closing;
    if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0)
        error = errno;
    // The cause is already held in error, since unlink may change errno.
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(file, error);
    }
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ftpLogPath(const std::string& archivePath) {
    std::string name = fileNameOf(archivePath);
    // Cut before name is shortened below, because the full name's length marks where the folder
    // ends; empty for a bare file name.
    const std::string folder = archivePath.substr(0, archivePath.size() - name.size());
    // An encrypted copy ("<archive>.zip.age") logs where its archive would.
    if (name.size() > 8 && name.ends_with(".zip.age"))
        name.resize(name.size() - 4);
    // For /b/dados.zip.age name is dados.zip by now, so stem becomes dados and the result is
    // /b/dados_ftp.txt. A name without a dot is kept whole.
    std::string stem = name;
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        const std::string extension = name.substr(dot);
        stem.erase(name.find(extension), extension.size());
    }
    return folder + stem + "_ftp.txt";
}

} // namespace vardelo::offsite
