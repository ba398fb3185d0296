/*
 * Finds where the program, its helpers, resources, configuration and per-user folders live. The
 * program path can be overridden under a mutex; otherwise it is the /proc/self/exe link. A
 * writable morvelan.ini beside the program makes the installation portable, so configuration and
 * data then stay in the program's folder instead of the XDG folders.
 */
#include "platform/AppPaths.h"

#include "platform/FileSystem.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace mv::platform {
namespace {

std::mutex programMutex;
std::string programOverride;

// The value of a key in user-dirs.dirs ("$HOME/Desktop" with $HOME expanded); empty
// when the file or the key is missing.
std::string UserDirsValue(const std::string& key) {
    std::string text;
    try {
        auto file = Fs().Open(JoinPath(XdgConfigHome(), "user-dirs.dirs"), OpenMode::Read);
        char buffer[4096];
        size_t n;
        while ((n = file->Read(buffer, sizeof buffer)) > 0 && text.size() < 65536) text.append(buffer, n);
    } catch (const FileError&) {
        return {};
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string value = line.substr(key.size() + 1);
        // A value such as "$HOME/Desktop" loses its quotes and gets the home folder expanded. A
        // result that is not absolute is rejected, so the caller falls back to its own default.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) value = HomeDir() + value.substr(5);
        if (value.empty() || value[0] != '/') return {};
        return value;
    }
    return {};
}

} // namespace

std::string ProgramPath() {
    {
        std::lock_guard lock(programMutex);
        if (!programOverride.empty()) return programOverride;
    }
    char buffer[4096];
    // readlink does not terminate the text, so its returned length sets the string size.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<size_t>(n));
}

void SetProgramPath(const std::string& path) {
    std::lock_guard lock(programMutex);
    programOverride = path;
}

std::string ProgramDir() {
    return DirectoryOf(ProgramPath());
}

std::string HelperDir() {
    const std::string program = ProgramDir();
    const std::string libexec = JoinPath(DirectoryOf(program), "libexec/morvelan");
    // For an install laid out as prefix/bin, helpers go to prefix/libexec/morvelan when that
    // folder exists.
    if (NameOf(program) == "bin" && IsDirectory(libexec)) return libexec;
    return program;
}

std::string HelperPath(const std::string& name) {
    const std::string path = JoinPath(HelperDir(), name);
    const std::string beside = JoinPath(ProgramDir(), name);
    FileInfo info;
    // A helper missing from the libexec folder but present beside the program is taken from beside
    // the program.
    if (path != beside && !Fs().Stat(path, info) && Fs().Stat(beside, info)) return beside;
    return path;
}

bool IsPortable() {
    const std::string ini = JoinPath(ProgramDir(), "morvelan.ini");
    FileInfo info;
    // The file must be a regular file the process can write; a read-only morvelan.ini leaves the
    // installation non-portable.
    return Fs().Stat(ini, info) && info.IsRegular && access(ini.c_str(), W_OK) == 0;
}

std::string DesktopDir() {
    std::string dir = UserDirsValue("XDG_DESKTOP_DIR");
    return dir.empty() ? JoinPath(HomeDir(), "Desktop") : dir;
}

std::string ApplicationsDir() {
    return JoinPath(XdgDataHome(), "applications");
}

std::string ConfigDir() {
    return IsPortable() ? ProgramDir() : JoinPath(XdgConfigHome(), "morvelan");
}

std::string DataDir() {
    return IsPortable() ? ProgramDir() : JoinPath(XdgDataHome(), "morvelan");
}

std::string RuntimeDir() {
    std::string dir = AbsoluteEnv("XDG_RUNTIME_DIR");
    if (!dir.empty()) return JoinPath(dir, "morvelan");
    // Without a runtime folder, the user id keeps the temporary folder separate per user.
    return JoinPath(Fs().TempDirectory(), "morvelan-" + std::to_string(getuid()));
}

std::vector<std::string> ResourceDirs() {
    const std::string program = ProgramDir();
    // Searched in this order: ../share/morvelan, share/morvelan, resources, then the program
    // folder itself. The first existing one wins in both ResourceDir and FindResource.
    return {JoinPath(DirectoryOf(program), "share/morvelan"), JoinPath(program, "share/morvelan"),
            JoinPath(program, "resources"), program};
}

std::string ResourceDir() {
    for (const std::string& dir : ResourceDirs())
        if (IsDirectory(dir)) return dir;
    return ProgramDir();
}

std::string FindResource(const std::string& name) {
    for (const std::string& dir : ResourceDirs()) {
        const std::string path = JoinPath(dir, name);
        FileInfo info;
        if (Fs().Stat(path, info)) return path;
    }
    return {};
}

std::string IniFilePath() {
    return JoinPath(ConfigDir(), "morvelan.ini");
}

std::string RegistryFilePath() {
    return JoinPath(ConfigDir(), "registry.ini");
}

} // namespace mv::platform
