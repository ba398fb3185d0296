/*
 * Starts programs and opens files or URLs with the user's default application by the freedesktop
 * rules, without a shell. ShellOpen and ShellOpenDocument pick a desktop entry through
 * DefaultApplicationEntry, which reads the mimeapps.list files and installed .desktop files on
 * each call, and turn its Exec line into an argument vector with DesktopEntryCommand. Every start
 * ends in ForkExec, which learns through a pipe whether exec succeeded and maps the result to the
 * shell codes of the header.
 */
#include "platform/desktop/ShellExecute.h"

#include "platform/ProgramFile.h"
#include "platform/TextTools.h"
#include "platform/XdgFolders.h"
#include "platform/desktop/Mime.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace mv {
namespace {

namespace fs = std::filesystem;

// An unset variable and one set to an empty string both give the fallback.
std::string Env(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

std::vector<std::string> SplitColon(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    // The loop runs once past the last colon to take the final entry; empty entries are dropped,
    // so "a::b:" gives {"a", "b"}.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> DataDirs() {
    // The user's data folder comes first, so its applications and lists are found before the
    // system's.
    std::vector<std::string> dirs{platform::XdgDataHome()};
    for (auto& d : platform::XdgDataDirs()) dirs.push_back(d);
    return dirs;
}

std::vector<std::string> MimeAppsLists() {
    // Searched in this order, and the first match wins: user config, system config, then the
    // applications folders of the data dirs.
    std::vector<std::string> files{platform::XdgConfigHome() + "/mimeapps.list"};
    for (auto& d : platform::XdgConfigDirs()) files.push_back(d + "/mimeapps.list");
    for (auto& d : DataDirs()) files.push_back(d + "/applications/mimeapps.list");
    return files;
}

// Reads the keys of one group of a desktop-style key file.
std::vector<std::pair<std::string, std::string>> ReadGroup(const std::string& path,
                                                           const std::string& group) {
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(path);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        line = platform::Trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[') {
            // Reading is switched on only by an exact "[name]" header; a group that appears twice
            // is read both times, in file order.
            inGroup = line == "[" + group + "]";
            continue;
        }
        if (!inGroup) continue;
        const auto eq = line.find('=');
        // Lines without "=" are skipped; a missing file gives an empty list.
        if (eq == std::string::npos) continue;
        out.emplace_back(platform::Trim(line.substr(0, eq)), platform::Trim(line.substr(eq + 1)));
    }
    return out;
}

std::vector<std::string> SplitSemicolon(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string item = platform::Trim(list.substr(start, end - start));
        // Blank items are dropped, so a trailing ";" as in "a.desktop;b.desktop;" adds nothing.
        if (!item.empty()) out.push_back(item);
        start = end + 1;
    }
    return out;
}

std::string FindDesktopEntry(const std::string& id) {
    for (const auto& dir : DataDirs()) {
        const std::string path = dir + "/applications/" + id;
        struct stat st {};
        // The id is used as a file name below each applications folder; the first data folder
        // holding it as a regular file wins.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return {};
}

std::string EntryForExactType(const std::string& mime) {
    // Every list's Default Applications are tried before any list's Added Associations; a list's
    // Removed Associations hide ids only within that same list.
    for (const char* group : {"Default Applications", "Added Associations"})
        for (const auto& list : MimeAppsLists()) {
            std::vector<std::string> removed;
            for (auto& [key, value] : ReadGroup(list, "Removed Associations"))
                if (key == mime) removed = SplitSemicolon(value);
            for (auto& [key, value] : ReadGroup(list, group)) {
                if (key != mime) continue;
                for (const auto& id : SplitSemicolon(value)) {
                    if (std::find(removed.begin(), removed.end(), id) != removed.end()) continue;
                    // An id whose desktop file is not installed is passed over for the next one on
                    // the line.
                    if (std::string path = FindDesktopEntry(id); !path.empty()) return path;
                }
            }
        }
    // No association in the lists: an installed application that declares the type.
    for (const auto& dir : DataDirs()) {
        std::vector<std::string> names;
        std::error_code ec;
        // The error code keeps a missing applications folder from throwing; it then yields no
        // entries.
        for (const auto& entry : fs::directory_iterator(dir + "/applications", ec))
            if (entry.path().extension() == ".desktop") names.push_back(entry.path().string());
        // Sorted paths make the choice among several declaring entries the same on every run.
        std::sort(names.begin(), names.end());
        for (const auto& path : names)
            for (auto& [key, value] : ReadGroup(path, "Desktop Entry"))
                if (key == "MimeType") {
                    const auto types = SplitSemicolon(value);
                    if (std::find(types.begin(), types.end(), mime) != types.end()) return path;
                }
    }
    return {};
}

// Undoes the escapes of a key file value (\s \n \t \r \\).
std::string UnescapeValue(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char c = value[++i];
            // Unknown escapes keep the character after the backslash, so "\;" becomes ";"; a lone
            // backslash at the end is kept as is.
            out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Splits an Exec line: blanks separate, double quotes group, and inside quotes a
// backslash escapes " ` $ and itself.
std::vector<std::string> SplitExec(const std::string& exec) {
    std::vector<std::string> out;
    std::string current;
    bool inQuotes = false, have = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            // Inside quotes a backslash takes the next character literally, whatever it is.
            if (c == '\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == '"') {
            // A quoted group counts as an argument even when empty, so "" gives an empty argument.
            inQuotes = have = true;
        } else if (c == ' ' || c == '\t') {
            if (have) out.push_back(current);
            current.clear();
            have = false;
        } else {
            current += c;
            have = true;
        }
    }
    if (have) out.push_back(current);
    return out;
}

bool IsUrl(const std::string& file, std::string& scheme) {
    const auto colon = file.find(':');
    // A scheme needs at least two characters, so a one-letter prefix before a colon is no URL.
    if (colon == std::string::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(file[i])) && file[i] != '+' && file[i] != '-' &&
            file[i] != '.')
            return false;
    if (file.compare(colon, 3, "://") != 0 && file.compare(0, colon, "mailto") != 0) return false;
    scheme = file.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return true;
}

std::string ResolveProgram(const std::string& program) {
    // A name with a slash is used as given; a relative one then counts from the child's working
    // folder.
    if (program.find('/') != std::string::npos) return program;
    // Unset or empty PATH uses a short default list; the first executable candidate wins.
    for (const auto& dir : SplitColon(Env("PATH", "/usr/local/bin:/usr/bin:/bin"))) {
        const std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // Not found: returned unchanged, so execv fails with ENOENT, which becomes seFileNotFound.
    return program;
}

int ErrnoToCode(int error) {
    switch (error) {
    case ENOENT:
        return seFileNotFound;
    case ENOTDIR:
        return sePathNotFound;
    case EACCES:
    case EPERM:
        return seAccessDenied;
    case ENOEXEC:
        return seBadFormat;
    default:
        // Any other errno is reported as out of resources.
        return seOutOfResources;
    }
}

// Starts command in folder and returns the shell code: started, or the reason
// chdir or exec failed, which the child reports through a close-on-exec pipe (it
// is closed unread once exec succeeds). A detached program is started by a second
// fork, so that it outlives us and is never waited for; otherwise child is set to
// the running program's process.
int ForkExec(const std::vector<std::string>& command, const std::string& folder, bool detached, pid_t& child) {
    std::vector<std::string> args = command;
    // command must not be empty: its first element is resolved on PATH here, before the fork.
    args[0] = ResolveProgram(args[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // The close-on-exec flag tells success from failure: a successful exec closes the child's
    // write end without writing to it.
    if (pipe2(fds, O_CLOEXEC) != 0) return seOutOfResources;
    child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return seOutOfResources;
    }
    if (child == 0) {
        // A new session detaches the child from our controlling terminal and process group.
        setsid();
        // For a detached start the first child exits at once and the grandchild runs the program,
        // so it is reparented and never left to us to reap.
        if (detached && fork() != 0) _exit(0);
        int error = 0;
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            error = errno;
        else {
            execv(argv[0], argv.data());
            error = errno;
        }
        // Only the chdir or exec error travels back; the child exits with 127 either way.
        if (write(fds[1], &error, sizeof error) < 0) _exit(127);
        _exit(127);
    }
    // The parent must close its own write end, or the read below would never see end of file.
    close(fds[1]);
    int error = 0;
    const ssize_t n = read(fds[0], &error, sizeof error); // returns when exec ran or failed
    close(fds[0]);
    // A full int read means the child reported an error; zero bytes means exec closed the pipe.
    const bool failed = n == static_cast<ssize_t>(sizeof error);
    // Detached: reap the short-lived first child. Failed: reap the child that just exited. A
    // started program that is not detached is left for the caller to wait on.
    if (detached || failed) waitpid(child, nullptr, 0);
    return failed ? ErrnoToCode(error) : seStarted;
}

// Starts a program detached (it outlives us and is never waited for).
int Spawn(const std::vector<std::string>& command, const std::string& folder) {
    // An empty command, as DesktopEntryCommand gives with no usable Exec line or no terminal, is
    // reported as having no association.
    if (command.empty()) return seNoAssociation;
    pid_t child = -1;
    return ForkExec(command, folder, true, child);
}

} // namespace

std::vector<std::string> SplitParameters(const std::string& parameters) {
    std::vector<std::string> out;
    std::string current;
    char quote = 0; // the quote character of the group being read
    bool have = false;
    for (char c : parameters) {
        // Only the quote that opened a group closes it, so the other kind is literal inside:
        // "it's" stays it's, and a "b c" 'd' gives {a, b c, d}.
        if ((c == '"' || c == '\'') && (!quote || quote == c)) {
            quote = quote ? 0 : c;
            // A quote alone marks an argument, so "" yields an empty one.
            have = true;
        } else if ((c == ' ' || c == '\t') && !quote) {
            if (have) out.push_back(current);
            current.clear();
            have = false;
        } else {
            current += c;
            have = true;
        }
    }
    if (have) out.push_back(current);
    return out;
}

std::string DefaultApplicationEntry(const std::string& mimeType) {
    // The exact type first, then its ancestors nearest first, so a type without a handler of its
    // own uses the one of a type it inherits from.
    if (std::string path = EntryForExactType(mimeType); !path.empty()) return path;
    for (const std::string& parent : MimeTypeAncestors(mimeType))
        if (std::string path = EntryForExactType(parent); !path.empty()) return path;
    return {};
}

static bool ProgramOnPath(const std::string& program) {
    // The resolved name must contain a slash, found on PATH or given as a path, and be executable.
    return ResolveProgram(program).find('/') != std::string::npos &&
           access(ResolveProgram(program).c_str(), X_OK) == 0;
}

std::vector<std::string> TerminalCommand() {
    // The desktop's own choice first, then the user's, then the common ones.
    auto prefix = [](const std::string& terminal) -> std::vector<std::string> {
        // Judged by base name, so TERMINAL=/usr/bin/xfce4-terminal still gets -x.
        const std::string base = fs::path(terminal).filename().string();
        if (base == "gnome-terminal" || base == "kgx" || base == "ptyxis") return {terminal, "--"};
        if (base == "xfce4-terminal") return {terminal, "-x"};
        return {terminal, "-e"};
    };
    if (ProgramOnPath("x-terminal-emulator")) return prefix("x-terminal-emulator");
    if (const std::string user = Env("TERMINAL", ""); !user.empty() && ProgramOnPath(user)) return prefix(user);
    for (const char* common : {"gnome-terminal", "konsole", "xfce4-terminal", "mate-terminal", "lxterminal",
                               "qterminal", "terminator", "alacritty", "kitty", "xterm"})
        if (ProgramOnPath(common)) return prefix(common);
    return {};
}

std::vector<std::string> DesktopEntryCommand(const std::string& entryPath, const std::string& file) {
    std::string exec, name;
    bool terminal = false;
    for (auto& [key, value] : ReadGroup(entryPath, "Desktop Entry")) {
        // Exec is unescaped before it is split; Name is used raw for %c.
        if (key == "Exec") exec = UnescapeValue(value);
        if (key == "Name") name = value;
        if (key == "Terminal") terminal = value == "true";
    }
    std::vector<std::string> out;
    bool fileGiven = false;
    for (const std::string& token : SplitExec(exec)) {
        // A whole-token file code becomes exactly one argument, spaces and all; one file is passed
        // whichever of the four codes is used.
        if (token == "%f" || token == "%F" || token == "%u" || token == "%U") {
            out.push_back(file);
            fileGiven = true;
            continue;
        }
        // These codes are dropped together with their token.
        if (token == "%i" || token == "%d" || token == "%D" || token == "%n" || token == "%N" ||
            token == "%v" || token == "%m")
            continue;
        std::string expanded;
        for (size_t i = 0; i < token.size(); ++i) {
            if (token[i] != '%' || i + 1 >= token.size()) {
                expanded += token[i];
                continue;
            }
            // Within a token, %% gives %, a file code the path, %c the entry's Name and %k its
            // path; any other code is dropped with its %.
            const char code = token[++i];
            if (code == '%')
                expanded += '%';
            else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
                expanded += file;
                fileGiven = true;
            } else if (code == 'c')
                expanded += name;
            else if (code == 'k')
                expanded += entryPath;
        }
        out.push_back(expanded);
    }
    // No Exec line, or one made only of dropped codes: empty, which callers report as no
    // association.
    if (out.empty()) return out;
    // An Exec line without a file code still gets the file, as the last argument.
    if (!fileGiven) out.push_back(file);
    // A program that runs in a terminal (a text editor such as vim) gets one: started
    // on its own it would have nowhere to show itself.
    if (terminal) {
        std::vector<std::string> command = TerminalCommand();
        // No terminal installed: empty, so the program is not started at all.
        if (command.empty()) return {};
        command.insert(command.end(), out.begin(), out.end());
        return command;
    }
    return out;
}

namespace {

// Types whose files are programs or launchers: opening one would run it.
bool IsRunnableType(const std::string& mimeType) {
    static const char* const runnable[] = {
        "application/x-executable",  "application/x-pie-executable", "application/x-sharedlib",
        "application/x-shellscript", "application/x-ms-dos-executable", "application/x-msdownload",
        "application/x-desktop",     "application/vnd.microsoft.portable-executable",
        "application/x-perl",        "application/x-python", "text/x-python", "text/x-python3",
        "application/x-ruby",        "application/x-csh", "application/x-java-archive",
        "application/x-ms-shortcut", "application/x-mswinurl", "application/x-bat",
        "application/x-msi",         "application/x-elf"};
    // The type and all its ancestors are checked, so a type that inherits from a listed one counts
    // as runnable.
    std::vector<std::string> types{mimeType};
    for (const std::string& parent : MimeTypeAncestors(mimeType)) types.push_back(parent);
    for (const std::string& type : types)
        for (const char* r : runnable)
            if (type == r) return true;
    return false;
}

} // namespace

int ShellOpenDocument(const std::string& path, const std::string& asType) {
    struct stat st {};
    // Checked in order: missing file, then not a regular file (a folder or device has no
    // association here), then a runnable type.
    if (path.empty() || stat(path.c_str(), &st) != 0) return seFileNotFound;
    if (!S_ISREG(st.st_mode)) return seNoAssociation;
    // asType replaces detection but is still checked against the runnable types.
    const std::string type = asType.empty() ? MimeTypeOfPath(path) : asType;
    if (IsRunnableType(type)) return seNoAssociation;
    const std::string entry = DefaultApplicationEntry(type);
    if (entry.empty()) return seNoAssociation;
    // Spawned with no working folder, so the application starts in ours.
    return Spawn(DesktopEntryCommand(entry, path), {});
}

int ShellStartProgram(const std::vector<std::string>& command, const std::string& folder) {
    if (command.empty() || command[0].empty()) return seFileNotFound;
    return Spawn(command, folder);
}

int ShellStartProgramWatched(const std::vector<std::string>& command, const std::string& folder, int watchMs) {
    if (command.empty() || command[0].empty()) return seFileNotFound;
    pid_t child = -1;
    // Not detached: child is the program itself, so its exit status can be read below.
    if (const int code = ForkExec(command, folder, false, child); code != seStarted) return code;
    // Started: a helper that gives up at once (no mail program, say) ends with a
    // non-zero status within the watch; one still running by then has taken over.
    int status = 0;
    // Polled every 20 ms: a watchMs of 1000 gives at most 50 polls, and zero or less skips the
    // watch.
    for (int waited = 0; waited < watchMs; waited += 20) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        // A normal exit with status 0 counts as a start; a non-zero status or a death by signal is
        // a failure.
        if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seStarted : seOutOfResources;
        // A failing waitpid, as for a child already reaped elsewhere, is taken as started.
        if (done < 0) return seStarted;
        const timespec pause{0, 20'000'000};
        nanosleep(&pause, nullptr);
    }
    // Still running: a detached thread waits for it so that it leaves no zombie when it ends.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return seStarted;
}

int ShellOpen(const std::string& file, const std::string& parameters, const std::string& folder) {
    if (file.empty()) return seFileNotFound;
    std::string scheme;
    // URLs are tried before paths, so "mailto:x" is never looked up as a file.
    if (IsUrl(file, scheme)) {
        const std::string entry = DefaultApplicationEntry("x-scheme-handler/" + scheme);
        if (entry.empty()) return seNoAssociation;
        return Spawn(DesktopEntryCommand(entry, file), folder);
    }
    std::string path = file;
    // Relative names are joined to folder, or to the current folder when none is given; nothing is
    // normalised.
    if (path.front() != '/') path = (folder.empty() ? fs::current_path().string() : folder) + "/" + path;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        const std::string parent = fs::path(path).parent_path().string();
        struct stat pst {};
        // A missing file in an existing folder is seFileNotFound; a missing folder, as in
        // /nodir/x, is sePathNotFound.
        return (stat(parent.c_str(), &pst) == 0 && S_ISDIR(pst.st_mode)) ? seFileNotFound : sePathNotFound;
    }
    // Only a program runs (an ELF binary, a "#!" script); a document with the
    // executable bit is opened like any other document.
    if (platform::IsProgramFile(path)) {
        std::vector<std::string> command{path};
        // Parameters are split like a command line and only ever reach a program, never a
        // document's application.
        for (auto& p : SplitParameters(parameters)) command.push_back(p);
        return Spawn(command, folder);
    }
    // Folders are opened here too, as inode/directory.
    const std::string entry = DefaultApplicationEntry(MimeTypeOfPath(path));
    if (entry.empty()) return seNoAssociation;
    return Spawn(DesktopEntryCommand(entry, path), folder);
}

} // namespace mv
