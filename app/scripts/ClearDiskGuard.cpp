#include "app/scripts/ClearDiskGuard.h"

#include "platform/XdgFolders.h"

#include <filesystem>
#include <set>

namespace mv {

namespace {

namespace fs = std::filesystem;

// The forms a path is compared in: as written (made tidy) and with its links
// resolved (as far as it exists).
std::vector<std::string> FormsOf(const std::string& path) {
    std::vector<std::string> forms;
    if (path.empty() || path[0] != '/') return forms;
    std::string tidy = fs::path(path).lexically_normal().string();
    while (tidy.size() > 1 && tidy.back() == '/') tidy.pop_back();
    forms.push_back(tidy);
    std::error_code ec;
    std::string real = fs::weakly_canonical(fs::path(tidy), ec).string();
    while (real.size() > 1 && real.back() == '/') real.pop_back();
    if (!ec && !real.empty() && real != tidy) forms.push_back(real);
    return forms;
}

// True when `path` is `folder` or lies below it.
bool AtOrBelow(const std::string& path, const std::string& folder) {
    if (folder == "/") return true;
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

bool AnyAtOrBelow(const std::vector<std::string>& paths, const std::vector<std::string>& folders) {
    for (const std::string& p : paths)
        for (const std::string& f : folders)
            if (AtOrBelow(p, f)) return true;
    return false;
}

} // namespace

std::vector<std::string> HomeFolders() {
    std::set<std::string> seen;
    std::vector<std::string> homes;
    const auto add = [&](const std::string& home) {
        if (!home.empty() && home[0] == '/' && seen.insert(home).second) homes.push_back(home);
    };
    add(platform::HomeDir());
    for (const std::string& home : platform::AccountHomeDirs()) add(home);
    return homes;
}

std::string ProtectedPathOnDisk(const std::string& root, const std::vector<TItemScan>& includes,
                                const std::vector<std::string>& folders) {
    const std::vector<std::string> roots = FormsOf(root);
    if (roots.empty()) return root;
    for (const TItemScan& item : includes) {
        const std::string folder = item.Folder.empty() ? "/" : item.Folder;
        const std::vector<std::string> forms = FormsOf(folder);
        // The item reads the disk's files: from a folder on it, or walking down to it.
        if (AnyAtOrBelow(forms, roots) || (item.Recurse && AnyAtOrBelow(roots, forms))) return folder;
    }
    for (const std::string& folder : folders) {
        // "/" holds every disk, but the disk does not hold it: only the folders on it count.
        if (folder.empty() || folder == "/") continue;
        if (AnyAtOrBelow(FormsOf(folder), roots)) return folder;
    }
    return {};
}

} // namespace mv
