#pragma once
// Telling one removable disk from another when the user is asked to change it, and
// leaving a disk free while the question is open.
//
// A disk is marked once the part of a set written on it is closed: its ids (serial,
// UUID, the device and file-system id) and the part itself (name, size, file number,
// time). The disk in the drive later is that same disk when every id it shows equals
// the mark's and the part is still there as it was written. Ids alone do not tell
// sticks apart where no udev names them (all empty) or that were cloned (all equal);
// the part alone does not tell a disk that holds a copy of it. An id that differs,
// or a part that is gone or changed, is another disk.
// Where the file system numbers its files and device anew at each mount (FUSE mounts,
// as exFAT and NTFS sticks often are), those numbers tell nothing once the disk was
// taken out: the part is then known by its name, size, time and a sum of its first
// and last bytes, and the device is no id.
#include "platform/FileSystem.h"

#include <string>

namespace mv::platform {

struct DiskMark {
    bool Readable = false; // the volume could be read when the disk was marked
    VolumeInfo Volume;
    std::string Part;      // the file written on the disk ("" for none)
    bool PartThere = false;
    FileInfo PartInfo;
    bool NumbersStable = true; // file and device numbers outlast a remount
    uint64_t PartSum = 0;      // of the part's first and last bytes, where they do not
};

// Marks the disk that holds `part` (a file just written and closed, or a name not
// yet written: then the disk is known by its ids alone).
DiskMark MarkDisk(const std::string& part);
// True when the disk that holds mark.Part's folder now is the marked one. A drive
// that cannot be read (no medium) is not.
bool IsMarkedDisk(const DiskMark& mark);
// True when the folder that would hold `path` lies on a medium mounted in the drive
// of `disk` (a disk of the set, marked when its part was written): the same mount
// point, and on a removable drive a removable file system there. A drive whose
// medium was taken out leaves its mount point a plain folder of the file system
// around it, and what would be written there lands on that file system (hidden
// under the next disk once one is mounted): that is no disk in the drive.
bool MediumInDriveOf(const DiskMark& disk, const std::string& path);
// True when no medium holds `path` now: the file is not there, and its folder (the
// nearest that exists) lies on no removable medium that answers (the drive emptied:
// its mount point a plain folder, or gone). A set read back asks for its disk again
// then, and says why.
bool NoMediumFor(const std::string& path);
// Moves the process's working folder off the file system that holds `path` (to the
// home folder, or "/" when that is on it too), so that the disk can be taken out.
// Answers whether it moved.
bool LeaveFileSystemOf(const std::string& path);

} // namespace mv::platform
