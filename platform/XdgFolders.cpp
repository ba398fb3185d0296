/*
 * Resolves the home folder and the XDG base folders from the environment, with the password
 * database and fixed defaults behind them. AbsoluteEnv accepts a single-folder variable only when
 * it is absolute and strips its trailing slashes, and FolderList applies the same test to each
 * entry of a colon list. XdgConfigHome and XdgDataHome fall back on HomeDir, which tries $HOME,
 * then the account's password entry, then "/".
 */
#include "platform/XdgFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace mv::platform {
namespace {

// Keeps at least one character, so "/" and "///" both stay "/" while "/home/u//" becomes
// "/home/u".
std::string WithoutTrailingSlashes(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The absolute entries of a colon-separated list variable, else the defaults.
std::vector<std::string> FolderList(const char* name, std::vector<std::string> defaults) {
    std::vector<std::string> out;
    const char* value = std::getenv(name);
    const std::string list = value ? value : "";
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        // Empty pieces (from "::" or a leading or trailing ':') and relative ones are skipped,
        // e.g. "/opt/share:rel::/usr/share/" gives {"/opt/share", "/usr/share"}; when nothing is
        // kept the defaults are returned.
        if (end > start && list[start] == '/') out.push_back(WithoutTrailingSlashes(list.substr(start, end - start)));
        start = end + 1;
    }
    return out.empty() ? defaults : out;
}

std::string Joined(const std::string& folder, const char* name) {
    // Avoids a doubled slash when the folder is the root, so "/" and ".config" give "/.config".
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    return WithoutTrailingSlashes(value);
}

std::string HomeDir() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string XdgConfigHome() {
    std::string dir = AbsoluteEnv("XDG_CONFIG_HOME");
    return dir.empty() ? Joined(HomeDir(), ".config") : dir;
}

std::string XdgDataHome() {
    std::string dir = AbsoluteEnv("XDG_DATA_HOME");
    return dir.empty() ? Joined(HomeDir(), ".local/share") : dir;
}

std::vector<std::string> XdgDataDirs() {
    return FolderList("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
}

std::vector<std::string> XdgConfigDirs() {
    return FolderList("XDG_CONFIG_DIRS", {"/etc/xdg"});
}

std::vector<std::string> AccountHomeDirs() {
    std::vector<std::string> homes;
    // setpwent rewinds the database so the whole list is read; accounts that share a home folder
    // give it more than once.
    setpwent();
    while (const passwd* pw = getpwent())
        if (pw->pw_dir && pw->pw_dir[0]) homes.emplace_back(pw->pw_dir);
    endpwent();
    return homes;
}

} // namespace mv::platform
