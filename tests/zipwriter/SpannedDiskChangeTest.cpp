// A set spanned over removable disks as real sticks behave: sticks that show no ids
// or equal ones (no udev links, cloned sticks) are told apart by the part written on
// them, a disk answered without being changed is asked for again untouched, a disk
// that fills before its free space said so goes on on the next one, nothing is held
// open on a disk while it is to be changed, and a cancelled run takes back its
// part only where it is still its own.
#include "zipwriter/ZipEngine.h"

#include "platform/FakeFileSystem.h"
#include "tests/support/NoFilesOpenUnder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

using namespace mv;
using mvtest::Quote;
namespace fs = std::filesystem;
using Ids = platform::FakeDrive::Ids;

const char* IdsName(Ids ids) {
    return ids == Ids::Own ? "own ids" : ids == Ids::Empty ? "no ids" : "equal ids";
}

using Sources = std::map<std::string, std::vector<uint8_t>>;

// Writes the files in dir/src and answers their paths.
std::vector<std::string> WriteSources(const mvtest::TempDir& dir, const Sources& files) {
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : files) {
        mvtest::WriteFileBytes(dir / "src" / name, bytes);
        paths.push_back((dir / "src" / name).string());
    }
    return paths;
}

// Copies the part of each disk, in order, out as set.z01 ... set.zip into out, and
// checks the set: the component lists it from the disks, our own reader extracts
// every file byte for byte from the copies, and the peers join and test them.
void CheckSet(platform::FakeDrive& drive, const std::vector<int>& media, const mvtest::TempDir& dir,
              const std::string& set, const fs::path& out, const Sources& files) {
    fs::create_directories(out);
    for (size_t m = 0; m < media.size(); ++m) {
        ASSERT_TRUE(drive.InsertMedium(media[m]));
        char ext[32];
        std::snprintf(ext, sizeof ext, ".z%02zu", m + 1);
        const std::string copy = m + 1 == media.size() ? std::string("set.zip") : "set" + std::string(ext);
        ASSERT_TRUE(fs::exists(set)) << "no part on disk " << m + 1;
        fs::copy_file(set, out / copy);
    }
    {
        TZipEngine r;
        r.SetZipName(set);
        r.OnGetNextDisk = [&](TObject*, int n, std::string&) { drive.InsertMedium(media[size_t(n - 1)]); };
        EXPECT_EQ(r.Count(), int(files.size()));
    }
    const auto ours = mvtest::Run(Quote(mvtest::MvarcPath()) + " extract " +
                                  Quote((out / "set.zip").string()) + " " + Quote((out / "ours").string()));
    EXPECT_EQ(ours.exitCode, 0) << ours.output;
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(fs::exists(out / "ours" / name)) << name << "\n" << ours.output;
        EXPECT_TRUE(mvtest::ReadFileBytes(out / "ours" / name) == bytes) << name;
    }
    (void)dir;
    MV_REQUIRE_TOOL("zip");
    MV_REQUIRE_TOOL("unzip");
    MV_REQUIRE_TOOL("7z");
    const auto joined = mvtest::Run("zip -s 0 set.zip --out joined.zip", out);
    ASSERT_EQ(joined.exitCode, 0) << joined.output;
    const auto tested = mvtest::Run("unzip -t joined.zip", out);
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
    const auto seven = mvtest::Run("7z t set.zip", out);
    EXPECT_EQ(seven.exitCode, 0) << seven.output;
}

// The component holds nothing on the disk while it is to be changed: no file through
// the file system, no descriptor of the process under the drive's root.
void ExpectDiskFree(const platform::FakeDrive& drive) {
    EXPECT_TRUE(drive.Holders().empty()) << drive.Holders().front();
    const std::vector<std::string> open = mvtest::OpenFilesUnder(drive.Root());
    EXPECT_TRUE(open.empty()) << open.front();
}

} // namespace

// Whatever ids the sticks show (their own, none, all equal), the disk just written is
// never taken for the next: answered without a change, it stays untouched and is asked
// for again; a new stick is taken at once. The set reads back and passes the peers.
TEST(ZipEngineSpannedDisks, DisksWithoutOrWithEqualIdsAreToldApartByTheirParts) {
    for (const Ids ids : {Ids::Own, Ids::Empty, Ids::Same}) {
        for (const bool unchangedFirst : {true, false}) {
            SCOPED_TRACE(std::string(IdsName(ids)) +
                         (unchangedFirst ? ", answered first without a change" : ", changed at once"));
            mvtest::TempDir dir;
            const Sources files = {{"a.bin", mvtest::RandomBytes(70000, 1)},
                                   {"b.txt", mvtest::TextBytes(90000, 2)},
                                   {"c.bin", mvtest::RandomBytes(120000, 3)}};
            const std::vector<std::string> paths = WriteSources(dir, files);
            platform::FakeFileSystem fake;
            platform::ScopedFileSystem use(fake);
            auto& drive =
                fake.AddDrive((dir / "stick").string(), 100000, platform::DriveKind::Removable, "", 1);
            drive.SetIdsShown(ids);
            const std::string set = (dir / "stick" / "set.zip").string();
            std::vector<int> media = {drive.CurrentMedium()};
            std::vector<int> asked;
            std::map<int, std::vector<uint8_t>> seen; // the part in the drive at the first question
            TZipEngine z;
            z.SetZipName(set);
            z.SetMultiMode(TMultiMode::mmSpan);
            z.SetStorePaths(false);
            z.OnGetNextDisk = [&](TObject*, int n, std::string&) {
                asked.push_back(n);
                ExpectDiskFree(drive);
                if (unchangedFirst && !seen.count(n)) {
                    seen[n] = mvtest::ReadFileBytes(set); // "OK" with the same stick in
                    return;
                }
                if (seen.count(n)) {
                    EXPECT_TRUE(mvtest::ReadFileBytes(set) == seen[n]) << "disk " << n - 1 << " touched";
                }
                const int medium = drive.SwapMedium("", 100 + uint32_t(n));
                ASSERT_GE(medium, 0);
                media.push_back(medium);
            };
            z.SetFilesList(paths);
            ASSERT_EQ(z.Zip(), 3);
            ASSERT_GE(media.size(), 3u);
            std::vector<int> expected;
            for (int n = 2; n <= int(media.size()); ++n) {
                expected.push_back(n);
                if (unchangedFirst) expected.push_back(n);
            }
            EXPECT_EQ(asked, expected);
            EXPECT_EQ(drive.BusyRefusals(), 0);
            CheckSet(drive, media, dir, set, dir / "out", files);
        }
    }
}

// A disk that fills before its free space said so (the file system keeps room for
// itself) ends where the last whole record or byte of data went, and the set goes on
// on the next disk; whether the disk fills in an entry's data, its local header, the
// central directory or the end record, the set reads back and passes the peers.
TEST(ZipEngineSpannedDisks, DiskFullBeforeItsFreeSpaceGoesOnOnTheNextDisk) {
    constexpr int64_t capacity = 100000;
    // Stored entries named "a.bin" ...: a local header of 35 bytes, a central one of 51,
    // an end record of 22.
    constexpr int64_t localHeader = 30 + 5, centralHeader = 46 + 5;
    const struct {
        const char* what;
        int64_t overhead;
    } overheads[] = {{"no", 0}, {"small", 100}, {"one local header", localHeader}, {"big", 30000}};
    for (const auto& o : overheads) {
        const int64_t usable = capacity - o.overhead;
        struct Case {
            const char* where;
            Sources files;
            int64_t firstPart; // the size the first disk ends with (0: somewhere in data)
        };
        std::vector<Case> cases;
        cases.push_back({"data of three large",
                         {{"a.bin", mvtest::RandomBytes(70000, 11)},
                          {"b.bin", mvtest::RandomBytes(65536, 12)},
                          {"c.bin", mvtest::RandomBytes(90001, 13)}},
                         0});
        cases.push_back(
            {"data of one larger than two disks", {{"big.bin", mvtest::RandomBytes(230000, 14)}}, 0});
        Sources many;
        for (int i = 0; i < 120; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "m%03d.bin", i);
            many[name] = mvtest::RandomBytes(size_t(1500 + 37 * i), uint32_t(100 + i));
        }
        many["empty.bin"] = {};
        cases.push_back({"data of many small and an empty one", many, 0});
        // The first entry ends 20 bytes before the disk is really full: the next local
        // header (35) or the first central header (51) does not fit there, though the
        // free space says it does.
        const size_t beforeHeader = size_t(usable - 20 - localHeader);
        cases.push_back(
            {"a local header",
             {{"a.bin", mvtest::RandomBytes(beforeHeader, 15)}, {"b.bin", mvtest::RandomBytes(20000, 16)}},
             usable - 20});
        cases.push_back(
            {"the central directory", {{"a.bin", mvtest::RandomBytes(beforeHeader, 17)}}, usable - 20});
        // The directory ends 10 bytes before the disk is full: the end record (22) is
        // cut, and goes on the next disk with the central header before it (a last disk
        // holding the end record alone is refused by peers).
        cases.push_back(
            {"the end record",
             {{"a.bin", mvtest::RandomBytes(size_t(usable - 10 - localHeader - centralHeader), 18)}},
             usable - 10 - centralHeader});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(o.what) + " overhead, disk full in " + c.where);
            mvtest::TempDir dir;
            const std::vector<std::string> paths = WriteSources(dir, c.files);
            platform::FakeFileSystem fake;
            platform::ScopedFileSystem use(fake);
            auto& drive =
                fake.AddDrive((dir / "stick").string(), capacity, platform::DriveKind::Removable, "", 1);
            drive.SetHiddenOverhead(uint64_t(o.overhead));
            drive.SetIdsShown(Ids::Empty);
            const std::string set = (dir / "stick" / "set.zip").string();
            std::vector<int> media = {drive.CurrentMedium()};
            std::vector<int64_t> partSizes;
            TZipEngine z;
            z.SetZipName(set);
            z.SetMultiMode(TMultiMode::mmSpan);
            z.SetStorePaths(false);
            z.SetPackLevel(0);
            z.OnGetNextDisk = [&](TObject*, int, std::string&) {
                partSizes.push_back(int64_t(fs::file_size(set)));
                media.push_back(drive.SwapMedium("", 300 + uint32_t(media.size())));
            };
            z.SetFilesList(paths);
            ASSERT_EQ(z.Zip(), int(c.files.size()));
            ASSERT_GE(media.size(), 2u);
            // Each full disk holds what it really took, nothing cut in a record.
            if (c.firstPart) {
                EXPECT_EQ(partSizes[0], c.firstPart);
            }
            for (int64_t size : partSizes) {
                EXPECT_LE(size, usable);
                EXPECT_GT(size, usable - 16000);
            }
            CheckSet(drive, media, dir, set, dir / "out", c.files);
        }
    }
}

// While the next disk is asked for, nothing of the run is open on the disk, whatever
// the road: files compressed ahead on every core, encrypted ones, stored ones, and a
// temporary folder that lies on the disk itself (the work files go elsewhere).
TEST(ZipEngineSpannedDisks, NothingIsHeldOnTheDiskWhileItIsChanged) {
    struct Road {
        const char* what;
        std::function<void(TZipEngine&, const mvtest::TempDir&)> setUp;
    };
    const Road roads[] = {
        {"deflated ahead", [](TZipEngine& z, const mvtest::TempDir&) { z.SetPackLevel(6); }},
        {"encrypted", [](TZipEngine& z, const mvtest::TempDir&) { z.SetPassword("secret"); }},
        {"stored", [](TZipEngine& z, const mvtest::TempDir&) { z.SetPackLevel(0); }},
        {"temporary folder on the disk",
         [](TZipEngine& z, const mvtest::TempDir& dir) {
             fs::create_directories(dir / "stick" / "tmp");
             z.SetTempPath((dir / "stick" / "tmp").string());
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        mvtest::TempDir dir;
        Sources files;
        for (int i = 0; i < 6; ++i)
            files["f" + std::to_string(i) + ".bin"] = i % 2 ? mvtest::RandomBytes(30000, uint32_t(40 + i))
                                                            : mvtest::TextBytes(60000, uint32_t(40 + i));
        const std::vector<std::string> paths = WriteSources(dir, files);
        platform::FakeFileSystem fake;
        platform::ScopedFileSystem use(fake);
        auto& drive = fake.AddDrive((dir / "stick").string(), 60000, platform::DriveKind::Removable, "", 1);
        drive.SetIdsShown(Ids::Same);
        const std::string set = (dir / "stick" / "set.zip").string();
        std::vector<int> media = {drive.CurrentMedium()};
        TZipEngine z;
        z.SetZipName(set);
        z.SetMultiMode(TMultiMode::mmSpan);
        z.SetStorePaths(false);
        road.setUp(z, dir);
        int asks = 0;
        z.OnGetNextDisk = [&](TObject*, int, std::string&) {
            ++asks;
            ExpectDiskFree(drive);
            media.push_back(drive.SwapMedium("", 500 + uint32_t(asks)));
        };
        z.SetFilesList(paths);
        ASSERT_EQ(z.Zip(), int(files.size()));
        EXPECT_GE(asks, 2);
        EXPECT_EQ(drive.BusyRefusals(), 0);
        EXPECT_TRUE(fake.OpenFiles().empty());
        if (z.Password().empty()) CheckSet(drive, media, dir, set, dir / "out", files);
    }
}

// A run cancelled or failed takes back its unfinished part only from the disk it wrote
// it on, known by the part itself: a file of the set's name on another stick the user
// put in is kept, even when the sticks show no ids or equal ones.
TEST(ZipEngineSpannedDisks, CancelledRunLeavesAnotherSticksFileAlone) {
    enum class End { OtherStickThenCancel, CancelWithTheDiskIn, FailWhileWritingPart2 };
    const std::vector<uint8_t> theirs = mvtest::TextBytes(3000, 77);
    for (const Ids ids : {Ids::Own, Ids::Empty, Ids::Same}) {
        for (const End end :
             {End::OtherStickThenCancel, End::CancelWithTheDiskIn, End::FailWhileWritingPart2}) {
            SCOPED_TRACE(std::string(IdsName(ids)) +
                         (end == End::OtherStickThenCancel  ? ", another stick in, cancel"
                          : end == End::CancelWithTheDiskIn ? ", cancel with the disk in"
                                                            : ", failure on disk 2"));
            mvtest::TempDir dir;
            const std::vector<std::string> paths =
                WriteSources(dir, {{"big.bin", mvtest::RandomBytes(250000, 9)}});
            platform::FakeFileSystem fake;
            platform::ScopedFileSystem use(fake);
            auto& drive =
                fake.AddDrive((dir / "stick").string(), 100000, platform::DriveKind::Removable, "", 1);
            drive.SetIdsShown(ids);
            const fs::path set = dir / "stick" / "set.zip";
            int otherStick = -1;
            TZipEngine z;
            z.SetZipName(set.string());
            z.SetMultiMode(TMultiMode::mmSpan);
            z.SetPackLevel(0);
            z.OnGetNextDisk = [&](TObject*, int n, std::string& name) {
                if (end == End::CancelWithTheDiskIn) {
                    name.clear();
                    return;
                }
                // Someone else's stick, with a file of the set's name on it.
                otherStick = drive.SwapMedium("", 900 + uint32_t(n));
                ASSERT_GE(otherStick, 0);
                mvtest::WriteFileBytes(set, theirs);
                if (end == End::OtherStickThenCancel) name.clear();
            };
            if (end == End::FailWhileWritingPart2) {
                // The other stick's file is replaced by part 2 as the run goes on; the
                // run then fails while part 2 is open.
                z.OnFilePercentDone = [&](TObject*, int) {
                    if (otherStick >= 0 && fs::exists(set) && fs::file_size(set) > 20000)
                        throw std::runtime_error("the run fails");
                };
            }
            z.SetFilesList(paths);
            EXPECT_ANY_THROW(z.Zip());
            EXPECT_TRUE(fake.OpenFiles().empty());
            if (end == End::OtherStickThenCancel) {
                ASSERT_TRUE(fs::exists(set));
                EXPECT_TRUE(mvtest::ReadFileBytes(set) == theirs);
            } else {
                // The part the run was writing, on the disk it wrote it on, is taken back.
                EXPECT_FALSE(fs::exists(set));
            }
        }
    }
}
