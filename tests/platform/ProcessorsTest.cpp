// The processors the process may use: the affinity mask, set here in a child
// process as taskset sets it, and the control group's CPU quota, read from
// cgroup v2 and v1 figures.
#include "platform/Processors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mv::platform;

TEST(Processors, QuotaFigures) {
    struct Case {
        const char* cpuMax;
        unsigned processors;
    } cases[] = {
        {"max 100000", 0},    {"50000 100000", 1},  {"100000 100000", 1},
        {"150000 100000", 2}, {"800000 100000", 8}, {"", 0},
        {"garbage", 0},       {"50000 0", 0},       {"-1 100000", 0},
        {"12x 100000", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcessorsOfCpuMax(c.cpuMax), c.processors) << c.cpuMax;
    EXPECT_EQ(ProcessorsOfQuota(-1, 100000), 0u); // v1: no quota
    EXPECT_EQ(ProcessorsOfQuota(250000, 100000), 3u);
    EXPECT_EQ(ProcessorsOfQuota(1, 100000), 1u);
}

TEST(Processors, FollowTheAffinityMask) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    std::vector<int> allowed;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mine)) allowed.push_back(c);
    ASSERT_FALSE(allowed.empty());
    EXPECT_GE(UsableProcessors(), 1u);
    EXPECT_LE(UsableProcessors(), allowed.size());
    // In a child: one processor, then two when there are two, as taskset -c gives them.
    for (size_t want : {size_t{1}, size_t{2}}) {
        if (want > allowed.size()) continue;
        SCOPED_TRACE(want);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (size_t i = 0; i < want; ++i) CPU_SET(allowed[i], &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(99);
            _exit(static_cast<int>(std::min(UsableProcessors(), 100u)));
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // A CPU quota of the machine may allow fewer than the mask, never more.
        if (want == 1)
            EXPECT_EQ(WEXITSTATUS(status), 1);
        else
            EXPECT_TRUE(WEXITSTATUS(status) >= 1 && WEXITSTATUS(status) <= 2) << WEXITSTATUS(status);
    }
}
