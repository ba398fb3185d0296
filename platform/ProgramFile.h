#pragma once
// Telling a program from a document before a file is started, and starting a
// program without a shell. A file is started as a program only when it is
// executable and is one the kernel runs itself: an ELF binary or a script that
// names its interpreter on a "#!" line. Anything else, an executable bit or
// not (zip keeps 0755 for every file taken from a FAT or NTFS mount), is a
// document and goes to the desktop's opener. Qt-free, for the program and the
// installer stubs alike.
#include <string>
#include <vector>

namespace mv::platform {

// True when path is a regular file (links followed) that this process may
// execute and that begins with an ELF header or "#!".
bool IsProgramFile(const std::string& path);

// The program a command's first word names: a path as it stands, a bare name
// looked up in $PATH (the first executable of that name); empty when a bare
// name is nowhere on it.
std::string ResolveProgram(const std::string& name);

// Replaces the process with argv[0] (a path, or a bare name looked up in
// $PATH), argv its arguments. Unlike execvp there is no fallback to /bin/sh
// for a file the kernel does not run: a document is never read as commands.
// Returns only on failure, with errno set (ENOEXEC for such a file).
void ExecProgram(const std::vector<std::string>& argv);

} // namespace mv::platform
