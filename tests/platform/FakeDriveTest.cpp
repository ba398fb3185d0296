/*
 * These tests check a fake file system that stands in for the real one through ScopedFileSystem,
 * so each Fs() call and each file helper inside a test reaches the fake. The fake holds drives
 * with a fixed capacity, media that can be swapped, ejected or unmounted, and faults injected for
 * writes, reads, flushes, renames and opens. The tests run AtomicWriter and ReplaceFile under
 * those faults to show the old file survives any failure and the target's folder is synced only
 * after a successful rename. The later tests mark a disk by the part written on it and check when
 * that mark still matches the medium in the drive.
 */
#include "platform/DiskChange.h"
#include "platform/FakeFileSystem.h"
#include "platform/FileOps.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace mv::platform;
using mvtest::TempDir;

namespace {
// The string is sized from Size() and filled with ReadExact, so an empty file gives an empty
// string.
std::string ReadAll(const std::string& path) {
    auto f = Fs().Open(path, OpenMode::Read);
    std::string s(static_cast<size_t>(f->Size()), '\0');
    f->ReadExact(s.data(), s.size());
    return s;
}
// CreateTruncate replaces any earlier contents, so calling this again on the same path overwrites
// it.
void WriteAll(const std::string& path, const std::string& data) {
    auto f = Fs().Open(path, OpenMode::CreateTruncate);
    f->Write(data.data(), data.size());
    f->Close();
}
} // namespace

TEST(FakeDrive, VolumeSpaceAndCapacity) {
    TempDir t;
    FakeFileSystem fake;
    // The fake serves Fs() only while this object lives, so it must exist before any file call in
    // the test.
    ScopedFileSystem use(fake);
    std::string a = (t / "A").string();
    // Paths under A count against this drive's 5000 bytes. The label and serial given here come
    // back from GetVolumeInfo.
    FakeDrive& drive = fake.AddDrive(a, 5000, DriveKind::Removable, "DISK1", 0x1234ABCD);

    VolumeInfo v;
    int err = 0;
    // The file does not exist, but a path under the mount point still reports the drive's volume.
    ASSERT_TRUE(Fs().GetVolumeInfo(a + "/sub/file.zip", v, err));
    EXPECT_EQ(v.Label, "DISK1");
    EXPECT_EQ(v.Serial, 0x1234ABCDu);
    EXPECT_EQ(v.Kind, DriveKind::Removable);
    EXPECT_EQ(v.MountPoint, a);

    WriteAll(a + "/one", std::string(3000, 'x'));
    SpaceInfo s;
    ASSERT_TRUE(Fs().GetSpace(a, s, err));
    EXPECT_EQ(s.TotalBytes, 5000u);
    // Free space is the 5000-byte capacity minus the 3000 bytes already written, so 2000.
    EXPECT_EQ(s.FreeBytes, 2000u);

    // The disk fills: what fits is written, then the write raises ENOSPC.
    auto f = Fs().Open(a + "/two", OpenMode::CreateNew);
    // Writing 2500 bytes into 2000 free stores the 2000 that fit and then throws ENOSPC, leaving
    // the file at 2000 bytes and the drive at 0 free.
    try {
        f->Write(std::string(2500, 'y').data(), 2500);
        FAIL() << "no error on a full disk";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Code(), ENOSPC);
    }
    EXPECT_EQ(f->Size(), 2000);
    EXPECT_EQ(drive.FreeBytes(), 0u);
}

TEST(FakeDrive, SwapTheMedium) {
    TempDir t;
    FakeFileSystem fake;
    ScopedFileSystem use(fake);
    std::string a = (t / "A").string();
    FakeDrive& drive = fake.AddDrive(a, 1 << 20, DriveKind::Removable, "PKBACK# 001", 1);
    WriteAll(a + "/part", "first disk");
    // SwapMedium puts in a fresh, empty medium and returns its number. The first medium is number
    // 0, as InsertMedium(0) shows below.
    int second = drive.SwapMedium("PKBACK# 002", 2);
    EXPECT_FALSE(Exists(a + "/part"));
    WriteAll(a + "/part", "second");
    VolumeInfo v;
    int err;
    ASSERT_TRUE(Fs().GetVolumeInfo(a, v, err));
    EXPECT_EQ(v.Label, "PKBACK# 002");
    // Each medium keeps its own files, so putting back medium 0 brings back "first disk" at the
    // same path.
    drive.InsertMedium(0);
    EXPECT_EQ(ReadAll(a + "/part"), "first disk");
    drive.InsertMedium(second);
    EXPECT_EQ(ReadAll(a + "/part"), "second");
    // With no medium in the drive, the volume query fails with ENOMEDIUM.
    drive.EjectMedium();
    EXPECT_FALSE(Fs().GetVolumeInfo(a, v, err));
    EXPECT_EQ(err, ENOMEDIUM);
    drive.InsertMedium(0);
    // Only the next two volume queries fail; the third succeeds again.
    drive.FailVolumeReads(2);
    EXPECT_FALSE(Fs().GetVolumeInfo(a, v, err));
    EXPECT_FALSE(Fs().GetVolumeInfo(a, v, err));
    EXPECT_TRUE(Fs().GetVolumeInfo(a, v, err));
    // Labels: refused unless the drive allows them.
    EXPECT_FALSE(Fs().SetVolumeLabel(a, "NEW", err));
    EXPECT_EQ(err, EPERM);
    drive.SetLabelWritable(true);
    EXPECT_TRUE(Fs().SetVolumeLabel(a, "NEW", err));
    EXPECT_EQ(drive.Label(), "NEW");
}

TEST(FakeDrive, FreeSpaceAbove4GiBIsExact) {
    TempDir t;
    FakeFileSystem fake;
    ScopedFileSystem use(fake);
    // 5 GiB is 5368709120 bytes, which is above 32 bits, so the shift is done in uint64_t and the
    // free space must come back unchanged.
    const uint64_t fiveGiB = uint64_t(5) << 30;
    fake.AddDrive((t / "B").string(), fiveGiB, DriveKind::Fixed, "", 0);
    SpaceInfo s;
    int err;
    ASSERT_TRUE(Fs().GetSpace((t / "B").string(), s, err));
    EXPECT_EQ(s.FreeBytes, fiveGiB);
    EXPECT_EQ(s.TotalBytes, fiveGiB);
}

// An atomic replace that fails at any step leaves the old file exactly as it was.
TEST(FakeDrive, AtomicReplaceKeepsOldFileOnInjectedFailure) {
    TempDir t;
    FakeFileSystem fake;
    ScopedFileSystem use(fake);
    std::string target = (t / "arc.zip").string();
    WriteAll(target, "the old archive");
    const std::string fresh(4000, 'n');
    // Each fault is tried on its own, and ClearFaults runs before each one so faults do not stack
    // up.
    enum { NoSpace, FlushFails, RenameFails } faults[] = {NoSpace, FlushFails, RenameFails};
    for (auto fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault));
        fake.ClearFaults();
        // The 4000-byte write fails once 1000 bytes have gone in.
        if (fault == NoSpace) fake.FailWritesAfter(1000);
        if (fault == FlushFails) fake.FailFlushes(true);
        if (fault == RenameFails) fake.FailRenames(true);
        // The writer lives inside the block, so it is destroyed as the exception leaves it. After
        // that, the target and the folder listing are checked.
        EXPECT_THROW(
            {
                AtomicWriter w(target);
                w.Output().Write(fresh.data(), fresh.size());
                w.Commit();
            },
            FileError);
        fake.ClearFaults();
        EXPECT_EQ(ReadAll(target), "the old archive");
        // Only arc.zip remains, so the failed writer removed its temporary file.
        EXPECT_EQ(ListMatching(t.Path().string(), "*").size(), 1u); // no temporary left behind
    }
}

// A replacement syncs the target's folder once the new file is renamed into
// it, whichever way it was written; a failed one syncs nothing.
TEST(FakeDrive, ReplacementSyncsTheFolderAfterItsRename) {
    TempDir t;
    FakeFileSystem fake;
    ScopedFileSystem use(fake);
    const std::string target = (t / "arc.zip").string();
    WriteAll(target, "the old archive");
    // With renames failing, the commit throws before any folder sync, so the list checked below
    // stays empty.
    fake.FailRenames(true);
    EXPECT_THROW(
        {
            AtomicWriter w(target);
            w.Output().Write("new", 3);
            w.Commit();
        },
        FileError);
    EXPECT_TRUE(fake.SyncedFolders().empty());
    fake.ClearFaults();
    {
        AtomicWriter w(target);
        w.Output().Write("new", 3);
        w.Commit();
    }
    EXPECT_EQ(ReadAll(target), "new");
    const std::string source = (t / "next.tmp").string();
    WriteAll(source, "next");
    ReplaceFile(source, target);
    EXPECT_EQ(ReadAll(target), "next");
    // One sync comes from the AtomicWriter commit and one from ReplaceFile, and both are of the
    // target's folder t.
    EXPECT_EQ(fake.SyncedFolders(), std::vector<std::string>({t.Path().string(), t.Path().string()}));
}

TEST(FakeDrive, ReplaceAcrossDrivesCopiesAndKeepsOldOnFailure) {
    TempDir t;
    FakeFileSystem fake;
    ScopedFileSystem use(fake);
    std::string d = (t / "D").string();
    // The 10000-byte drive is separate from t, so replacing its file with one from t crosses
    // drives.
    fake.AddDrive(d, 10000, DriveKind::Removable, "X", 9);
    std::string target = d + "/arc.zip";
    WriteAll(target, "old");
    std::string source = (t / "new.tmp").string();
    // 20000 bytes cannot fit in the drive's 10000, so the copy fails part way.
    WriteAll(source, std::string(20000, 'z')); // does not fit on the drive
    EXPECT_THROW(ReplaceFile(source, target), FileError);
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_TRUE(Exists(source));
    // After the failed copy only arc.zip is on the drive, and the source file is still in place.
    EXPECT_EQ(ListMatching(d, "*").size(), 1u);

    WriteAll(source, "fits");
    ReplaceFile(source, target); // EXDEV: copied beside the target, renamed
    EXPECT_EQ(ReadAll(target), "fits");
    // Unlike the failed attempt, a successful replace removes the source.
    EXPECT_FALSE(Exists(source));
}

TEST(FakeDrive, ReadErrorsAreReported) {
    TempDir t;
    FakeFileSystem fake;
    ScopedFileSystem use(fake);
    std::string p = (t / "f").string();
    WriteAll(p, std::string(100, 'r'));
    // Reads stop after byte 60: 50 bytes come back, then the 10 left, and the next read throws
    // EIO.
    fake.FailReadsAfter(60);
    auto f = Fs().Open(p, OpenMode::Read);
    char buf[100];
    EXPECT_EQ(f->Read(buf, 50), 50u);
    EXPECT_EQ(f->Read(buf, 50), 10u);
    try {
        f->Read(buf, 50);
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(e.Code(), EIO);
    }
}

TEST(FakeDrive, FaultsOfOneFileAndAnEmptyDrive) {
    TempDir t;
    FakeFileSystem fake;
    ScopedFileSystem use(fake);
    std::string p = (t / "source").string(), q = (t / "other").string();
    WriteAll(p, std::string(100, 's'));
    WriteAll(q, std::string(100, 'o'));
    // These faults hit only the named files: reads of p stop at byte 40, and opening q fails with
    // EACCES.
    fake.FailReadsOf(p, 40);
    fake.FailOpensOf(q, EACCES);
    auto f = Fs().Open(p, OpenMode::Read);
    char buf[100];
    EXPECT_EQ(f->Read(buf, 100), 40u);
    EXPECT_THROW(f->Read(buf, 100), FileError);
    // Seeking back to byte 10 stays below the fault at byte 40, so reads work again.
    f->Seek(10);
    EXPECT_EQ(f->Read(buf, 10), 10u); // before the bad spot it reads
    try {
        Fs().Open(q, OpenMode::Read);
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(e.Code(), EACCES);
    }
    // Clearing faults lifts the open failure on q.
    fake.ClearFaults();
    EXPECT_EQ(ReadAll(q).size(), 100u);

    std::string a = (t / "A").string();
    FakeDrive& drive = fake.AddDrive(a, 1 << 20, DriveKind::Removable, "D", 1);
    WriteAll(a + "/x", "x");
    // Ejecting hides the medium's files: Exists is false, Open fails with ENOMEDIUM, and listing
    // the folder throws.
    drive.EjectMedium();
    EXPECT_FALSE(Exists(a + "/x"));
    try {
        Fs().Open(a + "/x", OpenMode::Read);
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(e.Code(), ENOMEDIUM);
    }
    EXPECT_THROW(Fs().ListDirectory(a), FileError);
    drive.InsertMedium(0);
    EXPECT_EQ(ReadAll(a + "/x"), "x");
}

// A drive emptied as a desktop unmounts a stick: its mount point stays, a plain folder
// of the file system around it that takes files; what lands there is hidden under the
// next medium and shows again when the drive is emptied again. Only a folder on a
// medium mounted in the drive counts as a disk in it.
TEST(FakeDrive, AnUnmountedDriveLeavesAPlainFolder) {
    TempDir t;
    FakeFileSystem fake;
    ScopedFileSystem use(fake);
    const std::string a = (t / "A").string();
    FakeDrive& drive = fake.AddDrive(a, 1 << 20, DriveKind::Removable, "D", 1);
    WriteAll(a + "/part", "disk 1");
    // MarkDisk records the medium holding the part. MediumInDriveOf is true here for a path under
    // the same mount that does not exist yet.
    const DiskMark disk1 = MarkDisk(a + "/part");
    EXPECT_TRUE(MediumInDriveOf(disk1, a + "/Bk/next.zip"));

    // After the unmount, no fake drive owns the path, and GetVolumeInfo falls back to the mount
    // around A, so the mark no longer matches.
    ASSERT_TRUE(drive.Unmount());
    EXPECT_TRUE(drive.Unmounted());
    EXPECT_EQ(fake.DriveOf(a + "/part"), nullptr);
    EXPECT_TRUE(IsDirectory(a));
    EXPECT_FALSE(Exists(a + "/part"));
    VolumeInfo v;
    int err = 0;
    ASSERT_TRUE(Fs().GetVolumeInfo(a, v, err));
    EXPECT_NE(v.MountPoint, a);
    EXPECT_FALSE(MediumInDriveOf(disk1, a + "/Bk/next.zip"));
    EXPECT_FALSE(MediumInDriveOf(disk1, a + "/next.zip"));
    WriteAll(a + "/stray", "on the system disk");
    // The stray file went onto the plain folder, which is the system disk, not onto any medium.
    EXPECT_EQ(drive.FilesUnderMountPoint(), std::vector<std::string>{"stray"});

    // A new medium hides the plain folder's files, which stay counted.
    const int second = drive.SwapMedium("E", 2);
    ASSERT_GE(second, 0);
    EXPECT_FALSE(drive.Unmounted());
    EXPECT_FALSE(Exists(a + "/stray"));
    EXPECT_EQ(drive.FilesUnderMountPoint(), std::vector<std::string>{"stray"});
    // With medium E mounted, the drive holds a medium again, and the check is true even though
    // disk1 was marked on medium 0.
    EXPECT_TRUE(MediumInDriveOf(disk1, a + "/Bk/next.zip"));
    ASSERT_TRUE(drive.Unmount());
    // Unmounting again shows the plain folder, with its stray file, once more.
    EXPECT_EQ(ReadAll(a + "/stray"), "on the system disk");
    ASSERT_TRUE(drive.InsertMedium(0));
    EXPECT_EQ(ReadAll(a + "/part"), "disk 1");

    // A fixed drive's set goes on in the same folder.
    const std::string f = (t / "F").string();
    fake.AddDrive(f, 1 << 20, DriveKind::Fixed, "F", 3);
    WriteAll(f + "/part", "fixed");
    // On a fixed drive, a mark and a path in the same folder count as the same disk.
    EXPECT_TRUE(MediumInDriveOf(MarkDisk(f + "/part"), f + "/part"));
}

// A disk put back is the marked one when it holds the very part written on it, also
// where the file system numbers its files and device anew at each mount (FUSE): then
// the part's name, size, time and bytes tell it, never its file number or the device.
// A copy of the part on another disk, or the part changed, is another disk.
TEST(FakeDrive, AMarkedDiskIsKnownAgainAfterARemount) {
    // Each value says which medium is in the drive when the mark is checked, and what happened to
    // the part on it.
    enum class PutIn { Disk1Left, Disk1Back, Disk1Changed, Disk2Empty, Disk2Copy, Disk2CopyOtherEnd };
    struct Row {
        const char* what;
        bool stable;
        FakeDrive::Ids ids;
        PutIn putIn;
        bool marked;
    };
    const Row rows[] = {
        {"ext4: disk 1 put back", true, FakeDrive::Ids::Own, PutIn::Disk1Back, true},
        {"ext4 without ids: a copy of the part on disk 2", true, FakeDrive::Ids::Empty, PutIn::Disk2Copy, false},
        {"fuse: disk 1 never taken out", false, FakeDrive::Ids::Empty, PutIn::Disk1Left, true},
        {"fuse: disk 1 put back", false, FakeDrive::Ids::Own, PutIn::Disk1Back, true},
        {"fuse without ids: disk 1 put back", false, FakeDrive::Ids::Empty, PutIn::Disk1Back, true},
        {"fuse, cloned: disk 1 put back", false, FakeDrive::Ids::Same, PutIn::Disk1Back, true},
        {"fuse without ids: disk 1 back with its part changed", false, FakeDrive::Ids::Empty, PutIn::Disk1Changed,
         false},
        {"fuse, cloned: disk 2 without the part", false, FakeDrive::Ids::Same, PutIn::Disk2Empty, false},
        {"fuse: a copy of the part on disk 2", false, FakeDrive::Ids::Own, PutIn::Disk2Copy, false},
        {"fuse without ids: disk 2 with a part of other last bytes", false, FakeDrive::Ids::Empty,
         PutIn::Disk2CopyOtherEnd, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TempDir t;
        FakeFileSystem fake;
        ScopedFileSystem use(fake);
        const std::string a = (t / "A").string();
        FakeDrive& drive = fake.AddDrive(a, 1 << 20, DriveKind::Removable, "", 1);
        drive.SetNumbersStable(r.stable);
        drive.SetIdsShown(r.ids);
        const std::string part = a + "/Bk/set.zip";
        ForceDirectories(a + "/Bk");
        const auto bytes = mvtest::RandomBytes(200000, 3);
        const std::string content(bytes.begin(), bytes.end());
        // Every copy is given the same modification time, so only name, size or bytes can tell the
        // copy from the original.
        const int64_t time = 1700000000;
        WriteAll(part, content);
        Fs().SetModTime(part, time);
        const DiskMark disk1 = MarkDisk(part);
        ASSERT_TRUE(disk1.PartThere);
        EXPECT_EQ(disk1.NumbersStable, r.stable);
        auto writeCopy = [&](std::string copy) {
            ForceDirectories(a + "/Bk");
            WriteAll(part, copy);
            Fs().SetModTime(part, time);
        };
        // Every case except Disk1Left first swaps in a second, unlabelled medium.
        if (r.putIn != PutIn::Disk1Left) {
            ASSERT_GE(drive.SwapMedium("", 2), 0);
        }
        switch (r.putIn) {
        case PutIn::Disk1Left: break;
        case PutIn::Disk1Back: ASSERT_TRUE(drive.InsertMedium(0)); break;
        case PutIn::Disk1Changed: {
            ASSERT_TRUE(drive.InsertMedium(0));
            std::string changed = content;
            // Flipping one bit at byte 10 keeps the name, size and time but changes the bytes, so
            // the disk must not count as marked.
            changed[10] = static_cast<char>(changed[10] ^ 1);
            writeCopy(changed);
            break;
        }
        case PutIn::Disk2Empty: break;
        case PutIn::Disk2Copy: writeCopy(content); break;
        case PutIn::Disk2CopyOtherEnd: {
            std::string other = content;
            // Here only the last byte differs, so the check must compare the part's final bytes.
            other.back() = static_cast<char>(other.back() ^ 1);
            writeCopy(other);
            break;
        }
        }
        // Each row's expected result decides whether the medium now in the drive is taken for disk
        // 1.
        EXPECT_EQ(IsMarkedDisk(disk1), r.marked);
    }
}
