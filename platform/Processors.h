#pragma once
// The processors this process may use, for the compression workers: those of
// its affinity mask (taskset, a container's cpuset), fewer when its control
// group caps its CPU time. A process pinned to one processor, or given one
// processor's worth of time, gains nothing from more workers than that and
// pays for their memory. No Qt, no allocation beyond reading two small files.
#include <cstdint>
#include <string>

namespace mv::platform {

// The processors of the affinity mask (sched_getaffinity), capped by the CPU
// quota of the process's control group (cgroup v2 cpu.max, v1
// cpu.cfs_quota_us / cpu.cfs_period_us, the smallest on the way to the root);
// at least one. The mask is read at every call; the quota once per process.
unsigned UsableProcessors();

// The processors a quota of `quota` microseconds per `period` allows: the
// quotient rounded up; 0 when there is no quota (negative, or no period).
unsigned ProcessorsOfQuota(int64_t quota, int64_t period);

// The same from a cgroup v2 cpu.max line ("max 100000", "50000 100000"); 0
// when it sets no quota or cannot be read.
unsigned ProcessorsOfCpuMax(const std::string& line);

} // namespace mv::platform
