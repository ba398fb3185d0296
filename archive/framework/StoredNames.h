#pragma once
// The name an added file is stored under: one rule for every writer, the zip
// writer component's hooks and the add command, so that a file gets the same
// name wherever it is asked for. Names use "/" between folders, keep their
// letter case and are never absolute.
#include "archive/framework/ArcOptions.h"

#include <string>
#include <vector>

namespace mv {

// The stored name of source (a full path, "/" between folders) by mode:
// - sdNone: the file name alone (nothing for a folder, "dir/");
// - sdAbsolute, sdAbsoluteNoDrv: the whole path without its leading "/";
// - sdRelative: the path below findingFolder (the folder that found the file);
// - sdRelativeStoreStart: the path below the parent of findingFolder, so that
//   the name starts with the finding folder's own name.
// A source outside the folder it is taken relative to keeps its whole path
// (without the leading "/"). prefix (trimmed, "\" read as "/") goes in front,
// as a folder.
std::string StoredEntryName(const std::string& source, TStoredDirNames mode, const std::string& prefix,
                            const std::string& findingFolder);

// The folder names are taken relative to when a user picks the item spec
// (a file, or a folder with a mask) while browsing a folder: a folder
// specification is stored from its own folder's name on (the parent of its
// folder), a single file from its own folder. "/" at the end.
std::string BrowsedFolderOf(const std::string& spec);

// The folder the stored name of source starts from, among specification lines
// (files, or folders with a mask) and their roots (same order): the root of the
// line naming source itself, else of the deepest mask line whose folder holds
// it (a folder source "dir/" included). Empty when no line found it.
std::string SpecRootOf(const std::string& source, const std::vector<std::string>& specs,
                       const std::vector<std::string>& roots);

// A folder with exactly one "/" at its end ("" stays "").
std::string WithTrailingSlash(std::string folder);

} // namespace mv
