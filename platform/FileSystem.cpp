/*
 * Implements the shared parts of the file-system layer: error text, DOS attributes and mask
 * matching, path helpers, the defaults of the virtual calls, and the replace and atomic-write
 * routines built on them. Every routine reaches files through Fs(), so a file system installed by
 * ScopedFileSystem serves them all. ReplaceFile and AtomicWriter share ReplacementMode and
 * FolderOf: the new file takes the old target's permissions, is renamed over it, and the target's
 * folder is synced. AtomicWriter prefers a file with no name and links it in only inside Commit,
 * just before the rename.
 */
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <sys/stat.h>

namespace mv::platform {

FileError::FileError(int code, const std::string& path, const std::string& what)
    : std::runtime_error(what + " \"" + path + "\": " + ErrorText(code)), FCode(code), FPath(path) {}

std::string ErrorText(int code) {
    char buf[256];
    // The GNU strerror_r answers a pointer that may or may not be buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    return text ? std::string(text) : std::string("error ") + std::to_string(code);
}

uint8_t DosAttributes(const std::string& name, uint32_t mode) {
    uint8_t attr = 0;
    if (S_ISDIR(mode))
        attr |= faDirectory;
    else
        attr |= faArchive;
    if (!(mode & S_IWUSR)) attr |= faReadOnly;
    // "." and ".." are excluded, so only real dot names such as ".git" count as hidden.
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= faHidden;
    return attr;
}

namespace {

char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Splits UTF-8 text into characters so that "?" takes a whole character.
std::vector<std::string_view> Characters(const std::string& s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t len = 1;
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xF0 and up 4 bytes, 0xE0 up 3, 0xC0 up 2, anything
        // lower (ASCII or a stray continuation byte) 1. "é" (C3 A9) becomes one two-byte view.
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        // A broken sequence counts byte by byte.
        size_t j = 1;
        while (j < len && i + j < s.size() && (static_cast<unsigned char>(s[i + j]) & 0xC0) == 0x80) ++j;
        len = j;
        out.emplace_back(s.data() + i, len);
        i += len;
    }
    return out;
}

bool SameCharacter(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only single-byte characters fold case, so non-ASCII letters must match exactly.
    if (a.size() == 1) return FoldAscii(a[0]) == FoldAscii(b[0]);
    return a == b;
}

// Glob matching with "*" and "?" by the greedy algorithm with one backtrack
// point: linear in practice and never worse than mask x name.
bool Glob(const std::vector<std::string_view>& m, const std::vector<std::string_view>& n) {
    // starM is the last "*" seen in the mask, starN the name position it has absorbed up to. On a
    // mismatch the star takes one more character and matching resumes after it. Mask "a*c" on
    // "abbc": the "c" fails on "b" twice, the star grows to "bb", then "c" matches and the mask is
    // used up, so the result is true.
    size_t mi = 0, ni = 0, starM = std::string::npos, starN = 0;
    while (ni < n.size()) {
        if (mi < m.size() && m[mi] == "*") {
            starM = mi++;
            starN = ni;
        } else if (mi < m.size() && (m[mi] == "?" || SameCharacter(m[mi], n[ni]))) {
            ++mi;
            ++ni;
        } else if (starM != std::string::npos) {
            mi = starM + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == "*") ++mi;
    return mi == m.size();
}

} // namespace

bool MatchesDosMask(const std::string& mask, const std::string& name) {
    // An empty mask matches every name, as "*" does.
    if (mask.empty() || mask == "*" || mask == "*.*") return true;
    std::string m = mask;
    // "name." asks for names without an extension.
    if (m.back() == '.') {
        m.pop_back();
        if (name.find('.') != std::string::npos) return false;
    } else if (m.size() >= 2 && m.compare(m.size() - 2, 2, ".*") == 0) {
        // "x.*" also matches "x" without any extension.
        if (Glob(Characters(m.substr(0, m.size() - 2)), Characters(name))) return true;
    }
    return Glob(Characters(m), Characters(name));
}

void File::ReadExact(void* buffer, size_t count) {
    size_t got = Read(buffer, count);
    // A short read raises rather than answering a count, so callers need no size check.
    if (got != count) throw FileError(EIO, Path(), "unexpected end of file in");
}

size_t File::ReadAt(int64_t position, void* buffer, size_t count) {
    Seek(position);
    return Read(buffer, count);
}

namespace {
FileSystem* currentFileSystem = nullptr;
}

FileSystem& FileSystem::Current() {
    // With nothing installed, the real file system serves.
    return currentFileSystem ? *currentFileSystem : Real();
}

// Keeping the previous pointer lets scopes nest: each destructor restores the one before, so they
// must end in reverse order.
ScopedFileSystem::ScopedFileSystem(FileSystem& fs) : previous(currentFileSystem) {
    currentFileSystem = &fs;
}

ScopedFileSystem::~ScopedFileSystem() {
    currentFileSystem = previous;
}

std::string DirectoryOf(const std::string& path) {
    // "a/b" gives "a", "/x" gives "/", and "x" gives "".
    size_t p = path.rfind('/');
    if (p == std::string::npos) return "";
    if (p == 0) return "/";
    return path.substr(0, p);
}

std::string NameOf(const std::string& path) {
    size_t p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string JoinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    // Exactly one "/" joins the parts: "a/" and "/b" give "a/b", "a" and "b" give "a/b".
    if (a.back() == '/') return b.front() == '/' ? a + b.substr(1) : a + b;
    return b.front() == '/' ? a + b : a + "/" + b;
}

bool Exists(const std::string& path) {
    FileInfo info;
    return Fs().Stat(path, info);
}

bool IsDirectory(const std::string& path) {
    FileInfo info;
    return Fs().Stat(path, info) && info.IsDirectory;
}

void File::LinkAs(const std::string& path) {
    throw FileError(ENOTSUP, path, "cannot give a name to");
}

void File::SetReadAhead(bool) {}

std::unique_ptr<File> OutputTree::CreateUnnamed(const std::string&, uint32_t) {
    return nullptr;
}

std::string OutputTree::LinkUnnamed(File&, const std::string& relative, const std::string&) {
    throw FileError(ENOTSUP, JoinPath(root, relative), "cannot give a name to");
}

// Null tells callers such as AtomicWriter to fall back to CreateTempFile.
std::unique_ptr<File> FileSystem::CreateUnnamedFile(const std::string&) {
    return nullptr;
}

void File::SetModTime(int64_t unixTime) {
    Fs().SetModTime(Path(), unixTime);
}

void File::SetPermissions(uint32_t mode) {
    Fs().SetPermissions(Path(), mode);
}

void OutputTree::CreateFolders(const std::string& relative) {
    Fs().CreateDirectoriesBeneath(root, relative);
}

std::unique_ptr<File> OutputTree::CreateTemp(const std::string& relativeFolder, const std::string& prefix,
                                             uint32_t mode) {
    if (!relativeFolder.empty()) CreateFolders(relativeFolder);
    auto file = Fs().CreateTempFile(relativeFolder.empty() ? root : JoinPath(root, relativeFolder), prefix);
    try {
        // The mask drops setuid, setgid and sticky bits. A failure here is not fatal.
        Fs().SetPermissions(file->Path(), mode & 0777);
    } catch (const FileError&) {
        // the file keeps the permissions it was made with
    }
    return file;
}

void OutputTree::Rename(const std::string& from, const std::string& to) {
    Fs().Rename(JoinPath(root, from), JoinPath(root, to));
}

void OutputTree::RemoveFile(const std::string& relative) {
    Fs().RemoveFile(JoinPath(root, relative));
}

void FileSystem::SyncFolder(const std::string&) {}

std::unique_ptr<OutputTree> FileSystem::OpenOutputTree(const std::string& root) {
    FileInfo info;
    // The root must already exist as a folder. Otherwise ENOTDIR is raised.
    if (!Stat(root, info) || !info.IsDirectory) throw FileError(ENOTDIR, root, "cannot open the folder");
    return std::make_unique<OutputTree>(root);
}

std::vector<DirEntry> ListMatching(const std::string& directory, const std::string& mask) {
    std::vector<DirEntry> all = Fs().ListDirectory(directory);
    std::vector<DirEntry> out;
    for (auto& e : all)
        if (MatchesDosMask(mask, e.Name)) out.push_back(std::move(e));
    // Sorted by byte order, since ListDirectory promises no order.
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.Name < b.Name; });
    return out;
}

void RemoveTree(const std::string& path) {
    FileInfo info;
    if (!Fs().Stat(path, info)) return;
    // A symbolic link is removed as a file and never descended, so nothing outside the tree is
    // deleted. A missing name has already returned.
    if (info.IsDirectory && !info.IsSymlink) {
        for (const auto& e : Fs().ListDirectory(path)) RemoveTree(JoinPath(path, e.Name));
        Fs().RemoveDirectory(path);
    } else {
        Fs().RemoveFile(path);
    }
}

namespace {
// The folder that holds a path, "." for a bare name.
std::string FolderOf(const std::string& path) {
    const std::string dir = DirectoryOf(path);
    return dir.empty() ? std::string(".") : dir;
}

// The permissions a replacing file takes: those of the file it replaces, or
// those of a new file.
uint32_t ReplacementMode(const std::string& target) {
    FileInfo old;
    // 07777 keeps the special bits of the old file. A missing or non-regular target gets the
    // default mode.
    if (Fs().Stat(target, old) && old.IsRegular) return old.Mode & 07777;
    return Fs().DefaultFileMode();
}
} // namespace

void ReplaceFile(const std::string& source, const std::string& target) {
    {
        // The source is opened only to fsync its data, then closed before the rename.
        auto f = Fs().Open(source, OpenMode::Read);
        f->Flush();
        f->Close();
    }
    try {
        Fs().SetPermissions(source, ReplacementMode(target));
        Fs().Rename(source, target);
        Fs().SyncFolder(FolderOf(target));
        return;
    } catch (const FileError& e) {
        // Only a cross-device rename falls through to copying. Every other failure propagates with
        // the target untouched.
        if (e.Code() != EXDEV) throw;
    }
    // Another file system: copy beside the target, then rename there.
    AtomicWriter writer(target);
    {
        auto in = Fs().Open(source, OpenMode::Read);
        // Copies in 64 KiB chunks until Read answers 0.
        std::vector<uint8_t> buf(1 << 16);
        for (;;) {
            size_t n = in->Read(buf.data(), buf.size());
            if (n == 0) break;
            writer.Output().Write(buf.data(), n);
        }
        in->Close();
    }
    // The target is replaced before the source is removed, so a failure to remove cannot undo the
    // replacement.
    writer.Commit();
    try {
        Fs().RemoveFile(source);
    } catch (const FileError&) {
        // The target is replaced; a source left behind is only a stray temporary file.
    }
}

std::string LinkUnnamedFile(File& file, const std::string& dir, const std::string& prefix) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    // Two 32-bit draws from random_device form the 64-bit seed.
    std::mt19937_64 random((uint64_t(seed()) << 32) ^ seed());
    for (int attempt = 0;; ++attempt) {
        std::string name = prefix;
        // sizeof letters - 1 leaves out the terminating NUL, so each character comes from the 62
        // letters and digits.
        for (int k = 0; k < 6; ++k) name += letters[random() % (sizeof letters - 1)];
        name = JoinPath(dir.empty() ? "." : dir, name);
        try {
            file.LinkAs(name);
            return name;
        } catch (const FileError& e) {
            // Only a name clash is retried, for 101 tries in all (attempt 0 to 100). Then, or on
            // any other error, it raises.
            if (e.Code() != EEXIST || attempt >= 100) throw;
        }
    }
}

AtomicWriter::AtomicWriter(const std::string& target, bool named) : target(target) {
    // A named request, or a file system that gives no unnamed file, leads to a named temporary
    // file whose guard removes it if SIGINT or SIGTERM stops the run.
    if (!named) output = Fs().CreateUnnamedFile(FolderOf(target));
    if (output) return;
    output = Fs().CreateTempFile(FolderOf(target), TempPrefix());
    tempPath = output->Path();
    guard.Set(tempPath);
}

// ".<name>." : built by appending, as prepending to a temporary string makes
// GCC 12 warn of a false overlap.
std::string AtomicWriter::TempPrefix() const {
    std::string prefix(1, '.');
    prefix += NameOf(target);
    prefix += '.';
    return prefix;
}

AtomicWriter::~AtomicWriter() {
    if (committed) return;
    try {
        // Closing first makes an unnamed file vanish, and frees a named one before it is removed.
        if (output) output.reset();
        if (!tempPath.empty()) Fs().RemoveFile(tempPath);
    } catch (...) {
        // The temporary file may be gone already; the target is untouched either way.
    }
    guard.Release();
}

void AtomicWriter::Commit() {
    // An empty tempPath means the output has no name yet.
    if (tempPath.empty()) {
        // Unnamed: it takes its permissions and reaches the medium before it
        // gets a name, then goes over the target at once.
        output->SetPermissions(ReplacementMode(target));
        output->Flush();
        // It is linked before Close because an unnamed file vanishes when closed.
        tempPath = LinkUnnamedFile(*output, FolderOf(target), TempPrefix());
        output->Close();
    } else {
        Fs().SetPermissions(tempPath, ReplacementMode(target));
        output->Flush();
        output->Close();
    }
    // If the rename raises, committed stays false, so the destructor removes the now-named
    // temporary file.
    Fs().Rename(tempPath, target);
    committed = true;
    guard.Release();
    // committed is set first, so a failing sync leaves the renamed target in place.
    Fs().SyncFolder(FolderOf(target));
}

} // namespace mv::platform
