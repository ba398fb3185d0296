/*
 * Decides whether the removable disk in a drive is the one a part of a set was written on, and
 * frees the drive for a swap. MarkDisk records the volume ids and the part's file facts once the
 * part is closed. IsMarkedDisk later compares those against what the drive shows now. On FUSE
 * mounts the device identity and inode are dropped from the mark and replaced by a sum of the
 * part's end bytes. MediumInDriveOf and NoMediumFor tell a mounted medium from a bare mount-point
 * folder, and LeaveFileSystemOf moves the working folder off the disk.
 */
#include "platform/DiskChange.h"

#include "platform/DriveInfo.h"
#include "platform/XdgFolders.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace mv::platform {

namespace {

// A bare file name has no folder part, so "." stands for the working folder.
std::string ChangeFolderOf(const std::string& path) {
    const std::string folder = DirectoryOf(path);
    return folder.empty() ? "." : folder;
}

// Two ids differ only when both are known.
bool Differ(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && a != b;
}

// FUSE numbers a mount's files as they are first looked up, and its device may be
// another at the next mount.
bool NumbersStable(const std::string& fileSystem) {
    // Matches "fuse", "fuseblk" and any "fuse.<type>" name; rfind at 0 is a prefix test.
    return fileSystem != "fuse" && fileSystem != "fuseblk" && fileSystem.rfind("fuse.", 0) != 0;
}

// A sum (FNV-1a) of the first and last 64 KiB of a file: what tells a part written on
// a disk once file numbers cannot. 0 when it cannot be read.
uint64_t SumOfEnds(const std::string& path, uint64_t size) {
    constexpr uint64_t End = 64 * 1024;
    uint64_t sum = 0xcbf29ce484222325ull;
    try {
        auto file = Fs().Open(path, OpenMode::Read);
        std::vector<uint8_t> buffer(End);
        // For a 200 KiB file the sums run from 0 and from 136 KiB; a file of 64 KiB or less is
        // read once from 0, stopping where it ends.
        const uint64_t starts[2] = {0, size > End ? size - End : 0};
        for (int i = 0; i < (size > End ? 2 : 1); ++i) {
            file->Seek(static_cast<int64_t>(starts[i]));
            size_t got = 0;
            while (got < buffer.size()) {
                const size_t n = file->Read(buffer.data() + got, buffer.size() - got);
                if (n == 0) break;
                got += n;
            }
            for (size_t k = 0; k < got; ++k) sum = (sum ^ buffer[k]) * 0x100000001b3ull;
        }
    } catch (const FileError&) {
        return 0;
    }
    // 0 means unreadable, so a sum that comes out 0 is moved to 1.
    return sum == 0 ? 1 : sum;
}

} // namespace

DiskMark MarkDisk(const std::string& part) {
    DiskMark mark;
    mark.Part = part;
    int error = 0;
    mark.Readable = Fs().GetVolumeInfo(ChangeFolderOf(part), mark.Volume, error);
    mark.PartThere = Fs().Stat(part, mark.PartInfo) && mark.PartInfo.IsRegular;
    // Clearing the identity and inode makes the Differ and inode checks of IsMarkedDisk pass over
    // them; the sum takes their place.
    if (mark.Readable && !NumbersStable(mark.Volume.FileSystemName)) {
        mark.NumbersStable = false;
        mark.Volume.Identity.clear();
        mark.PartInfo.Inode = 0;
        if (mark.PartThere) mark.PartSum = SumOfEnds(part, mark.PartInfo.Size);
    }
    return mark;
}

bool IsMarkedDisk(const DiskMark& mark) {
    VolumeInfo now;
    int error = 0;
    if (!Fs().GetVolumeInfo(ChangeFolderOf(mark.Part), now, error)) return false;
    if (mark.Readable) {
        const VolumeInfo& was = mark.Volume;
        if (now.MountPoint != was.MountPoint) return false;
        // A serial of 0 counts as unknown on either side.
        if (now.Serial != 0 && was.Serial != 0 && now.Serial != was.Serial) return false;
        if (Differ(now.Uuid, was.Uuid) || Differ(now.Identity, was.Identity)) return false;
    }
    // With no part to check, the ids alone decide, and only if the volume could be read at marking
    // time.
    if (!mark.PartThere) return mark.Readable;
    FileInfo part;
    if (!Fs().Stat(mark.Part, part) || !part.IsRegular) return false;
    if (part.Size != mark.PartInfo.Size || part.ModTime != mark.PartInfo.ModTime) return false;
    if (!mark.NumbersStable) return mark.PartSum != 0 && SumOfEnds(mark.Part, part.Size) == mark.PartSum;
    // An inode of 0 on either side is unknown, so it proves nothing either way.
    return part.Inode == 0 || mark.PartInfo.Inode == 0 || part.Inode == mark.PartInfo.Inode;
}

// The volume of the nearest folder of path that exists (a folder not made yet on a
// new disk stands for its disk's root); false when none answers.
static bool VolumeOfNearestFolder(const std::string& path, VolumeInfo& volume) {
    std::string probe = ChangeFolderOf(path);
    int error = 0;
    // Only "no such entry" and "not a folder" climb to the parent; any other error, or reaching
    // "/" or ".", ends with false.
    while (!Fs().GetVolumeInfo(probe, volume, error)) {
        if ((error != ENOENT && error != ENOTDIR) || probe.size() <= 1) return false;
        probe = DirectoryOf(probe);
        if (probe.empty()) probe = "/";
    }
    return true;
}

bool MediumInDriveOf(const DiskMark& disk, const std::string& path) {
    if (!DriveAvailable(ChangeFolderOf(path))) return false;
    // A disk that could not be read when marked has nothing to compare, so an available drive is
    // enough.
    if (!disk.Readable) return true;
    VolumeInfo now;
    if (!VolumeOfNearestFolder(path, now)) return false;
    if (disk.Volume.Kind == DriveKind::Removable && now.Kind != DriveKind::Removable) return false;
    return now.MountPoint == disk.Volume.MountPoint;
}

bool NoMediumFor(const std::string& path) {
    FileInfo info;
    // A path that exists is on some medium, so it is never reported missing.
    if (path.empty() || Fs().Stat(path, info)) return false;
    if (!DriveAvailable(ChangeFolderOf(path))) return true;
    VolumeInfo now;
    return !VolumeOfNearestFolder(path, now) || now.Kind != DriveKind::Removable;
}

bool LeaveFileSystemOf(const std::string& path) {
    // The nearest folder that exists stands for a path not made yet.
    std::string folder = path.empty() ? "." : path;
    struct stat target{};
    // target keeps the device of the nearest folder that exists, for the comparison with the
    // working folder below.
    while (stat(folder.c_str(), &target) != 0) {
        const std::string up = DirectoryOf(folder);
        if (up.empty() || up == folder) return false;
        folder = up;
    }
    VolumeInfo volume;
    int error = 0;
    // A path on the root file system has nowhere else to go, so nothing moves.
    if (!Fs().GetVolumeInfo(folder, volume, error) || volume.MountPoint.empty() || volume.MountPoint == "/")
        return false;
    char buffer[4096];
    struct stat cwd{};
    // The working folder is moved only when it lies on the same device as the path's folder.
    if (!getcwd(buffer, sizeof buffer) || stat(".", &cwd) != 0 || cwd.st_dev != target.st_dev) return false;
    const std::string here = buffer;
    const std::string& root = volume.MountPoint;
    // The prefix must end at a '/', so a working folder of /media/usb2 is not inside /media/usb.
    const bool inside = here == root || (here.size() > root.size() && here.compare(0, root.size(), root) == 0 &&
                                         (root.back() == '/' || here[root.size()] == '/'));
    if (!inside) return false;
    const std::string home = HomeDir();
    const bool homeInside = home == root || (home.size() > root.size() && home.compare(0, root.size(), root) == 0 &&
                                             home[root.size()] == '/');
    // Home is used only when it lies off the disk; otherwise the fallback is "/".
    if (!home.empty() && !homeInside && chdir(home.c_str()) == 0) return true;
    return chdir("/") == 0;
}

} // namespace mv::platform
