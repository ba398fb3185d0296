#pragma once
// The starting point of the removable-disk update tests: old.bin and new.bin
// (random bytes) under t/src, and an archive of old.bin written on a fresh
// removable disk of 65000 bytes mounted at t/floppy.
#include "archive/writers/ZipWriter.h"
#include "platform/FakeFileSystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace mvtest {

struct TFloppyArchive {
    mv::platform::FakeDrive& drive;
    std::string archive;
};

// old.bin holds oldSize bytes from `seed`, new.bin newSize bytes from seed + 1.
inline TFloppyArchive ArchiveOnFreshFloppy(TempDir& t, mv::platform::FakeFileSystem& fake, size_t oldSize,
                                           size_t newSize, uint32_t seed) {
    WriteFileBytes(t / "src" / "old.bin", RandomBytes(oldSize, seed));
    WriteFileBytes(t / "src" / "new.bin", RandomBytes(newSize, seed + 1));
    auto& drive = fake.AddDrive((t / "floppy").string(), 65000, mv::platform::DriveKind::Removable, "", 1);
    drive.SetLabelWritable(true);
    const std::string archive = (t / "floppy" / "set.zip").string();
    mv::TZip zip;
    zip.SetArchiveFile(archive);
    zip.FileSpecList().push_back((t / "src" / "old.bin").string());
    zip.Compress();
    EXPECT_EQ(zip.LastError(), 0);
    return {drive, archive};
}

} // namespace mvtest
