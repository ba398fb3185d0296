#pragma once
// Where the program's files live. Writable files follow the XDG base directories:
// options and the registry store in $XDG_CONFIG_HOME/morvelan, scripts and the serial
// file in $XDG_DATA_HOME/morvelan, sockets and list files in $XDG_RUNTIME_DIR/morvelan.
// Read-only resources (installer stubs, icons, help pages) are found from the program:
// <prefix>/share/morvelan beside <prefix>/bin when installed, share/morvelan inside a
// portable copy's folder, the build tree's "resources" folder, and the program's own
// folder. Helper programs lie in <prefix>/libexec/morvelan when installed, else beside
// the program. In the portable mode (a writable "morvelan.ini" beside the program) the
// writable folders are the program's own folder.
//
// One function per purpose: nothing else builds paths from the program's folder. The
// variables are read at every call, so tests point them at fixture folders.
#include "platform/XdgFolders.h"

#include <string>
#include <vector>

namespace mv::platform {

// The running program (/proc/self/exe), or the path set for tests and for the installer
// acting on a layout.
std::string ProgramPath();
void SetProgramPath(const std::string& path); // empty: back to the running program
std::string ProgramDir();
// The folder of the helpers shipped with the program (mvshell-host, libmvshell.so):
// <prefix>/libexec/morvelan beside <prefix>/bin when installed, else the program's own
// folder (the build tree, a portable copy).
std::string HelperDir();
// A helper by name: in HelperDir(), or beside the program when only that one holds it.
std::string HelperPath(const std::string& name);

// True when a writable "morvelan.ini" lies beside the program.
bool IsPortable();

// HomeDir, XdgConfigHome and XdgDataHome: see XdgFolders.h.
// The user's desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop.
std::string DesktopDir();
// $XDG_DATA_HOME/applications: menu entries (the "programs" special folder).
std::string ApplicationsDir();

// The program's own folders (not created here).
std::string ConfigDir();   // options, registry store
std::string DataDir();     // scripts, serial file
std::string RuntimeDir();  // $XDG_RUNTIME_DIR/morvelan, else <temp>/morvelan-<uid>

// The folders searched for read-only resources, in the order they are searched (the
// ones that do not exist included, so that a message can name every place looked in).
std::vector<std::string> ResourceDirs();
// The first folder of ResourceDirs() that exists (else the program's folder).
std::string ResourceDir();
// The path of a resource file or folder ("VzSfx32.bin", "help/en/index.html") in the
// first folder of ResourceDirs() that holds it; empty when none does.
std::string FindResource(const std::string& name);

// "morvelan.ini" in ConfigDir().
std::string IniFilePath();
// "registry.ini" in ConfigDir().
std::string RegistryFilePath();

} // namespace mv::platform
