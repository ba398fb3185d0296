#pragma once
// Writes a ZIP set spanned over the disks of a fake removable drive, as a user
// would with a stack of blank floppies: the tests of reading such sets (by the
// zip writer component, the reader and the main window) start from it.
#include "platform/FakeFileSystem.h"
#include "zipwriter/ZipEngine.h"

#include <string>
#include <vector>

namespace mvtest {

struct FakeDiskSet {
    int zipped = 0;         // what the writer reported
    std::vector<int> media; // the disks in order; the first was in the drive before
};

// Stores files (no compression) into set on the drive, putting in a new blank
// unlabelled disk, serial firstSerial + its place, each time the writer asks.
inline FakeDiskSet SpanOntoFakeDisks(mv::platform::FakeDrive& drive, const std::string& set,
                                     const std::vector<std::string>& files, uint32_t firstSerial,
                                     bool storePaths = true) {
    FakeDiskSet result;
    result.media.push_back(drive.CurrentMedium());
    mv::TZipEngine z;
    z.SetZipName(set);
    z.SetMultiMode(mv::TMultiMode::mmSpan);
    z.SetPackLevel(0);
    if (!storePaths) z.SetStorePaths(false);
    z.OnGetNextDisk = [&](mv::TObject*, int, std::string&) {
        result.media.push_back(
            drive.SwapMedium("", firstSerial + static_cast<uint32_t>(result.media.size())));
    };
    z.SetFilesList(files);
    result.zipped = z.Zip();
    return result;
}

} // namespace mvtest
