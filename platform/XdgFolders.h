#pragma once
// The XDG base folders, read the one way the XDG Base Directory Specification
// asks: a variable that is unset, empty or relative is ignored and its default
// taken (relative entries of a folder list are dropped). Qt-free, for the
// program, the installer stubs and the shell extension alike. The variables are
// read at every call, so tests point them at fixture folders.
#include <string>
#include <vector>

namespace mv::platform {

// An environment variable that holds an absolute path, without trailing slashes;
// empty when it is unset or relative.
std::string AbsoluteEnv(const char* name);

// $HOME (else the password database's home folder, else "/").
std::string HomeDir();
// The home folder of every account of the password database, in its order.
std::vector<std::string> AccountHomeDirs();
// $XDG_CONFIG_HOME, $XDG_DATA_HOME (else ~/.config, ~/.local/share).
std::string XdgConfigHome();
std::string XdgDataHome();
// $XDG_DATA_DIRS (else /usr/local/share, /usr/share) and $XDG_CONFIG_DIRS (else
// /etc/xdg), in their order of preference.
std::vector<std::string> XdgDataDirs();
std::vector<std::string> XdgConfigDirs();

} // namespace mv::platform
