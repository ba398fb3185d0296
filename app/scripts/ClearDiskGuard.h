#pragma once
// What a removable disk must hold for "clear the disk before the backup" to leave it
// alone: the folders the backup reads, the scripts, the program's own folders and the
// users' home folders. Clearing such a disk would erase what the backup was to save
// (photos on a stick backed up onto the same stick) or a whole home folder.
#include "app/scripts/ScriptFiles.h"

#include <string>
#include <vector>

namespace mv {

// $HOME and the home folder of every account of the password database.
std::vector<std::string> HomeFolders();

// The first path that makes the disk mounted at `root` one that may not be cleared
// (empty when it may be): an include item whose folder lies at or below root, or
// whose walk through subfolders reaches root; one of `folders` at or below root.
// Paths are compared as written and with their links resolved.
std::string ProtectedPathOnDisk(const std::string& root, const std::vector<TItemScan>& includes,
                                const std::vector<std::string>& folders);

} // namespace mv
