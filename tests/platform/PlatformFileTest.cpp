/*
 * Tests for the platform file layer, all reached through Fs(). They cover opening, reading,
 * writing, seeking and sizing files; attributes and DOS-style name masks; temporary files and
 * folders; atomic replacement through AtomicWriter and ReplaceFile; path string helpers; and
 * confined opening beneath a root folder. Most tests that touch the disk work in a TempDir of
 * their own, and some change TMPDIR or run shell commands through mvtest::Run. The last test
 * starts this same program again inside a private mount namespace with MV_FUSE_EXFAT_MOUNT set, so
 * that inner run takes the test's first branch while the outer run only judges its exit code.
 */
#include "platform/FileSystem.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mv::platform;
using mvtest::TempDir;

TEST(PlatformFile, WriteReadSeekSize) {
    TempDir t;
    std::string p = (t / "a.bin").string();
    auto data = mvtest::RandomBytes(10000, 7);
    {
        auto f = Fs().Open(p, OpenMode::CreateNew);
        f->Write(data.data(), data.size());
        EXPECT_EQ(f->Size(), 10000);
        EXPECT_EQ(f->Position(), 10000);
        f->Close();
        f->Close(); // a second close does nothing
    }
    // The file now exists, so CreateNew must throw rather than truncate it.
    EXPECT_THROW(Fs().Open(p, OpenMode::CreateNew), FileError);
    auto f = Fs().Open(p, OpenMode::Read);
    std::vector<uint8_t> buf(100);
    // The call asks for 100 bytes at 9950, but only 10000 - 9950 = 50 remain, so ReadAt returns
    // the short count 50 instead of throwing.
    EXPECT_EQ(f->ReadAt(9950, buf.data(), 100), 50u);
    EXPECT_EQ(0, memcmp(buf.data(), data.data() + 9950, 50));
    f->Seek(0);
    f->ReadExact(buf.data(), 100);
    EXPECT_EQ(0, memcmp(buf.data(), data.data(), 100));
    f->Seek(9990);
    // From 9990 only 10 of the 20 requested bytes exist, so ReadExact throws where ReadAt would
    // return a short count.
    EXPECT_THROW(f->ReadExact(buf.data(), 20), FileError);
    EXPECT_THROW(f->Write(buf.data(), 1), FileError); // opened for reading
}

TEST(PlatformFile, PositionsBeyond4GiB) {
    TempDir t;
    std::string p = (t / "sparse.bin").string();
    auto f = Fs().Open(p, OpenMode::CreateTruncate);
    // 5 << 30 plus 3 is an offset above 4 GiB whose low 32 bits equal 3, so an offset cut to 32
    // bits anywhere in Seek, Write, Size or ReadAt would break the checks below.
    const int64_t far = (int64_t(5) << 30) + 3;
    // The test never writes the gap before far, yet Size must report far + 3.
    f->Seek(far);
    f->Write("xyz", 3);
    EXPECT_EQ(f->Size(), far + 3);
    char buf[3];
    EXPECT_EQ(f->ReadAt(far, buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "xyz");
    // SetSize shrinks the file from over 5 GiB down to 10 bytes.
    f->SetSize(10);
    EXPECT_EQ(f->Size(), 10);
}

TEST(PlatformFile, MissingFileRaisesWithErrno) {
    try {
        Fs().Open("/nonexistent-folder-xyz/file", OpenMode::Read);
        // This line is reached only if Open did not throw.
        FAIL();
    } catch (const FileError& e) {
        // Code carries the errno of the failed open, and Path carries the path exactly as it was
        // passed.
        EXPECT_EQ(e.Code(), ENOENT);
        EXPECT_EQ(e.Path(), "/nonexistent-folder-xyz/file");
    }
}

TEST(PlatformFile, CreateNeverWritesThroughSymlink) {
    TempDir t;
    mvtest::WriteFileText(t / "target", "keep");
    symlink((t / "target").c_str(), (t / "link").c_str());
    // CreateTruncate on a name that is a symbolic link throws instead of following the link to
    // target.
    EXPECT_THROW(Fs().Open((t / "link").string(), OpenMode::CreateTruncate), FileError);
    // Target still holds its 4 bytes, so nothing was truncated through the link.
    EXPECT_EQ(mvtest::ReadFileBytes(t / "target").size(), 4u);
}

TEST(PlatformFile, AttributesAndEnumeration) {
    TempDir t;
    mvtest::WriteFileText(t / "Readme.TXT", "x");
    mvtest::WriteFileText(t / "b.txt", "yy");
    mvtest::WriteFileText(t / ".hidden", "z");
    mvtest::WriteFileText(t / "noext", "z");
    Fs().CreateDirectory((t / "sub").string());
    // Setting read-only clears every write bit, as the Mode & 0222 check below expects.
    Fs().SetReadOnly((t / "b.txt").string(), true);

    FileInfo info;
    ASSERT_TRUE(Fs().Stat((t / "b.txt").string(), info));
    // A regular file always carries faArchive, so the read-only file reports exactly faReadOnly |
    // faArchive.
    EXPECT_EQ(info.Attributes, faReadOnly | faArchive);
    EXPECT_EQ(info.Size, 2u);
    EXPECT_EQ(info.Mode & 0222, 0u);
    ASSERT_TRUE(Fs().Stat((t / ".hidden").string(), info));
    // A name that starts with a dot maps to faHidden.
    EXPECT_EQ(info.Attributes, faHidden | faArchive);
    ASSERT_TRUE(Fs().Stat((t / "sub").string(), info));
    // A folder reports faDirectory alone, without faArchive.
    EXPECT_EQ(info.Attributes, faDirectory);
    // For a missing path Stat returns false rather than throwing.
    EXPECT_FALSE(Fs().Stat((t / "none").string(), info));
    Fs().SetReadOnly((t / "b.txt").string(), false);
    ASSERT_TRUE(Fs().Stat((t / "b.txt").string(), info));
    EXPECT_EQ(info.Attributes, faArchive);

    // The lambda joins the names ListMatching returns for a mask, each followed by a comma, so
    // both the order and the count are checked.
    auto names = [&](const std::string& mask) {
        std::string s;
        for (auto& e : ListMatching(t.Path().string(), mask)) s += e.Name + ",";
        return s;
    };
    // Matching ignores case, so "Readme.TXT" matches "*.txt". The entries come in byte order,
    // which puts uppercase "R" before "b".
    EXPECT_EQ(names("*.txt"), "Readme.TXT,b.txt,");
    // As in DOS, "*.*" also matches names without a dot (noext, sub), and it includes the hidden
    // file and the folder.
    EXPECT_EQ(names("*.*"), ".hidden,Readme.TXT,b.txt,noext,sub,");
    // "*." matches only names that have no extension.
    EXPECT_EQ(names("*."), "noext,sub,");
    // "?" stands for exactly one character, so only the one-letter stem "b" matches.
    EXPECT_EQ(names("?.TXT"), "b.txt,");
    // "noext.*" matches "noext", because an empty extension satisfies ".*".
    EXPECT_EQ(names("noext.*"), "noext,");
}

TEST(PlatformFile, DosMaskTable) {
    struct Row {
        const char* mask;
        const char* name;
        bool match;
    } rows[] = {
        {"*.txt", "a.TXT", true},
        {"*.*", "abc", true},
        {"*", ".x", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a*", "", false},
        {"?", "\xC3\xA9", true},
        {"*.tar.gz", "x.tar.gz", true},
        {"*.gz", "x.tgz", false},
        {"data.", "data", true},
        {"data.", "data.x", false},
        {"ABC", "abc", true},
        {"\xC3\xA9", "\xC3\x89", false},
    };
    // In the rows, "a?c" fails on "ac" because "?" needs one character, "a*" never matches an
    // empty name, and "data." matches "data" but not "data.x".
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.mask) + " / " + r.name);
        EXPECT_EQ(MatchesDosMask(r.mask, r.name), r.match);
    }
    // A pathological mask stays fast.
    std::string name(3000, 'a');
    auto start = std::chrono::steady_clock::now();
    // The name has 3000 'a's and no 'b', so the match fails only at the end. Trying every way to
    // place ten stars would take far too long, so the time bound checks that the matcher's cost
    // stays low.
    EXPECT_FALSE(MatchesDosMask("*a*a*a*a*a*a*a*a*a*a*b", name));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000)); // even on a loaded machine
}

TEST(PlatformFile, TempFilesAndFolders) {
    TempDir t;
    auto f = Fs().CreateTempFile(t.Path().string(), "KPZ");
    EXPECT_EQ(NameOf(f->Path()).substr(0, 3), "KPZ");
    // Six characters follow the three-letter prefix, giving a 9-character name.
    EXPECT_EQ(NameOf(f->Path()).size(), 9u);
    f->Write("abc", 3);
    f->Close();
    // The temporary file stays on disk after Close.
    EXPECT_TRUE(Exists(f->Path()));
    std::string d = Fs().CreateTempDirectory(t.Path().string(), "_mv");
    EXPECT_TRUE(IsDirectory(d));
    mvtest::WriteFileText(d + "/x/y", "deep");
    // RemoveTree deletes the folder together with its nested subfolder x and the file y in it.
    RemoveTree(d);
    EXPECT_FALSE(Exists(d));

    // TMPDIR is saved here and restored at the end, so later tests see the environment as it was.
    const char* saved = getenv("TMPDIR");
    std::string savedValue = saved ? saved : "";
    setenv("TMPDIR", t.Path().c_str(), 1);
    EXPECT_EQ(Fs().TempDirectory(), t.Path().string());
    // An empty folder argument makes CreateTempFile use TempDirectory, which now follows TMPDIR.
    auto g = Fs().CreateTempFile("", "pre");
    EXPECT_EQ(DirectoryOf(g->Path()), t.Path().string());
    unsetenv("TMPDIR");
    // Without TMPDIR, TempDirectory falls back to "/tmp".
    EXPECT_EQ(Fs().TempDirectory(), "/tmp");
    if (saved) setenv("TMPDIR", savedValue.c_str(), 1);
}

TEST(PlatformFile, AtomicWriterReplacesOnlyOnCommit) {
    TempDir t;
    std::string target = (t / "arc.zip").string();
    mvtest::WriteFileText(target, "old");
    // The writer is tried unnamed and then named. Either way, dropping it without Commit leaves
    // the 3-byte "old" file and no other entry.
    for (const bool named : {false, true}) {
        {
            AtomicWriter w(target, named);
            w.Output().Write("new data", 8);
            // Unnamed while written (nothing to leave behind), or named beside the target.
            if (named) {
                EXPECT_EQ(DirectoryOf(w.TempPath()), t.Path().string());
            } else {
                EXPECT_EQ(w.TempPath(), "");
            }
            // Only the named form adds a second entry to the folder while the data is being
            // written.
            EXPECT_EQ(ListMatching(t.Path().string(), "*").size(), named ? 2u : 1u);
            // Destroyed without Commit: old one stays, the temporary is gone.
        }
        EXPECT_EQ(mvtest::ReadFileBytes(target).size(), 3u);
        EXPECT_EQ(ListMatching(t.Path().string(), "*").size(), 1u);
    }
    {
        AtomicWriter w(target);
        w.Output().Write("new data", 8);
        // The mode changes after the writer exists, yet the result below is 0640, so Commit takes
        // the target's permissions as they are at that moment.
        chmod(target.c_str(), 0640);
        w.Commit();
    }
    EXPECT_EQ(mvtest::ReadFileBytes(target).size(), 8u);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the old archive's permissions
    {
        // No target exists here, so the committed file gets DefaultFileMode.
        AtomicWriter w((t / "fresh.zip").string());
        // Committing with nothing written still creates the file, empty.
        w.Commit();
    }
    ASSERT_EQ(stat((t / "fresh.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, Fs().DefaultFileMode());
    // Only arc.zip and fresh.zip remain, with no temporary file left behind.
    EXPECT_EQ(ListMatching(t.Path().string(), "*").size(), 2u);
}

TEST(PlatformFile, ReplaceFileMovesOverTarget) {
    TempDir t;
    mvtest::WriteFileText(t / "new", "fresh");
    mvtest::WriteFileText(t / "old", "stale!");
    chmod((t / "new").c_str(), 0600);
    chmod((t / "old").c_str(), 0644);
    // The target ends with the source's 5 bytes but keeps its own mode 0644, not the source's
    // 0600, and the source name is gone.
    ReplaceFile((t / "new").string(), (t / "old").string());
    EXPECT_EQ(mvtest::ReadFileBytes(t / "old").size(), 5u);
    struct stat st;
    ASSERT_EQ(stat((t / "old").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(Exists((t / "new").string()));
}

TEST(PlatformFile, PathRoutines) {
    EXPECT_EQ(DirectoryOf("/a/b/c"), "/a/b");
    // The root keeps its slash instead of becoming empty.
    EXPECT_EQ(DirectoryOf("/a"), "/");
    // A bare name has no folder, so the result is the empty string.
    EXPECT_EQ(DirectoryOf("a"), "");
    EXPECT_EQ(NameOf("/a/b/c.txt"), "c.txt");
    // A trailing slash on the folder is not doubled.
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
}

// Extraction opens files below a target folder without following symbolic links
// and without climbing out of it.
TEST(PlatformFile, OpenBeneathStaysInsideAndFollowsNoLink) {
    TempDir t, outside;
    std::string root = t.Path().string();
    mvtest::WriteFileText(outside / "victim", "keep");
    symlink(outside.Path().c_str(), (t / "linkdir").c_str());
    symlink((outside / "victim").c_str(), (t / "linkfile").c_str());

    // The final true lets OpenBeneath create the missing folders a and b; the x/y.txt call below
    // passes false and throws.
    auto f = Fs().OpenBeneath(root, "a/b/c.txt", OpenMode::CreateNew, true);
    f->Write("data", 4);
    f->Close();
    // Path reports the root joined with the relative name.
    EXPECT_EQ(f->Path(), root + "/a/b/c.txt");
    EXPECT_EQ(mvtest::ReadFileBytes(t / "a/b/c.txt").size(), 4u);
    EXPECT_THROW(Fs().OpenBeneath(root, "x/y.txt", OpenMode::CreateNew, false), FileError); // no folder x

    // In the rows, names that climb with "..", are absolute, contain an empty or "." component, or
    // are empty give EINVAL. Names that pass through a link fail at the link.
    struct Row {
        const char* relative;
        int code;
    } rows[] = {
        {"../escape.txt", EINVAL},
        {"a/../../escape", EINVAL},
        {"/etc/passwd", EINVAL},
        {"a//b", EINVAL},
        {"./a", EINVAL},
        {"", EINVAL},
        {"linkdir/victim", ENOTDIR},
        {"linkfile", ELOOP},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.relative);
        try {
            Fs().OpenBeneath(root, r.relative, OpenMode::CreateTruncate, true);
            FAIL() << "opened";
        } catch (const FileError& e) {
            if (r.code == EINVAL) {
                EXPECT_EQ(e.Code(), EINVAL);
            } else { // kernels answer a link met with O_NOFOLLOW with either
                EXPECT_TRUE(e.Code() == ELOOP || e.Code() == ENOTDIR) << e.Code();
            }
        }
    }
    // The file the links point to still holds its 4 bytes.
    EXPECT_EQ(mvtest::ReadFileBytes(outside / "victim").size(), 4u);
    // CreateDirectoriesBeneath refuses to descend through linkdir, so nothing appears in outside.
    EXPECT_THROW(Fs().CreateDirectoriesBeneath(root, "linkdir/sub"), FileError);
    EXPECT_FALSE(Exists((outside / "sub").string()));
    Fs().CreateDirectoriesBeneath(root, "d1/d2/d3");
    EXPECT_TRUE(IsDirectory(root + "/d1/d2/d3"));
    auto r = Fs().OpenBeneath(root, "a/b/c.txt", OpenMode::Read, false);
    char buf[4];
    r->ReadExact(buf, 4);
}

TEST(PlatformFile, OnlyRegularFilesOpen) {
    TempDir t;
    // mkfifo makes a named pipe with no writer attached.
    ASSERT_EQ(mkfifo((t / "pipe").c_str(), 0600), 0);
    try {
        Fs().Open((t / "pipe").string(), OpenMode::Read); // never blocks
        FAIL();
    } catch (const FileError& e) {
        // A pipe is refused with EINVAL, and a folder, next, with EISDIR.
        EXPECT_EQ(e.Code(), EINVAL);
    }
    try {
        Fs().Open(t.Path().string(), OpenMode::Read);
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(e.Code(), EISDIR);
    }
}

TEST(PlatformFile, ReadAheadGivesTheSameBytes) {
    // Small reads through the window, large ones past it, backwards, across the
    // window's end and at the end of the file: the bytes of plain reads.
    TempDir t;
    const std::string p = (t / "r.bin").string();
    const auto data = mvtest::RandomBytes(300000, 3);
    mvtest::WriteFileBytes(p, data);
    auto f = Fs().Open(p, OpenMode::Read);
    // With read-ahead on, Read may serve bytes from a window it filled earlier. Each step must
    // still give exactly the file's bytes.
    f->SetReadAhead(true);
    struct Step {
        int64_t at;
        size_t n;
    } steps[] = {{0, 30}, {30, 12}, {42, 5000}, {65530, 100}, {10, 20}, {70000, 200000}, {299990, 30}, {300000, 5},
                 {1000, 16383}, {1000, 16384}, {299000, 2000}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at);
        std::vector<uint8_t> buf(s.n);
        f->Seek(s.at);
        // want is the count left in the file, clamped at zero: at 299990 with 30 asked it is 10,
        // and at 300000 it is 0.
        const size_t want = size_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(s.n), 300000 - s.at)));
        ASSERT_EQ(f->Read(buf.data(), s.n), want);
        // Position advances by exactly the number of bytes returned.
        EXPECT_EQ(f->Position(), s.at + int64_t(want));
        EXPECT_EQ(0, memcmp(buf.data(), data.data() + s.at, want));
    }
}

// A file's date set on an exFAT stick mounted through FUSE holds, by path and through
// an open file. Runs as root where the tools are: the stick is an image mounted in a
// mount namespace of its own, in which this program runs the inner test.
TEST(PlatformFile, ModTimeSetOnAFuseExfatStick) {
    namespace fs = std::filesystem;
    // The variable is set only by the outer run's shell command below, inside the namespace where
    // the image is mounted.
    if (const char* mount = std::getenv("MV_FUSE_EXFAT_MOUNT")) {
        const std::string a = std::string(mount) + "/a.zip", b = std::string(mount) + "/b.zip";
        {
            auto f = Fs().Open(a, OpenMode::CreateTruncate);
            f->Write("old backup", 10);
            f->Close();
        }
        Fs().SetModTime(a, 1577934244);
        auto g = Fs().Open(b, OpenMode::CreateTruncate);
        g->Write("part", 4);
        // The time is set through the open handle, and the check below runs after Close, so the
        // time must survive Close.
        g->SetModTime(1577934244);
        g->Close();
        for (const std::string& path : {a, b}) {
            FileInfo info;
            ASSERT_TRUE(Fs().Stat(path, info)) << path;
            EXPECT_EQ(info.ModTime, 1577934244) << path;
        }
        // Returning ends the inner run; its exit code is what the outer run checks.
        return;
    }
    // Each tool is probed, and unshare runs once to confirm that a private mount namespace can be
    // made.
    const char* tools = "command -v mkfs.exfat && command -v mount.exfat-fuse && command -v losetup && "
                        "unshare -m --propagation private true";
    if (geteuid() != 0 || mvtest::Run(tools).exitCode != 0)
        GTEST_SKIP() << "needs root, loop devices, mkfs.exfat, mount.exfat-fuse and unshare";
    mvtest::TempDir dir;
    const std::string image = (dir / "stick.img").string(), mount = (dir / "stick").string();
    fs::create_directories(mount);
    ASSERT_EQ(mvtest::Run("truncate -s 4M " + mvtest::Quote(image) + " && mkfs.exfat " + mvtest::Quote(image) +
                          " >/dev/null").exitCode, 0);
    // The outer run finds its own executable so that it can rerun only this test inside the
    // namespace.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // Exit code 77 marks a loop device or FUSE mount that could not be set up, and it becomes a
    // skip below. Otherwise the inner test's code is passed through after the unmount and the loop
    // detach.
    const auto inner = mvtest::Run(
        "unshare -m --propagation private sh -c " +
        mvtest::Quote("lo=$(losetup -f --show " + mvtest::Quote(image) + " 2>/dev/null) || exit 77; " +
                      "mount.exfat-fuse \"$lo\" " + mvtest::Quote(mount) +
                      " >/dev/null 2>&1 || { losetup -d \"$lo\"; exit 77; }; MV_FUSE_EXFAT_MOUNT=" +
                      mvtest::Quote(mount) + " " + mvtest::Quote(self) +
                      " --gtest_filter=PlatformFile.ModTimeSetOnAFuseExfatStick; rc=$?; umount " +
                      mvtest::Quote(mount) + "; losetup -d \"$lo\"; exit $rc"));
    if (inner.exitCode == 77) GTEST_SKIP() << "the image could not be mounted through FUSE";
    EXPECT_EQ(inner.exitCode, 0) << inner.output;
}
