// Stored names of added files (see StoredNames.h).
#include "archive/framework/StoredNames.h"

#include <algorithm>
#include <cstdint>

namespace mv {

namespace {

std::string Slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string WithoutLeadingSlashes(std::string text) {
    size_t n = 0;
    while (n < text.size() && text[n] == '/') ++n;
    return text.substr(n);
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The folder part of a "/" path, with its "/" ("" for a bare name).
std::string FolderPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ParentFolder(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    const std::string parent = FolderPart(f);
    return parent.empty() ? std::string("/") : parent;
}

std::string Below(const std::string& path, const std::string& folder) {
    const std::string base = WithTrailingSlash(Slashed(folder));
    if (!base.empty() && path.size() >= base.size() && path.compare(0, base.size(), base) == 0)
        return path.substr(base.size()); // "" for the folder itself
    return WithoutLeadingSlashes(path);
}

} // namespace

std::string WithTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/' && folder[folder.size() - 2] == '/') folder.pop_back();
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return folder;
}

std::string StoredEntryName(const std::string& source, TStoredDirNames mode, const std::string& prefixText,
                            const std::string& findingFolder) {
    const std::string path = Slashed(source);
    std::string prefix = WithoutLeadingSlashes(Slashed(Trimmed(prefixText)));
    prefix = WithTrailingSlash(prefix);
    std::string rest;
    switch (mode) {
    case TStoredDirNames::sdNone:
        rest = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        if (rest.empty()) return {}; // a folder ("dir/") has no name of its own here
        break;
    case TStoredDirNames::sdAbsolute:
    case TStoredDirNames::sdAbsoluteNoDrv:
        rest = WithoutLeadingSlashes(path);
        break;
    case TStoredDirNames::sdRelative:
        rest = Below(path, findingFolder);
        break;
    case TStoredDirNames::sdRelativeStoreStart:
        rest = Below(path, ParentFolder(Slashed(findingFolder)));
        break;
    }
    return prefix + rest;
}

std::string BrowsedFolderOf(const std::string& spec) {
    const std::string path = Slashed(spec);
    const std::string folder = FolderPart(path);
    const std::string name = path.substr(folder.size());
    if (name.find_first_of("*?") == std::string::npos) return WithTrailingSlash(folder);
    return ParentFolder(folder);
}

std::string SpecRootOf(const std::string& sourceIn, const std::vector<std::string>& specs,
                       const std::vector<std::string>& roots) {
    const std::string source = Slashed(sourceIn);
    size_t best = SIZE_MAX, bestLength = 0;
    for (size_t i = 0; i < specs.size() && i < roots.size(); ++i) {
        const std::string spec = Slashed(specs[i]);
        const std::string folder = FolderPart(spec);
        const bool mask = spec.find_first_of("*?", folder.size()) != std::string::npos;
        if (!mask && spec == source) return roots[i];
        if (mask && source.compare(0, folder.size(), folder) == 0 && (best == SIZE_MAX || folder.size() > bestLength)) {
            best = i;
            bestLength = folder.size();
        }
    }
    return best == SIZE_MAX ? std::string() : roots[best];
}

} // namespace mv
