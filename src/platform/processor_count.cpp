/*
 * Works out how many processors the process can really use, from its affinity mask and its cgroup
 * CPU quotas. The mask gives the starting count, with the online processors as a fallback. The
 * mount table then tells where the cgroup trees are mounted, the process's cgroup lines tell which
 * folders in them apply, and the tightest quota found on the way up can only lower the count.
 * Throughout the quota code 0 means "no limit known", so unreadable or odd files never reduce the
 * result.
 */
#include "platform/processor_count.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace vardelo::platform {

namespace {

// /proc and cgroup files are small; mountinfo on a host with many mounts is the largest.
constexpr std::size_t kFileCap = 4 << 20;

// Reads until end of file, because files in /proc do not report a usable size beforehand.
std::optional<std::string> readSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> text(std::in_place);
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            break;
        if (got < 0 || text->size() + static_cast<std::size_t>(got) > kFileCap) {
            text.reset(); // an error, or a file past the cap: nothing to go by
            break;
        }
        text->append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// Empty parts are kept, so field positions stay fixed: "0::/a" split at colons gives "0", "" and
// "/a". The parts are views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// Accepts a whole number only: "100000" with its line end gives 100000, while "max" gives nothing.
// The trailing line end has to go first, since characters left over after the digits make the
// parse fail.
std::optional<long long> number(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// mountinfo escapes blanks and backslashes in paths as octal (\040).
std::string unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            // The first digit stops at 3 so that the value fits a byte. For \040 the sum is 0 * 64
            // + 4 * 8 + 0 = 32, a blank.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Both paths are held unescaped, ready to compare with cgroup paths and to open.
struct Mount {
    std::string root;  // the cgroup path mounted there
    std::string point; // where
};

// The cgroup v2 mount, and the v1 mount of the cpu controller.
void findMounts(std::string_view mountinfo, std::optional<Mount>& v2, std::optional<Mount>& v1) {
    for (std::string_view line : split(mountinfo, '\n')) {
        // The number of optional fields before the dash varies, so the line is cut there and each
        // side is counted from its own start. After the dash come the filesystem type, the source
        // and the superblock options.
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos)
            continue;
        const std::vector<std::string_view> fields = split(line.substr(0, dash), ' ');
        const std::vector<std::string_view> tail = split(line.substr(dash + 3), ' ');
        if (fields.size() < 5 || tail.size() < 3)
            continue;
        Mount mount{unescape(fields[3]), unescape(fields[4])};
        // The first matching mount wins; later ones of the same kind are ignored.
        if (tail[0] == "cgroup2" && !v2)
            v2 = mount;
        if (tail[0] == "cgroup" && !v1) {
            const std::vector<std::string_view> options = split(tail[2], ',');
            if (std::ranges::find(options, "cpu") != options.end())
                v1 = mount;
        }
    }
}

// The folder of a cgroup under its mount: the path less the mount's root.
std::optional<std::string> folderOf(const Mount& mount, std::string_view path) {
    // A root of "/" is treated as empty, so that the slash starting the path remains to join it to
    // the mount point.
    std::string_view root = mount.root == "/" ? std::string_view() : mount.root;
    // The prefix must end at a folder boundary. With root /box/ab mounted at /sys/fs/cgroup, the
    // path /box/ab/x gives /sys/fs/cgroup/x, but /box/abc is not under that root and gives
    // nothing.
    if (!path.starts_with(root) || (path.size() > root.size() && path[root.size()] != '/'))
        return std::nullopt;
    path.remove_prefix(root.size());
    return mount.point + std::string(path);
}

unsigned processorsFor(long long quota, long long period) {
    if (quota <= 0 || period <= 0)
        return 0;
    // Rounds up, so a part of a processor counts as one: quota 150000 over period 100000 is 249999
    // / 100000 = 2. The clamp keeps the value within the range of unsigned.
    return static_cast<unsigned>(std::clamp<long long>((quota + period - 1) / period, 1, 1 << 20));
}

// Every folder from the cgroup's own up to its mount point.
template <typename Look>
unsigned smallestUpwards(const std::string& folder, const std::string& top, Look look) {
    unsigned smallest = 0;
    std::string at = folder;
    for (;;) {
        const unsigned here = look(at);
        if (here > 0 && (smallest == 0 || here < smallest))
            smallest = here;
        // Tested after look, so the mount point is examined too before the walk stops.
        if (at.size() <= top.size())
            return smallest;
        const std::size_t slash = at.rfind('/');
        // Never cuts into the mount point's own path; the walk goes to the top instead, which ends
        // it on the next round.
        if (slash == std::string::npos || slash < top.size())
            at = top;
        else
            at.resize(slash);
    }
}

} // namespace

unsigned cgroupQuotaProcessors(std::string_view mountinfo, std::string_view cgroups,
                               const FileReader& read) {
    std::optional<Mount> v2, v1;
    findMounts(mountinfo, v2, v1);
    unsigned smallest = 0;
    // Combines the answers of several lines, as a host may have both cgroup versions mounted.
    const auto take = [&](unsigned found) {
        if (found > 0 && (smallest == 0 || found < smallest))
            smallest = found;
    };
    // Lines "id:controllers:path"; v2's has id 0 and no controllers.
    for (std::string_view line : split(cgroups, '\n')) {
        const std::vector<std::string_view> fields = split(line, ':');
        if (fields.size() < 3)
            continue;
        // Taken from the line rather than from fields[2], since the path may itself contain
        // colons. The 2 stands for the two separators: in "4:cpu:/a" the path starts at 1 + 3 + 2
        // = 6.
        const std::string_view path = line.substr(fields[0].size() + fields[1].size() + 2);
        if (fields[0] == "0" && fields[1].empty() && v2) {
            if (auto folder = folderOf(*v2, path))
                take(smallestUpwards(*folder, v2->point, [&](const std::string& at) {
                    const auto text = read(at + "/cpu.max"); // "max 100000" or "200000 100000"
                    if (!text)
                        return 0u;
                    const std::vector<std::string_view> values = split(*text, ' ');
                    if (values.size() != 2)
                        return 0u;
                    // The word "max" is no number, so an unlimited group yields 0 here. "200000
                    // 100000" yields 2.
                    const auto quota = number(values[0]), period = number(values[1]);
                    return quota && period ? processorsFor(*quota, *period) : 0u;
                }));
        } else if (v1) {
            // Controllers can share one hierarchy, as in "cpu,cpuacct", so the name is looked for
            // in the list. Comparing whole names keeps "cpuset" from matching.
            const std::vector<std::string_view> controllers = split(fields[1], ',');
            if (std::ranges::find(controllers, "cpu") == controllers.end())
                continue;
            if (auto folder = folderOf(*v1, path))
                take(smallestUpwards(*folder, v1->point, [&](const std::string& at) {
                    const auto quota = read(at + "/cpu.cfs_quota_us"); // -1: none
                    const auto period = read(at + "/cpu.cfs_period_us");
                    if (!quota || !period)
                        return 0u;
                    const auto q = number(*quota), p = number(*period);
                    // A quota of -1 parses as a number, and processorsFor turns it into 0, no
                    // limit.
                    return q && p ? processorsFor(*q, *p) : 0u;
                }));
        }
    }
    return smallest;
}

unsigned affinityProcessors() {
    // A host may have more processors than a plain cpu_set_t holds.
    for (int size = CPU_SETSIZE; size <= (1 << 16); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set)
            return 0;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        // The kernel answers EINVAL when the buffer is smaller than its own mask. The size then
        // doubles, from 1024 up to 65536 processors; other errors end the search.
        const int result = ::sched_getaffinity(0, bytes, set);
        const unsigned count = result == 0 ? static_cast<unsigned>(CPU_COUNT_S(bytes, set)) : 0;
        CPU_FREE(set);
        if (result == 0)
            return count;
        if (errno != EINVAL)
            return 0;
    }
    return 0;
}

unsigned usableProcessors() {
    unsigned count = affinityProcessors();
    // Without a readable mask the online processors serve, and if even those are unknown, 1.
    if (count == 0) {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        count = online > 0 ? static_cast<unsigned>(online) : 1;
    }
    const auto mountinfo = readSmallFile("/proc/self/mountinfo");
    const auto cgroups = readSmallFile("/proc/self/cgroup");
    // Both texts are needed: one says where the cgroups are mounted, the other which of them the
    // process is in.
    if (mountinfo && cgroups) {
        const unsigned quota = cgroupQuotaProcessors(*mountinfo, *cgroups, readSmallFile);
        // With 8 processors in the mask, a quota worth 2 gives 2 and one worth 16 leaves 8.
        if (quota > 0)
            count = std::min(count, quota);
    }
    return std::max(count, 1u);
}

} // namespace vardelo::platform
