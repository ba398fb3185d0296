#include "app/dialogs/ExtractDialogModel.h"

#include "platform/FileSystem.h"
#include "platform/TextTools.h"
#include "platform/XdgFolders.h"

#include <filesystem>

namespace mv {
namespace {

// An absolute path in its plain form, without a trailing separator ("/" stays "/").
std::string PlainPath(const std::string& path) {
    std::string plain = std::filesystem::path(path).lexically_normal().string();
    while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
    return plain;
}

// The folder that stands for the drive of the archive: the mount point of the file
// system that holds it, or, when that cannot be read or is the root of everything,
// the archive's own folder.
std::string DriveRootOf(const std::string& archive) {
    platform::VolumeInfo volume;
    int errorCode = 0;
    std::string root;
    if (platform::Fs().GetVolumeInfo(archive, volume, errorCode)) root = PlainPath(volume.MountPoint);
    if (root.empty() || root == "/") root = PlainPath(platform::DirectoryOf(archive));
    return root;
}

// True when folder is root or lies below it. A relative or empty text is on no drive
// that can be told, and is left to the dialog's own check.
bool OnDrive(const std::string& folder, const std::string& root) {
    if (folder.empty() || folder.front() != '/' || root.empty()) return false;
    const std::string plain = PlainPath(folder);
    return plain == root || (plain.size() > root.size() && plain.compare(0, root.size(), root) == 0 &&
                             plain[root.size()] == '/');
}

} // namespace

std::string ExtractFolderForSpannedSet(const std::string& proposed, const std::string& archive,
                                       const std::string& lastExtractFolder) {
    const std::string root = DriveRootOf(archive);
    const std::string first = platform::Trim(proposed);
    if (!first.empty() && !OnDrive(first, root)) return proposed;
    const std::string last = platform::Trim(lastExtractFolder);
    if (!last.empty() && !OnDrive(last, root)) return lastExtractFolder;
    return platform::HomeDir();
}

} // namespace mv
