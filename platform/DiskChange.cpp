#include "platform/DiskChange.h"

#include "platform/DriveInfo.h"
#include "platform/XdgFolders.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace mv::platform {

namespace {

std::string FolderOf(const std::string& path) {
    const std::string folder = DirectoryOf(path);
    return folder.empty() ? "." : folder;
}

// Two ids differ only when both are known.
bool Differ(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && a != b;
}

} // namespace

DiskMark MarkDisk(const std::string& part) {
    DiskMark mark;
    mark.Part = part;
    int error = 0;
    mark.Readable = Fs().GetVolumeInfo(FolderOf(part), mark.Volume, error);
    mark.PartThere = Fs().Stat(part, mark.PartInfo) && mark.PartInfo.IsRegular;
    return mark;
}

bool IsMarkedDisk(const DiskMark& mark) {
    VolumeInfo now;
    int error = 0;
    if (!Fs().GetVolumeInfo(FolderOf(mark.Part), now, error)) return false;
    if (mark.Readable) {
        const VolumeInfo& was = mark.Volume;
        if (now.MountPoint != was.MountPoint) return false;
        if (now.Serial != 0 && was.Serial != 0 && now.Serial != was.Serial) return false;
        if (Differ(now.Uuid, was.Uuid) || Differ(now.Identity, was.Identity)) return false;
    }
    if (!mark.PartThere) return mark.Readable;
    FileInfo part;
    if (!Fs().Stat(mark.Part, part) || !part.IsRegular) return false;
    return part.Size == mark.PartInfo.Size && part.ModTime == mark.PartInfo.ModTime &&
           (part.Inode == 0 || mark.PartInfo.Inode == 0 || part.Inode == mark.PartInfo.Inode);
}

// The volume of the nearest folder of path that exists (a folder not made yet on a
// new disk stands for its disk's root); false when none answers.
static bool VolumeOfNearestFolder(const std::string& path, VolumeInfo& volume) {
    std::string probe = FolderOf(path);
    int error = 0;
    while (!Fs().GetVolumeInfo(probe, volume, error)) {
        if ((error != ENOENT && error != ENOTDIR) || probe.size() <= 1) return false;
        probe = DirectoryOf(probe);
        if (probe.empty()) probe = "/";
    }
    return true;
}

bool MediumInDriveOf(const DiskMark& disk, const std::string& path) {
    if (!DriveAvailable(FolderOf(path))) return false;
    if (!disk.Readable) return true;
    VolumeInfo now;
    if (!VolumeOfNearestFolder(path, now)) return false;
    if (disk.Volume.Kind == DriveKind::Removable && now.Kind != DriveKind::Removable) return false;
    return now.MountPoint == disk.Volume.MountPoint;
}

bool NoMediumFor(const std::string& path) {
    FileInfo info;
    if (path.empty() || Fs().Stat(path, info)) return false;
    if (!DriveAvailable(FolderOf(path))) return true;
    VolumeInfo now;
    return !VolumeOfNearestFolder(path, now) || now.Kind != DriveKind::Removable;
}

bool LeaveFileSystemOf(const std::string& path) {
    // The nearest folder that exists stands for a path not made yet.
    std::string folder = path.empty() ? "." : path;
    struct stat target{};
    while (stat(folder.c_str(), &target) != 0) {
        const std::string up = DirectoryOf(folder);
        if (up.empty() || up == folder) return false;
        folder = up;
    }
    VolumeInfo volume;
    int error = 0;
    if (!Fs().GetVolumeInfo(folder, volume, error) || volume.MountPoint.empty() || volume.MountPoint == "/")
        return false;
    char buffer[4096];
    struct stat cwd{};
    if (!getcwd(buffer, sizeof buffer) || stat(".", &cwd) != 0 || cwd.st_dev != target.st_dev) return false;
    const std::string here = buffer;
    const std::string& root = volume.MountPoint;
    const bool inside = here == root || (here.size() > root.size() && here.compare(0, root.size(), root) == 0 &&
                                         (root.back() == '/' || here[root.size()] == '/'));
    if (!inside) return false;
    const std::string home = HomeDir();
    const bool homeInside = home == root || (home.size() > root.size() && home.compare(0, root.size(), root) == 0 &&
                                             home[root.size()] == '/');
    if (!home.empty() && !homeInside && chdir(home.c_str()) == 0) return true;
    return chdir("/") == 0;
}

} // namespace mv::platform
