// The zip writer component's run as a caller sees it: the events of a run
// (OnZipComplete, OnDisposeFile, OnUpdate, OnProcuraPath), which files a list
// takes (ExcludeList, the "|" and ">" prefixes of masks), the order of the
// directory in each sort mode, the deflate level bits, and DestDir's "?".
#include "zipwriter/ZipEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace mv;
using mvtest::Quote;
namespace fs = std::filesystem;

// A source tree in a temporary folder: src holds a.txt (20000 text bytes), b.bin (3000 random
// bytes) and sub/c.txt, so a recursive run sees two folder levels and a flat one sees only the top
// two files.
struct Tree {
    mvtest::TempDir dir;
    fs::path src() const { return dir / "src"; }
    Tree() {
        fs::create_directories(src() / "sub");
        mvtest::WriteFileBytes(src() / "a.txt", mvtest::TextBytes(20000, 1));
        mvtest::WriteFileBytes(src() / "b.bin", mvtest::RandomBytes(3000, 2));
        mvtest::WriteFileBytes(src() / "sub" / "c.txt", mvtest::TextBytes(3000, 3));
    }
    // The whole path of a file under src, as a string; the FilesList lines of these tests take
    // this form.
    std::string s(const std::string& n) const { return (src() / n).string(); }
};

// A fresh component reads the archive's directory once ZipName is set; the stored names go into a
// set, so the checks ignore the directory's order.
std::set<std::string> Names(const fs::path& zip) {
    TZipEngine z;
    z.SetZipName(zip.string());
    std::set<std::string> out;
    for (int i = 0; i < z.Count(); ++i) out.insert(z.Entry(i).FullName());
    return out;
}

} // namespace

TEST(ZipEngineEvents, CompleteDisposeUpdateAndProcuraPath) {
    Tree t;
    const fs::path zip = t.dir / "e.zip";
    {
        TZipEngine z;
        z.SetZipName(zip.string());
        z.SetRootDir(t.src().string());
        z.SetFilesList({t.s("a.txt"), t.s("b.bin"), t.s("sub/c.txt")});
        // With Dispose on, each source is deleted after it is stored, unless the OnDisposeFile
        // handler sets skip.
        z.SetDispose(true);
        std::vector<std::string> asked;
        // The handler gets the whole source name; keeping only the file name lets the check below
        // ignore the temporary folder.
        z.OnDisposeFile = [&](TObject*, const std::string& name, bool& skip) {
            asked.push_back(fs::path(name).filename().string());
            skip = name.ends_with("b.bin");
        };
        int completed = -1;
        z.OnZipComplete = [&](TObject*, int count) { completed = count; };
        // Zip returns the number of files stored, and OnZipComplete receives the same count.
        EXPECT_EQ(z.Zip(), 3);
        EXPECT_EQ(completed, 3);
        // Compared as sets, so the test does not depend on the order in which the handler is
        // asked.
        EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()),
                  (std::set<std::string>{"a.txt", "b.bin", "c.txt"}));
        // Disposed sources are gone, the one the handler kept stays.
        EXPECT_FALSE(fs::exists(t.src() / "a.txt"));
        EXPECT_TRUE(fs::exists(t.src() / "b.bin"));
        EXPECT_FALSE(fs::exists(t.src() / "sub" / "c.txt"));
    }
    // An update: b.bin is newer than its entry (replaced, action 0); a.txt is
    // older than its entry (it stays, action 1); n.txt matches no entry by its own
    // name, but the handler of OnProcuraPath names c.txt for it, which it replaces.
    mvtest::WriteFileBytes(t.src() / "b.bin", mvtest::RandomBytes(4000, 5));
    mvtest::WriteFileText(t.src() / "a.txt", "old\n");
    mvtest::WriteFileText(t.src() / "n.txt", "new\n");
    // Times are set relative to now, so the comparison with the stored entry times holds whenever
    // the test runs: an hour ahead for b.bin and n.txt, two days back for a.txt.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(t.src() / "b.bin", now + std::chrono::hours(1));
    fs::last_write_time(t.src() / "n.txt", now + std::chrono::hours(1));
    fs::last_write_time(t.src() / "a.txt", now - std::chrono::hours(48));
    // A second component on the same archive, so the update works against the directory written
    // above.
    TZipEngine u;
    u.SetZipName(zip.string());
    u.SetZipAction(TZipAction::zaUpdate);
    u.SetFilesList({t.s("a.txt"), t.s("b.bin"), t.s("n.txt")});
    std::vector<std::pair<int, std::string>> updates;
    // The index is checked against Count before Entry is read, so an index outside the directory
    // shows as "?" instead of a name.
    u.OnUpdate = [&](TObject*, TUpdateAction action, int index) {
        updates.emplace_back(action, index >= 0 && index < u.Count() ? u.Entry(index).FullName() : "?");
    };
    std::vector<std::pair<std::string, std::string>> searched;
    // The handler sees the whole source name and the stored name it would get; rewriting candidate
    // makes n.txt meet the entry c.txt.
    u.OnProcuraPath = [&](TObject*, const std::string& name, std::string& candidate) {
        searched.emplace_back(name, candidate);
        if (name == t.s("n.txt")) candidate = "c.txt";
    };
    int completed = -1;
    u.OnZipComplete = [&](TObject*, int count) { completed = count; };
    // Two files are stored: b.bin, and n.txt in c.txt's place; a.txt is kept because it is older,
    // and it does not count.
    EXPECT_EQ(u.Zip(), 2);
    EXPECT_EQ(completed, 2);
    // The events come in FilesList order, each with the entry its line met: a.txt kept (1), b.bin
    // replaced (0), and c.txt replaced through the name the handler gave (0).
    EXPECT_EQ(updates, (std::vector<std::pair<int, std::string>>{{1, "a.txt"}, {0, "b.bin"}, {0, "c.txt"}}));
    // Each line once, by its whole name, with the stored name it would take.
    EXPECT_EQ(searched, (std::vector<std::pair<std::string, std::string>>{
                            {t.s("a.txt"), "a.txt"}, {t.s("b.bin"), "b.bin"}, {t.s("n.txt"), "n.txt"}}));
    // c.txt is gone, because the replacement is stored under n.txt's own name.
    EXPECT_EQ(Names(zip), (std::set<std::string>{"a.txt", "b.bin", "n.txt"}));
}

TEST(ZipEngineLists, ExcludeListAndMaskPrefixes) {
    Tree t;
    // One run per case. A "|" before a mask turns recursion off even with Recurse set, and ">"
    // turns it on even without it.
    struct {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> exclude;
        bool recurse;
        std::set<std::string> stored;
    } cases[] = {
        {"mask, recursion", {"*.txt"}, {}, true, {"a.txt", "sub/c.txt"}},
        {"'|' turns recursion off", {"|*.txt"}, {}, true, {"a.txt"}},
        {"'>' turns it on", {">*.txt"}, {}, false, {"a.txt", "sub/c.txt"}},
        {"excluded by name", {"*.*"}, {"*.bin"}, true, {"a.txt", "sub/c.txt"}},
        {"excluded by path", {"*.*"}, {"*/sub/*"}, true, {"a.txt", "b.bin"}},
        {"a listed file excluded", {"a.txt", "b.bin"}, {"a.*"}, false, {"b.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path zip = t.dir / "l.zip";
        // Removed first, so each case builds a new archive instead of adding to the last one.
        fs::remove(zip);
        TZipEngine z;
        z.SetZipName(zip.string());
        z.SetRootDir(t.src().string());
        // Paths are stored relative to RootDir, so the file in sub is stored as "sub/c.txt".
        z.SetStorePaths(true);
        z.SetRelativePaths(true);
        z.SetRecurse(c.recurse);
        z.SetFilesList(c.files);
        z.SetExcludeList(c.exclude);
        z.Zip();
        EXPECT_EQ(Names(zip), c.stored);
    }
}

TEST(ZipEngineDirectory, SevenSortModes) {
    mvtest::TempDir dir;
    const fs::path zip = dir / "s.zip";
    // Three entries that every mode orders differently: names, folders, dates,
    // packed and unpacked sizes and rates all disagree.
    const std::string script = R"(import zipfile, random
r = random.Random(7)
z = zipfile.ZipFile(')" + zip.string() + R"(', 'w')
def add(name, date, data, method):
    i = zipfile.ZipInfo(name, date)
    i.compress_type = method
    z.writestr(i, data)
add('m/b.txt', (2010, 1, 1, 0, 0, 0), b'abc' * 1500, zipfile.ZIP_DEFLATED)
add('a/c.bin', (2015, 1, 1, 0, 0, 0), bytes(r.getrandbits(8) for _ in range(1000)), zipfile.ZIP_STORED)
add('m/a.dat', (2005, 1, 1, 0, 0, 0), bytes(r.getrandbits(8) for _ in range(1500)) + bytes(1500), zipfile.ZIP_DEFLATED)
z.close()
)";
    mvtest::WriteFileText(dir / "make.py", script);
    // The archive comes from Python's zipfile, which sets each entry's date and method exactly;
    // without python3 the assert ends the test.
    auto made = mvtest::Run("python3 " + Quote((dir / "make.py").string()));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    using V = std::vector<std::string>;
    // Unpacked sizes are 4500 for m/b.txt, 3000 for m/a.dat and 1000 for a/c.bin. The expected
    // orders put the newest date and the largest sizes first. m/a.dat's 1500 random bytes keep its
    // packed size above a/c.bin's 1000 stored bytes, and by rate the stored a/c.bin comes first.
    struct {
        TZipSortMode mode;
        V order;
    } cases[] = {
        {TZipSortMode::ByNone, V{"m/b.txt", "a/c.bin", "m/a.dat"}},
        {TZipSortMode::ByName, V{"a/c.bin", "m/a.dat", "m/b.txt"}},
        {TZipSortMode::ByFileName, V{"m/a.dat", "m/b.txt", "a/c.bin"}},
        {TZipSortMode::ByDirectoryName, V{"a/c.bin", "m/a.dat", "m/b.txt"}}, // a tie: the later entry first
        {TZipSortMode::ByDate, V{"a/c.bin", "m/b.txt", "m/a.dat"}},
        {TZipSortMode::ByCompressedSize, V{"m/a.dat", "a/c.bin", "m/b.txt"}},
        {TZipSortMode::ByUnCompressedSize, V{"m/b.txt", "m/a.dat", "a/c.bin"}},
        {TZipSortMode::ByRate, V{"a/c.bin", "m/a.dat", "m/b.txt"}},
    };
    // One component serves every mode: SetSortMode alone changes the order in which Entry(i)
    // returns the entries.
    TZipEngine z;
    z.SetZipName(zip.string());
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        z.SetSortMode(c.mode);
        V got;
        for (int i = 0; i < z.Count(); ++i) got.push_back(z.Entry(i).FullName());
        EXPECT_EQ(got, c.order);
    }
}

TEST(ZipEngineDirectory, DeflateLevelBitsInTheFlags) {
    Tree t;
    struct {
        int level;
        uint16_t bits; // general-purpose flag bits 1 and 2
    } cases[] = {{1, 0x0004}, {2, 0x0004}, {3, 0}, {6, 0}, {7, 0}, {8, 0x0002}, {9, 0x0002}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const fs::path zip = t.dir / "d.zip";
        fs::remove(zip);
        TZipEngine z;
        z.SetZipName(zip.string());
        z.SetPackLevel(c.level);
        z.SetFilesList({t.s("a.txt")});
        ASSERT_EQ(z.Zip(), 1);
        const auto bytes = mvtest::ReadFileBytes(zip);
        // 30 bytes is the fixed part of a local file header, which starts the file here.
        ASSERT_GT(bytes.size(), 30u);
        // Local header fields are little-endian: the method is at offset 8 (8 means deflate) and
        // the flags are at offset 6.
        EXPECT_EQ(bytes[8] | bytes[9] << 8, 8); // deflated
        EXPECT_EQ((bytes[6] | bytes[7] << 8) & 0x0006, c.bits);
        // A fresh component must read the same bits back through its directory.
        TZipEngine r;
        r.SetZipName(zip.string());
        ASSERT_EQ(r.Count(), 1);
        EXPECT_EQ(r.Entry(0).Flags & 0x0006, c.bits);
    }
}

TEST(ZipEngineDirectory, DestDirAsksForAFolderOnQuestionMark) {
    mvtest::TempDir dir;
    TZipEngine z;
    // The trailing separator is dropped even though the folder does not exist.
    z.SetDestDir((dir / "out/").string());
    EXPECT_EQ(z.DestDir(), (dir / "out").string()); // the final separator goes
    std::string started;
    // ChooseFolder gets the folder to start from and returns the chosen one.
    z.Ui.ChooseFolder = [&](const std::string& start) {
        started = start;
        return (dir / "chosen/").string();
    };
    z.SetDestDir("?");
    EXPECT_EQ(started, "."); // the stored folder does not exist: the current one
    // The chosen folder also loses its trailing separator.
    EXPECT_EQ(z.DestDir(), (dir / "chosen").string());
    z.Ui.ChooseFolder = [&](const std::string& start) {
        started = start;
        // An empty answer counts as a cancel.
        return std::string();
    };
    // The stored folder now exists, so it is the start offered next.
    fs::create_directories(dir / "chosen");
    // A cancel throws EUserCanceled and leaves DestDir as it was.
    EXPECT_THROW(z.SetDestDir("?"), EUserCanceled);
    EXPECT_EQ(started, (dir / "chosen").string());
    EXPECT_EQ(z.DestDir(), (dir / "chosen").string());
}

// Entry comments: read from the directory, changed, written when the component
// moves to another archive, and kept by an update.
TEST(ZipEngineDirectory, EntryComments) {
    Tree t;
    const fs::path zip = t.dir / "c.zip";
    {
        TZipEngine z;
        z.SetZipName(zip.string());
        z.SetFilesList({t.s("a.txt"), t.s("b.bin")});
        ASSERT_EQ(z.Zip(), 2);
        // Sorted by name, so index 0 is a.txt when the comment is set.
        z.SetSortMode(TZipSortMode::ByName);
        z.SetFileComment(0, "first note");
        z.SetZipName((t.dir / "other.zip").string()); // the pending comment is written
    }
    auto comments = [&] {
        // Each call opens the archive anew, so only what reached the disk shows.
        TZipEngine r;
        r.SetZipName(zip.string());
        r.SetSortMode(TZipSortMode::ByName);
        std::vector<std::string> out;
        for (int i = 0; i < r.Count(); ++i) out.push_back(r.Entry(i).FullName() + "=" + r.GetFileComment(i));
        return out;
    };
    EXPECT_EQ(comments(), (std::vector<std::string>{"a.txt=first note", "b.bin="}));
    if (mvtest::RequireTool("unzip")) {
        // zipinfo -v prints each entry's comment, so the text must sit in the archive's directory
        // where other tools read it.
        auto r = mvtest::Run("unzip -z " + Quote(zip.string()) + " >/dev/null && zipinfo -v " + Quote(zip.string()));
        EXPECT_NE(r.output.find("first note"), std::string::npos) << r.output;
    }
    // An update that replaces the other entry keeps the comment.
    mvtest::WriteFileBytes(t.src() / "b.bin", mvtest::RandomBytes(500, 9));
    TZipEngine u;
    u.SetZipName(zip.string());
    // zaReplace stores b.bin again, while a.txt's entry, comment included, must come through
    // untouched.
    u.SetZipAction(TZipAction::zaReplace);
    u.SetFilesList({t.s("b.bin")});
    EXPECT_EQ(u.Zip(), 1);
    EXPECT_EQ(comments(), (std::vector<std::string>{"a.txt=first note", "b.bin="}));
}

// Linux keeps "Pod/one.pod" and "pod/one.pod" apart, and so does every way a
// line of FilesList or ExcludeList that names a file meets an entry: a line naming
// one must never delete, replace or freshen the other. A mask ("pod/*.pod")
// ignores case, as the masks of files to add do.
TEST(ZipEngineLists, NamesMatchWithLetterCase) {
    mvtest::TempDir dir;
    const fs::path src = dir / "src", zip = dir / "p.zip";
    fs::create_directories(src / "Pod");
    fs::create_directories(src / "pod");
    mvtest::WriteFileText(src / "Pod" / "one.pod", "upper\n");
    mvtest::WriteFileText(src / "pod" / "one.pod", "lower\n");
    // Settings shared by every run below: the same archive and root, with paths stored relative to
    // src, so the files are stored as "Pod/one.pod" and "pod/one.pod".
    auto engine = [&](TZipEngine& z) {
        z.SetZipName(zip.string());
        z.SetRootDir(src.string());
        z.SetStorePaths(true);
        z.SetRelativePaths(true);
    };
    // Maps each stored name to its CRC-32; the map's exact keys keep the two entries apart and
    // show whether one was rewritten.
    auto crcs = [&] {
        TZipEngine z;
        z.SetZipName(zip.string());
        std::map<std::string, uint32_t> out;
        for (int i = 0; i < z.Count(); ++i) out[z.Entry(i).FullName()] = z.Entry(i).Crc32;
        return out;
    };
    // Rebuilds the archive with both entries. An ASSERT inside this lambda returns only from the
    // lambda, but still fails the test.
    auto build = [&] {
        fs::remove(zip);
        TZipEngine z;
        engine(z);
        z.SetFilesList({(src / "Pod" / "one.pod").string(), (src / "pod" / "one.pod").string()});
        ASSERT_EQ(z.Zip(), 2);
    };
    const std::string lower = (src / "pod" / "one.pod").string();
    for (const auto& [exclude, left] : std::vector<std::pair<std::string, std::set<std::string>>>{
             {(src / "Pod" / "one.pod").string(), {"pod/one.pod"}},
             {"*/POD/one.*", {}},
         }) {
        SCOPED_TRACE("exclude list " + exclude);
        fs::remove(zip);
        TZipEngine z;
        engine(z);
        z.SetRecurse(true);
        z.SetFilesList({"*.pod"});
        z.SetExcludeList({exclude});
        z.Zip();
        std::set<std::string> stored;
        for (const auto& [name, crc] : crcs()) stored.insert(name);
        EXPECT_EQ(stored, left);
    }
    // The exact name deletes only the lower-case entry, while both masks, in either case, delete
    // both entries.
    for (const std::string line : {"pod/one.pod", "pod/*.pod", "POD/*.POD"}) {
        SCOPED_TRACE("delete " + line);
        build();
        // Comparing this CRC afterwards shows that the upper-case entry was left as it was.
        const uint32_t upper = crcs().at("Pod/one.pod");
        TZipEngine z;
        engine(z);
        z.SetFilesList({line});
        // For DeleteEntries, the FilesList lines name entries in the archive.
        EXPECT_NO_THROW(z.DeleteEntries());
        if (line == "pod/one.pod")
            EXPECT_EQ(crcs(), (std::map<std::string, uint32_t>{{"Pod/one.pod", upper}}));
        else
            EXPECT_TRUE(crcs().empty()) << "a mask takes both";
    }
    {
        SCOPED_TRACE("update");
        build();
        const auto before = crcs();
        mvtest::WriteFileText(lower, "lower, changed\n");
        TZipEngine z;
        engine(z);
        z.SetZipAction(TZipAction::zaReplace);
        // Under zaReplace, this whole source name must meet pod/one.pod only.
        z.SetFilesList({lower});
        EXPECT_NO_THROW(EXPECT_EQ(z.Zip(), 1));
        const auto after = crcs();
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after.at("Pod/one.pod"), before.at("Pod/one.pod"));
        EXPECT_NE(after.at("pod/one.pod"), before.at("pod/one.pod"));
        // The old text is restored so the later steps start from the same file.
        mvtest::WriteFileText(lower, "lower\n");
    }
    {
        SCOPED_TRACE("freshen");
        // An archive holding only Pod/one.pod, so no entry has the lower-case name.
        fs::remove(zip);
        {
            TZipEngine z;
            engine(z);
            z.SetFilesList({(src / "Pod" / "one.pod").string()});
            ASSERT_EQ(z.Zip(), 1);
        }
        TZipEngine z;
        engine(z);
        z.Count(); // freshening looks in the directory the component holds
        // The lower-case file is made newer. Freshening replaces only existing entries, so
        // Pod/one.pod must not be taken for it, and nothing is stored.
        fs::last_write_time(lower, fs::file_time_type::clock::now() + std::chrono::hours(1));
        z.SetZipAction(TZipAction::zaFreshen);
        z.SetFilesList({lower});
        EXPECT_EQ(z.Zip(), 0);
        EXPECT_EQ(crcs().size(), 1u);
    }
}
