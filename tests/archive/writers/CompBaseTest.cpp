// The writer driver under faults: whatever fails (no space after N bytes, a
// source that cannot be read, a cancel, a failed replace), the old archive is
// left bit-identical, the error is reported, no temporary file stays behind,
// and moved sources are deleted only after the new archive is in place.
#include "archive/writers/ZipWriter.h"

#include "archive/framework/StoredNames.h"
#include "platform/FakeFileSystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using namespace mv;
using namespace mvtest;

namespace {

// Returns the directory's entry names sorted, so comparisons do not depend on iteration order; a
// listing of exactly {"old.zip"} proves that no temporary file was left beside the archive.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every test starts from old.zip, built from the three files in first/. The new/ folder then holds
// two files the archive lacks and a change.txt of 25000 bytes that replaces the stored 20000-byte
// one.
struct TFixture {
    TempDir t;
    // This initialiser uses t, so t must stay declared above archive: members are built in
    // declaration order.
    fs::path archive = t / "arc" / "old.zip";
    // The archive's bytes right after the first add; ExpectUntouched compares every later state
    // against them.
    std::vector<uint8_t> original;

    TFixture() {
        fs::create_directories(t / "arc");
        WriteFileBytes(t / "first" / "keep1.txt", TextBytes(40000, 1));
        WriteFileBytes(t / "first" / "keep2.bin", RandomBytes(30000, 2));
        WriteFileBytes(t / "first" / "change.txt", TextBytes(20000, 3));
        // The snapshot is taken only after this add returns 0. The new/ files are written
        // afterwards and outside first/, so they never reach the original archive.
        EXPECT_EQ(Run(TSwitch::swAdd, {(t / "first" / "*").string()}), 0);
        original = ReadFileBytes(archive);
        WriteFileBytes(t / "new" / "a_added.txt", TextBytes(50000, 4));
        WriteFileBytes(t / "new" / "change.txt", TextBytes(25000, 5));
        WriteFileBytes(t / "new" / "z_added.bin", RandomBytes(20000, 6));
    }

    // Each call builds a fresh TZip, so only the file on disk links one run to the next. The
    // optional setup runs after the defaults, so it can replace any handler set here. The function
    // returns LastError(), and count, when given, receives what Compress() returned.
    int Run(TSwitch sw, const std::vector<std::string>& specs, std::function<void(TZip&)> setup = {},
            int* count = nullptr) {
        TZip zip;
        zip.SetArchiveFile(archive.string());
        zip.SetSwitch(sw);
        for (const auto& s : specs) zip.FileSpecList().push_back(s);
        // Always consents to replacing, so the newer change.txt overwrites its stored entry
        // without a prompt.
        zip.OnReplaceFile = [](TObject*, const std::string&, const std::string&, TDateTime, TDateTime,
                               int64_t, int64_t, int, int, bool& replace) { replace = true; };
        if (setup) setup(zip);
        int n = zip.Compress();
        if (count) *count = n;
        return zip.LastError();
    }
    // A mask for all three files in new/.
    std::string NewSpec() { return (t / "new" / "*").string(); }
    // Checks both halves of the promise: the archive is byte-identical, and its folder holds
    // nothing else.
    void ExpectUntouched() {
        EXPECT_EQ(ReadFileBytes(archive), original);
        EXPECT_EQ(Listing(t / "arc"), std::vector<std::string>{"old.zip"});
    }
};

} // namespace

// The probe runs the update on a separate fixture, so f still holds the original archive when the
// fault runs begin.
TEST(CompBase, NoSpaceAtAnyPointKeepsTheOldArchive) {
    // The size of the archive the update writes, from the same update on a copy.
    uint64_t full = 0;
    {
        TFixture probe;
        EXPECT_EQ(probe.Run(TSwitch::swAdd, {probe.NewSpec()}), 0);
        full = ReadFileBytes(probe.archive).size();
    }
    TFixture f;
    // The fake is created after f's constructor, so the fixture's setup writes are never faulted;
    // ScopedFileSystem keeps the fake in use until the end of the test.
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    // The limits cover the very start, early bytes, the middle and the last bytes. If full were
    // 90000, writes would fail after 0, 1, 29, 4000, 30000, 45000, 89977 and 89999 bytes.
    for (uint64_t n :
         {uint64_t{0}, uint64_t{1}, uint64_t{29}, uint64_t{4000}, full / 3, full / 2, full - 23, full - 1}) {
        SCOPED_TRACE(n);
        // Clears the previous limit so that only this round's limit applies. Reusing the same f
        // across rounds works only because every failed run must leave the archive as it was.
        fake.ClearFaults();
        fake.FailWritesAfter(n);
        EXPECT_EQ(f.Run(TSwitch::swAdd, {f.NewSpec()}), 25159); // a full disk, said as such
        f.ExpectUntouched();
    }
    fake.ClearFaults();
    fake.FailWritesAfter(full + 4096); // headers are written twice
    // With room enough the same update goes through.
    EXPECT_EQ(f.Run(TSwitch::swAdd, {f.NewSpec()}), 0);
    // The size matches the probe's, so none of the failed rounds affected the final result, and
    // the listing shows that no leftover files remain.
    EXPECT_EQ(ReadFileBytes(f.archive).size(), full);
    EXPECT_EQ(Listing(f.t / "arc"), std::vector<std::string>{"old.zip"});
}

// Each fault is cleared before the next one is set, so every run meets exactly one failure. A
// failed rename on add and a failed flush on delete both have to give 25136.
TEST(CompBase, FailedReplaceAndCancelKeepTheOldArchive) {
    TFixture f;
    {
        platform::FakeFileSystem fake;
        platform::ScopedFileSystem use(fake);
        fake.FailRenames(true);
        EXPECT_EQ(f.Run(TSwitch::swAdd, {f.NewSpec()}), 25136);
        f.ExpectUntouched();
        fake.ClearFaults();
        fake.FailFlushes(true);
        EXPECT_EQ(f.Run(TSwitch::swDelete, {"keep1.txt"}), 25136);
        f.ExpectUntouched();
    }
    // Cancel in the middle of the work, also of a deletion.
    for (TSwitch sw : {TSwitch::swAdd, TSwitch::swMove, TSwitch::swDelete}) {
        // A new counter for each switch. The fake's scope closed above, so the cancel runs use the
        // real file system.
        int calls = 0;
        EXPECT_EQ(f.Run(sw,
                        sw == TSwitch::swDelete ? std::vector<std::string>{"keep1.txt"}
                                                : std::vector<std::string>{f.NewSpec()},
                        [&](TZip& zip) {
                            zip.OnProgress = [&](TObject*, uint8_t, uint8_t) {
                                // Add and move cancel on the third progress call, when work is
                                // already under way; delete cancels on the first.
                                if (++calls == (sw == TSwitch::swDelete ? 1 : 3)) zip.SetCancel(true);
                            };
                        }),
                  25400);
        // The archive is unchanged after each cancel, so the next switch starts from the same
        // original.
        f.ExpectUntouched();
        // A cancelled move must not delete its sources.
        EXPECT_TRUE(fs::exists(f.t / "new" / "a_added.txt"));
    }
}

TEST(CompBase, UnreadableSourcesAreSkippedAndReplacedEntriesKeepTheirOldCopy) {
    TFixture f;
    // The replacement of change.txt vanishes before it is read: the old entry stays.
    std::vector<int> errors;
    int count = 0;
    EXPECT_EQ(f.Run(
                  TSwitch::swAdd, {f.NewSpec()},
                  [&](TZip& zip) {
                      // change.txt is removed only once its entry begins, so it was found when the
                      // sources were listed but is gone when its data is read.
                      zip.OnBegin = [&](TObject*, const std::string& name, int, bool&) {
                          if (name == "change.txt") fs::remove(f.t / "new" / "change.txt");
                      };
                      zip.OnError = [&](TObject*, const std::string&, const std::string&, const std::string&,
                                        int code) { errors.push_back(code); };
                  },
                  &count),
              25235);
    // Exactly one error is reported, and it is the same code the run returns.
    EXPECT_EQ(errors, std::vector<int>{25235});
    // Only a_added.txt and z_added.bin count as written; the change.txt that was skipped is not
    // counted.
    EXPECT_EQ(count, 2);
    auto r = mvtest::Run("unzip -p " + Quote(f.archive.string()) + " change.txt");
    // The stored change.txt still holds the first fixture's 20000 bytes, not a truncated or empty
    // entry.
    EXPECT_EQ(std::vector<uint8_t>(r.output.begin(), r.output.end()), TextBytes(20000, 3));
    // unzip -tq exits 0 only if every entry tests good.
    EXPECT_EQ(mvtest::Run("unzip -tq " + Quote(f.archive.string())).exitCode, 0);

    // A source that fails in the middle of its data: the entry is left out,
    // the rest of the archive is written.
    TFixture g;
    // Installed after g's constructor, so g's original archive was built without faults.
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    EXPECT_EQ(g.Run(TSwitch::swAdd, {g.NewSpec()},
                    [&](TZip& zip) {
                        zip.OnBegin = [&](TObject*, const std::string& name, int, bool&) {
                            // The fault starts when z_added.bin begins, so that 20000-byte file
                            // fails after 5000 bytes while the earlier entries are read in full.
                            if (name == "z_added.bin") fake.FailReadsAfter(5000);
                        };
                    }),
              25236);
    // Cleared before the archive is read back.
    fake.ClearFaults();
    auto list = mvtest::Run("unzip -l " + Quote(g.archive.string())).output;
    EXPECT_NE(list.find("a_added.txt"), std::string::npos);
    // The entry that failed is absent, yet the rest of the archive still tests good, and no
    // temporary file remains.
    EXPECT_EQ(list.find("z_added.bin"), std::string::npos);
    EXPECT_EQ(mvtest::Run("unzip -tq " + Quote(g.archive.string())).exitCode, 0);
    EXPECT_EQ(Listing(g.t / "arc"), std::vector<std::string>{"old.zip"});
}

TEST(CompBase, MovedSourcesGoOnlyAfterTheArchiveIsInPlace) {
    {
        // A failure: every source stays.
        TFixture f;
        platform::FakeFileSystem fake;
        platform::ScopedFileSystem use(fake);
        // Writes fail partway through the move, so the run must not delete any source.
        fake.FailWritesAfter(60000);
        EXPECT_EQ(f.Run(TSwitch::swMove, {f.NewSpec()}), 25159);
        f.ExpectUntouched();
        EXPECT_EQ(Listing(f.t / "new"),
                  (std::vector<std::string>{"a_added.txt", "change.txt", "z_added.bin"}));
    }
    // Success: the sources written are deleted, one that failed stays.
    TFixture f;
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    EXPECT_EQ(f.Run(TSwitch::swMove, {f.NewSpec()},
                    [&](TZip& zip) {
                        zip.OnBegin = [&](TObject*, const std::string& name, int, bool&) {
                            // Reads of z_added.bin fail after 100 bytes; a_added.txt and
                            // change.txt, which come before it, are read normally.
                            if (name == "z_added.bin") fake.FailReadsAfter(100);
                        };
                        // Clears the fault at the end of each entry, so it never reaches the next
                        // one.
                        zip.OnEnd = [&](TObject*, const std::string&, bool) { fake.ClearFaults(); };
                        // The failed source's fault ends with it: the new archive is read back whole.
                        auto reported = zip.OnError;
                        zip.OnError = [&fake, reported](TObject* s, const std::string& fn, const std::string& m,
                                                        const std::string& v, int code) {
                            fake.ClearFaults();
                            if (reported) reported(s, fn, m, v, code);
                        };
                    }),
              25236);
    fake.ClearFaults();
    // The two sources written into the archive are deleted; z_added.bin, which failed, stays.
    EXPECT_EQ(Listing(f.t / "new"), std::vector<std::string>{"z_added.bin"});
    auto list = mvtest::Run("unzip -l " + Quote(f.archive.string())).output;
    EXPECT_NE(list.find("a_added.txt"), std::string::npos);
}

TEST(CompBase, NothingChangedLeavesTheArchiveAlone) {
    TFixture f;
    struct stat before {};
    ASSERT_EQ(stat(f.archive.c_str(), &before), 0);
    int count = -1;
    EXPECT_EQ(f.Run(TSwitch::swAdd, {(f.t / "first" / "*").string()}, {}, &count), 0);
    EXPECT_EQ(count, 0);
    struct stat after {};
    ASSERT_EQ(stat(f.archive.c_str(), &after), 0);
    // An unchanged inode shows that the archive file was neither rewritten through a new file nor
    // renamed over.
    EXPECT_EQ(before.st_ino, after.st_ino);
    f.ExpectUntouched();
}

TEST(CompBase, ReadOnlyArchiveNeedsConsent) {
    TFixture f;
    // Removes write permission for owner, group and others.
    fs::permissions(f.archive, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Without a handler giving consent, the add fails with the same code as a failed rename, and
    // the archive is left alone.
    EXPECT_EQ(f.Run(TSwitch::swAdd, {f.NewSpec()}), 25136);
    f.ExpectUntouched();
    EXPECT_EQ(f.Run(TSwitch::swAdd, {f.NewSpec()},
                    [](TZip& zip) {
                        // The handler sets write to true, and the same update then succeeds and
                        // changes the archive.
                        zip.OnNonWriteableArchive = [](TObject*, const std::string&, bool& write) {
                            write = true;
                        };
                    }),
              0);
    EXPECT_NE(ReadFileBytes(f.archive), f.original);
}

TEST(CompBase, StoredNamesAndExclusions) {
    TempDir t;
    WriteFileBytes(t / "top" / "dir" / "a.txt", TextBytes(100, 1));
    WriteFileBytes(t / "top" / "dir" / "sub" / "b.txt", TextBytes(100, 2));
    WriteFileBytes(t / "top" / "dir" / "sub" / "skip.tmp", TextBytes(100, 3));
    struct TCase {
        TStoredDirNames mode;
        std::vector<std::string> names;
    } cases[] = {
        // folders met while recursing get their entries, where a name has folders
        {TStoredDirNames::sdNone, {"a.txt", "b.txt"}},
        {TStoredDirNames::sdRelative, {"a.txt", "sub/", "sub/b.txt"}},
        {TStoredDirNames::sdRelativeStoreStart, {"dir/", "dir/a.txt", "dir/sub/", "dir/sub/b.txt"}},
    };
    // The zip is removed before each mode, so every mode builds a fresh archive rather than
    // updating the previous one.
    for (const auto& c : cases) {
        fs::path zipPath = t / "n.zip";
        fs::remove(zipPath);
        TZip zip;
        zip.SetArchiveFile(zipPath.string());
        zip.SetRecurseDirs(true);
        zip.SetStoredDirNames(c.mode);
        zip.FileSpecList().push_back((t / "top" / "dir" / "*").string());
        // skip.tmp matches the exclusion, so it never reaches OnRead in any mode.
        zip.SetExcludeSpec({"*.tmp"});
        std::vector<std::string> reported;
        // EntryInfo() gives backslash-separated names, which is why the expected names are
        // converted below.
        zip.OnRead = [&](TObject*, int64_t, int) { reported.push_back(zip.EntryInfo().FileName); };
        zip.Compress();
        EXPECT_EQ(zip.LastError(), 0);
        std::vector<std::string> expected = c.names;
        for (auto& n : expected) std::replace(n.begin(), n.end(), '/', '\\');
        EXPECT_EQ(reported, expected);
    }
    // sdAbsolute stores the whole path, without its leading "/".
    TZip zip;
    zip.SetArchiveFile((t / "abs.zip").string());
    zip.SetStoredDirNames(TStoredDirNames::sdAbsolute);
    zip.FileSpecList().push_back((t / "top" / "dir" / "a.txt").string());
    zip.Compress();
    auto list = mvtest::Run("unzip -Z1 " + Quote((t / "abs.zip").string())).output;
    // substr(1) drops the leading "/"; a source at /tmp/q/top/dir/a.txt would be listed as
    // tmp/q/top/dir/a.txt.
    EXPECT_EQ(list, (t / "top" / "dir" / "a.txt").string().substr(1) + "\n");
}

TEST(CompBase, NeverAddsTheArchiveToItself) {
    TempDir t;
    WriteFileText(t / "a.txt", "hello");
    for (int round = 0; round < 2; ++round) {
        TZip zip;
        zip.SetArchiveFile((t / "x.zip").string());
        zip.FileSpecList().push_back((t / "*").string());
        std::vector<std::string> added;
        zip.OnRead = [&](TObject*, int64_t, int) { added.push_back(zip.EntryInfo().FileName); };
        zip.Compress();
        EXPECT_EQ(zip.LastError(), 0);
        EXPECT_EQ(added, round == 0 ? std::vector<std::string>{"a.txt"} : std::vector<std::string>{});
    }
    EXPECT_EQ(Listing(t.Path()), (std::vector<std::string>{"a.txt", "x.zip"}));
}

// The names the user expects from "add the folder dir and the file a.txt beside
// it": the folder under its own name, the file under its name; the rename event
// runs once per file; a second source with a stored name already taken in the
// run is reported by name and left out, never dropped silently.
TEST(CompBase, FolderRootsPrefixAndDuplicateNames) {
    TempDir t;
    WriteFileText(t / "home" / "a.txt", "top a\n");
    WriteFileText(t / "home" / "dir" / "a.txt", "dir a\n");
    WriteFileText(t / "home" / "dir" / "sub" / "b.txt", "b\n");
    WriteFileText(t / "other" / "a.txt", "other a\n");
    TZip zip;
    zip.SetArchiveFile((t / "n.zip").string());
    zip.SetRecurseDirs(true);
    // The spaces around the prefix are not kept: every listed name begins with "pre/".
    zip.SetStoredPrefix(" pre ");
    const std::vector<std::string> specs = {(t / "home" / "dir" / "*").string(), (t / "home" / "a.txt").string(),
                                            (t / "other" / "a.txt").string()};
    for (const auto& s : specs) {
        zip.FileSpecList().push_back(s);
        // The root for each spec is its browsed folder. Both home specs get home/, so the folder
        // is stored as dir/ and the file as a.txt; other/a.txt also maps to a.txt and collides
        // with it.
        zip.SpecRootList().push_back(BrowsedFolderOf(s));
    }
    std::map<std::string, int> renamed;
    // Called with backslash names, once for each source, including the duplicate that is left out
    // afterwards.
    zip.OnRenameCompressedFile = [&](TObject*, std::string& name) { ++renamed[name]; };
    std::vector<std::pair<std::string, int>> errors;
    zip.OnError = [&](TObject*, const std::string& file, const std::string& msg, const std::string&, int code) {
        errors.emplace_back(file + " " + msg, code);
    };
    // Three files are written: dir/a.txt, dir/sub/b.txt and a.txt. Folder entries and the skipped
    // duplicate are not counted.
    EXPECT_EQ(zip.Compress(), 3);
    const auto list = mvtest::Run("unzip -Z1 " + Quote((t / "n.zip").string())).output;
    EXPECT_EQ(list, "pre/dir/\npre/dir/a.txt\npre/dir/sub/\npre/dir/sub/b.txt\npre/a.txt\n");
    // The error pairs the duplicate's source path with the stored name it could not take.
    EXPECT_EQ(errors, (std::vector<std::pair<std::string, int>>{
                          {(t / "other" / "a.txt").string() + " pre/a.txt", 26803}}))
        << errors.size() << " " << (errors.empty() ? "" : errors.back().first);
    EXPECT_EQ(zip.DuplicatesSkipped(), 1);
    // once per source: four files (two of them named pre\a.txt) and two folders
    EXPECT_EQ(renamed, (std::map<std::string, int>{{"pre\\a.txt", 2},
                                                   {"pre\\dir\\", 1},
                                                   {"pre\\dir\\a.txt", 1},
                                                   {"pre\\dir\\sub\\", 1},
                                                   {"pre\\dir\\sub\\b.txt", 1}}));
}

// Every row checks a single stored name. Finding "/h/u" with no trailing slash gives the same
// result as "/h/u/". When the source lies outside the finding folder, its whole path, without the
// leading "/", goes under the prefix. A folder under sdNone gives "", even with a prefix.
TEST(StoredEntryName, ByModePrefixAndFindingFolder) {
    struct Row {
        std::string Source;
        TStoredDirNames Mode;
        std::string Prefix, Finding, Stored;
    } rows[] = {
        {"/h/u/tree/sub/x.txt", TStoredDirNames::sdNone, "", "/h/u/tree/", "x.txt"},
        {"/h/u/tree/sub/x.txt", TStoredDirNames::sdRelative, "", "/h/u/tree/", "sub/x.txt"},
        {"/h/u/tree/sub/x.txt", TStoredDirNames::sdRelative, "", "/h/u", "tree/sub/x.txt"},
        {"/h/u/tree/sub/x.txt", TStoredDirNames::sdRelativeStoreStart, "", "/h/u/tree/", "tree/sub/x.txt"},
        {"/h/u/tree/sub/x.txt", TStoredDirNames::sdRelative, "\\p\\q", "/elsewhere/", "p/q/h/u/tree/sub/x.txt"},
        {"/h/u/tree/sub/x.txt", TStoredDirNames::sdAbsolute, "", "/h/u/", "h/u/tree/sub/x.txt"},
        {"/h/u/tree/sub/x.txt", TStoredDirNames::sdAbsoluteNoDrv, "p", "", "p/h/u/tree/sub/x.txt"},
        {"/x.txt", TStoredDirNames::sdRelativeStoreStart, "", "/", "x.txt"},
        {"/h/u/tree/sub/", TStoredDirNames::sdNone, "p", "/h/u/", ""},
        {"/h/u/tree/sub/", TStoredDirNames::sdRelative, "p", "/h/u/", "p/tree/sub/"},
    };
    for (const Row& r : rows) EXPECT_EQ(StoredEntryName(r.Source, r.Mode, r.Prefix, r.Finding), r.Stored) << r.Source;
    // For a mask or a file name alike, the result is the containing folder with a trailing slash;
    // for a file at the top it is "/".
    EXPECT_EQ(BrowsedFolderOf("/h/u/tree/*.*"), "/h/u/");
    EXPECT_EQ(BrowsedFolderOf("/h/u/a.txt"), "/h/u/");
    EXPECT_EQ(BrowsedFolderOf("/tree/*"), "/");
}
