#include "platform/process_list.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace vardelo::platform {

namespace {

bool isProcessFolder(const std::string& name) {
    if (name.empty())
        return false;
    for (char c : name)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Another user's /proc/<pid>/exe cannot be read without privileges, and a
// kernel thread has none: the command line's first word stands in for it.
std::string executableOf(const std::filesystem::path& processFolder) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink(processFolder / "exe", ec);
    if (!ec && !exe.empty()) {
        std::string text = exe.string();
        constexpr std::string_view deleted = " (deleted)";
        if (text.size() > deleted.size() && text.ends_with(deleted))
            text.resize(text.size() - deleted.size());
        return text;
    }
    std::ifstream cmdline(processFolder / "cmdline", std::ios::binary);
    std::string firstWord;
    std::getline(cmdline, firstWord, '\0');
    return firstWord;
}

} // namespace

std::vector<std::string> runningExecutables() {
    std::vector<std::string> result;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!isProcessFolder(it->path().filename().string()))
            continue;
        std::string exe = executableOf(it->path());
        if (!exe.empty())
            result.push_back(std::move(exe));
    }
    return result;
}

} // namespace vardelo::platform
