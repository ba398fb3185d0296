// The zip writer component end to end: directories of peer-made archives,
// encryption, create/update/freshen/delete, failures that must leave the old
// archive alone, and sets of parts on fake removable disks and in block files.
#include "zipwriter/ZipEngine.h"
#include "archive/codecs/DeflatePieces.h"
#include "platform/FakeFileSystem.h"
#include "tests/zipwriter/FakeDiskSet.h"
#include "tests/support/TestSupport.h"
#include "tests/zipwriter/RawEntries.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <set>
#include <sstream>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

namespace zipengine_test {

using namespace mv;
using mvtest::RawEntries;
using mvtest::Quote;
namespace fs = std::filesystem;

// Splits text at newlines and drops empty lines, so a trailing newline or a blank line adds no
// empty name; zipinfo -1 output becomes the ordered name list that OurNames is compared with.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (!l.empty()) out.push_back(l);
    return out;
}

// unzip -t and 7z t (with the password when given) accept the archive.
void ExpectPeersAccept(const fs::path& zip, const std::string& pw = "") {
    // Every failure inside this helper then names the archive it was checking.
    SCOPED_TRACE(zip.string());
    // Each peer check runs only when its tool is installed; with neither unzip nor 7z present the
    // helper checks nothing.
    if (mvtest::RequireTool("unzip")) {
        // The -P switch and its quoted password are added only for a non-empty password.
        auto r = mvtest::Run("unzip -t " + (pw.empty() ? "" : "-P " + Quote(pw) + " ") + Quote(zip.string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        if (!pw.empty()) {
            // With a password, the same test run with a different password ("wrong" put before the
            // real one) must fail, so the entries really depend on the password.
            EXPECT_NE(mvtest::Run("unzip -t -P wrong" + pw + " " + Quote(zip.string())).exitCode, 0);
        }
    }
    if (mvtest::RequireTool("7z")) {
        // With no password a fixed -p- switch takes the place of -p and the quoted password.
        auto r = mvtest::Run("7z t " + (pw.empty() ? std::string("-p-") : "-p" + Quote(pw)) + " " +
                             Quote(zip.string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
}

// Lists entry names in directory order as the component's own reader sees them, through Count and
// Entry(i).FullName(), using a fresh engine on each call.
std::vector<std::string> OurNames(const fs::path& zip) {
    TZipEngine z;
    z.SetZipName(zip.string());
    std::vector<std::string> out;
    for (int i = 0; i < z.Count(); ++i) out.push_back(z.Entry(i).FullName());
    return out;
}

// Only the top level of the folder is listed; tests compare it before and after a run to see that
// nothing was left beside the archive.
std::set<std::string> FolderNames(const fs::path& dir) {
    std::set<std::string> s;
    for (auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
    return s;
}

struct Tree {
    mvtest::TempDir dir;
    fs::path src() const { return dir / "src"; }
    Tree() {
        fs::create_directories(src() / "sub");
        mvtest::WriteFileBytes(src() / "a.txt", mvtest::TextBytes(20000, 1));
        mvtest::WriteFileBytes(src() / "b.bin", mvtest::RandomBytes(30000, 2));
        mvtest::WriteFileBytes(src() / "sub" / "c.txt", mvtest::TextBytes(3000, 3));
    }
    // Full path, as a string, of a file under src.
    std::string s(const std::string& n) const { return (src() / n).string(); }
};

// --- directories of archives made by peers ---

TEST(ZipDirectory, PeerArchivesListAsZipinfoAndWriteBack) {
    // The zip maker and zipinfo are both needed; without either the test is skipped.
    MV_REQUIRE_TOOL("zip");
    MV_REQUIRE_TOOL("zipinfo");
    Tree t;
    // A non-ASCII file name, so the name list must also match for bytes outside ASCII.
    mvtest::WriteFileText(t.src() / "\xc3\xbc.txt", "umlaut\n");
    // Pairs of archive name and shell command; the zip command also sets an archive comment by
    // feeding it to zip -z on stdin.
    std::vector<std::pair<std::string, std::string>> makers = {
        {"zip.zip", "cd " + Quote(t.src().string()) +
                        " && zip -q -r ../zip.zip . && echo 'a comment' | zip -q -z ../zip.zip"},
    };
    // The 7z and python makers are added only where their tools are installed.
    if (mvtest::RequireTool("7z"))
        makers.push_back(
            {"7z.zip", "cd " + Quote(t.src().string()) + " && 7z a -tzip -bd ../7z.zip . >/dev/null"});
    // Python writes the archive to its stdout and cat copies it into the file, so this archive is
    // made through a pipe.
    if (mvtest::RequireTool("python3"))
        makers.push_back(
            {"py.zip", "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.stdout.buffer,'w',"
                       "zipfile.ZIP_DEFLATED); z.writestr('a.txt','x'*5000); z.writestr('d/b.txt',"
                       "'hello'); z.writestr('d/e.bin', bytes(range(256))*40); z.close()\" | cat > " +
                           Quote((t.dir / "py.zip").string())});
    for (const auto& [name, cmd] : makers) {
        SCOPED_TRACE(name);
        ASSERT_EQ(mvtest::Run(cmd).exitCode, 0);
        const fs::path zip = t.dir / name;
        // The expected names are zipinfo's one-per-line listing of the peer archive.
        auto expected = Lines(mvtest::Run("zipinfo -1 " + Quote(zip.string())).output);
        EXPECT_EQ(OurNames(zip), expected);
        // Raw bytes of every entry, keyed by name, taken before the write-back.
        const auto before = RawEntries(zip);
        std::string commentBefore;
        {
            TZipEngine z;
            z.SetZipName(zip.string());
            // The comment is read before the write, so it can be compared after.
            commentBefore = z.ZipComment();
            // With no files list, Zip adds nothing and returns 0, yet the archive is still written
            // back.
            EXPECT_EQ(z.Zip(), 0); // nothing to add: every entry written back
        }
        ExpectPeersAccept(zip);
        // Writing back must keep every entry byte for byte.
        EXPECT_EQ(RawEntries(zip), before);
        EXPECT_EQ(OurNames(zip), expected);
        TZipEngine z;
        z.SetZipName(zip.string());
        // The archive comment must survive the write-back.
        EXPECT_EQ(z.ZipComment(), commentBefore);
        if (name == "zip.zip") {
            // Only the zip maker set a comment, so only its text is known here.
            EXPECT_EQ(commentBefore, "a comment");
        }
    }
}

// Covers how the reader treats an empty file, junk bytes, zip64 records and a truncated archive,
// and an index out of range.
TEST(ZipDirectory, RefusesAndRepairs) {
    mvtest::TempDir dir;
    // An empty file is an archive without entries.
    mvtest::WriteFileBytes(dir / "empty.zip", {});
    // A zero-byte file reads as zero entries rather than an error.
    EXPECT_EQ(OurNames(dir / "empty.zip").size(), 0u);
    // Junk without an end record: incomplete by default, not a zip on request.
    mvtest::WriteFileBytes(dir / "junk.zip", mvtest::RandomBytes(1000, 4));
    {
        TZipEngine z;
        z.SetZipName((dir / "junk.zip").string());
        // With no OnInCompleteZip handler, a file without an end record makes Count throw
        // EIncompleteZip.
        EXPECT_THROW(z.Count(), EIncompleteZip);
        // The handler sets izAssumeNotAZip, so the same Count now throws ENotAZipFile.
        z.OnInCompleteZip = [](TObject*, TIncompleteZipMode& m) { m = TIncompleteZipMode::izAssumeNotAZip; };
        try {
            z.Count();
            FAIL();
        } catch (const ENotAZipFile& e) {
            // The message text is compared exactly as the component produces it.
            EXPECT_STREQ(e.what(), "Não é um arquivo Zip válido!");
        }
    }
    if (mvtest::RequireTool("zip")) {
        mvtest::WriteFileText(dir / "f.txt", "hello hello hello\n");
        // zip -fz forces zip64 records; the component refuses such an archive with EBadZipFile.
        ASSERT_EQ(mvtest::Run("cd " + Quote(dir.Path().string()) + " && zip -q -fz z64.zip f.txt").exitCode,
                  0);
        TZipEngine z;
        z.SetZipName((dir / "z64.zip").string());
        EXPECT_THROW(z.Count(), EBadZipFile);
        // A cut archive is listed from its local headers when the handler allows it.
        ASSERT_EQ(mvtest::Run("cd " + Quote(dir.Path().string()) + " && zip -q cut.zip f.txt").exitCode, 0);
        auto bytes = mvtest::ReadFileBytes(dir / "cut.zip");
        // Cutting 30 bytes removes the whole 22-byte end record and the last 8 bytes of the only
        // central header, so no directory can be found.
        bytes.resize(bytes.size() - 30);
        mvtest::WriteFileBytes(dir / "cut.zip", bytes);
        TZipEngine c;
        c.SetZipName((dir / "cut.zip").string());
        // izAssumeBad makes the reader build the directory from local headers instead of refusing.
        c.OnInCompleteZip = [](TObject*, TIncompleteZipMode& m) { m = TIncompleteZipMode::izAssumeBad; };
        ASSERT_EQ(c.Count(), 1);
        EXPECT_EQ(c.Entry(0).FullName(), "f.txt");
        // Rebuilt reports that the directory came from local headers.
        EXPECT_TRUE(c.Rebuilt());
        c.SetFilesList({(dir / "f.txt").string()});
        // Writing is refused on a rebuilt directory, even with a valid files list.
        EXPECT_THROW(c.Zip(), EBadZipFile); // a rebuilt directory is for listing only
    }
    TZipEngine z;
    try {
        // An engine with no archive named still checks the index and throws EListError for -1.
        z.GetDateTime(-1);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "Índice -1 está fora do tamanho");
    }
}

// Checks default settings and how some setters change others.
TEST(ZipEngine, DefaultsAndCoupledSetters) {
    TZipEngine z;
    // Defaults: version 220, level 6, update action, 1457600-byte blocks, disk labels checked and
    // a share mode of 32.
    EXPECT_EQ(z.ThisVersion(), 220);
    EXPECT_EQ(z.PackLevel(), 6);
    EXPECT_EQ(z.ZipAction(), TZipAction::zaUpdate);
    EXPECT_EQ(z.MultiZipInfo().BlockSize(), 1457600);
    EXPECT_TRUE(z.MultiZipInfo().CheckDiskLabels());
    EXPECT_EQ(z.SourceShareMode(), 32);
    // Turning on relative paths also turns on StorePaths and Recurse.
    z.SetRelativePaths(true);
    EXPECT_TRUE(z.StorePaths());
    EXPECT_TRUE(z.Recurse());
    // StoreVolumes is set first so the next call is seen to clear it.
    z.SetStoreVolumes(true);
    // Turning StorePaths off also clears RelativePaths and StoreVolumes.
    z.SetStorePaths(false);
    EXPECT_FALSE(z.RelativePaths());
    EXPECT_FALSE(z.StoreVolumes());
    // A level above 9 is clamped: 42 becomes 9.
    z.SetPackLevel(42);
    EXPECT_EQ(z.PackLevel(), 9);
    // The root directory gets a trailing slash: "/x" reads back as "/x/".
    z.SetRootDir("/x");
    EXPECT_EQ(z.RootDir(), "/x/");
    // A name holding '?' under a missing folder makes SetZipName throw EUserCanceled.
    EXPECT_THROW(z.SetZipName("/nowhere/a.zip?"), EUserCanceled);
    TZipEngine copy;
    // Assign copies settings, here the clamped level 9.
    copy.Assign(z);
    EXPECT_EQ(copy.PackLevel(), 9);
    // Changing z's block size after Assign leaves copy at 1457600, so the two engines do not share
    // MultiZipInfo state.
    z.MultiZipInfo().SetBlockSize(5);
    EXPECT_EQ(copy.MultiZipInfo().BlockSize(), 1457600);
}

// --- encryption ---

TEST(ZipEngine, EncryptedArchivePassesPeers) {
    // Builds a password-protected archive and checks it with peers and with the component's
    // reader.
    Tree t;
    // An empty file shows what encryption adds to an entry with no data.
    mvtest::WriteFileBytes(t.src() / "empty.txt", {});
    const fs::path zip = t.dir / "enc.zip";
    TZipEngine z;
    z.SetZipName(zip.string());
    z.SetPassword("s3cret");
    z.SetFilesList({t.s("a.txt"), t.s("b.bin"), t.s("empty.txt")});
    // Files matching *.bin are stored, not compressed.
    z.SetNoCompressList({"*.bin"});
    EXPECT_EQ(z.Zip(), 3);
    ExpectPeersAccept(zip, "s3cret");
    TZipEngine r;
    r.SetZipName(zip.string());
    ASSERT_EQ(r.Count(), 3);
    // Bit 0 of the general purpose flags marks an encrypted entry; all three entries must have it.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.Entry(i).Flags & 1, 1);
    // Entry 1 is b.bin, stored: 30000 data bytes plus the 12-byte encryption header gives 30012.
    EXPECT_EQ(r.Entry(1).CompressedSize, 30000u + 12); // stored: n + 12
    // The empty file holds only the 12-byte encryption header.
    EXPECT_EQ(r.Entry(2).CompressedSize, 12u);
}

// --- create, update, freshen, delete ---

TEST(ZipEngine, CreateUpdateFreshenDeleteTable) {
    // Builds an archive, then runs a table of steps over it, each checked for added count, names
    // and which entries' raw bytes changed.
    Tree t;
    const fs::path zip = t.dir / "t.zip";
    const std::string zs = zip.string();
    {
        TZipEngine z;
        z.SetZipName(zs);
        // a.txt is listed twice; the duplicate is skipped with reason 1, so 3 files are added.
        z.SetFilesList({t.s("a.txt"), t.s("b.bin"), t.s("sub/c.txt"), t.s("a.txt")});
        std::vector<int> reasons;
        z.OnSkippingFile = [&](TObject*, int reason, const std::string&, int, bool&) {
            reasons.push_back(reason);
        };
        EXPECT_EQ(z.Zip(), 3);
        EXPECT_EQ(reasons, std::vector<int>{1});
    }
    ExpectPeersAccept(zip);
    // Paths are not stored by default, so sub/c.txt becomes c.txt.
    EXPECT_EQ(OurNames(zip), (std::vector<std::string>{"a.txt", "b.bin", "c.txt"}));

    // A step: its label, the action (returning the count it reports), the names expected
    // afterwards and the entries whose raw bytes must change.
    struct Step {
        const char* what;
        std::function<int(TZipEngine&)> run;
        std::vector<std::string> names;
        std::set<std::string> changed;
    };
    // Moves a source's modification time dt seconds forward, so update and freshen see it as newer
    // than its entry.
    auto touch = [&](const std::string& n, int64_t dt) {
        auto p = t.src() / n;
        fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(dt));
    };
    std::vector<Step> steps = {
        {"update, same date: kept",
         [&](TZipEngine& z) {
             // Update with an unchanged date keeps the entry: 0 added.
             z.SetZipAction(TZipAction::zaUpdate);
             z.SetFilesList({t.s("a.txt")});
             return z.Zip();
         },
         {"a.txt", "b.bin", "c.txt"},
         {}},
        {"replace: replaced in place",
         [&](TZipEngine& z) {
             // Replace rewrites the entry whatever the dates; new content makes its raw bytes
             // differ.
             mvtest::WriteFileBytes(t.src() / "a.txt", mvtest::TextBytes(25000, 9));
             z.SetZipAction(TZipAction::zaReplace);
             z.SetFilesList({t.s("a.txt")});
             return z.Zip();
         },
         {"a.txt", "b.bin", "c.txt"},
         {"a.txt"}},
        {"update, newer file and a new one",
         [&](TZipEngine& z) {
             // New content plus a later time makes c.txt newer than its entry; new.txt is not in
             // the archive yet, so update adds both: 2.
             mvtest::WriteFileBytes(t.src() / "sub" / "c.txt", mvtest::TextBytes(4000, 10));
             touch("sub/c.txt", 10);
             mvtest::WriteFileText(t.src() / "new.txt", "new\n");
             z.SetZipAction(TZipAction::zaUpdate);
             z.SetFilesList({t.s("sub/c.txt"), t.s("new.txt")});
             return z.Zip();
         },
         {"a.txt", "b.bin", "c.txt", "new.txt"},
         {"c.txt", "new.txt"}},
        {"freshen right after naming the archive",
         [&](TZipEngine& z) {
             mvtest::WriteFileBytes(t.src() / "b.bin", mvtest::RandomBytes(1000, 11));
             // Freshen is set on an engine that has only just been given the archive name; it
             // refreshes b.bin but skips other.txt, which has no entry.
             touch("b.bin", 20);
             mvtest::WriteFileText(t.src() / "other.txt", "not in the archive\n");
             z.SetZipAction(TZipAction::zaFreshen);
             z.SetFilesList({t.s("b.bin"), t.s("other.txt")});
             return z.Zip();
         },
         {"a.txt", "b.bin", "c.txt", "new.txt"},
         {"b.bin"}},
        {"mask over the archive's own folder",
         [&](TZipEngine& z) {
             // The mask covers the archive's own folder; only top.txt comes in, so the archive is
             // not added to itself.
             mvtest::WriteFileText(t.dir / "top.txt", "top\n");
             z.SetZipAction(TZipAction::zaUpdate);
             z.SetFilesList({(t.dir / "*").string()});
             return z.Zip();
         },
         {"a.txt", "b.bin", "c.txt", "new.txt", "top.txt"},
         {"top.txt"}},
        {"delete by mask",
         [&](TZipEngine& z) {
             // *.txt matches a.txt, c.txt, new.txt and top.txt.
             z.SetFilesList({"*.txt"});
             int n = 0;
             z.OnDeleteEntry = [&](TObject*, const std::string& name, bool& skip) {
                 // Skipping a.txt keeps it; the other three are deleted, so n ends at 3 and a.txt
                 // and b.bin remain.
                 skip = name == "a.txt"; // the mask goes on after a skipped entry
                 n += !skip;
             };
             z.DeleteEntries();
             return n;
         },
         {"a.txt", "b.bin"},
         {}},
        {"delete by name",
         [&](TZipEngine& z) {
             // DeleteEntries' result is not used; the step reports 1 itself.
             z.SetFilesList({"b.bin"});
             z.DeleteEntries();
             return 1;
         },
         {"a.txt"},
         {}},
    };
    // Added or deleted counts in step order: 0, 1, 2, 1, 1, 3, 1.
    std::vector<int> expectedCounts = {0, 1, 2, 1, 1, 3, 1};
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        // Each step is compared with the raw entries from just before it.
        const auto before = RawEntries(zip);
        TZipEngine z;
        z.SetZipName(zs);
        EXPECT_EQ(steps[i].run(z), expectedCounts[i]);
        ExpectPeersAccept(zip);
        EXPECT_EQ(OurNames(zip), steps[i].names);
        const auto after = RawEntries(zip);
        // An entry present before and not listed as changed must keep its raw bytes; new entries
        // are skipped here.
        for (const auto& [name, raw] : after) {
            if (steps[i].changed.count(name) || !before.count(name)) continue;
            EXPECT_EQ(raw, before.at(name)) << name << " changed";
        }
        // An entry listed as changed and present before must differ; new entries have nothing to
        // compare.
        for (const auto& n : steps[i].changed)
            if (before.count(n)) {
                EXPECT_NE(after.at(n), before.at(n)) << n;
            }
        // No name starting with "KPZ" may be left in the folder after any step.
        for (const auto& f : FolderNames(t.dir.Path())) EXPECT_EQ(f.rfind("KPZ", 0), std::string::npos) << f;
    }
    // An empty list on a missing archive: the end record alone.
    TZipEngine e;
    // Zip on a missing archive with an empty files list still writes a file.
    e.SetZipName((t.dir / "none.zip").string());
    e.Zip();
    // 22 bytes is the size of an end-of-central-directory record with no comment and no entries.
    EXPECT_EQ(fs::file_size(t.dir / "none.zip"), 22u);
}

// mvarc add -E and delete -E run through the component; our reader tests the results.
TEST(ZipEngine, MvarcSwitchAndOurReader) {
    // Drives the mvarc tool's -E switch, then checks with mvarc test and the peers.
    Tree t;
    const std::string zip = (t.dir / "m.zip").string(), mvarc = Quote(mvtest::MvarcPath());
    // One pass without a password and one with "pw".
    for (const std::string pw : {"", "pw"}) {
        SCOPED_TRACE("password '" + pw + "'");
        // The password switch is added only for a non-empty password.
        const std::string p = pw.empty() ? "" : " -p " + pw;
        // Each pass starts from a missing archive.
        fs::remove(zip);
        auto add = mvtest::Run(mvarc + " add " + Quote(zip) + " -E -r" + p + " " + Quote(t.src().string()));
        ASSERT_EQ(add.exitCode, 0) << add.output;
        auto test = mvtest::Run(mvarc + " test " + Quote(zip) + p);
        EXPECT_EQ(test.exitCode, 0) << test.output;
        // The delete is run without the password switch in both passes.
        auto del = mvtest::Run(mvarc + " delete " + Quote(zip) + " -E '*.bin'");
        ASSERT_EQ(del.exitCode, 0) << del.output;
        test = mvtest::Run(mvarc + " test " + Quote(zip) + p);
        EXPECT_EQ(test.exitCode, 0) << test.output;
        // After deleting *.bin, b.bin must no longer appear in the test output.
        EXPECT_EQ(test.output.find("b.bin"), std::string::npos);
        ExpectPeersAccept(zip, pw);
    }
}

// --- failures leave the old archive alone ---

// A full disk is said with the archive's name, whichever file met it (the new
// archive under its work name): adding to a new archive or an old one and
// deleting from one, with room for little or for part of the run.
TEST(ZipEngine, AFullDiskNamesTheArchive) {
    // Builds t.zip from a.txt and b.bin so there is an old archive to compare with.
    Tree t;
    const fs::path zip = t.dir / "t.zip";
    {
        TZipEngine z;
        z.SetZipName(zip.string());
        z.SetFilesList({t.s("a.txt"), t.s("b.bin")});
        z.Zip();
    }
    // The old archive's bytes, which a failed add or delete to it must leave unchanged.
    const auto old = mvtest::ReadFileBytes(zip);
    // A road: its label, the archive it works on and the action that runs on it.
    struct Road {
        const char* what;
        fs::path archive;
        std::function<void(TZipEngine&)> run;
    };
    const std::vector<Road> roads = {
        {"add to a new archive", t.dir / "new.zip",
         [&](TZipEngine& z) {
             z.SetFilesList({t.s("a.txt"), t.s("b.bin"), t.s("sub/c.txt")});
             z.Zip();
         }},
        {"add to an archive", zip,
         [&](TZipEngine& z) {
             z.SetFilesList({t.s("sub/c.txt")});
             z.Zip();
         }},
        {"delete from an archive", zip,
         [&](TZipEngine& z) {
             z.SetFilesList({"a.txt"});
             z.DeleteEntries();
         }},
    };
    for (const Road& road : roads)
    for (const uint64_t room : {100u, 25000u}) {
        SCOPED_TRACE(std::string(road.what) + ", room for " + std::to_string(room) + " bytes");
        std::string said;
        {
            platform::FakeFileSystem fake;
            fake.OfferUnnamedFiles(true); // as the real file system makes them
            platform::ScopedFileSystem use(fake);
            TZipEngine z;
            z.SetZipName(road.archive.string());
            // The write limit is set only after SetZipName, so it applies to the run alone.
            fake.FailWritesAfter(room);
            try {
                road.run(z);
            } catch (const ENotEnoughRoom& e) {
                // Any other exception leaves said empty, and the check below fails.
                said = e.what();
            }
            // Faults are cleared while the fake file system is still in use.
            fake.ClearFaults();
        }
        // The message is text 204, a colon and the archive's own name, even on the new-archive
        // road where another file met the full disk.
        EXPECT_EQ(said, ZipEngineText(204) + ": " + road.archive.string());
        // A failed run on an existing archive leaves its bytes unchanged; a failed new archive
        // must not exist at all.
        if (road.archive == zip) {
            EXPECT_EQ(mvtest::ReadFileBytes(zip), old);
        } else {
            EXPECT_FALSE(fs::exists(road.archive));
        }
    }
}

// Builds t.zip from a.txt and b.bin, then runs a replace under several faults.
TEST(ZipEngine, FailuresLeaveOldArchiveAndSources) {
    Tree t;
    const fs::path zip = t.dir / "t.zip";
    {
        TZipEngine z;
        z.SetZipName(zip.string());
        z.SetFilesList({t.s("a.txt"), t.s("b.bin")});
        z.Zip();
    }
    // The archive bytes and folder names every failed run must leave as they were.
    const auto old = mvtest::ReadFileBytes(zip);
    const auto names = FolderNames(t.dir.Path());
    // a.txt grows to 40000 bytes so the replace has new data to write.
    mvtest::WriteFileBytes(t.src() / "a.txt", mvtest::TextBytes(40000, 5));
    // A fault: its label and a function that arms it on the fake file system or on the engine.
    struct Fault {
        const char* what;
        std::function<void(platform::FakeFileSystem&, TZipEngine&)> arm;
    };
    std::vector<Fault> faults = {
        {"no space", [](platform::FakeFileSystem& f, TZipEngine&) { f.FailWritesAfter(20000); }},
        {"read error", [](platform::FakeFileSystem& f, TZipEngine&) { f.FailReadsAfter(60000); }},
        {"replace fails", [](platform::FakeFileSystem& f, TZipEngine&) { f.FailRenames(true); }},
        {"cancel",
         [](platform::FakeFileSystem&, TZipEngine& z) {
             // Cancels once the first file is done; the handler captures the engine by reference
             // to reach CancelOperation.
             z.OnEndZip = [&z](TObject*, const std::string&, int64_t, int64_t, int64_t) {
                 z.CancelOperation();
             };
         }},
        {"handler throws",
         [](platform::FakeFileSystem&, TZipEngine& z) {
             // A handler exception must also stop the run without changing the archive.
             z.OnStartZip = [](TObject*, const std::string&, TZipHeaderInfo&, bool&) {
                 throw std::runtime_error("x");
             };
         }},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        platform::FakeFileSystem fake;
        platform::ScopedFileSystem use(fake);
        TZipEngine z;
        z.SetZipName(zip.string());
        z.SetZipAction(TZipAction::zaReplace);
        // Dispose is on, so the source checks below show that a failed run removes no source.
        z.SetDispose(true);
        z.SetFilesList({t.s("a.txt"), t.s("sub/c.txt")});
        f.arm(fake, z);
        // Every fault must make Zip throw.
        EXPECT_ANY_THROW(z.Zip());
        // Faults are cleared before checking, so the reads of the archive and folder below
        // succeed.
        fake.ClearFaults();
        EXPECT_EQ(mvtest::ReadFileBytes(zip), old);
        EXPECT_EQ(FolderNames(t.dir.Path()), names);
        EXPECT_TRUE(fs::exists(t.src() / "a.txt"));
        EXPECT_TRUE(fs::exists(t.src() / "sub" / "c.txt"));
    }
    // A replacing file that cannot be opened keeps the old entry.
    if (geteuid() != 0) {
        // Mode 0 makes a.txt unopenable; the guard skips this under root, whose reads ignore the
        // mode.
        chmod((t.src() / "a.txt").c_str(), 0);
        TZipEngine z;
        z.SetZipName(zip.string());
        z.SetZipAction(TZipAction::zaReplace);
        z.SetFilesList({t.s("a.txt")});
        int skipped = 0;
        z.OnSkippingFile = [&](TObject*, int reason, const std::string&, int, bool&) {
            // Only reason 2 is counted.
            skipped += reason == 2;
        };
        // Nothing is added and one file is skipped, and the old a.txt entry stays in the name
        // list.
        EXPECT_EQ(z.Zip(), 0);
        EXPECT_EQ(skipped, 1);
        EXPECT_EQ(OurNames(zip), (std::vector<std::string>{"a.txt", "b.bin"}));
        // The mode is restored so the later steps can read a.txt.
        chmod((t.src() / "a.txt").c_str(), 0644);
    }
    // A replacing name that holds no file data (a pipe) keeps the old entry too,
    // whoever runs the test.
    {
        fs::create_directories(t.dir / "pipes");
        // The FIFO's name, a.txt, matches the existing entry because paths are not stored.
        ASSERT_EQ(mkfifo((t.dir / "pipes" / "a.txt").c_str(), 0600), 0);
        const auto before = RawEntries(zip);
        TZipEngine z;
        z.SetZipName(zip.string());
        z.SetZipAction(TZipAction::zaReplace);
        z.SetFilesList({(t.dir / "pipes" / "a.txt").string()});
        int skipped = 0;
        z.OnSkippingFile = [&](TObject*, int reason, const std::string&, int, bool&) {
            skipped += reason == 2;
        };
        EXPECT_EQ(z.Zip(), 0);
        EXPECT_EQ(skipped, 1);
        // Every raw entry must be unchanged after the skip.
        EXPECT_EQ(RawEntries(zip), before);
        fs::remove_all(t.dir / "pipes");
    }
    // Moving: the sources go only after the archive is in place.
    TZipEngine z;
    z.SetZipName(zip.string());
    // Dispose with a successful run: c.txt is added and then its source is removed.
    z.SetDispose(true);
    z.SetFilesList({t.s("sub/c.txt")});
    EXPECT_EQ(z.Zip(), 1);
    EXPECT_FALSE(fs::exists(t.src() / "sub" / "c.txt"));
    ExpectPeersAccept(zip);
}

TEST(ZipEngine, KilledRunLeavesOldArchive) {
    // Checks that killing mvarc mid-write leaves the old archive and no leftover file.
    mvtest::TempDir dir;
    const fs::path zip = dir / "k.zip";
    mvtest::WriteFileText(dir / "small.txt", "small\n");
    // The old archive holds only small.txt.
    ASSERT_EQ(mvtest::Run(Quote(mvtest::MvarcPath()) + " zadd " + Quote(zip.string()) + " " +
                          Quote((dir / "small.txt").string()))
                  .exitCode,
              0);
    const auto old = mvtest::ReadFileBytes(zip);
    // 24 << 20 is 25165824 bytes, far more than the 65536 bytes at which the writer kills itself.
    mvtest::WriteFileBytes(dir / "big.bin", mvtest::TextBytes(24 << 20, 7));
    // The writer kills itself once its new archive, a file without a name in
    // the archive's folder, holds 64 KiB: the kill lands in the middle of the
    // write whatever the machine's speed. It tells the size it saw; the script
    // tells how the writer ended.
    const std::string script = Quote(mvtest::MvarcPath()) + " zadd --kill-output 65536 " + Quote(zip.string()) +
                               " -l 9 " + Quote((dir / "big.bin").string()) +
                               " 2>&1 | grep -o 'killed at [0-9]*'; echo \"status=${PIPESTATUS[0]}\"";
    // Run under bash, since PIPESTATUS is a bash variable.
    const auto run = mvtest::Run("bash -c " + Quote(script));
    unsigned status = 0, seen = 0;
    const size_t report = run.output.find("status=");
    ASSERT_NE(report, std::string::npos) << run.output;
    // The exit status is read from the status= line that the script prints last.
    ASSERT_EQ(std::sscanf(run.output.c_str() + report, "status=%u", &status), 1) << run.output;
    const size_t killed = run.output.find("killed at ");
    ASSERT_NE(killed, std::string::npos) << run.output;
    // The archive size the writer reported when it killed itself.
    ASSERT_EQ(std::sscanf(run.output.c_str() + killed, "killed at %u", &seen), 1) << run.output;
    // 137 = 128 + 9, the shell's status for a process ended by signal 9.
    EXPECT_EQ(status, 128u + 9u) << "the writer ended before the kill";
    EXPECT_GE(seen, 65536u) << "the kill did not land while the new archive was being written";
    // The archive must be byte for byte the one from before the run.
    EXPECT_EQ(mvtest::ReadFileBytes(zip), old);
    // The new archive had no name yet: nothing is left behind.
    EXPECT_EQ(FolderNames(dir.Path()), (std::set<std::string>{"big.bin", "k.zip", "small.txt"}));
}

// Killed at any point of an add or a delete (each event of the component in
// turn, and once the new archive is complete but not yet in place), the writer
// leaves the old archive as it was and nothing beside it; a run that is not
// killed leaves an archive the peer takes.
TEST(ZipEngine, AKillSweepLeavesNothingBesideTheArchive) {
    // Starts each road from k.zip holding a.txt and b.bin.
    MV_REQUIRE_TOOL("unzip");
    // A road: its name and its mvarc command, where $Z stands for the archive.
    struct Road {
        const char* name;
        const char* command; // $Z the archive
    } roads[] = {
        {"add", "zadd $Z -l 9 c.txt d.bin"},
        {"delete", "zdelete $Z a.txt"},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        mvtest::TempDir dir;
        const fs::path zip = dir / "k.zip";
        mvtest::WriteFileBytes(dir / "a.txt", mvtest::TextBytes(150000, 1));
        mvtest::WriteFileBytes(dir / "b.bin", mvtest::RandomBytes(100000, 2));
        mvtest::WriteFileBytes(dir / "c.txt", mvtest::TextBytes(200000, 3));
        mvtest::WriteFileBytes(dir / "d.bin", mvtest::RandomBytes(120000, 4));
        const std::string m = Quote(mvtest::MvarcPath());
        // The old archive, made in the test folder under its relative name.
        ASSERT_EQ(mvtest::Run(m + " zadd k.zip a.txt b.bin", dir.Path()).exitCode, 0);
        const auto old = mvtest::ReadFileBytes(zip);
        // For the add road, c.txt and d.bin are already in the folder, so the expected set is the
        // same for both roads.
        const auto files = FolderNames(dir.Path());
        std::string command = road.command;
        // $Z becomes the relative name k.zip, since every run happens in dir.
        command.replace(command.find("$Z"), 2, "k.zip");
        // Kill points: the events 1, 2, 3, 5, 8, ... until a run gets through,
        // then the moment the new archive is complete.
        std::vector<std::string> stops;
        // a and b start at 1 and 2 and step to b and a + b: (1,2), (2,3), (3,5), (5,8)…, so a runs
        // 1, 2, 3, 5, 8, 13… below 100000.
        for (long a = 1, b = 2; a < 100000; std::tie(a, b) = std::make_pair(b, a + b))
            stops.push_back("--kill-at " + std::to_string(a));
        // --kill-complete goes first, before any --kill-at point.
        stops.insert(stops.begin(), "--kill-complete");
        bool finished = false;
        for (const auto& stop : stops) {
            SCOPED_TRACE(stop);
            // The kill option goes right after the subcommand: for add, "zadd --kill-at 1 k.zip -l
            // 9 c.txt d.bin".
            auto r = mvtest::Run(m + " " + command.substr(0, command.find(' ')) + " " + stop +
                                     command.substr(command.find(' ')) + " >/dev/null 2>&1; echo status=$?",
                                 dir.Path());
            // Killed or not, the folder must hold exactly the files from before the run.
            EXPECT_EQ(FolderNames(dir.Path()), files) << "something was left beside the archive";
            // Status 137 means the run was killed; any other status must be 0, with an archive
            // unzip accepts.
            if (r.output.find("status=137") == std::string::npos) {
                EXPECT_NE(r.output.find("status=0"), std::string::npos) << r.output;
                EXPECT_EQ(mvtest::Run("unzip -tq k.zip", dir.Path()).exitCode, 0);
                // A run may finish only at a --kill-at point; --kill-complete must always kill.
                EXPECT_NE(stop, "--kill-complete") << "the run got past the finished archive";
                // The first run that gets through ends the sweep for this road.
                finished = true;
                break;
            }
            // A killed run leaves the old archive byte for byte.
            EXPECT_EQ(mvtest::ReadFileBytes(zip), old);
        }
        // The sweep must reach a run that gets through before the points run out.
        EXPECT_TRUE(finished);
    }
}

// --- parts ---

void RenameSetAndTest(const std::vector<fs::path>& parts, const fs::path& out, const std::string& pw) {
    // Copies the parts into out with split-archive names: set.z01, set.z02… and the last one as
    // set.zip.
    fs::create_directories(out);
    for (size_t i = 0; i < parts.size(); ++i) {
        char ext[32];
        // Part 1 gets ".z01"; %02zu pads the number to two digits.
        std::snprintf(ext, sizeof ext, ".z%02zu", i + 1);
        fs::copy_file(parts[i],
                      out / (i + 1 == parts.size() ? std::string("set.zip") : "set" + std::string(ext)));
    }
    // Our own reader takes the renamed set as well.
    auto ours = mvtest::Run(Quote(mvtest::MvarcPath()) + " test " + Quote((out / "set.zip").string()) +
                            (pw.empty() ? std::string() : " -p " + Quote(pw)));
    EXPECT_EQ(ours.exitCode, 0) << ours.output;
    // Without 7z only mvarc's test of the renamed set is run.
    if (!mvtest::RequireTool("7z")) return;
    auto r = mvtest::Run("7z t " + (pw.empty() ? std::string("-p-") : "-p" + Quote(pw)) + " " +
                         Quote((out / "set.zip").string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The set must also extract, into ext under out.
    auto x = mvtest::Run("cd " + Quote(out.string()) + " && 7z x -y -oext " +
                         (pw.empty() ? std::string("-p-") : "-p" + Quote(pw)) + " set.zip");
    EXPECT_EQ(x.exitCode, 0) << x.output;
}

TEST(ZipEngine, SpannedOverThreeFakeDisksAndBlockFiles) {
    // Each pass writes a spanned set on fake floppies and a block-file set, without and then with
    // a password.
    for (const std::string pw : {"", "pw"}) {
        SCOPED_TRACE("password '" + pw + "'");
        mvtest::TempDir dir;
        fs::create_directories(dir / "src");
        for (int i = 0; i < 3; ++i)
            mvtest::WriteFileBytes(dir / "src" / ("f" + std::to_string(i) + ".bin"),
                                   mvtest::RandomBytes(70000, 20 + i));
        const std::vector<std::string> files = {(dir / "src/f0.bin").string(), (dir / "src/f1.bin").string(),
                                                (dir / "src/f2.bin").string()};
        {
            platform::FakeFileSystem fake;
            platform::ScopedFileSystem use(fake);
            // A removable drive of 100000 bytes on the fake file system; every part on it must fit
            // that size.
            auto& drive =
                fake.AddDrive((dir / "floppy").string(), 100000, platform::DriveKind::Removable, "", 1);
            // Labels are writable so the writer can label each disk.
            drive.SetLabelWritable(true);
            // Media ids in the order the run used them, starting with the one already in the
            // drive.
            std::vector<int> media = {drive.CurrentMedium()};
            std::vector<int> asked;
            TZipEngine z;
            z.SetZipName((dir / "floppy" / "set.zip").string());
            z.SetMultiMode(TMultiMode::mmSpan);
            z.SetPassword(pw);
            // Each request for disk n swaps in a new medium with id 100 + n and records it.
            z.OnGetNextDisk = [&](TObject*, int n, std::string&) {
                asked.push_back(n);
                media.push_back(drive.SwapMedium("", 100 + n));
            };
            z.SetFilesList(files);
            // Three files of 70000 random bytes, 210000 in all, cannot fit on one 100000-byte
            // disk, so at least two more disks are asked for.
            EXPECT_EQ(z.Zip(), 3);
            EXPECT_GE(asked.size(), 2u);
            // Disks are asked for in order: 2, 3, …
            for (size_t k = 0; k < asked.size(); ++k) EXPECT_EQ(asked[k], int(k) + 2);
            ASSERT_GE(media.size(), 3u);
            std::vector<fs::path> parts;
            for (size_t m = 0; m < media.size(); ++m) {
                drive.InsertMedium(media[m]);
                // Disk m + 1 must carry the label "PKBACK# " followed by its number in three
                // digits.
                EXPECT_EQ(drive.Label(), "PKBACK# " + ThreeDigits(int(m) + 1));
                fs::path copy = dir / ("disk" + std::to_string(m));
                // Each disk holds the same file name, so every disk's copy is saved separately.
                fs::copy_file(dir / "floppy" / "set.zip", copy);
                EXPECT_LE(fs::file_size(copy), 100000u);
                parts.push_back(copy);
            }
            RenameSetAndTest(parts, dir / "span", pw);
        }
        {
            TZipEngine z;
            const fs::path base = dir / "blocks" / "b.zip";
            fs::create_directories(base.parent_path());
            // An unrelated stale part left from an earlier run.
            mvtest::WriteFileText(dir / "blocks" / "b.009", "stale part of an earlier run");
            z.SetZipName(base.string());
            z.SetMultiMode(TMultiMode::mmBlocks);
            // The first part is 131072 bytes, the rest 65536, with a directory copy saved on the
            // first.
            z.MultiZipInfo().SetFirstBlockSize(2 * 65536);
            z.MultiZipInfo().SetBlockSize(65536);
            z.MultiZipInfo().SetSaveZipInfoOnFirstDisk(true);
            z.SetPassword(pw);
            z.SetFilesList(files);
            EXPECT_EQ(z.Zip(), 3);
            // 210000 bytes do not fit in 131072 + 65536 = 196608, so the run ends on a third part,
            // and ZipName now names it.
            EXPECT_EQ(fs::path(z.ZipName()).filename(), "b.003");
            EXPECT_EQ(fs::file_size(dir / "blocks" / "b.001"), 2u * 65536);
            EXPECT_EQ(fs::file_size(dir / "blocks" / "b.002"), 65536u);
            // The .zfc file is the directory copy requested above.
            EXPECT_TRUE(fs::exists(dir / "blocks" / "b.zfc"));
            EXPECT_TRUE(fs::exists(dir / "blocks" / "b.009")); // not consecutive: not ours
            // Read back by the component itself: the directory of the set.
            TZipEngine r;
            r.SetZipName((dir / "blocks" / "b.003").string());
            // The set's directory can be read from its last part.
            EXPECT_EQ(r.Count(), 3);
            EXPECT_EQ(r.GetMultiMode(), TMultiMode::mmBlocks);
            // An update of a set of parts is refused before anything is written.
            r.SetFilesList(files);
            // Zip on a block set throws EBadZipFile.
            EXPECT_THROW(r.Zip(), EBadZipFile);
            RenameSetAndTest({dir / "blocks" / "b.001", dir / "blocks" / "b.002", dir / "blocks" / "b.003"},
                             dir / "bl", pw);
        }
    }
}

// A spanned run cancelled at the question for the next disk, while another disk is in
// the drive, leaves that disk's files alone, even one with the name of the set: only
// the part the run created, on the disk it created it on, is taken back.
TEST(ZipEngine, SpannedRunCancelledWithAnotherDiskInLeavesThatDiskAlone) {
    // A run that needs a second disk and is cancelled when that disk is asked for.
    mvtest::TempDir dir;
    // 250000 bytes cannot fit on one 100000-byte disk, so OnGetNextDisk is called.
    mvtest::WriteFileBytes(dir / "src/big.bin", mvtest::RandomBytes(250000, 7));
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    auto& drive = fake.AddDrive((dir / "floppy").string(), 100000, platform::DriveKind::Removable, "", 1);
    TZipEngine z;
    z.SetZipName((dir / "floppy" / "set.zip").string());
    z.SetMultiMode(TMultiMode::mmSpan);
    // The handler puts in another medium (id 200), writes a file with the set's name on it, and
    // clears the name to cancel.
    z.OnGetNextDisk = [&](TObject*, int, std::string& name) {
        drive.SwapMedium("", 200); // someone else's disk, with a file of the same name
        mvtest::WriteFileText(dir / "floppy" / "set.zip", "not a part of this set\n");
        name.clear(); // Cancel
    };
    z.SetFilesList({(dir / "src/big.bin").string()});
    // The run's exception is caught; only the other disk's file is checked.
    try {
        z.Zip();
    } catch (const std::exception&) {
        // the cancel ends the run
    }
    ASSERT_TRUE(fs::exists(dir / "floppy" / "set.zip"));
    const auto kept = mvtest::ReadFileBytes(dir / "floppy" / "set.zip");
    // The other disk's file keeps its exact content.
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "not a part of this set\n");
}

// A file that deflate would make larger is stored (method 0, its own size, 12
// more with a password), however long it is and whichever road writes it; a
// compressible file beside it stays deflated.
TEST(ZipEngine, IncompressibleFilesAreStoredOnEveryRoad) {
    // 300000 bytes, so the random file crosses a block part of 4 * 65536 = 262144 bytes.
    constexpr size_t Size = 300000;
    // A case: its label, the password, whether an archive exists first, whether block parts are
    // used, and the thread count for compression.
    struct Case {
        const char* name;
        std::string password;
        bool update = false;
        bool blocks = false;
        unsigned threads = 1;
    };
    const Case cases[] = {
        {"new archive", ""},
        {"update", "", true},
        {"password", "pw"},
        {"password update", "pw", true},
        {"block files", "", false, true},
        {"block files with password", "pw", false, true},
        {"ahead workers", "", false, false, 3},
        {"ahead workers with password", "pw", false, false, 3},
    };
    // The destructor resets the thread override to 0 however the test leaves, including an early
    // return from an ASSERT.
    struct Threads {
        ~Threads() { OverrideCompressionThreads(0); }
    } restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The thread override is set for this case only.
        OverrideCompressionThreads(c.threads);
        mvtest::TempDir dir;
        fs::create_directories(dir / "src");
        const auto random = mvtest::RandomBytes(Size, 31);
        mvtest::WriteFileBytes(dir / "src" / "r.bin", random);
        mvtest::WriteFileBytes(dir / "src" / "t.txt", mvtest::TextBytes(Size, 32));
        mvtest::WriteFileBytes(dir / "src" / "r2.bin", mvtest::RandomBytes(70000, 33));
        mvtest::WriteFileBytes(dir / "src" / "old.txt", mvtest::TextBytes(5000, 34));
        // Block cases get their own folder, so the part scan below sees only this set.
        const fs::path zip = dir / (c.blocks ? "blocks" : "") / "a.zip";
        fs::create_directories(zip.parent_path());
        // The update cases start from an archive holding old.txt.
        if (c.update) {
            TZipEngine first;
            first.SetZipName(zip.string());
            first.SetFilesList({(dir / "src" / "old.txt").string()});
            ASSERT_EQ(first.Zip(), 1);
        }
        TZipEngine z;
        z.SetZipName(zip.string());
        z.SetPassword(c.password);
        if (c.blocks) {
            z.SetMultiMode(TMultiMode::mmBlocks);
            z.MultiZipInfo().SetFirstBlockSize(4 * 65536);
            z.MultiZipInfo().SetBlockSize(4 * 65536);
        }
        // The random file between the others: what follows it must land right after it.
        z.SetFilesList({(dir / "src" / "t.txt").string(), (dir / "src" / "r.bin").string(),
                        (dir / "src" / "r2.bin").string()});
        ASSERT_EQ(z.Zip(), 3);
        // ZipName now names the last file written, the last part for block sets.
        const fs::path last = z.ZipName();
        TZipEngine r;
        r.SetZipName(last.string());
        // old.txt adds a fourth entry in the update cases.
        ASSERT_EQ(r.Count(), c.update ? 4 : 3);
        // A password adds the 12-byte encryption header to each compressed size.
        const uint32_t header = c.password.empty() ? 0 : 12;
        for (int i = 0; i < r.Count(); ++i) {
            const auto& e = r.Entry(i);
            SCOPED_TRACE(e.FullName());
            if (e.FileName() == "r.bin" || e.FileName() == "r2.bin") {
                // Both random files are stored: method 0, with bits 1 and 2 of the flags, which
                // carry deflate's options, clear.
                EXPECT_EQ(e.Method, 0);
                EXPECT_EQ(e.Flags & 6, 0);
                // A stored entry's compressed size is its own size, plus 12 with a password.
                EXPECT_EQ(e.CompressedSize, e.UncompressedSize + header);
            } else {
                // The text files stay deflated, to less than half their size.
                EXPECT_EQ(e.Method, 8);
                EXPECT_LT(e.CompressedSize, e.UncompressedSize / 2);
            }
            if (e.FileName() == "r.bin") {
                EXPECT_EQ(e.UncompressedSize, Size);
            }
        }
        if (c.blocks) {
            std::vector<fs::path> parts;
            // Part names are walked from PartExtension(1) upward until one is missing.
            for (int n = 1; fs::exists(ChangeFileExt(zip.string(), PartExtension(n))); ++n)
                parts.push_back(ChangeFileExt(zip.string(), PartExtension(n)));
            ASSERT_GE(parts.size(), 2u);
            RenameSetAndTest(parts, dir / "set", c.password);
        } else {
            ExpectPeersAccept(zip, c.password);
            if (!mvtest::RequireTool("unzip")) continue;
            // Only r.bin is extracted, and it must match the random bytes written.
            auto x = mvtest::Run("unzip -qo " + (c.password.empty() ? "" : "-P " + c.password + " ") +
                                 Quote(zip.string()) + " r.bin -d " + Quote((dir / "out").string()));
            ASSERT_EQ(x.exitCode, 0) << x.output;
            EXPECT_EQ(mvtest::ReadFileBytes(dir / "out" / "r.bin"), random);
        }
    }
}

// Encryption filters the encoder's output without touching its window: the
// encrypted entry decrypts to exactly the bytes of the unencrypted run.
TEST(ZipEngine, EncryptionIsAPostFilter) {
    // Builds the same archive without and with a password and compares the entry data.
    mvtest::TempDir dir;
    auto r = mvtest::RandomBytes(40 * 1024, 31);
    std::vector<uint8_t> input = r;
    // The input: 40 KiB of random bytes, a repeat of its bytes 16 KiB to 24 KiB, then 20 KiB of
    // text, so deflate finds long matches.
    input.insert(input.end(), r.begin() + 16 * 1024, r.begin() + 24 * 1024);
    auto text = mvtest::TextBytes(20 * 1024, 32);
    input.insert(input.end(), text.begin(), text.end());
    mvtest::WriteFileBytes(dir / "in.bin", input);
    auto entryData = [&](const std::string& pw) {
        const fs::path zip = dir / (pw.empty() ? "plain.zip" : "enc.zip");
        TZipEngine z;
        z.SetZipName(zip.string());
        z.SetPassword(pw);
        // The random-bytes hook is fixed to b[i] = i * 7, so the encryption header bytes are the
        // same on every run.
        z.RandomBytes = [](uint8_t* b, size_t n) {
            for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7);
        };
        z.SetFilesList({(dir / "in.bin").string()});
        z.Zip();
        auto bytes = mvtest::ReadFileBytes(zip);
        // Entry data begins after the 30-byte fixed local header and the file name, whose length
        // is read little-endian from bytes 26 and 27.
        size_t off = 30 + (bytes[26] | bytes[27] << 8);
        TZipEngine rd;
        rd.SetZipName(zip.string());
        // The data length comes from the reader's CompressedSize for the only entry.
        return std::vector<uint8_t>(bytes.begin() + off, bytes.begin() + off + rd.Entry(0).CompressedSize);
    };
    auto plain = entryData("");
    auto enc = entryData("pw");
    // Encryption adds exactly the 12-byte header to the data.
    ASSERT_EQ(enc.size(), plain.size() + 12);
    TZipKeys keys;
    // Keys are set from the same password and decrypt the whole entry data, header included.
    keys.InitKeys("pw");
    std::vector<uint8_t> dec(enc.size());
    keys.DecryptBlock(enc.data(), dec.data(), enc.size());
    // After skipping the 12 header bytes, the decrypted data must equal the unencrypted run's
    // deflate output.
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), dec.begin() + 12));
}

// Writes with relative stored paths and a handler that rewrites one name, checks the stored names
// and the events, then a stop.
TEST(ZipEngine, StoredNamesAreSafeAndEventsFire) {
    Tree t;
    const fs::path zip = t.dir / "n.zip";
    TZipEngine z;
    z.SetZipName(zip.string());
    // Paths are stored relative to src.
    z.SetStorePaths(true);
    z.SetRootDir(t.src().string());
    z.SetRelativePaths(true);
    // "sub/../a.txt" must be stored as plain a.txt.
    z.SetFilesList({t.s("sub/../a.txt"), t.s("sub/c.txt"), t.s("b.bin")});
    z.OnStartZip = [](TObject*, const std::string& name, TZipHeaderInfo& h, bool&) {
        // The handler gives b.bin the directory "../../etc/", and it is stored as "etc/b.bin" with
        // the leading ".." parts gone.
        if (name.ends_with("b.bin")) h.SetDirectory("../../etc/");
    };
    int infoCalls = 0, last = -1;
    // OnStartZipInfo fires once, with 3 files and 53000 bytes: 20000 + 3000 + 30000.
    z.OnStartZipInfo = [&](TObject*, int n, int64_t total, TEndCentral&, bool&) {
        ++infoCalls;
        EXPECT_EQ(n, 3);
        EXPECT_EQ(total, 53000);
    };
    // Total progress never goes back, and it must end at 100.
    z.OnTotalPercentDone = [&](TObject*, int p) {
        EXPECT_GE(p, last);
        last = p;
    };
    // A cancel made before Zip does not stop the run that follows.
    z.CancelOperation(); // a cancel while idle does not stop the next run
    EXPECT_EQ(z.Zip(), 3);
    EXPECT_EQ(infoCalls, 1);
    EXPECT_EQ(last, 100);
    EXPECT_EQ(OurNames(zip), (std::vector<std::string>{"a.txt", "sub/c.txt", "etc/b.bin"}));
    ExpectPeersAccept(zip);
    // Our own lister reads what the component wrote, with the sources' CRCs.
    auto list = mvtest::Run(Quote(mvtest::MvarcPath()) + " list " + Quote(zip.string()));
    ASSERT_EQ(list.exitCode, 0) << list.output;
    auto a = mvtest::ReadFileBytes(t.src() / "a.txt");
    char crc[16];
    // The CRC is printed as eight uppercase hex digits to search mvarc's listing.
    std::snprintf(crc, sizeof crc, "%08X", mvtest::ReferenceCrc32(a.data(), a.size()));
    EXPECT_NE(list.output.find(crc), std::string::npos) << list.output;
    // A stop from OnStartZipInfo cancels with text 187 and leaves the archive.
    const auto old = mvtest::ReadFileBytes(zip);
    TZipEngine s;
    s.SetZipName(zip.string());
    mvtest::WriteFileText(t.src() / "new.txt", "new\n");
    s.SetFilesList({t.s("new.txt")});
    // stop set in OnStartZipInfo ends the run before anything changes.
    s.OnStartZipInfo = [](TObject*, int, int64_t, TEndCentral&, bool& stop) { stop = true; };
    try {
        s.Zip();
        FAIL();
    } catch (const EUserCanceled& e) {
        // The cancel message is compared exactly.
        EXPECT_STREQ(e.what(), "Usuário cancelou a operação.");
    }
    // The archive must be byte for byte as before the stopped run.
    EXPECT_EQ(mvtest::ReadFileBytes(zip), old);
}

// Writes f.bin into a block set whose folder already holds b.004 and b.005.
TEST(ZipEngine, BlockSetStalePartsAndDirectoryCopy) {
    mvtest::TempDir dir;
    mvtest::WriteFileBytes(dir / "f.bin", mvtest::RandomBytes(150000, 40));
    // b.004 and b.005 directly follow the parts this run makes, unlike b.009 in the earlier test.
    mvtest::WriteFileText(dir / "b.004", "stale");
    mvtest::WriteFileText(dir / "b.005", "stale");
    TZipEngine z;
    z.SetZipName((dir / "b.zip").string());
    z.SetMultiMode(TMultiMode::mmBlocks);
    // 150000 bytes over 65536-byte parts needs three: 65536 + 65536 + 18928.
    z.MultiZipInfo().SetBlockSize(65536);
    z.MultiZipInfo().SetFirstBlockSize(65536);
    z.MultiZipInfo().SetSaveZipInfoOnFirstDisk(true);
    z.SetFilesList({(dir / "f.bin").string()});
    EXPECT_EQ(z.Zip(), 1);
    EXPECT_EQ(fs::path(z.ZipName()).filename(), "b.003");
    // The stale parts numbered right after the new set are removed.
    EXPECT_FALSE(fs::exists(dir / "b.004"));
    EXPECT_FALSE(fs::exists(dir / "b.005"));
    // The first part holds no end record: the directory comes from the ".zfc" copy.
    TZipEngine r;
    // The set is opened by its first part, whose directory is read from the .zfc copy.
    r.SetZipName((dir / "b.001").string());
    ASSERT_EQ(r.Count(), 1);
    EXPECT_EQ(r.Entry(0).FullName(), "f.bin");
    // Sizes below 64 KiB are refused before anything is written.
    TZipEngine small;
    small.SetZipName((dir / "s.zip").string());
    small.SetMultiMode(TMultiMode::mmBlocks);
    // A 1000-byte block size is below 64 KiB, so the run throws EZipEngineError and s.001 is never
    // created.
    small.MultiZipInfo().SetBlockSize(1000);
    small.SetFilesList({(dir / "f.bin").string()});
    EXPECT_THROW(small.Zip(), EZipEngineError);
    EXPECT_FALSE(fs::exists(dir / "s.001"));
}

// A set whose directory begins on one disk and goes on over the next: reading
// it asks for those disks, checks their labels, and asks again for a wrong one.
TEST(ZipEngine, SpannedDirectoryReadAcrossDisksWithLabels) {
    // Spans 300 files onto fake disks so the directory crosses disks, then reads it back.
    mvtest::TempDir dir;
    fs::create_directories(dir / "src");
    std::vector<std::string> files;
    for (int i = 0; i < 300; ++i) {
        // Each name is 140 'n's, four digits and ".txt": 148 characters, so each central header
        // takes 46 + 148 = 194 bytes and 300 of them take 58200.
        std::string name = std::string(140, 'n') + std::to_string(1000 + i) + ".txt";
        mvtest::WriteFileBytes(dir / "src" / name, mvtest::TextBytes(100, 50 + i));
        files.push_back((dir / "src" / name).string());
    }
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    // The drive holds 70000 bytes, too little for the data and a directory of about 58200 bytes
    // together.
    auto& drive = fake.AddDrive((dir / "floppy").string(), 70000, platform::DriveKind::Removable, "", 1);
    drive.SetLabelWritable(true);
    const std::string set = (dir / "floppy" / "set.zip").string();
    const mvtest::FakeDiskSet written = mvtest::SpanOntoFakeDisks(drive, set, files, 200);
    // All 300 files must have been written.
    EXPECT_EQ(written.zipped, 300);
    const std::vector<int>& media = written.media;
    ASSERT_GE(media.size(), 3u);
    TZipEngine r;
    r.SetZipName(set);
    std::vector<int> asked;
    bool wrongOnce = true;
    // The reader asks for disk n; the handler puts in the medium recorded for that disk.
    r.OnGetNextDisk = [&](TObject*, int n, std::string&) {
        asked.push_back(n);
        // The first time, the user puts in the first disk instead of the one asked for.
        drive.InsertMedium(media[size_t(wrongOnce && n != 1 ? 0 : n - 1)]);
        wrongOnce = false;
    };
    EXPECT_EQ(r.Count(), 300);
    EXPECT_EQ(r.GetMultiMode(), TMultiMode::mmSpan);
    ASSERT_GE(asked.size(), 3u);
    // The wrong label makes the reader ask again for the same disk.
    EXPECT_EQ(asked[0], asked[1]); // asked again after the wrong label
    // No disk at all: the fixed English text.
    TZipEngine none;
    // The last disk goes in, which holds the end record the reader starts from.
    drive.InsertMedium(media.back());
    none.SetZipName(set);
    // Clearing the name cancels the request for a disk.
    none.OnGetNextDisk = [](TObject*, int, std::string& name) { name.clear(); };
    try {
        none.Count();
        FAIL();
    } catch (const EUserCanceled& e) {
        // This cancel message is compared exactly.
        EXPECT_STREQ(e.what(), "User canceled loading new disk.");
    }
}

// A changed archive comment is written when the component turns to another archive.
TEST(ZipEngine, PendingCommentIsWrittenOnRename) {
    // Writes a.txt into c.zip, then sets a comment and names another archive.
    Tree t;
    const fs::path zip = t.dir / "c.zip";
    TZipEngine z;
    z.SetZipName(zip.string());
    z.SetFilesList({t.s("a.txt")});
    z.Zip();
    // The comment is only set on the engine here; nothing is written yet.
    z.SetZipComment("backup of today");
    // Turning to another archive writes the pending comment into c.zip.
    z.SetZipName((t.dir / "other.zip").string());
    TZipEngine r;
    r.SetZipName(zip.string());
    EXPECT_EQ(r.ZipComment(), "backup of today");
    // Writing the comment keeps the entries as they were.
    EXPECT_EQ(OurNames(zip), std::vector<std::string>{"a.txt"});
    ExpectPeersAccept(zip);
}

} // namespace zipengine_test
