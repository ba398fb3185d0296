// The zip writer's fault table (no space, read error, failed rename, cancel) run
// against the CAB writer updating a cabinet, through the fake file system: the
// old cabinet stays byte-identical, no temporary file is left beside it, the
// sources stay, and cabextract still takes the old cabinet. A temporary folder
// that is missing or full is named as such.
#include "archive/writers/CabWriter.h"

#include "platform/FakeFileSystem.h"
#include "resources/ArcErrorTexts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <thread>

using namespace mv;
using namespace mvtest;

namespace {

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) out.insert(fs::relative(e.path(), dir).string());
    return out;
}

// One update of the cabinet with every file of src; the error number it ended with.
int Update(const fs::path& cab, const fs::path& src, const std::function<void(TMakeCAB&)>& setup = {}) {
    TMakeCAB c;
    c.SetArchiveFile(cab.string());
    c.SetCompressMethod(TCompressMethod::cmMsZip);
    c.SetSwitch(TSwitch::swAdd);
    c.SetTempDir(cab.parent_path().string());
    c.FileSpecList().push_back((src / "*").string());
    c.OnReplaceFile = [](TObject*, const std::string&, const std::string&, TDateTime, TDateTime, int64_t,
                         int64_t, int, int, bool& replace) { replace = true; };
    if (setup) setup(c);
    c.Compress();
    return c.LastError();
}

} // namespace

TEST(CabWriterFaults, FailuresKeepTheOldCabinet) {
    MV_REQUIRE_TOOL("cabextract");
    TempDir t;
    fs::create_directories(t / "old");
    WriteFileBytes(t / "old" / "one.txt", TextBytes(50000, 1));
    WriteFileBytes(t / "old" / "two.bin", RandomBytes(30000, 2));
    const fs::path cab = t / "a.cab";
    ASSERT_EQ(Update(cab, t / "old"), 0);
    const auto old = ReadFileBytes(cab);
    fs::create_directories(t / "new");
    WriteFileBytes(t / "new" / "three.txt", TextBytes(200000, 3));
    WriteFileBytes(t / "new" / "four.bin", RandomBytes(100000, 4));
    const auto names = Names(t.Path());

    struct Fault {
        const char* what;
        std::function<void(platform::FakeFileSystem&, TMakeCAB&)> arm;
    };
    const std::vector<Fault> faults = {
        {"no space", [](platform::FakeFileSystem& f, TMakeCAB&) { f.FailWritesAfter(60000); }},
        {"read error", [](platform::FakeFileSystem& f, TMakeCAB&) { f.FailReadsAfter(150000); }},
        {"read error of the old cabinet",
         [&](platform::FakeFileSystem& f, TMakeCAB&) { f.FailReadsOf(cab.string(), old.size() / 2); }},
        {"failed rename", [](platform::FakeFileSystem& f, TMakeCAB&) { f.FailRenames(true); }},
        {"cancel",
         [](platform::FakeFileSystem&, TMakeCAB& c) {
             c.OnProgress = [&c](TObject*, uint8_t byFile, uint8_t) {
                 if (byFile > 0) c.SetCancel(true);
             };
         }},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        int error = 0;
        {
            platform::FakeFileSystem fake;
            platform::ScopedFileSystem use(fake);
            error = Update(cab, t / "new", [&](TMakeCAB& c) { f.arm(fake, c); });
            fake.ClearFaults();
        }
        EXPECT_NE(error, 0);
        // A full disk is said as such, not as the cabinet library's numbers.
        if (std::string(f.what) == "no space") {
            EXPECT_EQ(error, arcerr::DiskFull);
        }
        EXPECT_EQ(ReadFileBytes(cab), old);
        EXPECT_EQ(Names(t.Path()), names);
    }
    auto r = mvtest::Run("cabextract -t " + Quote(cab.string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Without a fault the same update goes through.
    EXPECT_EQ(Update(cab, t / "new"), 0);
    EXPECT_NE(ReadFileBytes(cab), old);
}

// A stored name longer than a cabinet holds (255 bytes) is refused with the
// limit (25244), as the LHA writer does; the other files are stored.
TEST(CabWriterFaults, LongNamesAreRefusedWithTheLimit) {
    TempDir t;
    const fs::path cab = t / "new.cab";
    WriteFileBytes(t / "long" / std::string(150, 'a') / std::string(150, 'b'), TextBytes(100, 6));
    WriteFileBytes(t / "long" / "short.txt", TextBytes(100, 7));
    struct Report {
        std::string extra;
        int code;
    };
    std::vector<Report> reports;
    TMakeCAB c;
    c.SetArchiveFile(cab.string());
    c.SetSwitch(TSwitch::swAdd);
    c.SetRecurseDirs(true);
    c.SetTempDir(t.Path().string());
    c.FileSpecList().push_back((t / "long" / "*").string());
    c.OnError = [&](TObject*, const std::string&, const std::string& extra, const std::string&, int code) {
        reports.push_back({extra, code});
    };
    EXPECT_EQ(c.Compress(), 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, arcerr::NameTooLong);
    EXPECT_EQ(reports[0].extra, "255 bytes");
    EXPECT_TRUE(fs::exists(cab));
}

// The CAB writer's work files (the data blocks of the cabinet being made) have
// no name in the temporary folder: an add stopped by SIGTERM, SIGINT or
// SIGKILL while it writes them leaves nothing there, nor beside the archive.
TEST(CabWriterFaults, StoppedAddLeavesNoWorkFiles) {
    TempDir t;
    // A large input (sparse) keeps the run busy long enough to be stopped.
    WriteFileBytes(t / "src" / "large.bin", TextBytes(1000, 8));
    fs::resize_file(t / "src" / "large.bin", 1500ull << 20);
    for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(sig);
        const fs::path tmp = t / ("tmp" + std::to_string(sig));
        const fs::path out = t / ("out" + std::to_string(sig));
        fs::create_directories(tmp);
        fs::create_directories(out);
        // The child takes the signal's default action even where this process
        // was started with it ignored (a background job ignores SIGINT).
        struct sigaction plain = {}, old = {};
        plain.sa_handler = SIG_DFL;
        ::sigaction(sig == SIGKILL ? SIGTERM : sig, &plain, &old);
        const pid_t pid = mvtest::Spawn({MvarcPath(), "add", (out / "x.cab").string(), "-t", "cab",
                                         (t / "src" / "large.bin").string()},
                                        {"TMPDIR=" + tmp.string()}, (t / "log").string());
        ::sigaction(sig == SIGKILL ? SIGTERM : sig, &old, nullptr);
        ASSERT_GT(pid, 0);
        // Stopped once it holds a file in the temporary folder open.
        const std::string prefix = fs::canonical(tmp).string() + "/";
        bool working = false;
        while (!working) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) break; // ended before
            std::error_code ec;
            for (auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
                std::error_code lec;
                const std::string target = fs::read_symlink(fd.path(), lec).string();
                if (!lec && target.rfind(prefix, 0) == 0) working = true;
            }
            if (!working) std::this_thread::yield();
        }
        const auto log = ReadFileBytes(t / "log");
        ASSERT_TRUE(working) << std::string(log.begin(), log.end());
        ASSERT_EQ(::kill(pid, sig), 0);
        EXPECT_NE(mvtest::WaitFor(pid, 120), 0);
        EXPECT_TRUE(fs::is_empty(tmp)) << Names(tmp).size();
        EXPECT_TRUE(fs::is_empty(out)) << Names(out).size();
    }
}

// A temporary folder that is missing, or whose disk is full (a small file system
// of the test's own, in a mount namespace of its own), is said so with the
// folder's path, never as the library's numbers nor as a full disk of the
// archive, which had room; a new cabinet is not made and an old one stays whole.
TEST(CabWriterFaults, AMissingOrFullTemporaryFolderIsNamed) {
    TempDir t;
    WriteFileBytes(t / "src" / "big.bin", RandomBytes(400000, 7));
    WriteFileText(t / "src" / "small.txt", "small\n");
    const fs::path old = t / "old.cab";
    ASSERT_EQ(mvtest::Run(Quote(MvarcPath()) + " add " + Quote(old.string()) + " -t cab " +
                          Quote((t / "src" / "small.txt").string()))
                  .exitCode,
              0);
    const auto oldBytes = ReadFileBytes(old);
    const fs::path missing = t / "no such folder";
    const fs::path small = t / "small disk";
    fs::create_directories(small);
    struct Row {
        const char* what;
        fs::path folder;
        int error;
        bool fullDisk; // the folder is a small file system, filled by the run
    };
    for (const Row& row : {Row{"missing", missing, arcerr::TempFolderMissing, false},
                           Row{"full", small, arcerr::DiskFull, true}}) {
        if (row.fullDisk && mvtest::Run("unshare -rm true").exitCode != 0)
            GTEST_SKIP() << "no mount namespace for a small disk here";
        for (const bool update : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (update ? ", updating a cabinet" : ", a new cabinet"));
            const fs::path cab = update ? old : t / "new.cab";
            std::string command = "TMPDIR=" + Quote(row.folder.string()) + " " + Quote(MvarcPath()) + " add " +
                                  Quote(cab.string()) + " -t cab " + Quote((t / "src" / "big.bin").string());
            if (row.fullDisk)
                command = "unshare -rm sh -c " +
                          Quote("mount -t tmpfs -o size=64k tmpfs " + Quote(row.folder.string()) + " && " + command);
            const auto r = mvtest::Run(command);
            EXPECT_NE(r.exitCode, 0) << r.output;
            EXPECT_NE(r.output.find("error " + std::to_string(row.error) + ": " + ArcErrorText(row.error) + " (" +
                                    row.folder.string() + ")"),
                      std::string::npos)
                << r.output;
            EXPECT_EQ(r.output.find(cab.string()), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("Cabinet error"), std::string::npos) << r.output;
            if (update) {
                EXPECT_EQ(ReadFileBytes(old), oldBytes);
            } else {
                EXPECT_FALSE(fs::exists(cab));
            }
        }
    }
}
