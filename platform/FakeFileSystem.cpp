/*
 * Provides a test file system that passes every call to the real one while adding fake drives and
 * injected faults. A FakeDrive turns a folder into a drive: the medium in it lives at root, and
 * media set aside are renamed to root.media/<n>. Once the drive is unmounted, root is a plain
 * folder, and its files are moved to root.under while a medium is in. FakeFileSystem routes each
 * path to the drive with the longest root that holds it, refuses calls on an empty drive with
 * ENOMEDIUM, and makes up volume ids and space. FaultyFile wraps each opened file to apply read
 * limits, byte budgets, drive capacity and flush failures. It records open files, so a drive will
 * not give up a busy medium.
 */
#include "platform/FakeFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace mv::platform {

namespace {

// Sums the sizes of the regular files below dir, at any depth; a missing dir, or one that is not a
// folder, gives 0.
uint64_t TreeBytes(FileSystem& fs, const std::string& dir) {
    uint64_t total = 0;
    FileInfo info;
    if (!fs.Stat(dir, info) || !info.IsDirectory) return 0;
    for (const auto& e : fs.ListDirectory(dir)) {
        if (e.Info.IsDirectory)
            total += TreeBytes(fs, JoinPath(dir, e.Name));
        else if (e.Info.IsRegular)
            total += e.Info.Size;
    }
    return total;
}

// The prefix must end at a '/', or root must end in one, as "/" does; so /a holds /a/b but not
// /ab.
bool Inside(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root.back() == '/' || path[root.size()] == '/'));
}

} // namespace

// --- FakeDrive ---

FakeDrive::FakeDrive(std::string rootPath, uint64_t capacity, DriveKind kind, std::string label,
                     uint32_t serial)
    : root(std::move(rootPath)), capacity(capacity), kind(kind) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // The drive's own folders are made on the real file system, outside every fault.
    FileSystem& fs = FileSystem::Real();
    if (!IsDirectory(root)) fs.CreateDirectory(root);
    // Media set aside are kept beside the root, for example /tmp/d.media beside /tmp/d.
    if (!IsDirectory(root + ".media")) fs.CreateDirectory(root + ".media");
    media.push_back({std::move(label), serial});
    current = 0;
}

std::string FakeDrive::MediumStore(int number) const {
    return root + ".media/" + std::to_string(number);
}

// Used space is the total size of regular files under root, not blocks; an empty drive reports 0.
uint64_t FakeDrive::UsedBytes() const {
    return HasMedium() ? TreeBytes(FileSystem::Real(), root) : 0;
}

uint64_t FakeDrive::FreeBytes() const {
    uint64_t used = UsedBytes();
    return used >= capacity ? 0 : capacity - used;
}

const std::string& FakeDrive::Label() const {
    // A static empty string, so the reference stays valid when there is no medium.
    static const std::string none;
    return HasMedium() ? media[static_cast<size_t>(current)].label : none;
}

uint32_t FakeDrive::Serial() const {
    return HasMedium() ? media[static_cast<size_t>(current)].serial : 0;
}

void FakeDrive::SetLabel(const std::string& label) {
    if (HasMedium()) media[static_cast<size_t>(current)].label = label;
}

// The whole root folder is renamed into the medium's store, so root is gone until a medium or the
// plain folder takes its place.
void FakeDrive::PutAside() {
    if (!HasMedium()) return;
    FileSystem::Real().Rename(root, MediumStore(current));
    current = -1;
}

// Anything holding the medium: files opened through the owner under root, and the process's
// working folder.
std::vector<std::string> FakeDrive::Holders() const {
    std::vector<std::string> holders;
    if (!HasMedium()) return holders;
    if (owner)
        for (const std::string& path : owner->OpenFiles())
            if (Inside(path, root)) holders.push_back(path);
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) && Inside(cwd, root)) holders.push_back(std::string("working folder ") + cwd);
    return holders;
}

bool FakeDrive::Busy() {
    const std::vector<std::string> holders = Holders();
    if (holders.empty()) return false;
    // The refusal is counted and the holders are printed, so a test can see why the medium stayed
    // in.
    ++busyRefusals;
    std::fprintf(stderr, "fake drive %s: the medium cannot be taken out, it is busy:\n", root.c_str());
    for (const std::string& h : holders) std::fprintf(stderr, "  %s\n", h.c_str());
    return true;
}

void FakeDrive::HidePlainFolder() {
    if (!unmounted) return;
    FileSystem& fs = FileSystem::Real();
    const std::string under = root + ".under";
    if (!IsDirectory(under)) fs.CreateDirectory(under);
    for (const DirEntry& e : fs.ListDirectory(root)) fs.Rename(JoinPath(root, e.Name), JoinPath(under, e.Name));
    fs.RemoveDirectory(root);
    unmounted = false;
}

bool FakeDrive::Unmount() {
    if (Busy()) return false;
    PutAside();
    // Already unmounted: root is already the plain folder.
    if (unmounted) return true;
    FileSystem& fs = FileSystem::Real();
    const std::string under = root + ".under";
    // Files hidden under the mount point come back; without any, the plain folder starts empty.
    if (IsDirectory(under))
        fs.Rename(under, root);
    else
        fs.CreateDirectory(root);
    unmounted = true;
    return true;
}

std::vector<std::string> FakeDrive::FilesUnderMountPoint() const {
    std::vector<std::string> files;
    // While a medium is in, the plain folder's files are those hidden in root.under.
    const std::string folder = unmounted ? root : root + ".under";
    if (!IsDirectory(folder)) return files;
    // A stack of relative folder paths; "" is the top folder, so names come back relative to it.
    std::vector<std::string> todo = {""};
    while (!todo.empty()) {
        const std::string relative = todo.back();
        todo.pop_back();
        for (const DirEntry& e : FileSystem::Real().ListDirectory(relative.empty() ? folder : JoinPath(folder, relative))) {
            const std::string name = relative.empty() ? e.Name : JoinPath(relative, e.Name);
            if (e.Info.IsDirectory)
                todo.push_back(name);
            else
                files.push_back(name);
        }
    }
    return files;
}

// A blank medium is added with the next number, its index in media; -1 means the drive was busy.
int FakeDrive::SwapMedium(const std::string& label, uint32_t serial) {
    if (Busy()) return -1;
    PutAside();
    HidePlainFolder();
    media.push_back({label, serial});
    FileSystem::Real().CreateDirectory(root);
    current = static_cast<int>(media.size()) - 1;
    ++mounts;
    return current;
}

bool FakeDrive::InsertMedium(int number) {
    // A number out of range, or the medium already in, changes nothing and counts as done.
    if (number < 0 || number >= static_cast<int>(media.size()) || number == current) return true;
    if (Busy()) return false;
    PutAside();
    HidePlainFolder();
    FileSystem::Real().Rename(MediumStore(number), root);
    current = number;
    // mounts grows at each insertion; Stat and GetVolumeInfo use it to renumber files on drives
    // without stable numbers.
    ++mounts;
    return true;
}

bool FakeDrive::EjectMedium() {
    if (Busy()) return false;
    PutAside();
    HidePlainFolder();
    return true;
}

// Each pending failure is used up by one volume query, which then gets EIO.
int FakeDrive::TakeVolumeReadFailure() {
    if (volumeReadFailures <= 0) return 0;
    --volumeReadFailures;
    return EIO;
}

// --- the file wrapper that applies capacity and faults ---

class FaultyFile final : public File {
public:
    FaultyFile(FakeFileSystem& owner, std::unique_ptr<File> inner, bool unnamed = false)
        : owner(owner), inner(std::move(inner)), unnamed(unnamed) {
        // Only a file that really opened is tracked as open.
        if (this->inner->IsOpen()) Track();
    }
    ~FaultyFile() override { Untrack(); }

    size_t Read(void* buffer, size_t count) override {
        // A read limit fails every read at or past an offset: with a limit of 100, a 50-byte read
        // at 90 gives 10 bytes, and the next read, at 100, throws EIO.
        auto limit = owner.readLimits.find(Path());
        if (limit != owner.readLimits.end()) {
            uint64_t pos = static_cast<uint64_t>(inner->Position());
            if (count > 0 && pos >= limit->second) throw FileError(EIO, Path(), "cannot read");
            count = static_cast<size_t>(std::min<uint64_t>(count, limit->second - pos));
        }
        // The read budget is shared by every open file: reads are cut to what remains, and once it
        // is spent the next read throws.
        if (owner.readBudget) {
            if (*owner.readBudget == 0) throw FileError(EIO, Path(), "cannot read");
            count = static_cast<size_t>(std::min<uint64_t>(count, *owner.readBudget));
        }
        size_t n = inner->Read(buffer, count);
        if (owner.readBudget) *owner.readBudget -= n;
        return n;
    }

    void Write(const void* buffer, size_t count) override {
        uint64_t allowed = count;
        if (owner.writeBudget) allowed = std::min<uint64_t>(allowed, *owner.writeBudget);
        if (FakeDrive* drive = owner.DriveOf(Path())) {
            // Only growth of the file takes space on the drive.
            int64_t size = inner->Size();
            int64_t end = inner->Position() + static_cast<int64_t>(count);
            uint64_t growth = end > size ? static_cast<uint64_t>(end - size) : 0;
            uint64_t free = growth ? drive->FreeBytes() : 0;
            free = free > drive->HiddenOverhead() ? free - drive->HiddenOverhead() : 0;
            if (growth > free) allowed = std::min<uint64_t>(allowed, count - (growth - free));
        }
        // The bytes that fit are written before the ENOSPC is thrown, so the file holds them as on
        // a full disk.
        if (allowed > 0) inner->Write(buffer, static_cast<size_t>(allowed));
        if (owner.writeBudget) *owner.writeBudget -= allowed;
        if (allowed < count) throw FileError(ENOSPC, Path(), "cannot write");
    }

    void Seek(int64_t position) override { inner->Seek(position); }
    int64_t Position() const override { return inner->Position(); }
    int64_t Size() override { return inner->Size(); }
    void SetSize(int64_t size) override { inner->SetSize(size); }
    void Flush() override {
        if (owner.failFlushes) throw FileError(EIO, Path(), "cannot flush");
        inner->Flush();
    }
    void Close() override {
        // Untracking comes first, so a close that throws still frees the drive.
        Untrack();
        // With failing flushes the file is still closed before the throw, so no handle stays open.
        if (owner.failFlushes && inner->IsOpen()) {
            inner->Close();
            throw FileError(EIO, Path(), "cannot close");
        }
        inner->Close();
    }
    bool IsOpen() const override { return inner->IsOpen(); }
    const std::string& Path() const override { return inner->Path(); }
    // A file without a name is named, and takes its permissions, through itself.
    void LinkAs(const std::string& path) override { unnamed ? inner->LinkAs(path) : File::LinkAs(path); }
    void SetPermissions(uint32_t mode) override {
        unnamed ? inner->SetPermissions(mode) : File::SetPermissions(mode);
    }
    void SetModTime(int64_t unixTime) override {
        unnamed ? inner->SetModTime(unixTime) : File::SetModTime(unixTime);
    }

private:
    void Track() {
        // Files without a name are all tracked under "(unnamed)".
        tracked = Path().empty() ? "(unnamed)" : Path();
        owner.openFiles.insert(tracked);
    }
    void Untrack() {
        if (tracked.empty()) return;
        auto it = owner.openFiles.find(tracked);
        if (it != owner.openFiles.end()) owner.openFiles.erase(it);
        tracked.clear();
    }

    FakeFileSystem& owner;
    std::unique_ptr<File> inner;
    bool unnamed;
    std::string tracked;
};

// --- FakeFileSystem ---

FakeFileSystem::FakeFileSystem() : real(FileSystem::Real()) {}
FakeFileSystem::~FakeFileSystem() = default;

FakeDrive& FakeFileSystem::AddDrive(const std::string& root, uint64_t capacity, DriveKind kind,
                                    const std::string& label, uint32_t serial) {
    drives.push_back(std::make_unique<FakeDrive>(root, capacity, kind, label, serial));
    // The owner lets Holders see which files are open on the drive.
    drives.back()->owner = this;
    return *drives.back();
}

FakeDrive* FakeFileSystem::DriveOf(const std::string& path) {
    FakeDrive* best = nullptr;
    for (auto& d : drives)
        if (!d->Unmounted() && Inside(path, d->Root()) && (!best || d->Root().size() > best->Root().size())) best = d.get();
    return best;
}

std::vector<std::string> FakeFileSystem::OpenFiles() const {
    return {openFiles.begin(), openFiles.end()};
}

// Resets every injected fault; drives and offerUnnamed stay as they are.
void FakeFileSystem::ClearFaults() {
    readLimits.clear();
    openFailures.clear();
    removalFailures.clear();
    writeRefusals.clear();
    writeBudget.reset();
    readBudget.reset();
    failRenames = false;
    failFlushes = false;
}

std::unique_ptr<File> FakeFileSystem::Wrap(std::unique_ptr<File> inner) {
    return std::make_unique<FaultyFile>(*this, std::move(inner));
}

void FakeFileSystem::CheckMedium(const std::string& path) {
    FakeDrive* d = DriveOf(path);
    if (d && !d->HasMedium()) throw FileError(ENOMEDIUM, path, "no medium in the drive of");
}

void FakeFileSystem::CheckWrite(const std::string& path) const {
    // A refusal on a folder covers the folder itself and every path below it.
    for (const auto& [folder, code] : writeRefusals)
        if (path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                               path[folder.size()] == '/'))
            throw FileError(code, path, "cannot write");
}

std::unique_ptr<File> FakeFileSystem::Open(const std::string& path, OpenMode mode) {
    CheckMedium(path);
    auto failure = openFailures.find(path);
    if (failure != openFailures.end()) throw FileError(failure->second, path, "cannot open");
    // Write refusals never stop reads.
    if (mode != OpenMode::Read) CheckWrite(path);
    return Wrap(real.Open(path, mode));
}
std::unique_ptr<File> FakeFileSystem::OpenBeneath(const std::string& root, const std::string& relative,
                                                  OpenMode mode, bool createFolders) {
    std::string path = JoinPath(root, relative);
    CheckMedium(path);
    auto failure = openFailures.find(path);
    if (failure != openFailures.end()) throw FileError(failure->second, path, "cannot open");
    if (mode != OpenMode::Read) CheckWrite(path);
    return Wrap(real.OpenBeneath(root, relative, mode, createFolders));
}
void FakeFileSystem::CreateDirectoriesBeneath(const std::string& root, const std::string& relative) {
    const std::string path = JoinPath(root, relative);
    CheckMedium(path);
    // Folders that are there already are entered, as on a read-only file system.
    if (!IsDirectory(path)) CheckWrite(path);
    real.CreateDirectoriesBeneath(root, relative);
}
bool FakeFileSystem::Stat(const std::string& path, FileInfo& info) {
    FakeDrive* d = DriveOf(path);
    if (d && !d->HasMedium()) return false;
    if (!real.Stat(path, info)) return false;
    // On drives without stable numbers the inode moves by the mount count times 2^32, so inode 5
    // reads as 5 + 2^33 on the second mount.
    if (d && !d->NumbersStable() && info.Inode != 0) info.Inode += static_cast<uint64_t>(d->Mounts()) << 32;
    return true;
}
std::vector<DirEntry> FakeFileSystem::ListDirectory(const std::string& path) {
    CheckMedium(path);
    std::string folder = path; // a folder that cannot be opened cannot be listed either
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (auto failure = openFailures.find(folder); failure != openFailures.end())
        throw FileError(failure->second, path, "cannot open");
    return real.ListDirectory(path);
}
void FakeFileSystem::CreateDirectory(const std::string& path) {
    CheckMedium(path);
    if (const auto it = openFailures.find(path); it != openFailures.end())
        throw FileError(it->second, path, "cannot create folder");
    CheckWrite(path);
    real.CreateDirectory(path);
}
namespace {
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}
} // namespace

void FakeFileSystem::FailWritesIn(const std::string& folder, int errorCode) {
    writeRefusals[WithoutTrailingSlash(folder)] = errorCode;
}

void FakeFileSystem::FailRemovalsOf(const std::string& path, int errorCode) {
    removalFailures[WithoutTrailingSlash(path)] = errorCode;
}

void FakeFileSystem::CheckRemoval(const std::string& path) const {
    const auto failure = removalFailures.find(WithoutTrailingSlash(path));
    if (failure != removalFailures.end()) throw FileError(failure->second, path, "cannot remove");
}

void FakeFileSystem::RemoveFile(const std::string& path) {
    CheckMedium(path);
    CheckRemoval(path);
    real.RemoveFile(path);
}
void FakeFileSystem::RemoveDirectory(const std::string& path) {
    CheckMedium(path);
    CheckRemoval(path);
    real.RemoveDirectory(path);
}
void FakeFileSystem::Rename(const std::string& from, const std::string& to) {
    CheckMedium(from);
    CheckMedium(to);
    // The rename fault comes before the write check, so every rename fails while it is set.
    if (failRenames) throw FileError(EIO, from, "cannot rename to " + to + ":");
    CheckWrite(to);
    // Two fake drives, or a fake drive and the rest, are different file systems.
    if (DriveOf(from) != DriveOf(to)) throw FileError(EXDEV, from, "cannot rename to " + to + ":");
    real.Rename(from, to);
}
void FakeFileSystem::SyncFolder(const std::string& path) {
    // Folders synced are recorded for tests to check.
    syncedFolders.push_back(path);
    real.SyncFolder(path);
}
void FakeFileSystem::SetModTime(const std::string& path, int64_t unixTime) {
    real.SetModTime(path, unixTime);
}
void FakeFileSystem::SetReadOnly(const std::string& path, bool readOnly) {
    real.SetReadOnly(path, readOnly);
}
void FakeFileSystem::SetPermissions(const std::string& path, uint32_t mode) {
    real.SetPermissions(path, mode);
}
uint32_t FakeFileSystem::DefaultFileMode() {
    return real.DefaultFileMode();
}
std::string FakeFileSystem::TempDirectory() {
    return real.TempDirectory();
}
std::unique_ptr<File> FakeFileSystem::CreateTempFile(const std::string& dir, const std::string& prefix) {
    CheckMedium(dir);
    CheckWrite(JoinPath(dir, prefix));
    return Wrap(real.CreateTempFile(dir, prefix));
}
std::unique_ptr<File> FakeFileSystem::CreateUnnamedFile(const std::string& dir) {
    // With unnamed files not offered, the caller gets null and must use another way.
    if (!offerUnnamed) return nullptr;
    CheckMedium(dir);
    std::unique_ptr<File> f = real.CreateUnnamedFile(dir);
    if (!f) return nullptr;
    // Marked unnamed, so LinkAs, SetPermissions and SetModTime go through the file itself.
    return std::make_unique<FaultyFile>(*this, std::move(f), true);
}
std::string FakeFileSystem::CreateTempDirectory(const std::string& dir, const std::string& prefix) {
    CheckWrite(JoinPath(dir, prefix));
    return real.CreateTempDirectory(dir, prefix);
}

bool FakeFileSystem::GetVolumeInfo(const std::string& path, VolumeInfo& info, int& errorCode) {
    FakeDrive* d = DriveOf(path);
    if (!d) return real.GetVolumeInfo(path, info, errorCode);
    info = VolumeInfo{};
    // An injected volume failure takes effect before the medium check, so it shows even on an
    // empty drive.
    errorCode = d->TakeVolumeReadFailure();
    if (errorCode) return false;
    if (!d->HasMedium()) {
        errorCode = ENOMEDIUM;
        return false;
    }
    info.MountPoint = d->Root();
    info.FileSystemName = d->Kind() == DriveKind::Remote ? "nfs" : "vfat";
    if (d->IdsShown() == FakeDrive::Ids::Own) {
        info.Label = d->Label();
        info.Serial = d->Serial();
        char uuid[16];
        // The serial's halves are written as two four-digit hex groups: 0x12345678 gives
        // "1234-5678".
        std::snprintf(uuid, sizeof uuid, "%04X-%04X", d->Serial() >> 16, d->Serial() & 0xFFFF);
        info.Uuid = uuid;
        // The identity names the drive and medium, so every medium differs from the others.
        info.Identity = d->Root() + "#" + std::to_string(d->CurrentMedium());
    } else if (d->IdsShown() == FakeDrive::Ids::Same) {
        // Cloned sticks in one port: one label, serial, UUID, device and file system id.
        info.Label = "STICK";
        info.Serial = 0x5EED0001;
        info.Uuid = "5EED-0001";
        info.Identity = d->Root() + "#clone";
    }
    // Naming the file system "fuseblk" makes DiskChange treat numbers as unstable, and the
    // identity changes with each mount.
    if (!d->NumbersStable()) {
        info.FileSystemName = "fuseblk";
        if (!info.Identity.empty()) info.Identity += "@" + std::to_string(d->Mounts());
    }
    info.MaxComponentLength = 255;
    info.FileSystemFlags = 0x2 | 0x4;
    info.Kind = d->Kind();
    return true;
}

bool FakeFileSystem::GetSpace(const std::string& path, SpaceInfo& space, int& errorCode) {
    FakeDrive* d = DriveOf(path);
    if (!d) return real.GetSpace(path, space, errorCode);
    space = SpaceInfo{};
    errorCode = 0;
    if (!d->HasMedium()) {
        errorCode = ENOMEDIUM;
        return false;
    }
    // Space is given in 512-byte blocks, from the drive's capacity and its used bytes.
    space.BlockSize = 512;
    space.TotalBytes = d->Capacity();
    space.FreeBytes = d->FreeBytes();
    space.TotalBlocks = space.TotalBytes / 512;
    space.FreeBlocks = space.FreeBytes / 512;
    return true;
}

bool FakeFileSystem::SetVolumeLabel(const std::string& path, const std::string& label, int& errorCode) {
    FakeDrive* d = DriveOf(path);
    if (!d) return real.SetVolumeLabel(path, label, errorCode);
    errorCode = 0;
    if (!d->HasMedium()) {
        errorCode = ENOMEDIUM;
        return false;
    }
    // A drive whose label cannot be written answers EPERM.
    if (!d->LabelWritable()) {
        errorCode = EPERM;
        return false;
    }
    d->SetLabel(label);
    return true;
}

} // namespace mv::platform
