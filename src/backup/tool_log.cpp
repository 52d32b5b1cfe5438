/*
 * Turns the end of a tool's output into a short text to append to an error message. toolLogTail
 * reads the last part of a log file and passes it to toolTextTail, which also takes text already
 * in memory, masks it, drops blank lines and keeps the last ones. If no line remains the result is
 * empty, without the introductory words.
 */
#include "backup/tool_log.h"

#include "platform/secret_mask.h"

#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

// Only the end of a log is read: a verbose gbak log of a large database runs to megabytes.
constexpr std::streamoff kTailBytes = 16 * 1024;

std::string readTail(const fs::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    const std::streamoff size = in.tellg();
    // A file of 20000 bytes is read from offset 3616; one of up to 16384 bytes is read whole.
    const std::streamoff start = size > kTailBytes ? size - kTailBytes : 0;
    in.seekg(start);
    std::string text(static_cast<std::size_t>(size - start), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file that shrank after its size was taken yields fewer bytes than planned.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (start > 0) // the first line is likely cut: drop it
        text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1);
    return text;
}

bool blank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

} // namespace

// Returns at most limit bytes: a longer file is cut without notice, and one that cannot be opened
// gives an empty text. The buffer takes the full limit up front, however small the file.
std::string readWholeFile(const fs::path& file, std::size_t limit) {
    std::ifstream in(file, std::ios::binary);
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string toolLogTail(const fs::path& log, const std::string& secret,
                        const std::string& userName) {
    return toolTextTail(readTail(log), secret, userName);
}

std::string toolTextTail(const std::string& raw, const std::string& secret,
                         const std::string& userName) {
    const std::string secrets[] = {secret};
    const std::string names[] = {userName};
    // Masking precedes the cut to line width, since a secret cut in two would no longer be
    // recognized.
    const std::string text = platform::maskSecrets(raw, secrets, names);
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        // Lines ending in CRLF still carry the carriage return here, and blank would not count it
        // as white space.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (!blank(line))
            lines.push_back(line.substr(0, kToolLogLineWidth));
        begin = end + 1;
    }
    if (lines.empty())
        return {};
    std::string tail = "; últimas linhas do registro da ferramenta:";
    // Skips all but the last kToolLogLines lines; blank ones are already gone and do not use up
    // the quota.
    const std::size_t first = lines.size() > kToolLogLines ? lines.size() - kToolLogLines : 0;
    for (std::size_t i = first; i < lines.size(); ++i)
        tail += "\r\n" + lines[i];
    return tail;
}

} // namespace vardelo::backup
