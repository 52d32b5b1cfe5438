/*
 * Lists processes by walking the numbered folders of /proc. For each one the owner is read first,
 * then the command line, then the executable, which falls back on the command line. Processes may
 * end at any moment between these reads, so a failed read drops the entry or leaves a part empty
 * instead of raising an error.
 */
#include "platform/process_list.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vardelo::platform {

namespace {

// Process folders are named by their pid, so digits alone tell them from entries such as "self" or
// "meminfo".
bool isProcessFolder(const std::string& name) {
    if (name.empty())
        return false;
    for (char c : name)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Arguments are separated by zero bytes, so blanks inside one survive: "ls", 0, "my dir", 0 gives
// two words. An unreadable file gives none.
std::vector<std::string> commandLineOf(const std::filesystem::path& processFolder) {
    std::ifstream cmdline(processFolder / "cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(cmdline, word, '\0');)
        words.push_back(word);
    return words;
}

std::string executableOf(const std::filesystem::path& processFolder,
                         const std::vector<std::string>& commandLine) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink(processFolder / "exe", ec);
    if (!ec && !exe.empty()) {
        std::string text = exe.string();
        // Linux appends this mark to the link's target once the file has been removed, as after an
        // upgrade of a running program. Cutting it gives back the path it was started from.
        constexpr std::string_view deleted = " (deleted)";
        if (text.size() > deleted.size() && text.ends_with(deleted))
            text.resize(text.size() - deleted.size());
        return text;
    }
    return commandLine.empty() ? std::string() : commandLine.front();
}

// The real user id from the "Uid:" line of /proc/<pid>/status; false when it cannot be read.
bool ownerOf(const std::filesystem::path& processFolder, uid_t& owner) {
    std::ifstream status(processFolder / "status");
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("Uid:"))
            continue;
        // The line lists the real, effective, saved and filesystem ids in that order; the first is
        // taken, and >> skips the tab before it.
        std::istringstream ids(line.substr(4));
        unsigned long real = 0;
        if (!(ids >> real))
            return false;
        owner = static_cast<uid_t>(real);
        return true;
    }
    return false;
}

} // namespace

std::vector<RunningProcess> runningProcesses() {
    std::vector<RunningProcess> result;
    std::error_code ec;
    // The error_code forms keep a failing step from throwing; the loop then ends with what was
    // gathered so far.
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!isProcessFolder(it->path().filename().string()))
            continue;
        RunningProcess process;
        if (!ownerOf(it->path(), process.owner))
            continue;
        process.arguments = commandLineOf(it->path());
        // Needs the arguments already read, as their first word is the fallback. If that is
        // missing or empty too, the process is left out.
        process.executable = executableOf(it->path(), process.arguments);
        if (!process.executable.empty())
            result.push_back(std::move(process));
    }
    return result;
}

} // namespace vardelo::platform
