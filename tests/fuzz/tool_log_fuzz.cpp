// fuzz-link: vardelo_backup
// The tail of a dump tool's log that goes into the run log: fields password, user, log bytes
// (NUL-separated). At most five lines of at most 300 bytes, and a password of four characters
// or more (free of "*", not part of the user name) never shows.
#include "backup/tool_log.h"
#include "fuzz_support.h"

#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> f = vardelo::fuzz::fields(vardelo::fuzz::bytes(data, size), 3);
    const std::string &password = f[0], &user = f[1], &log = f[2];
    const std::filesystem::path file = vardelo::fuzz::scratchFolder() / "ferramenta.txt";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << log;
    }
    const std::string tail = vardelo::backup::toolLogTail(file, password, user);
    if (tail.empty())
        return 0;
    const std::string heading = "; últimas linhas do registro da ferramenta:";
    FUZZ_CHECK(tail.starts_with(heading));
    std::size_t lines = 0;
    for (std::size_t at = heading.size(); at < tail.size();) {
        FUZZ_CHECK(tail.compare(at, 2, "\r\n") == 0);
        const std::size_t next = tail.find("\r\n", at + 2);
        const std::size_t end = next == std::string::npos ? tail.size() : next;
        FUZZ_CHECK(end - at - 2 <= vardelo::backup::kToolLogLineWidth);
        ++lines;
        at = end;
    }
    FUZZ_CHECK(lines >= 1 && lines <= vardelo::backup::kToolLogLines);
    if (vardelo::fuzz::characters(password) >= 4 && password.find('*') == std::string::npos &&
        password.find_first_of("\r\n") == std::string::npos && user.empty())
        FUZZ_CHECK(tail.find(password) == std::string::npos);
    return 0;
}
