// The real file system: POSIX calls, /proc/self/mountinfo, sysfs and
// /dev/disk for the drive questions.
#include "platform/FileSystem.h"
#include "platform/MountTable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>

namespace mv::platform {

namespace {

// A File over one descriptor that keeps its own position: every read and write is a pread or
// pwrite at that position, so Seek only stores a number and the descriptor's own offset is never
// moved. With read-ahead on, small reads are served from a 64 KiB window. A write or resize
// empties the window so it never serves bytes older than the file. Errors are thrown as FileError
// carrying errno and the path.
class PosixFile final : public File {
public:
    PosixFile(int fd, std::string path) : fd(fd), path(std::move(path)) {}
    ~PosixFile() override {
        if (fd >= 0) ::close(fd);
    }

    size_t Read(void* buffer, size_t count) override {
        CheckOpen();
        // Only reads under 16 KiB use the window; a larger read goes straight to the file and
        // leaves the window as it is.
        if (readAhead && count < kSmallRead) return ReadThroughWindow(static_cast<uint8_t*>(buffer), count);
        size_t done = 0;
        auto* p = static_cast<uint8_t*>(buffer);
        while (done < count) {
            ssize_t n = ::pread(fd, p + done, count - done, position);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw FileError(errno, path, "cannot read");
            }
            // At end of file the bytes read so far are returned, fewer than asked; a return below
            // count is how the caller sees the end.
            if (n == 0) break;
            done += static_cast<size_t>(n);
            position += n;
        }
        return done;
    }

    void Write(const void* buffer, size_t count) override {
        CheckOpen();
        windowLength = 0;
        size_t done = 0;
        auto* p = static_cast<const uint8_t*>(buffer);
        while (done < count) {
            ssize_t n = ::pwrite(fd, p + done, count - done, position);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw FileError(errno, path, "cannot write");
            }
            // A write that takes no bytes would loop for ever, so it is reported as a full disk.
            if (n == 0) throw FileError(ENOSPC, path, "cannot write");
            done += static_cast<size_t>(n);
            position += n;
        }
    }

    void Seek(int64_t pos) override {
        CheckOpen();
        if (pos < 0) throw FileError(EINVAL, path, "cannot seek in");
        // A position past the end is allowed: a read there returns 0, and a write there leaves a
        // hole before it.
        position = pos;
    }
    int64_t Position() const override { return position; }
    int64_t Size() override {
        CheckOpen();
        struct stat st;
        if (::fstat(fd, &st) != 0) throw FileError(errno, path, "cannot read the size of");
        return st.st_size;
    }
    void SetSize(int64_t size) override {
        CheckOpen();
        windowLength = 0;
        if (size < 0 || ::ftruncate(fd, size) != 0)
            throw FileError(size < 0 ? EINVAL : errno, path, "cannot resize");
    }
    void Flush() override {
        CheckOpen();
        // EINVAL and EROFS, from a descriptor that cannot be synced, are not treated as failures.
        if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
            throw FileError(errno, path, "cannot flush");
    }
    void Close() override {
        if (fd < 0) return;
        // The descriptor is marked closed before close() runs, so neither a thrown error nor a
        // second Close can close it twice; EINTR is not reported or retried.
        int f = fd;
        fd = -1;
        if (::close(f) != 0 && errno != EINTR) throw FileError(errno, path, "cannot close");
    }
    void LinkAs(const std::string& target) override {
        CheckOpen();
        // Linking the descriptor's /proc name with AT_SYMLINK_FOLLOW names the open file itself,
        // one made with O_TMPFILE included; afterwards Path() answers the new name.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0)
            throw FileError(errno, target, "cannot give a name to");
        path = target;
    }
    void SetModTime(int64_t unixTime) override {
        CheckOpen();
        // The access time is given (as now), not left out: FUSE file systems (exFAT
        // sticks) ignore a new modification time that comes without one. Now, not
        // the file's own: that would cost a call per file written.
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_NOW;
        times[1].tv_sec = static_cast<time_t>(unixTime);
        times[1].tv_nsec = 0;
        if (::futimens(fd, times) != 0) throw FileError(errno, path, "cannot set the date of");
    }
    void SetPermissions(uint32_t mode) override {
        CheckOpen();
        // Only the permission and special bits (07777) are passed on; any file-type bits in mode
        // are dropped.
        if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0)
            throw FileError(errno, path, "cannot set the permissions of");
    }
    void SetReadAhead(bool on) override {
        readAhead = on;
        windowLength = 0;
        // Turning read-ahead off frees the window's memory; turning it on only empties it, so the
        // next small read fills it anew.
        if (!on) window.reset();
    }
    bool IsOpen() const override { return fd >= 0; }
    const std::string& Path() const override { return path; }
    int Descriptor() const { return fd; }

private:
    // Reads below this size go through the window when reading ahead.
    static constexpr size_t kSmallRead = size_t{16} << 10;
    static constexpr size_t kWindow = size_t{64} << 10;

    size_t ReadThroughWindow(uint8_t* out, size_t count) {
        // The window is refilled unless it already holds the whole range from position to
        // position+count. Example: with 65536 bytes held from 0, a read of 100 at 65500 runs past
        // 65536, so a new window starts at 65500.
        if (position < windowStart || position + int64_t(count) > windowStart + int64_t(windowLength)) {
            if (!window) window.reset(new uint8_t[kWindow]);
            windowStart = position;
            windowLength = 0;
            // The fill loops until the window is full or the file ends, so a short pread does not
            // make a window that looks like end of file too early.
            while (windowLength < kWindow) {
                ssize_t n = ::pread(fd, window.get() + windowLength, kWindow - windowLength,
                                    windowStart + int64_t(windowLength));
                if (n < 0) {
                    if (errno == EINTR) continue;
                    const int err = errno;
                    // The window is emptied before the throw, so a later read never serves
                    // half-filled bytes.
                    windowLength = 0;
                    throw FileError(err, path, "cannot read");
                }
                if (n == 0) break;
                windowLength += size_t(n);
            }
        }
        const size_t from = size_t(position - windowStart);
        // n is the part of the request the window holds. After a refill near the end it can be
        // short: a 20-byte read with 6 bytes left in the file fills a 6-byte window and returns 6.
        const size_t n = std::min(count, windowLength - std::min(windowLength, from));
        if (n) std::memcpy(out, window.get() + from, n);
        position += int64_t(n);
        return n;
    }
    void CheckOpen() const {
        if (fd < 0) throw FileError(EBADF, path, "file is closed:");
    }
    int fd;
    std::string path;
    // The offset of the next Read or Write, advanced by the bytes actually moved.
    int64_t position = 0;
    bool readAhead = false;
    std::unique_ptr<uint8_t[]> window;
    // The file range held by window: windowStart is its offset, and windowLength its size, 0
    // meaning empty.
    int64_t windowStart = 0;
    size_t windowLength = 0;
};

void FillInfo(const std::string& name, const struct stat& st, FileInfo& info) {
    // Size is 0 for anything but a regular file; the DOS attributes are derived from the name and
    // mode together.
    info.Size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    info.ModTime = st.st_mtime;
    info.Inode = static_cast<uint64_t>(st.st_ino);
    info.Mode = st.st_mode;
    info.IsDirectory = S_ISDIR(st.st_mode);
    info.IsSymlink = S_ISLNK(st.st_mode);
    info.IsRegular = S_ISREG(st.st_mode);
    info.Attributes = DosAttributes(name, st.st_mode);
}

// The resolved absolute form of a path, or of its nearest existing ancestor.
std::string ResolvePath(const std::string& path) {
    std::string p = path.empty() ? std::string(".") : path;
    for (;;) {
        char buf[PATH_MAX];
        // The walk goes up one folder at a time until realpath succeeds. Example: for
        // /mnt/usb/new/a.txt where only /mnt/usb exists, the answer is /mnt/usb resolved.
        if (::realpath(p.c_str(), buf)) return std::string(buf);
        std::string parent = DirectoryOf(p);
        if (parent.empty()) parent.push_back('.');
        // When the parent equals the path itself there is nothing further up, so the walk stops
        // with an empty answer instead of looping.
        if (parent == p) return std::string();
        p.swap(parent);
    }
}

bool SameDevice(const std::string& link, const MountEntry& m) {
    struct stat st;
    // First test: the link is a block device with the mount's major and minor numbers (a major of
    // 0 skips it). Second test: the mount's source is an absolute path that resolves to the same
    // file as the link.
    if (::stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && m.Major != 0 &&
        major(st.st_rdev) == m.Major && minor(st.st_rdev) == m.Minor)
        return true;
    char a[PATH_MAX], b[PATH_MAX];
    return !m.Source.empty() && m.Source[0] == '/' && ::realpath(link.c_str(), a) &&
           ::realpath(m.Source.c_str(), b) && std::strcmp(a, b) == 0;
}

// The name of the /dev/disk/<folder> link that points at the mount's device.
std::string FindDiskLink(const std::string& folder, const MountEntry& m) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return "";
    std::string found;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // The first matching link wins; its name is passed through UnescapeHex before it is
        // answered.
        if (SameDevice(folder + "/" + name, m)) {
            found = UnescapeHex(name);
            break;
        }
    }
    ::closedir(d);
    return found;
}

// The components of a relative path below a root; false when one is empty,
// "." or "..", or the path is absolute.
bool SplitBeneath(const std::string& relative, std::vector<std::string>& parts) {
    parts.clear();
    if (relative.empty() || relative[0] == '/') return false;
    size_t start = 0;
    for (;;) {
        size_t slash = relative.find('/', start);
        std::string part =
            relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Example: "a/b/c.txt" gives a, b and c.txt, while "a//b", "a/./b", "a/../b", "a/" and
        // "/a" are all refused.
        if (part.empty() || part == "." || part == "..") return false;
        parts.push_back(std::move(part));
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Descends from root through the folders of parts (all but the last), never
// following a symbolic link; answers the descriptor of the last folder.
int OpenFolderChain(const std::string& root, const std::vector<std::string>& parts, size_t count, bool create,
                    const std::string& shown) {
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) throw FileError(errno, root, "cannot open the folder");
    for (size_t i = 0; i < count; ++i) {
        // With O_NOFOLLOW, openat fails on a symbolic link at any level, so the chain never leaves
        // root through a link placed inside it.
        int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST is let pass: the folder may have appeared between the failed open and
            // mkdirat, and the second open checks what is there.
            if (::mkdirat(dir, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
                int err = errno;
                ::close(dir);
                throw FileError(err, shown, "cannot create the folder");
            }
            next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // errno is saved before close(), which may change it, so the error thrown is the open's.
        int err = errno;
        ::close(dir);
        if (next < 0) throw FileError(err, shown, "cannot open the folder of");
        dir = next;
    }
    // The caller owns the returned descriptor and must close it; with count 0 it is root's own
    // descriptor.
    return dir;
}

// Only regular files are opened (a folder, pipe or device is refused); the
// descriptor is switched back to blocking reads and writes.
std::unique_ptr<File> Checked(int fd, const std::string& path) {
    struct stat st;
    int statResult = ::fstat(fd, &st);
    if (statResult != 0 || !S_ISREG(st.st_mode)) {
        // The error reported is the fstat error, EISDIR for a folder, or EINVAL for a pipe, device
        // or other non-regular file; the descriptor is closed before the throw.
        int err = statResult != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        throw FileError(err, path, "cannot open (not a regular file)");
    }
    int fl = ::fcntl(fd, F_GETFL);
    // O_NONBLOCK is wanted only for the open itself, so that a named pipe cannot hang it; from
    // here on a regular file is read and written blocking.
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return std::make_unique<PosixFile>(fd, path);
}

// The output of one extraction: the root and every folder below it that the run
// entered are held open (O_PATH), so a file's folder is reached by one lookup
// of a known descriptor, folders are made once, and no name is resolved again
// from the root. A folder is entered without following a symbolic link.
class RealOutputTree final : public OutputTree {
public:
    RealOutputTree(std::string root, int rootFd) : OutputTree(std::move(root)), rootFd(rootFd) {
        std::random_device seed;
        // The name generator is seeded from random_device and the process id, so two processes
        // extracting into one folder start from different names.
        state = (uint64_t(seed()) << 32) ^ seed() ^ uint64_t(::getpid());
    }
    ~RealOutputTree() override {
        // The cached folder descriptors are closed first, then the root's; the tree owns rootFd
        // from construction on.
        ForgetFolders();
        ::close(rootFd);
    }

    void CreateFolders(const std::string& relative) override { Folder(relative); }

    std::unique_ptr<File> CreateTemp(const std::string& relativeFolder, const std::string& prefix,
                                     uint32_t mode) override {
        const int dir = Folder(relativeFolder);
        const std::string folder = relativeFolder.empty() ? Root() : JoinPath(Root(), relativeFolder);
        // Each try uses a fresh random name with O_EXCL; a clash (EEXIST) or EINTR is retried up
        // to 1000 times, and any other error is thrown at once.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const std::string name = TempName(prefix);
            // Only the permission bits of mode are kept; setuid, setgid and sticky bits are
            // dropped.
            const int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                    static_cast<mode_t>(mode & 0777));
            if (fd >= 0) return std::make_unique<PosixFile>(fd, JoinPath(folder, name));
            if (errno != EEXIST && errno != EINTR)
                throw FileError(errno, JoinPath(folder, name), "cannot create a temporary file");
        }
        throw FileError(EEXIST, folder, "cannot create a temporary file in");
    }

    void Rename(const std::string& from, const std::string& to) override {
        // Both names are relative to the root and looked up through the folder cache; a missing
        // folder on either side is created.
        const int fromDir = Folder(DirectoryOf(from));
        const int toDir = Folder(DirectoryOf(to));
        if (::renameat(fromDir, NameOf(from).c_str(), toDir, NameOf(to).c_str()) != 0)
            throw FileError(errno, JoinPath(Root(), from), "cannot rename to " + JoinPath(Root(), to) + ":");
    }

    void RemoveFile(const std::string& relative) override {
        // Flag 0 removes only a non-folder; a folder's name fails with unlinkat's error.
        if (::unlinkat(Folder(DirectoryOf(relative)), NameOf(relative).c_str(), 0) != 0)
            throw FileError(errno, JoinPath(Root(), relative), "cannot delete");
    }

    // Answers null, not an error, when unnamed files cannot be made. The first EOPNOTSUPP, EISDIR
    // or EINVAL turns them off for the rest of this tree.
    std::unique_ptr<File> CreateUnnamed(const std::string& relativeFolder, uint32_t mode) override {
        if (!procChecked) {
            // Without /proc an unnamed file could never be named.
            procChecked = true;
            struct stat st;
            unnamedWorks = ::stat("/proc/self/fd", &st) == 0;
        }
        if (!unnamedWorks) return nullptr;
        const int dir = Folder(relativeFolder);
        // O_TMPFILE makes a file with no name in the folder; it gets one only through LinkUnnamed.
        const int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode & 0777));
        if (fd < 0) {
            // A file system without unnamed files answers so for every folder.
            if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
                unnamedWorks = false;
                return nullptr;
            }
            throw FileError(errno, relativeFolder.empty() ? Root() : JoinPath(Root(), relativeFolder),
                            "cannot create a file in");
        }
        return std::make_unique<PosixFile>(
            fd, JoinPath(relativeFolder.empty() ? Root() : JoinPath(Root(), relativeFolder), "(unnamed)"));
    }

    // The wanted name is tried first. If it is taken, the file is linked as prefix plus six random
    // letters instead, so an existing file is never replaced, and the relative name actually used
    // is answered.
    std::string LinkUnnamed(File& file, const std::string& relative, const std::string& prefix) override {
        // Only a PosixFile has a descriptor to link; any other File is refused with EBADF.
        auto* posix = dynamic_cast<PosixFile*>(&file);
        if (!posix || !posix->IsOpen())
            throw FileError(EBADF, JoinPath(Root(), relative), "cannot give a name to");
        // The descriptor's own name under /proc links the open file itself;
        // linkat(AT_EMPTY_PATH) would need a privilege.
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", posix->Descriptor());
        const std::string folder = DirectoryOf(relative);
        const int dir = Folder(folder);
        if (::linkat(AT_FDCWD, self, dir, NameOf(relative).c_str(), AT_SYMLINK_FOLLOW) == 0) return relative;
        if (errno != EEXIST) throw FileError(errno, JoinPath(Root(), relative), "cannot give a name to");
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const std::string name = TempName(prefix);
            if (::linkat(AT_FDCWD, self, dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return JoinPath(folder, name);
            if (errno != EEXIST && errno != EINTR)
                throw FileError(errno, JoinPath(Root(), relative), "cannot give a name to");
        }
        throw FileError(EEXIST, JoinPath(Root(), relative), "cannot give a name to");
    }

private:
    // prefix and six random letters or digits.
    std::string TempName(const std::string& prefix) {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::string name = prefix;
        // One 64-bit linear congruential step, whose top 48 bits give six base-62 digits. Example:
        // bits 125 gives letters[125 % 62], 'b', then bits 2 gives 'c'.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        uint64_t bits = state >> 16;
        for (int i = 0; i < 6; ++i, bits /= 62) name += letters[bits % 62];
        return name;
    }

    // Descriptors kept open at most; beyond them the known folders are let go
    // and entered again when needed.
    static constexpr size_t kMaxOpenFolders = 256;

    // When 256 descriptors are held, all of them are closed before a new folder is entered, so a
    // descriptor answered by an earlier call must not be kept across another call.
    int Folder(const std::string& relative) {
        if (relative.empty()) return rootFd;
        if (auto it = folders.find(relative); it != folders.end()) return it->second;
        if (folders.size() >= kMaxOpenFolders) ForgetFolders();
        return Enter(relative);
    }

    // The parent is entered first, by recursion: "a/b/c" opens or makes a, then a/b, then a/b/c,
    // caching each. Every level is opened with O_PATH and O_NOFOLLOW, so a symbolic link on the
    // way fails instead of being followed.
    int Enter(const std::string& relative) {
        if (relative.empty()) return rootFd;
        if (auto it = folders.find(relative); it != folders.end()) return it->second;
        const std::string name = NameOf(relative);
        const std::string shown = JoinPath(Root(), relative);
        // An absolute path, or a last name that is empty, "." or "..", is refused; the recursion
        // applies the same test to every level.
        if (relative[0] == '/' || name.empty() || name == "." || name == "..")
            throw FileError(EINVAL, shown, "refused to open");
        const int parent = Enter(DirectoryOf(relative));
        const int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(parent, name.c_str(), flags);
        if (fd < 0 && errno == ENOENT) {
            // EEXIST is let pass, since the folder may have appeared meanwhile; the second openat
            // checks what is there.
            if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
                throw FileError(errno, shown, "cannot create the folder");
            fd = ::openat(parent, name.c_str(), flags);
        }
        if (fd < 0) throw FileError(errno, shown, "cannot open the folder of");
        folders.emplace(relative, fd);
        return fd;
    }

    void ForgetFolders() {
        for (const auto& f : folders) ::close(f.second);
        folders.clear();
    }

    int rootFd;
    // Maps a folder's path relative to the root to its open O_PATH descriptor; holds at most
    // kMaxOpenFolders entries.
    std::unordered_map<std::string, int> folders;
    uint64_t state = 0;
    // unnamedWorks starts true and only ever turns false; procChecked makes the /proc test run
    // once per tree.
    bool unnamedWorks = true;
    bool procChecked = false;
};

class RealFileSystem final : public FileSystem {
public:
    std::unique_ptr<OutputTree> OpenOutputTree(const std::string& root) override {
        // The root is held with O_PATH because it serves only as the base of the *at calls.
        const int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) throw FileError(errno, root, "cannot open the folder");
        return std::make_unique<RealOutputTree>(root, fd);
    }

    std::unique_ptr<File> OpenBeneath(const std::string& root, const std::string& relative, OpenMode mode,
                                      bool createFolders) override {
        std::string shown = JoinPath(root, relative);
        std::vector<std::string> parts;
        if (!SplitBeneath(relative, parts)) throw FileError(EINVAL, shown, "refused to open");
        // All parts but the last are folders to enter; the last is the file itself, opened with
        // O_NOFOLLOW so that a link there is refused too.
        int dir = OpenFolderChain(root, parts, parts.size() - 1, createFolders, shown);
        int flags = O_CLOEXEC | O_NOFOLLOW;
        switch (mode) {
        case OpenMode::Read:
            flags |= O_RDONLY;
            break;
        case OpenMode::ReadWrite:
            flags |= O_RDWR;
            break;
        case OpenMode::CreateTruncate:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
        case OpenMode::CreateNew:
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
        }
        int fd;
        do {
            // O_NONBLOCK keeps a named pipe from hanging the open; Checked then refuses the pipe,
            // or clears the flag on a regular file.
            fd = ::openat(dir, parts.back().c_str(), flags | O_NONBLOCK, 0666);
        } while (fd < 0 && errno == EINTR);
        int err = errno;
        ::close(dir);
        if (fd < 0) throw FileError(err, shown, "cannot open");
        return Checked(fd, shown);
    }

    void CreateDirectoriesBeneath(const std::string& root, const std::string& relative) override {
        std::string shown = JoinPath(root, relative);
        std::vector<std::string> parts;
        if (!SplitBeneath(relative, parts)) throw FileError(EINVAL, shown, "refused to create");
        ::close(OpenFolderChain(root, parts, parts.size(), true, shown));
    }

    std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
        // Unlike OpenBeneath, Read and ReadWrite follow symbolic links anywhere in the path; only
        // the creating modes refuse a link at the final name.
        int flags = O_CLOEXEC;
        switch (mode) {
        case OpenMode::Read:
            flags |= O_RDONLY;
            break;
        case OpenMode::ReadWrite:
            flags |= O_RDWR;
            break;
        case OpenMode::CreateTruncate:
            flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
            break;
        case OpenMode::CreateNew:
            flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
            break;
        }
        int fd;
        do {
            // Not blocking, so that a named pipe given as an archive cannot hang the open.
            fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) throw FileError(errno, path, "cannot open");
        return Checked(fd, path);
    }

    bool Stat(const std::string& path, FileInfo& info) override {
        struct stat st;
        // lstat describes a symbolic link itself, not its target.
        if (::lstat(path.c_str(), &st) != 0) return false;
        FillInfo(NameOf(path), st, info);
        return true;
    }

    bool StatTarget(const std::string& path, FileInfo& info) override {
        struct stat st;
        // stat follows links, so a dangling link answers false.
        if (::stat(path.c_str(), &st) != 0) return false;
        FillInfo(NameOf(path), st, info);
        return true;
    }

    std::vector<DirEntry> ListDirectory(const std::string& path) override {
        DIR* d = ::opendir(path.c_str());
        if (!d) throw FileError(errno, path, "cannot read the folder");
        std::vector<DirEntry> out;
        int dfd = ::dirfd(d);
        for (;;) {
            // errno is reset before each readdir, because a null return means end of folder only
            // when errno stays 0.
            errno = 0;
            dirent* e = ::readdir(d);
            if (!e) {
                int err = errno;
                ::closedir(d);
                if (err) throw FileError(err, path, "cannot read the folder");
                break;
            }
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat st;
            if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue; // vanished meanwhile
            DirEntry entry;
            entry.Name = name;
            FillInfo(name, st, entry.Info);
            out.push_back(std::move(entry));
        }
        return out;
    }

    void CreateDirectory(const std::string& path) override {
        if (::mkdir(path.c_str(), 0777) != 0) throw FileError(errno, path, "cannot create the folder");
    }
    void RemoveFile(const std::string& path) override {
        if (::unlink(path.c_str()) != 0) throw FileError(errno, path, "cannot delete");
    }
    void RemoveDirectory(const std::string& path) override {
        if (::rmdir(path.c_str()) != 0) throw FileError(errno, path, "cannot delete the folder");
    }
    void Rename(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0)
            throw FileError(errno, from, "cannot rename to " + to + ":");
    }
    void SyncFolder(const std::string& path) override {
        // The rename is done whatever happens here: a failure only leaves it to
        // the file system's own schedule, so it is not reported.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        ::fsync(fd);
        ::close(fd);
    }
    void SetModTime(const std::string& path, int64_t unixTime) override {
        // The access time given as now (see the file's SetModTime).
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_NOW;
        times[1].tv_sec = static_cast<time_t>(unixTime);
        times[1].tv_nsec = 0;
        if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            throw FileError(errno, path, "cannot set the date of");
    }
    void SetReadOnly(const std::string& path, bool readOnly) override {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) throw FileError(errno, path, "cannot set the attributes of");
        if (S_ISLNK(st.st_mode)) return; // never through a symbolic link
        mode_t mode = st.st_mode & 07777;
        // Read-only clears all three write bits, while writable sets only the owner's. Example:
        // 0664 becomes 0444, and 0444 made writable becomes 0644.
        mode = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
        if (::chmod(path.c_str(), mode) != 0) throw FileError(errno, path, "cannot set the attributes of");
    }

    void SetPermissions(const std::string& path, uint32_t mode) override {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) throw FileError(errno, path, "cannot set the permissions of");
        if (S_ISLNK(st.st_mode)) return;
        if (::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) != 0)
            throw FileError(errno, path, "cannot set the permissions of");
    }
    uint32_t DefaultFileMode() override {
        // umask can only be read by setting it; the engines run on one thread.
        mode_t mask = ::umask(022);
        ::umask(mask);
        // Example: umask 022 gives 0644, and umask 077 gives 0600.
        return 0666u & ~static_cast<uint32_t>(mask);
    }

    std::string TempDirectory() override {
        const char* t = std::getenv("TMPDIR");
        return (t && *t) ? std::string(t) : std::string("/tmp");
    }

    std::unique_ptr<File> CreateTempFile(const std::string& dir, const std::string& prefix) override {
        std::string tmpl = JoinPath(dir.empty() ? TempDirectory() : dir, prefix + "XXXXXX");
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        // mkostemp replaces the XXXXXX in the buffer, so afterwards the buffer holds the file's
        // real name; the file is created with mode 0600.
        int fd = ::mkostemp(buf.data(), O_CLOEXEC);
        if (fd < 0) throw FileError(errno, tmpl, "cannot create a temporary file");
        return std::make_unique<PosixFile>(fd, std::string(buf.data()));
    }

    std::unique_ptr<File> CreateUnnamedFile(const std::string& dir) override {
        struct stat st;
        // Null, not an error, when /proc is missing or the folder or its file system cannot make
        // unnamed files.
        if (::stat("/proc/self/fd", &st) != 0) return nullptr; // no way to name it later
        const std::string folder = dir.empty() ? TempDirectory() : dir;
        int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) return nullptr;
        return std::make_unique<PosixFile>(fd, JoinPath(folder, "(unnamed)"));
    }

    std::string CreateTempDirectory(const std::string& dir, const std::string& prefix) override {
        std::string tmpl = JoinPath(dir.empty() ? TempDirectory() : dir, prefix + "XXXXXX");
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        // mkdtemp fills in the XXXXXX in place and creates the folder with mode 0700.
        if (!::mkdtemp(buf.data())) throw FileError(errno, tmpl, "cannot create a temporary folder");
        return buf.data();
    }

    bool GetVolumeInfo(const std::string& path, VolumeInfo& info, int& errorCode) override {
        info = VolumeInfo{};
        errorCode = 0;
        if (path.empty()) {
            errorCode = ENOENT;
            info.Kind = DriveKind::NoRoot;
            return false;
        }
        // The path need not exist: its nearest existing ancestor decides which mount is described.
        std::string resolved = ResolvePath(path);
        MountEntry m;
        if (resolved.empty() || !FindMount(ReadMountTable(), resolved, m)) {
            errorCode = ENOENT;
            info.Kind = DriveKind::NoRoot;
            return false;
        }
        info.MountPoint = m.MountPoint;
        info.FileSystemName = m.FileSystemName;
        // These bits are set for every mount; 0x80000 is added when the mount table or statvfs
        // says read-only.
        info.FileSystemFlags = 0x1 | 0x2 | 0x4;
        if (m.ReadOnly) info.FileSystemFlags |= 0x80000;
        info.Kind = KindOfMount(m, "/sys");
        // A network file system is not asked anything more: a server that does not
        // answer would block here.
        if (info.Kind == DriveKind::Remote) return true;
        struct statvfs vfs;
        if (::statvfs(m.MountPoint.c_str(), &vfs) != 0) {
            errorCode = errno;
            return false;
        }
        info.MaxComponentLength = static_cast<uint32_t>(vfs.f_namemax);
        if (vfs.f_flag & ST_RDONLY) info.FileSystemFlags |= 0x80000;
        info.Label = FindDiskLink("/dev/disk/by-label", m);
        info.Uuid = FindDiskLink("/dev/disk/by-uuid", m);
        info.Serial = SerialFromUuid(info.Uuid);
        // The device the medium is mounted from and the file system's own id (drawn
        // from its UUID on ext4): both stay the same for as long as one medium is in.
        struct stat root;
        // When the mount point cannot be stat'ed, Identity stays empty and the call still
        // succeeds.
        if (::stat(m.MountPoint.c_str(), &root) == 0)
            info.Identity = std::to_string(root.st_dev) + ":" + std::to_string(vfs.f_fsid);
        return true;
    }

    bool GetSpace(const std::string& path, SpaceInfo& space, int& errorCode) override {
        space = SpaceInfo{};
        errorCode = 0;
        std::string resolved = ResolvePath(path);
        struct statvfs vfs;
        if (resolved.empty() || ::statvfs(resolved.c_str(), &vfs) != 0) {
            errorCode = resolved.empty() ? ENOENT : errno;
            return false;
        }
        // f_frsize is the unit of the block counts, with f_bsize used only when it is 0. Free
        // space is what an unprivileged user may use (f_bavail); for example, 4096-byte blocks
        // with 1000 available give 4096000 free bytes.
        space.BlockSize = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
        space.TotalBlocks = vfs.f_blocks;
        space.FreeBlocks = vfs.f_bavail;
        space.TotalBytes = space.BlockSize * space.TotalBlocks;
        space.FreeBytes = space.BlockSize * space.FreeBlocks;
        return true;
    }

    bool SetVolumeLabel(const std::string&, const std::string&, int& errorCode) override {
        // Labels are never set here; every call fails with EPERM.
        errorCode = EPERM;
        return false;
    }
};

} // namespace

FileSystem& FileSystem::Real() {
    // One instance for the whole process, made on the first call; a function-local static is
    // initialized once even with concurrent callers.
    static RealFileSystem real;
    return real;
}

} // namespace mv::platform
