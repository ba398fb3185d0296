// The processors this process may use: the affinity mask and the control
// group's CPU quota.
#include "platform/Processors.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace mv::platform {

namespace {

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool ReadNumber(const std::string& path, int64_t& value) {
    const std::string line = FirstLine(path);
    if (line.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(line.c_str(), &end, 10);
    if (errno != 0 || end == line.c_str()) return false;
    value = v;
    return true;
}

// The folders of a control group from its own up to the root of its hierarchy.
std::vector<std::string> UpToRoot(const std::string& mount, std::string group) {
    std::vector<std::string> out;
    while (!group.empty() && group.back() == '/') group.pop_back();
    for (;;) {
        out.push_back(mount + group);
        if (group.empty()) break;
        const size_t slash = group.rfind('/');
        group.erase(slash == std::string::npos ? 0 : slash);
    }
    return out;
}

// The smallest quota on the way from the process's control group to the root
// (a parent's cap holds for its children); 0 without any.
unsigned QuotaProcessors() {
    std::ifstream in("/proc/self/cgroup");
    unsigned best = 0;
    auto take = [&best](unsigned n) {
        if (n && (!best || n < best)) best = n;
    };
    for (std::string line; std::getline(in, line);) {
        // "hierarchy-ID:controllers:path"; v2 is "0::path".
        const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
        if (controllers.empty()) {
            for (const auto& dir : UpToRoot("/sys/fs/cgroup", path))
                take(ProcessorsOfCpuMax(FirstLine(dir + "/cpu.max")));
            continue;
        }
        std::istringstream names(controllers);
        bool cpu = false;
        for (std::string n; std::getline(names, n, ',');) cpu = cpu || n == "cpu";
        if (!cpu) continue;
        for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
            for (const auto& dir : UpToRoot(mount, path)) {
                int64_t quota = -1, period = 0;
                if (ReadNumber(dir + "/cpu.cfs_quota_us", quota) &&
                    ReadNumber(dir + "/cpu.cfs_period_us", period))
                    take(ProcessorsOfQuota(quota, period));
            }
        }
    }
    return best;
}

} // namespace

unsigned ProcessorsOfQuota(int64_t quota, int64_t period) {
    if (quota <= 0 || period <= 0) return 0;
    const int64_t n = (quota + period - 1) / period;
    return static_cast<unsigned>(std::min<int64_t>(n, 1 << 16));
}

unsigned ProcessorsOfCpuMax(const std::string& line) {
    std::istringstream in(line);
    std::string quota;
    int64_t period = 0;
    if (!(in >> quota >> period) || quota == "max") return 0;
    char* end = nullptr;
    const long long q = std::strtoll(quota.c_str(), &end, 10);
    if (end == quota.c_str() || *end) return 0;
    return ProcessorsOfQuota(q, period);
}

unsigned UsableProcessors() {
    unsigned n = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
    // A mask wider than cpu_set_t (more than 1024 processors) fails above.
    if (n == 0) n = std::thread::hardware_concurrency();
    static const unsigned quota = QuotaProcessors();
    if (quota) n = std::min(n ? n : quota, quota);
    return std::max(n, 1u);
}

} // namespace mv::platform
