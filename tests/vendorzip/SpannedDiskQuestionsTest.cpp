// Reading a ZIP set spanned over removable disks: while a disk is asked for,
// nothing the program holds open lies on the drive, so that the disk in it
// can be unmounted and taken out. Every road that asks for disks is driven
// the same way: the lister's listing, the reader's test and extraction, and
// the vendor library's listing, test and extraction, and the zip writer
// component's reading of the directory. Each question checks the
// open descriptors of the process, then changes the disk and answers. A
// disk answered without being changed is asked for again, by the same
// number, and the run then completes.
#include "VendorZipTestSupport.h"

#include "archive/lister/ArcLister.h"
#include "archive/readers/UnZip.h"
#include "platform/FakeFileSystem.h"
#include "tests/support/NoFilesOpenUnder.h"
#include "tests/zipwriter/FakeDiskSet.h"
#include "zipwriter/ZipEngine.h"

#include <functional>
#include <map>

namespace {

using namespace mv;
using namespace vztest;

// A set of 300 small files with long names on disks of 70000 bytes: its
// members run over the disks, and its directory begins one disk or more
// before the last (the lister gathers it from there). The disks carry the
// set's labels, which the lister needs to tell them apart.
struct SpannedSet {
    mvtest::TempDir dir;
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use{fake};
    platform::FakeDrive* drive = nullptr;
    std::vector<int> media;
    std::string set;
    std::map<std::string, std::vector<uint8_t>> files; // stored name: bytes

    SpannedSet() {
        fs::create_directories(dir / "src");
        std::vector<std::string> paths;
        for (int i = 0; i < 300; ++i) {
            const std::string name = std::string(140, 'n') + std::to_string(1000 + i) + ".txt";
            files[name] = mvtest::TextBytes(100, 50 + static_cast<uint32_t>(i));
            mvtest::WriteFileBytes(dir / "src" / name, files[name]);
            paths.push_back((dir / "src" / name).string());
        }
        drive = &fake.AddDrive((dir / "floppy").string(), 70000, platform::DriveKind::Removable, "", 1);
        drive->SetLabelWritable(true);
        set = (dir / "floppy" / "set.zip").string();
        const mvtest::FakeDiskSet written = mvtest::SpanOntoFakeDisks(*drive, set, paths, 200, false);
        EXPECT_EQ(written.zipped, 300);
        media = written.media;
    }
    // Puts disk n (counted from 1; 0 the last) in the drive.
    void Insert(uint32_t n) { drive->InsertMedium(media.at(n == 0 ? media.size() - 1 : n - 1)); }
    // What is open on the drive: on the disk in it, or on one put aside.
    std::vector<std::string> OpenOnDrive() const {
        std::vector<std::string> open = mvtest::OpenFilesUnder(drive->Root());
        for (const std::string& f : mvtest::OpenFilesUnder(drive->Root() + ".media")) open.push_back(f);
        return open;
    }
};

// A question for a disk (counted from 1, 0 the last); true answers that it is in.
using Ask = std::function<bool(uint32_t disk)>;

// The disk a next-disk question names (counted from 1), or, when it names none,
// the one after the last asked for.
uint32_t NamedDisk(const std::string& name, uint32_t& last) {
    const bool number =
        !name.empty() && name.size() < 6 && name.find_first_not_of("0123456789") == std::string::npos;
    return last = number ? static_cast<uint32_t>(std::stoul(name)) : last + 1;
}

enum class Road {
    ListerListing,
    ReaderTest,
    ReaderExtract,
    VendorList,
    VendorTest,
    VendorUnzip,
    EngineDirectory
};

struct RoadResult {
    bool ok = false;
    int entries = -1;   // listed or extracted (-1: the road does not count them)
    std::string detail; // what went wrong
};

RoadResult RunLister(const SpannedSet& s, const Ask& ask) {
    RoadResult r;
    TArcLister l;
    l.SetFileSpec({"*.*"});
    r.entries = 0;
    l.OnRead = [&](TObject*, int64_t, int) { ++r.entries; };
    l.OnError = [&](TObject*, const std::string& f, const std::string&, const std::string&, int code) {
        r.detail += " error " + std::to_string(code) + " " + f;
    };
    uint32_t last = 1;
    l.OnGetZipLastDisk = [&](TObject*, bool& cancel) { cancel = !ask(0); };
    l.OnGetZipNextDisk = [&](TObject*, const std::string& number, bool& cancel) {
        cancel = !ask(NamedDisk(number, last));
    };
    l.SetArchiveFile(s.set);
    r.ok = l.Activate() && l.Completed() && r.detail.empty();
    return r;
}

RoadResult RunReader(const SpannedSet& s, const fs::path& out, bool extract, const Ask& ask) {
    RoadResult r;
    TUnZIP z;
    z.OnError = [&](TObject*, const std::string& f, const std::string&, const std::string&, int code) {
        r.detail += " error " + std::to_string(code) + " " + f;
    };
    uint32_t last = 1;
    z.OnGetZipLastDisk = [&](TObject*, bool& cancel) { cancel = !ask(0); };
    z.OnGetZipFirstDisk = [&](TObject*, bool& cancel) { cancel = !ask(last = 1); };
    z.OnGetZipNextDisk = [&](TObject*, const std::string& number, bool& cancel) {
        cancel = !ask(NamedDisk(number, last));
    };
    z.SetArchiveFile(s.set);
    z.SetExtractDir(out.string());
    z.FileSpecList() = {"*.*"};
    try {
        r.entries = extract ? z.Extract() : z.ExtractToSink();
    } catch (const std::exception& e) {
        r.detail += std::string(" raised ") + e.what();
    }
    r.ok = r.detail.empty() && !z.Cancel();
    return r;
}

RoadResult RunVendor(const SpannedSet& s, const fs::path& out, Road road, const Ask& ask) {
    RoadResult r;
    Vz vz;
    VzSetZipFilenameA(vz.h, s.set.c_str());
    VzSetUnzipToFolderA(vz.h, out.string().c_str());
    VzSetFilesToProcessA(vz.h, "");
    vz.Answer = [&](uint32_t e, void* b) {
        if (e != vzev::InsertDisk) return;
        auto& d = *static_cast<TVzInsertDiskBlock*>(b);
        d.Answer = ask(d.DiskNumber) ? 1 : 0;
    };
    const int16_t code = road == Road::VendorList   ? VzListZipContents(vz.h)
                         : road == Road::VendorTest ? VzTestZipFile(vz.h)
                                                    : VzUnzip(vz.h);
    if (road == Road::VendorList) r.entries = static_cast<int>(vz.Of(vzev::Listing).size());
    r.ok = code == 0 && vz.Of(vzev::Warning).empty();
    if (!r.ok) r.detail = "code " + std::to_string(code) + "\n" + vz.Dump();
    return r;
}

// The zip writer component reads the directory of a set it is to update.
RoadResult RunEngine(const SpannedSet& s, const Ask& ask) {
    RoadResult r;
    TZipEngine z;
    z.OnGetNextDisk = [&](TObject*, int n, std::string& name) {
        if (!ask(static_cast<uint32_t>(n))) name.clear();
    };
    try {
        z.SetZipName(s.set);
        r.entries = z.Count();
        r.ok = true;
    } catch (const std::exception& e) {
        r.detail = std::string("raised ") + e.what();
    }
    return r;
}

RoadResult RunRoad(const SpannedSet& s, Road road, const fs::path& out, const Ask& ask) {
    switch (road) {
    case Road::EngineDirectory:
        return RunEngine(s, ask);
    case Road::ListerListing:
        return RunLister(s, ask);
    case Road::ReaderTest:
    case Road::ReaderExtract:
        return RunReader(s, out, road == Road::ReaderExtract, ask);
    default:
        return RunVendor(s, out, road, ask);
    }
}

const struct {
    Road road;
    const char* name;
    bool extracts;
    uint32_t startDisk; // in the drive when the road starts (counted from 1, 0 the last)
} Roads[] = {
    {Road::ListerListing, "lister listing", false, 1},
    {Road::ReaderTest, "reader test", false, 1},
    {Road::ReaderExtract, "reader extract", true, 1},
    {Road::VendorList, "VzListZipContents", false, 1},
    {Road::VendorTest, "VzTestZipFile", false, 1},
    {Road::VendorUnzip, "VzUnzip", true, 1},
    // The zip writer component opens a set on its last disk (on the first it finds no directory).
    {Road::EngineDirectory, "zip writer component reading the directory", false, 0},
};

} // namespace

// Each road but the zip writer component's starts with the first disk in the
// drive, so the last disk is asked for first. The user changes the disk at each question; or answers one
// question too soon, the disk not changed yet (the first question, or the
// first one for a numbered disk): the same disk is asked for again. The run
// completes, and no question finds a file open on the drive.
TEST(SpannedDiskQuestions, NothingIsOpenOnTheDriveWhileADiskIsAskedFor) {
    SpannedSet s;
    ASSERT_GE(s.media.size(), 3u);
    enum class User { ChangesEachDisk, OkTooSoonAtFirst, OkTooSoonAtNumbered };
    for (const auto& road : Roads) {
        for (const User user : {User::ChangesEachDisk, User::OkTooSoonAtFirst, User::OkTooSoonAtNumbered}) {
            SCOPED_TRACE(std::string(road.name) + (user == User::ChangesEachDisk ? ""
                                                   : user == User::OkTooSoonAtFirst
                                                       ? ", first answer too soon"
                                                       : ", too soon for a numbered disk"));
            const fs::path out = s.dir / "out";
            fs::remove_all(out);
            s.Insert(road.startDisk);
            std::vector<uint32_t> asked;
            std::vector<std::string> heldOpen;
            size_t tooSoon = 0; // the question answered too soon (1-based; 0: none yet)
            const Ask ask = [&](uint32_t disk) {
                asked.push_back(disk);
                for (const std::string& f : s.OpenOnDrive()) heldOpen.push_back(f);
                if (asked.size() > 200) return false; // a road that never ends is cut short
                const bool soon = tooSoon == 0 && ((user == User::OkTooSoonAtFirst) ||
                                                   (user == User::OkTooSoonAtNumbered && disk != 0));
                if (soon)
                    tooSoon = asked.size();
                else
                    s.Insert(disk);
                return true;
            };
            const RoadResult r = RunRoad(s, road.road, out, ask);
            EXPECT_TRUE(r.ok) << r.detail;
            EXPECT_TRUE(heldOpen.empty()) << "open while a disk was asked for: " << heldOpen.front();
            ASSERT_FALSE(asked.empty());
            if (road.startDisk != 0) {
                EXPECT_EQ(asked[0], 0u) << "the last disk, where the directory is, comes first";
            }
            if (user != User::ChangesEachDisk) {
                ASSERT_NE(tooSoon, 0u);
                ASSERT_GT(asked.size(), tooSoon);
                EXPECT_EQ(asked[tooSoon], asked[tooSoon - 1]) << "the same disk asked for again";
            }
            if (r.entries >= 0) {
                EXPECT_EQ(r.entries, 300);
            }
            if (road.extracts) {
                std::map<std::string, std::vector<uint8_t>> got;
                if (fs::exists(out))
                    for (const auto& e : fs::directory_iterator(out))
                        got[e.path().filename().string()] = mvtest::ReadFileBytes(e.path());
                EXPECT_TRUE(got == s.files) << got.size() << " files extracted";
            }
        }
    }
}

// A user who gives up at the first question, or who answers every question
// without changing the disk (asked a bounded number of times), ends the run:
// it fails, nothing is extracted, and nothing was open on the drive meanwhile.
TEST(SpannedDiskQuestions, AUserWhoGivesUpOrNeverChangesTheDiskEndsTheRun) {
    SpannedSet s;
    for (const auto& road : Roads) {
        for (const bool givesUp : {true, false}) {
            SCOPED_TRACE(std::string(road.name) + (givesUp ? ", gives up" : ", never changes the disk"));
            const fs::path out = s.dir / "out";
            fs::remove_all(out);
            s.Insert(road.startDisk);
            size_t asked = 0;
            std::vector<std::string> heldOpen;
            const RoadResult r = RunRoad(s, road.road, out, [&](uint32_t) {
                for (const std::string& f : s.OpenOnDrive()) heldOpen.push_back(f);
                // Beyond 200 questions the road would never end: it is cut short.
                return !givesUp && ++asked <= 200;
            });
            EXPECT_FALSE(r.ok);
            if (!givesUp) {
                EXPECT_GT(asked, 1u);
                EXPECT_LE(asked, 200u) << "asked for ever";
            }
            EXPECT_TRUE(heldOpen.empty()) << "open while a disk was asked for: " << heldOpen.front();
            EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out));
        }
    }
}

// Sticks whose labels cannot be written (most file systems here): each disk is known
// by its part. One large file runs over three disks; extracting it with each asked
// disk put in gives its bytes back, and a wrong disk put in is asked for again.
TEST(SpannedDiskQuestions, AFileOverUnlabelledDisksExtractsWhole) {
    mvtest::TempDir dir;
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use{fake};
    const auto bytes = mvtest::RandomBytes(250000, 9);
    mvtest::WriteFileBytes(dir / "src/big.bin", bytes);
    platform::FakeDrive& drive = fake.AddDrive((dir / "stick").string(), 100000, platform::DriveKind::Removable, "", 1);
    const std::string set = (dir / "stick/set.zip").string();
    const mvtest::FakeDiskSet written = mvtest::SpanOntoFakeDisks(drive, set, {(dir / "src/big.bin").string()}, 300, false);
    ASSERT_EQ(written.zipped, 1);
    ASSERT_GE(written.media.size(), 3u);
    for (const bool wrongFirst : {false, true}) {
        SCOPED_TRACE(wrongFirst ? "a wrong disk put in first" : "the disk asked for");
        const fs::path out = dir / (wrongFirst ? "out2" : "out1");
        ASSERT_TRUE(drive.InsertMedium(written.media.back()));
        std::vector<uint32_t> asked;
        Vz vz;
        VzSetZipFilenameA(vz.h, set.c_str());
        VzSetUnzipToFolderA(vz.h, out.string().c_str());
        VzSetFilesToProcessA(vz.h, "");
        bool wrongGiven = false;
        vz.Answer = [&](uint32_t e, void* b) {
            if (e != vzev::InsertDisk) return;
            auto& d = *static_cast<TVzInsertDiskBlock*>(b);
            asked.push_back(d.DiskNumber);
            const size_t n = d.DiskNumber == 0 ? written.media.size() : d.DiskNumber;
            if (n > written.media.size() || asked.size() > 30) {
                d.Answer = 0;
                return;
            }
            size_t put = n;
            if (wrongFirst && !wrongGiven && d.DiskNumber > 1) {
                wrongGiven = true;
                put = n == 1 ? 2 : n - 1;
            }
            EXPECT_TRUE(drive.InsertMedium(written.media[put - 1]));
            d.Answer = 1;
        };
        const int16_t code = VzUnzip(vz.h);
        std::string order;
        for (uint32_t a : asked) order += std::to_string(a) + " ";
        EXPECT_EQ(code, 0) << "asked: " << order << "\n" << vz.Dump();
        EXPECT_TRUE(fs::exists(out / "big.bin") && mvtest::ReadFileBytes(out / "big.bin") == bytes) << "asked: " << order;
    }
}
