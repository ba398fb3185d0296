#pragma once
// What the extract dialog proposes as its destination, apart from the form: a plain
// rule on paths, tested without a display.
#include <string>

namespace mv {

// The destination proposed for a ZIP set spanned over removable disks. The set's own
// folder is the disk in the drive, the very medium the user swaps while the set is
// read, so neither it nor any other folder of that drive is proposed: the proposal
// made by the options stands when it lies elsewhere, else the last folder extracted
// to (lastExtractFolder) when that lies elsewhere, else the home folder.
std::string ExtractFolderForSpannedSet(const std::string& proposed, const std::string& archive,
                                       const std::string& lastExtractFolder);

} // namespace mv
