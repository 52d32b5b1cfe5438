/*
 * Builds and recognizes the names that tie a scratch database to its job, its machine and folder,
 * and its run. scratchName joins the three parts with underscores and parseScratchName splits them
 * again, which works because the job is reduced to letters and digits and the other two are hex.
 * The run's digits also go into the folder's name, so a database can be matched to its folder.
 */
#include "backup/scratch_database.h"

#include <cstdint>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

bool isHex(const std::string& text, std::size_t length) {
    return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Fills from the right and drops the bits that do not fit: hex(0x2f, 8) gives 0000002f,
// hex(0x1a2b, 3) gives a2b.
std::string hex(std::uint64_t value, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = kHex[value & 0xf];
    return text;
}

} // namespace

std::string drillSite(const fs::path& workingFolder) {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::error_code ignored;
    // Different spellings of one folder, through links or dots, should give the same site.
    const fs::path folder = fs::weakly_canonical(fs::absolute(workingFolder, ignored), ignored);
    // FNV-1a: the same on every build, so names made by an earlier start still match.
    std::uint32_t hash = 2166136261u;
    for (const char c : std::string(host) + '\n' + folder.string()) {
        // Plain char may be signed; without the cast a byte above 0x7f would be sign-extended and
        // change the hash between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hex(hash, 8);
}

std::string newDrillRun() {
    std::random_device random;
    // Two 32-bit draws fill 64 bits, of which hex keeps the low 48.
    return hex((static_cast<std::uint64_t>(random()) << 32) | random(), 12);
}

std::string scratchName(const std::string& jobId, const std::string& site, const std::string& run) {
    std::string job;
    for (char c : jobId)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            job += c;
    job = job.substr(0, 16);
    // An id without letters or digits becomes 0, because parseScratchName refuses an empty job.
    // Job-7 becomes Job7.
    return kScratchPrefix + (job.empty() ? "0" : job) + "_" + site + "_" + run;
}

std::optional<ScratchName> parseScratchName(const std::string& name) {
    const std::string prefix = kScratchPrefix;
    if (!name.starts_with(prefix))
        return std::nullopt;
    const std::string rest = name.substr(prefix.size());
    const std::size_t first = rest.find('_');
    const std::size_t second = first == std::string::npos ? first : rest.find('_', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    ScratchName parts{rest.substr(0, first), rest.substr(first + 1, second - first - 1),
                      rest.substr(second + 1)};
    // Further underscores end up in run, where isHex refuses them, as it does uppercase digits.
    if (parts.job.empty() || !isHex(parts.site, 8) || !isHex(parts.run, 12))
        return std::nullopt;
    return parts;
}

std::string drillFolderPrefix(const std::string& run) {
    return "conferencia_" + run + "_";
}

bool isDrillFolder(const std::string& folderName) {
    const std::string prefix = "conferencia_";
    // The prefix has 12 characters, so the run takes positions 12 to 23 and the underscore stands
    // at 24. The size test comes first so that this position exists.
    return folderName.starts_with(prefix) && folderName.size() > prefix.size() + 12 &&
           isHex(folderName.substr(prefix.size(), 12), 12) && folderName[prefix.size() + 12] == '_';
}

} // namespace vardelo::backup
