#pragma once
// The files this process holds open under a folder, as the kernel sees them:
// each descriptor of /proc/self/fd whose target lies in the folder or below
// it. A test asks it where a user would be told "target is busy", for one
// while a removable disk is to be changed.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace mvtest {

// The targets of the open descriptors that lie under `folder` (the folder
// itself included); empty when none does. The folder is compared in its
// canonical form, as the kernel names the targets.
inline std::vector<std::string> OpenFilesUnder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string root = fs::weakly_canonical(fs::absolute(folder), ec).string();
    if (ec) root = fs::absolute(folder).lexically_normal().string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::vector<std::string> open;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        // A descriptor closed meanwhile (the listing's own) has no target.
        const std::string target = fs::read_symlink(it->path(), linkError).string();
        if (linkError) continue;
        if (target == root || target.compare(0, root.size() + 1, root + "/") == 0) open.push_back(target);
    }
    return open;
}

} // namespace mvtest
