#pragma once
// A file system for tests: the real one, plus fake drives and injected faults.
// A fake drive is a real folder that stands for a drive's mount point, with a
// capacity, a kind (removable, fixed, remote), and a medium that has a label and
// a serial and can be swapped for another; with no medium in it, its files
// cannot be reached (ENOMEDIUM). Faults: no space after N bytes written, read
// errors after N bytes read (or from an offset of one file on), files that
// cannot be opened or removed, failing renames and flushes.
// Paths belong to a fake drive when they begin with its root (absolute paths, as
// given; the first medium is number 0). The media put aside live in the folder
// "<root>.media". Install it with ScopedFileSystem so that everything above uses it.
// A drive is as strict as the kernel is with a real stick: its medium cannot be taken
// out while a file opened through this file system is open on it or the working folder
// lies on it (the swap is refused, counted and said on stderr); a write can fail with
// ENOSPC before the free space says so (SetHiddenOverhead); and its media can show
// empty or equal ids (SetIdsShown), as sticks without udev links or cloned ones do,
// and number their files and device anew at each mount, as FUSE mounts do
// (SetNumbersStable).
#include "platform/FileSystem.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mv::platform {

class FakeFileSystem;

class FakeDrive {
public:
    // What the media of the drive tell of themselves.
    enum class Ids { Own, Empty, Same };

    // root: the folder that stands for the mount point (created when missing),
    // holding a first medium with the given label and serial.
    FakeDrive(std::string root, uint64_t capacity, DriveKind kind, std::string label, uint32_t serial);

    const std::string& Root() const { return root; }
    uint64_t Capacity() const { return capacity; }
    void SetCapacity(uint64_t bytes) { capacity = bytes; }
    DriveKind Kind() const { return kind; }
    // Bytes held by the files of the medium in the drive.
    uint64_t UsedBytes() const;
    uint64_t FreeBytes() const;

    bool HasMedium() const { return current >= 0; }
    const std::string& Label() const;
    uint32_t Serial() const;
    // Takes the medium out (kept aside) and puts a new empty one in. Answers its number,
    // or -1 when the drive is busy (the medium stays in).
    int SwapMedium(const std::string& label, uint32_t serial);
    // Puts a medium that was taken out back in (the one in the drive goes aside). False
    // when the drive is busy (the medium in it stays).
    bool InsertMedium(int number);
    // Takes the medium out and leaves the drive empty; false when the drive is busy.
    bool EjectMedium();
    // Takes the medium out as a desktop unmounts it: the mount point stays, a plain
    // folder of the file system around it that reads and takes files as any other
    // (the drive then holds no path: DriveOf answers null for it). What is written
    // there is hidden under the next medium put in (kept in "<root>.under") and shows
    // again once the drive is emptied this way again. False when the drive is busy.
    bool Unmount();
    // The mount point is a plain folder (Unmount), not a medium.
    bool Unmounted() const { return unmounted; }
    // The files written into the plain folder while the drive was unmounted, whether
    // it is shown now or hidden under a medium, each with its path below the root.
    std::vector<std::string> FilesUnderMountPoint() const;
    // What holds the medium now: the files open on it and the working folder when it
    // lies on it. Empty when the medium may be taken out.
    std::vector<std::string> Holders() const;
    // How many swaps, inserts and ejects were refused because the drive was busy.
    int BusyRefusals() const { return busyRefusals; }
    void SetIdsShown(Ids ids) { idsShown = ids; }
    Ids IdsShown() const { return idsShown; }
    // False: the drive is a FUSE mount ("fuseblk"), and each medium put in gets file
    // numbers and a device id (its Identity, when shown) other than at its last mount.
    void SetNumbersStable(bool stable) { numbersStable = stable; }
    bool NumbersStable() const { return numbersStable; }
    // How many times a medium was put in (SwapMedium, InsertMedium).
    int Mounts() const { return mounts; }
    // Room the file system keeps for itself: writes fail with ENOSPC this many bytes
    // before the free space reaches 0, while FreeBytes still counts them as free.
    void SetHiddenOverhead(uint64_t bytes) { hiddenOverhead = bytes; }
    uint64_t HiddenOverhead() const { return hiddenOverhead; }
    int CurrentMedium() const { return current; }

    // Whether SetVolumeLabel may change the label of this drive's media.
    void SetLabelWritable(bool writable) { labelWritable = writable; }
    bool LabelWritable() const { return labelWritable; }
    void SetLabel(const std::string& label);

    // The next `count` volume reads fail with EIO (a medium that cannot be read yet).
    void FailVolumeReads(int count) { volumeReadFailures = count; }
    int TakeVolumeReadFailure();

private:
    struct Medium {
        std::string label;
        uint32_t serial;
    };
    friend class FakeFileSystem;
    std::string MediumStore(int number) const;
    void PutAside();
    bool Busy();
    // Hides the plain folder of an unmounted drive before a medium is put in.
    void HidePlainFolder();

    std::string root;
    uint64_t capacity;
    DriveKind kind;
    std::vector<Medium> media;
    int current = -1;
    bool labelWritable = false;
    int volumeReadFailures = 0;
    int busyRefusals = 0;
    Ids idsShown = Ids::Own;
    uint64_t hiddenOverhead = 0;
    bool unmounted = false;
    bool numbersStable = true;
    int mounts = 0;
    const FakeFileSystem* owner = nullptr;
};

class FakeFileSystem : public FileSystem {
public:
    FakeFileSystem();
    ~FakeFileSystem() override;

    FakeDrive& AddDrive(const std::string& root, uint64_t capacity, DriveKind kind, const std::string& label,
                        uint32_t serial);
    // The fake drive that holds a path, or nullptr (also for a path of an unmounted
    // drive, which lies on the file system around it).
    FakeDrive* DriveOf(const std::string& path);

    // Writes through this file system fail with ENOSPC once `bytes` more bytes were written.
    void FailWritesAfter(uint64_t bytes) { writeBudget = bytes; }
    // Reads through this file system fail with EIO once `bytes` more bytes were read.
    void FailReadsAfter(uint64_t bytes) { readBudget = bytes; }
    // Reads of one file fail with EIO from byte `offset` of that file on (what lies
    // before it reads normally).
    void FailReadsOf(const std::string& path, uint64_t offset) { readLimits[path] = offset; }
    // Opening one file (in any mode), listing one folder or creating it fails with
    // the given system error number.
    void FailOpensOf(const std::string& path, int errorCode) { openFailures[path] = errorCode; }
    // Removing one file or folder (a trailing "/" is ignored) fails with the given
    // system error number.
    void FailRemovalsOf(const std::string& path, int errorCode);
    // Nothing new can be made in a folder or below it (files created or opened for
    // writing, folders, temporary files, names renamed there), failing with the given
    // system error number: a read-only file system (EROFS) or a folder without write
    // permission (EACCES). What is there reads as before.
    void FailWritesIn(const std::string& folder, int errorCode);
    void FailRenames(bool fail) { failRenames = fail; }
    // Makes files without a name (CreateUnnamedFile) as the real file system does,
    // with the faults of the others; off by default (then none are made).
    void OfferUnnamedFiles(bool offer) { offerUnnamed = offer; }
    void FailFlushes(bool fail) { failFlushes = fail; }
    void ClearFaults();
    // The paths of the files opened through this file system that are open now.
    std::vector<std::string> OpenFiles() const;

    std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override;
    std::unique_ptr<File> OpenBeneath(const std::string& root, const std::string& relative, OpenMode mode,
                                      bool createFolders) override;
    void CreateDirectoriesBeneath(const std::string& root, const std::string& relative) override;
    bool Stat(const std::string& path, FileInfo& info) override;
    bool StatTarget(const std::string& path, FileInfo& info) override { return real.StatTarget(path, info); }
    std::vector<DirEntry> ListDirectory(const std::string& path) override;
    void CreateDirectory(const std::string& path) override;
    void RemoveFile(const std::string& path) override;
    void RemoveDirectory(const std::string& path) override;
    void Rename(const std::string& from, const std::string& to) override;
    // Synced through the real file system, and recorded.
    void SyncFolder(const std::string& path) override;
    // The folders synced so far, in order.
    const std::vector<std::string>& SyncedFolders() const { return syncedFolders; }
    void SetModTime(const std::string& path, int64_t unixTime) override;
    void SetReadOnly(const std::string& path, bool readOnly) override;
    void SetPermissions(const std::string& path, uint32_t mode) override;
    uint32_t DefaultFileMode() override;
    std::string TempDirectory() override;
    std::unique_ptr<File> CreateTempFile(const std::string& dir, const std::string& prefix) override;
    std::unique_ptr<File> CreateUnnamedFile(const std::string& dir) override;
    std::string CreateTempDirectory(const std::string& dir, const std::string& prefix) override;
    bool GetVolumeInfo(const std::string& path, VolumeInfo& info, int& errorCode) override;
    bool GetSpace(const std::string& path, SpaceInfo& space, int& errorCode) override;
    bool SetVolumeLabel(const std::string& path, const std::string& label, int& errorCode) override;

private:
    friend class FaultyFile;
    std::multiset<std::string> openFiles;
    std::unique_ptr<File> Wrap(std::unique_ptr<File> inner);
    // Raises ENOMEDIUM for a path on a fake drive without a medium.
    void CheckMedium(const std::string& path);

    FileSystem& real;
    std::vector<std::unique_ptr<FakeDrive>> drives;
    std::optional<uint64_t> writeBudget;
    std::optional<uint64_t> readBudget;
    std::map<std::string, uint64_t> readLimits;
    std::map<std::string, int> openFailures;
    std::map<std::string, int> removalFailures;
    std::map<std::string, int> writeRefusals;
    void CheckRemoval(const std::string& path) const;
    // Raises the refusal of FailWritesIn for a path to be made or written.
    void CheckWrite(const std::string& path) const;
    bool failRenames = false;
    bool offerUnnamed = false;
    bool failFlushes = false;
    std::vector<std::string> syncedFolders;
};

} // namespace mv::platform
