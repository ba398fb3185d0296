#pragma once
// One run of a self-extracting installer: its questions, the extraction, the
// program group, the associations, the readme and the program to run after.
//
// Exit codes: 0 done, 1 error, 2 cancelled, 3 licence declined.
#include "app/packager/stub/SfxText.h"

#include <string>

namespace mv::sfx {

struct TSfxOptions {
    std::string Self;   // the installer's own file
    std::string Target; // --target
    bool Quiet = false;
    bool TerminalOnly = false; // the terminal stub
    // Where a folder typed without its full path is taken from: the folder the
    // installer was started in ("" for the working folder, which it is unless
    // the installer runs from a copy of itself).
    std::string StartFolder;
    // Read from several disks (Self is the first part, on a disk in the drive):
    // the folder proposed is never on that disk.
    bool Spanned = false;
};

int RunInstaller(const TSfxOptions& options);

} // namespace mv::sfx
