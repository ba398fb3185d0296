// The directory walker: event order, masks, stop flag, and the Linux rules (dot
// files, case twins, FIFOs, symbolic links), checked against find(1).
#include "controls/toolkit/files/TreeScanner.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <sys/stat.h>

namespace mv {
namespace treescanner_test {

namespace fs = mvtest::fs;

// Records every event as "F <file> <size>", "D <folder>" or "E <folder>" (done).
struct Recorder {
    // Every event in arrival order, so each test can compare the whole log against one expected
    // list.
    std::vector<std::string> events;
    explicit Recorder(TTreeScanner& s) {
        // The handlers capture this, so the Recorder must stay at its address and outlive the
        // scan; copying or moving it would leave the handlers writing to the old object.
        s.OnFileFound = [this](TTreeScanner* t) {
            events.push_back("F " + t->FileFound() + " " + std::to_string(t->FileSize()));
        };
        s.OnDirectoryFound = [this](TTreeScanner* t) { events.push_back("D " + t->FileFound()); };
        s.OnDirectoryDone = [this](TTreeScanner* t) { events.push_back("E " + t->FileFound()); };
    }
};

// Creates the parent folders first so a nested path can be written in one call; size sets the byte
// count later reported as FileSize.
void Touch(const fs::path& p, size_t size = 1) {
    fs::create_directories(p.parent_path());
    mvtest::WriteFileText(p, std::string(size, 'x'));
}

TEST(TreeScanner, OrderFilesFirstThenFoldersDepthFirst) {
    mvtest::TempDir dir;
    // Folder events carry a trailing slash, so the root prefix includes one.
    const std::string r = dir.Path().string() + "/";
    Touch(dir / "b.txt", 2);
    Touch(dir / "A.txt", 3);
    Touch(dir / "c.doc", 1);
    Touch(dir / "sub2" / "z.txt", 4);
    Touch(dir / "Sub1" / "y.txt", 5);
    fs::create_directories(dir / "sub2" / "empty");
    TTreeScanner s;
    Recorder rec(s);
    s.SetInitialDirectory(dir.Path().string());
    // The mask drops c.doc. A.txt comes before b.txt and Sub1 before sub2, which matches uppercase
    // sorting ahead of lowercase by byte value.
    s.SetFileMask("*.txt");
    s.Scan();
    // Each folder's files come before its subfolders. Done events repeat the last FileFound, so
    // Sub1 ends on y.txt, and empty, sub2 and the root all end on sub2/empty/.
    const std::vector<std::string> want = {
        "D " + r,
        "F " + r + "A.txt 3",
        "F " + r + "b.txt 2",
        "D " + r + "Sub1/",
        "F " + r + "Sub1/y.txt 5",
        "E " + r + "Sub1/y.txt",
        "D " + r + "sub2/",
        "F " + r + "sub2/z.txt 4",
        "D " + r + "sub2/empty/",
        "E " + r + "sub2/empty/",
        "E " + r + "sub2/empty/",
        "E " + r + "sub2/empty/",
    };
    // OnDirectoryDone sees FileFound as the last event left it.
    EXPECT_EQ(rec.events, want);
    // The in-progress flag is clear again once Scan returns.
    EXPECT_FALSE(s.SearchInProgress());
}

TEST(TreeScanner, EmptyFolderAndNonRecursive) {
    mvtest::TempDir dir;
    const std::string r = dir.Path().string() + "/";
    {
        TTreeScanner s;
        Recorder rec(s);
        // The repeated trailing slashes collapse to one, as the expected "D " + r shows.
        s.SetInitialDirectory(r + "///");
        s.Scan();
        EXPECT_EQ(rec.events, (std::vector<std::string>{"D " + r, "E " + r}));
    }
    Touch(dir / "a" / "deep.txt");
    Touch(dir / "top.txt");
    TTreeScanner s;
    Recorder rec(s);
    s.SetInitialDirectory(dir.Path().string());
    s.SetRecursive(false);
    // An uppercase mask still matches top.txt. Without recursion the subfolder a is announced and
    // closed, but deep.txt is never reported.
    s.SetFileMask("*.TXT");
    s.Scan();
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"D " + r, "F " + r + "top.txt 1", "D " + r + "a/", "E " + r + "a/"}));
}

TEST(TreeScanner, InitialDirectoryIsNormalised) {
    EXPECT_EQ(TTreeScanner::NormalisedDirectory("/"), "/");
    EXPECT_EQ(TTreeScanner::NormalisedDirectory("/data"), "/data/");
    EXPECT_EQ(TTreeScanner::NormalisedDirectory("/data/"), "/data/");
    // Even an empty input ends in a slash; nothing else about the result is checked.
    EXPECT_EQ(TTreeScanner::NormalisedDirectory("").back(), '/');
}

TEST(TreeScanner, StopTakesEffectAtTheNextFolder) {
    mvtest::TempDir dir;
    Touch(dir / "a1.txt");
    Touch(dir / "a2.txt");
    Touch(dir / "s" / "x.txt");
    TTreeScanner s;
    int files = 0, pumps = 0;
    s.ProcessMessages = [&] { ++pumps; };
    s.OnFileFound = [&](TTreeScanner* t) {
        ++files;
        // The flag is cleared on the first file, yet a2.txt is still reported, so the stop is
        // checked only before entering the next folder.
        t->ContinueScan = false;
    };
    s.SetInitialDirectory(dir.Path().string());
    s.Scan();
    EXPECT_EQ(files, 2); // the folder's files are all reported, the subfolder is not entered
    // ProcessMessages is expected to run exactly twice in this scan.
    EXPECT_EQ(pumps, 2);
}

TEST(TreeScanner, CaseTwinsFifosAndSymlinkLoops) {
    mvtest::TempDir dir;
    const std::string r = dir.Path().string() + "/";
    Touch(dir / "a.txt", 1);
    Touch(dir / "A.txt", 2);
    Touch(dir / "real" / "f.txt", 3);
    // The named pipe matches the default mask, yet it must not appear among the file events;
    // ASSERT ends the test if it can't be made.
    ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    // This link points back at the root. No file under real/loop may be reported, so directory
    // links are not descended.
    fs::create_directory_symlink(dir.Path(), dir / "real" / "loop");
    fs::create_symlink(dir / "real" / "f.txt", dir / "link.txt");
    TTreeScanner s;
    Recorder rec(s);
    s.SetInitialDirectory(dir.Path().string());
    s.Scan();
    std::vector<std::string> files;
    for (const auto& e : rec.events)
        if (e[0] == 'F') files.push_back(e);
    // Case twins are two separate files. link.txt reports its target's size of 3, and pipe.txt is
    // absent.
    EXPECT_EQ(files, (std::vector<std::string>{"F " + r + "A.txt 2", "F " + r + "a.txt 1",
                                               "F " + r + "link.txt 3", "F " + r + "real/f.txt 3"}));
}

TEST(TreeScanner, FindsTheSameFilesAsFindWithDotFiles) {
    mvtest::TempDir dir;
    Touch(dir / ".hidden");
    Touch(dir / "v.txt");
    Touch(dir / ".cfg" / "x");
    Touch(dir / ".cfg" / ".deeper" / ".y");
    Touch(dir / "d" / ".e" / "f" / "g.bin");
    Touch(dir / "d" / "noext");
    fs::create_directories(dir / ".emptydot");
    TTreeScanner s;
    std::vector<std::string> ours;
    s.OnFileFound = [&](TTreeScanner* t) { ours.push_back(t->FileFound()); };
    s.SetInitialDirectory(dir.Path().string());
    // The expected count of 6 includes noext and .hidden, so "*.*" also matches names without an
    // extension, and dot folders are entered.
    s.SetFileMask("*.*");
    s.Scan();
    const auto run = mvtest::Run("find " + mvtest::Quote(dir.Path().string()) + " -type f");
    ASSERT_EQ(run.exitCode, 0);
    std::vector<std::string> theirs;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) theirs.push_back(line);
    // Sorting both lists makes the comparison independent of each tool's walk order.
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours.size(), 6u);
    EXPECT_EQ(ours, theirs);
}

} // namespace treescanner_test
} // namespace mv
