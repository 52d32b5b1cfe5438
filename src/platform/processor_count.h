#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vardelo::platform {

// The processors this process may keep busy at once: those of its affinity mask (taskset, a
// cpuset cgroup, a container's), fewer where a cgroup CPU quota allows less; at least 1. Not the
// machine's online processors, which is all std::thread::hardware_concurrency() knows.
unsigned usableProcessors();

// The processors of the calling thread's affinity mask (0 when it cannot be read).
unsigned affinityProcessors();

// A file's contents, or nothing when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

// The processors a cgroup CPU quota allows, quota over period rounded up, the smallest of the
// process's cgroup and every one above it; 0 when none is set. mountinfo and cgroups are the
// texts of /proc/self/mountinfo and /proc/self/cgroup; v2's cpu.max and v1's cpu.cfs_quota_us and
// cpu.cfs_period_us are read through read, under the mount points mountinfo gives.
unsigned cgroupQuotaProcessors(std::string_view mountinfo, std::string_view cgroups,
                               const FileReader& read);

} // namespace vardelo::platform
