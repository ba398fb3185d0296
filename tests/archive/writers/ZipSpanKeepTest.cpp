// Updating a ZIP on a removable disk when the old archive is written over: a
// span that fails after its first disk (the user cancels the second disk, or
// the second disk cannot be written) keeps the complete new archive and names
// where it is; an update that fits only in the old archive's room is written
// in place, without asking for a disk.
#include "archive/writers/ZipWriter.h"

#include "archive/framework/ArcErrors.h"
#include "platform/FakeFileSystem.h"
#include "tests/archive/writers/FloppyArchive.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mv;
using namespace mvtest;

namespace {

struct TReport {
    std::string file;
    std::string detail;
    int code = 0;
};

struct TUpdate {
    int error = 0;
    int asked = 0;
    std::vector<TReport> reports;
};

// An archive of old.bin (oldSize random bytes) on a fresh removable disk of
// 65000 bytes, then new.bin (newSize random bytes) moved into it. atRequest is
// called when a disk is asked for, with the request's number; it answers
// whether the user goes on.
// entryWritten, when given, is called once new.bin's entry is written.
TUpdate UpdateOnFloppy(TempDir& t, platform::FakeFileSystem& fake, size_t oldSize, size_t newSize,
                       const std::function<bool(platform::FakeDrive&, int)>& atRequest,
                       const std::function<void()>& entryWritten = {}) {
    const TFloppyArchive floppy = ArchiveOnFreshFloppy(t, fake, oldSize, newSize, 31);
    platform::FakeDrive& drive = floppy.drive;
    const std::string& archive = floppy.archive;
    TUpdate run;
    TZip zip;
    zip.SetArchiveFile(archive);
    fs::create_directories(t / "tmp");
    zip.SetTempDir((t / "tmp").string());
    zip.SetSwitch(TSwitch::swMove);
    zip.FileSpecList().push_back((t / "src" / "new.bin").string());
    zip.OnInsertDiskette = [&](TObject*, const std::string&, int64_t, int64_t, bool& cancel) {
        ++run.asked;
        cancel = run.asked > 5 || !atRequest(drive, run.asked);
    };
    zip.OnEnd = [&](TObject*, const std::string&, bool) {
        if (entryWritten) entryWritten();
    };
    zip.OnError = [&](TObject*, const std::string& fn, const std::string& detail, const std::string&, int code) {
        run.reports.push_back({fn, detail, code});
    };
    zip.Compress();
    run.error = zip.LastError();
    return run;
}

// The archive a report names as kept (the kept file and the archive it stands
// for; 25350, or 25400 when the user cancelled): in the temporary folder, off
// the disk, complete for unzip, with both members byte for byte.
void ExpectKeptArchive(TempDir& t, const TUpdate& run, int code, size_t oldSize = 20000, size_t newSize = 100000) {
    const std::string archive = (t / "floppy" / "set.zip").string();
    const TReport* kept = nullptr;
    for (const auto& r : run.reports)
        if (r.file != archive && r.detail == archive) kept = &r;
    ASSERT_NE(kept, nullptr) << "no report names the kept archive";
    EXPECT_EQ(kept->code, code);
    ASSERT_TRUE(fs::exists(kept->file)) << kept->file;
    EXPECT_EQ(fs::path(kept->file).parent_path(), t / "tmp");
    fs::copy_file(kept->file, t / "kept.zip");
    auto r = mvtest::Run("unzip -tqq kept.zip && unzip -qq kept.zip -d out", t.Path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFileBytes(t / "out" / "old.bin"), RandomBytes(oldSize, 31));
    EXPECT_EQ(ReadFileBytes(t / "out" / "new.bin"), RandomBytes(newSize, 32));
}

} // namespace

// The probe: a 20,112-byte archive, 100,000 more bytes, and the user
// cancels when the second disk is asked for. The first disk holds the first
// part of an unfinished set; the complete archive is kept and named.
TEST(ZipSpanKeep, ACancelAtTheSecondDiskKeepsTheCompleteArchive) {
    MV_REQUIRE_TOOL("unzip");
    TempDir t;
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    TUpdate run = UpdateOnFloppy(t, fake, 20000, 100000, [](platform::FakeDrive&, int) { return false; });
    EXPECT_EQ(run.error, arcerr::UserAbort);
    EXPECT_EQ(run.asked, 1);
    EXPECT_TRUE(fs::exists(t / "src" / "new.bin")); // a move that failed deletes nothing
    ExpectKeptArchive(t, run, arcerr::UserAbort);
}

// The second disk is put in but cannot be written: a write error, and the
// complete archive is kept and named.
TEST(ZipSpanKeep, AWriteFailureOnTheSecondDiskKeepsTheCompleteArchive) {
    MV_REQUIRE_TOOL("unzip");
    TempDir t;
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    TUpdate run = UpdateOnFloppy(t, fake, 20000, 100000, [&fake](platform::FakeDrive& drive, int asked) {
        drive.SwapMedium("", static_cast<uint32_t>(200 + asked));
        fake.FailWritesAfter(1000);
        return true;
    });
    fake.ClearFaults();
    EXPECT_EQ(run.error, arcerr::DiskFull);
    EXPECT_TRUE(fs::exists(t / "src" / "new.bin"));
    ExpectKeptArchive(t, run, arcerr::UpdateError);
}

// 40,112 bytes on a 65,000-byte disk and 12,000 more: the new archive fits in
// the room the old one leaves, so it is written there, with no disk asked for.
TEST(ZipSpanKeep, AnUpdateThatFitsInTheOldRoomIsWrittenInPlace) {
    MV_REQUIRE_TOOL("unzip");
    TempDir t;
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    TUpdate run = UpdateOnFloppy(t, fake, 40000, 12000, [](platform::FakeDrive&, int) { return false; });
    EXPECT_EQ(run.error, 0);
    EXPECT_EQ(run.asked, 0);
    EXPECT_TRUE(run.reports.empty());
    EXPECT_FALSE(fs::exists(t / "src" / "new.bin")); // moved
    fs::copy_file(t / "floppy" / "set.zip", t / "copy.zip");
    auto r = mvtest::Run("unzip -tqq copy.zip && unzip -qq copy.zip -d out", t.Path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFileBytes(t / "out" / "old.bin"), RandomBytes(40000, 31));
    EXPECT_EQ(ReadFileBytes(t / "out" / "new.bin"), RandomBytes(12000, 32));
}

// The update written in place fails part way (the disk fills): the old archive
// is already written over, so the complete new one is kept and named, and the
// run ends with the write error.
TEST(ZipSpanKeep, AFailureOfTheUpdateWrittenInPlaceKeepsTheCompleteArchive) {
    MV_REQUIRE_TOOL("unzip");
    TempDir t;
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    // Armed once the new entry is written: the directory still goes into the
    // temporary archive, the copy over the old archive fails midway.
    TUpdate run = UpdateOnFloppy(
        t, fake, 40000, 12000, [](platform::FakeDrive&, int) { return false; },
        [&fake] { fake.FailWritesAfter(20000); });
    fake.ClearFaults();
    EXPECT_EQ(run.error, arcerr::DiskFull);
    EXPECT_EQ(run.asked, 0);
    EXPECT_TRUE(fs::exists(t / "src" / "new.bin")); // a move that failed deletes nothing
    ExpectKeptArchive(t, run, arcerr::UpdateError, 40000, 12000);
}
