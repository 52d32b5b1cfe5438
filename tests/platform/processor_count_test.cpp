/*
 * Checks how many processors the program believes it may use, from two sources. The affinity mask
 * is tested live, by pinning a thread and counting from inside it. The cgroup quota is tested on
 * made-up mount tables, cgroup lists and file contents, so those cases do not depend on the
 * machine running them.
 */
#include "platform/processor_count.h"

#include <gtest/gtest.h>
#include <map>
#include <sched.h>
#include <thread>

namespace vardelo::platform {
namespace {

// A thread pinned to fewer processors than the machine has counts those, as a process started
// under taskset or in a cpuset does.
TEST(ProcessorCount, FollowsTheAffinityMaskNotTheMachine) {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(affinityProcessors(), cpus.size());
    // On a machine with one allowed processor both values are 1, so the test never asks for more
    // than it has.
    for (std::size_t keep : {std::size_t(1), std::min<std::size_t>(2, cpus.size())}) {
        SCOPED_TRACE(keep);
        unsigned affinity = 0, usable = 0;
        // On Linux the mask belongs to a thread, so pinning a short-lived one leaves the test's
        // own thread unrestricted. Joining it before the checks makes the two counts safe to read.
        std::thread([&] {
            cpu_set_t pinned;
            CPU_ZERO(&pinned);
            for (std::size_t i = 0; i < keep; ++i)
                CPU_SET(cpus[i], &pinned);
            if (::sched_setaffinity(0, sizeof pinned, &pinned) != 0)
                return;
            affinity = affinityProcessors();
            usable = usableProcessors();
        }).join();
        EXPECT_EQ(affinity, keep);
        // Only a range can be asserted, since a cgroup quota on this machine may push the usable
        // count below the mask.
        EXPECT_GE(usable, 1u);
        EXPECT_LE(usable, keep);
    }
}

// The quota of the process's cgroup or of one above it, v2 and v1, as the kernel writes them.
TEST(ProcessorCount, CgroupQuotaLimitsTheCount) {
    const std::string v2Mounts =
        "29 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
        "rw,nsdelegate,memory_recursiveprot\n";
    const std::string v1Mounts =
        "30 23 0:27 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:9 - cgroup cgroup "
        "rw,cpu,cpuacct\n"
        "31 23 0:28 / /sys/fs/cgroup/cpuset rw,nosuid shared:10 - cgroup cgroup rw,cpuset\n";
    // A container's view: its own cgroup mounted as the root of the hierarchy.
    const std::string containerMounts =
        "40 35 0:26 /docker/abc /sys/fs/cgroup ro,nosuid - cgroup2 cgroup2 rw\n";
    struct Case {
        const char* what;
        std::string mountinfo, cgroups;
        std::map<std::string, std::string> files;
        // 0 stands for no limit found, which also covers unreadable text and a missing mount.
        unsigned expected;
    };
    // Quota over period gives the processors, rounded up: 150000/100000 is 1.5 and counts as 2.
    // Along the path the smallest limit wins, so 3 in /a/b under 0.5 in /a gives 1. In the
    // container case the mount's root /docker/abc is taken off the cgroup path, which leaves
    // cpu.max directly under the mount point.
    const Case cases[] = {
        {"v2, no quota",
         v2Mounts,
         "0::/user.slice/bench.scope\n",
         {{"/sys/fs/cgroup/user.slice/bench.scope/cpu.max", "max 100000\n"},
          {"/sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"}},
         0},
        {"v2, two processors",
         v2Mounts,
         "0::/user.slice/bench.scope\n",
         {{"/sys/fs/cgroup/user.slice/bench.scope/cpu.max", "200000 100000\n"}},
         2},
        {"v2, a parent's 1.5 rounded up",
         v2Mounts,
         "0::/a/b\n",
         {{"/sys/fs/cgroup/a/b/cpu.max", "max 100000\n"},
          {"/sys/fs/cgroup/a/cpu.max", "150000 100000\n"}},
         2},
        {"v2, the smallest on the way up",
         v2Mounts,
         "0::/a/b\n",
         {{"/sys/fs/cgroup/a/b/cpu.max", "300000 100000\n"},
          {"/sys/fs/cgroup/a/cpu.max", "50000 100000\n"}},
         1},
        {"v2, in a container",
         containerMounts,
         "0::/docker/abc\n",
         {{"/sys/fs/cgroup/cpu.max", "400000 100000\n"}},
         4},
        {"v1, a quota",
         v1Mounts,
         "5:cpuset:/\n4:cpu,cpuacct:/job\n",
         {{"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "300000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1, none (-1)",
         v1Mounts,
         "4:cpu,cpuacct:/job\n",
         {{"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         0},
        {"garbage", v2Mounts, "0::/x\n", {{"/sys/fs/cgroup/x/cpu.max", "lots\n"}}, 0},
        {"no cgroup file system",
         "",
         "0::/x\n",
         {{"/sys/fs/cgroup/x/cpu.max", "100000 100000"}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stands in for the file system: a path not listed in the case reads as a missing file.
        const auto read = [&](const std::string& path) -> std::optional<std::string> {
            auto found = c.files.find(path);
            if (found == c.files.end())
                return std::nullopt;
            return found->second;
        };
        EXPECT_EQ(cgroupQuotaProcessors(c.mountinfo, c.cgroups, read), c.expected);
    }
}

} // namespace
} // namespace vardelo::platform
