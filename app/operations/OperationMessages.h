#pragma once
// The closing messages of an extraction, made to name what failed in the user's words:
// the folder that refuses writing, the full disk, the links not created, the names
// that would leave the destination folder. The vendor library gives only a result code
// and one warning per entry; the folder's state is probed once the run is over.
#include <string>
#include <utility>
#include <vector>

namespace mv {

// What the destination looked like after a failed extraction.
struct TTargetState {
    bool ReadOnly = false; // the folder (or its nearest existing parent) refuses writing
    bool DiskFull = false; // the volume has no room left for what was to be written
};

// The destination folder's state after the run: no free space on its volume. Whether
// it refuses writing is told by the failed creation itself (the library's code for
// it), never guessed from permissions, which do not hold for root.
// needed: the size of the smallest file that could not be written (0: none known);
// less room than that is a full disk too, as a failed file is removed again.
TTargetState ProbeTarget(const std::string& folder, int64_t needed = 0);

// The text to show after an extraction through the vendor library that ended with
// code (not 0), its warnings (entry name and code) and the destination's state; empty
// when nothing is to be shown. The kind of box goes to kind (error or information).
std::string ExtractResultText(int code, const std::vector<std::pair<std::string, int>>& warnings,
                              const std::string& folder, const TTargetState& target, bool cancelled,
                              const std::string& context, uint8_t& kind);

// The text to show when an archive writer ended with error code (the archive
// components' numbers) while writing archive: a full disk names the archive.
std::string WriterResultText(int code, const std::string& archive);

// True for the archive components' errors that mean the archive's bytes are
// damaged (headers, compressed data, checksums, an archive cut short).
bool IsDamageError(int code);

// The text to show after an extraction through an archive component: error (the
// failure that ended it, empty for none), then the members whose contents were
// damaged, then the entries skipped for their names (as the components report them,
// with control characters written out), named in the user's words; damagedArchive
// adds a hint of what was extracted and what to do. Empty when nothing is to be
// shown.
std::string ReaderResultText(const std::string& error, bool damagedArchive, const std::vector<std::string>& damaged,
                             const std::vector<std::string>& skipped);

// True when a stored name would leave the destination folder ("..", absolute).
bool NameLeavesFolder(const std::string& name);

} // namespace mv
