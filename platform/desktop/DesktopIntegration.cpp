/*
 * Writes, checks and removes the program's freedesktop integration: its application entry, a
 * shared-mime-info package for the archive types marked Ours, its lines in the user's
 * mimeapps.list, and launchers. The ArchiveMimeTypes table feeds both the entry's MimeType list
 * and the MIME package, so a row added there reaches both. Writes go through
 * WriteTextFileIfChanged, and the checks rebuild the same text to compare with what is on disk.
 * mimeapps.list is edited as a list of lines, so lines and sections not touched are written back
 * as they were read.
 */
#include "platform/desktop/DesktopIntegration.h"

#include "platform/AppPaths.h"
#include "platform/DesktopEntryEscapes.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/TextTools.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mv::desktop {

using namespace mv::platform;

namespace {

// With trailing, every item is followed by the separator; without, the last one is cut off:
// {"a","b"} with ";" gives "a;b;" or "a;b". An empty list gives "" either way.
std::string Join(const std::vector<std::string>& items, const std::string& separator, bool trailing) {
    std::string out;
    for (const std::string& item : items) {
        out += item;
        out += separator;
    }
    if (!trailing && !out.empty()) out.resize(out.size() - separator.size());
    return out;
}

// One '\r' before each '\n' is dropped, so CRLF files read as plain lines. A final newline adds no
// empty line: "a\nb\n" gives {"a","b"}, while "a\n\nb" keeps the blank middle line. Empty text
// gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

// A list value: the items with ";" escaped, each followed by ";".
std::string EntryList(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        // The ';' escape is applied to DesktopEntryValue's output, so the separator added after
        // each item is the only bare ';' in the list.
        for (char c : DesktopEntryValue(item)) {
            if (c == ';') out += "\\;";
            else out += c;
        }
        out += ';';
    }
    return out;
}

// Runs a program found on PATH and waits for it, its output thrown away; false when it
// is not installed or fails.
bool RunQuietly(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both stdout and stderr are reopened on /dev/null in the child; stdin stays the caller's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp looks args[0] up on PATH; a nonzero result means no child was started, e.g. the
    // program is not installed.
    const int started = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    // Released before the check so the file actions are freed on both paths.
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    // A wait interrupted by a signal is retried; any other error reports failure.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    // Only a normal exit with status 0 counts; a child killed by a signal is a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ApplicationEntryPath() {
    return JoinPath(ApplicationsDir(), ApplicationEntryName);
}

std::string MimePackagePath() {
    return JoinPath(XdgDataHome(), "mime/packages/morvelan.xml");
}

std::string MimeAppsPath() {
    return JoinPath(XdgConfigHome(), "mimeapps.list");
}

std::string ApplicationExec(const std::string& programPath) {
    return QuoteExecArgument(programPath) + " %f";
}

// The value of Key= in the first group of a desktop entry; empty when missing.
std::string EntryKey(const std::string& text, const std::string& key) {
    // Lines before any group header are searched too. The key must start the line followed
    // directly by '=', so "TryExec=" or "Exec =" never match "Exec", nor does "Name[de]=" match
    // "Name".
    for (const std::string& line : SplitLines(text)) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        if (!line.empty() && line[0] == '[' && line != "[Desktop Entry]") break;
    }
    return {};
}

} // namespace

// --- Archive types ----------------------------------------------------------------------

const std::vector<TArchiveMimeType>& ArchiveMimeTypes() {
    // Built once on first use. application/x-lha has two rows (.lha and .lzh); only the rows
    // marked Ours carry a Comment, which MimePackageText needs.
    static const std::vector<TArchiveMimeType> types = {
        {"application/zip", ".zip", "", false},
        {"application/x-arj", ".arj", "", false},
        {"application/x-bh", ".bh", "BH archive", true},
        {"application/x-zoo", ".zoo", "", false},
        {"application/x-tar", ".tar", "", false},
        {"application/vnd.rar", ".rar", "", false},
        {"application/x-lha", ".lha", "", false},
        {"application/x-lha", ".lzh", "", false},
        {"application/gzip", ".gz", "", false},
        {"application/vnd.ms-cab-compressed", ".cab", "", false},
        // The shared database knows ARC by its content only; the package adds the name.
        {"application/x-arc", ".arc", "ARC archive", true},
        {"application/x-pak", ".pak", "", false},
        {"application/x-ha", ".ha", "HA archive", true},
        {"text/x-uuencode", ".uue", "", false},
        {"application/x-java-archive", ".jar", "", false},
        {"text/x-xxencode", ".xxe", "XXEncoded file", true},
    };
    return types;
}

std::vector<std::string> ArchiveMimeTypeNames() {
    std::vector<std::string> names;
    for (const TArchiveMimeType& type : ArchiveMimeTypes())
        if (std::find(names.begin(), names.end(), type.MimeType) == names.end()) names.push_back(type.MimeType);
    return names;
}

// --- Desktop entries ----------------------------------------------------------------------


std::string DesktopEntryText(const TDesktopEntry& entry) {
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    text += "Name=" + DesktopEntryValue(entry.Name) + "\n";
    if (!entry.GenericName.empty()) text += "GenericName=" + DesktopEntryValue(entry.GenericName) + "\n";
    if (!entry.Comment.empty()) text += "Comment=" + DesktopEntryValue(entry.Comment) + "\n";
    // Exec is written as given, since it is already quoted with the Exec rules and the general
    // value escapes would change it.
    text += "Exec=" + entry.Exec + "\n";
    if (!entry.Path.empty()) text += "Path=" + DesktopEntryValue(entry.Path) + "\n";
    if (!entry.Icon.empty()) text += "Icon=" + DesktopEntryValue(entry.Icon) + "\n";
    text += "Terminal=false\n";
    if (entry.NoDisplay) text += "NoDisplay=true\n";
    if (!entry.MimeTypes.empty()) text += "MimeType=" + EntryList(entry.MimeTypes) + "\n";
    if (!entry.Categories.empty()) text += "Categories=" + EntryList(entry.Categories) + "\n";
    return text;
}

bool WriteApplicationEntry(const std::string& programPath, const std::string& description) {
    TDesktopEntry entry;
    entry.Name = "Morvelan";
    entry.GenericName = "Archive Manager";
    entry.Comment = description;
    entry.Exec = ApplicationExec(programPath);
    entry.Icon = "morvelan";
    entry.MimeTypes = ArchiveMimeTypeNames();
    entry.Categories = {"Utility", "Archiving", "Compression"};
    return WriteTextFileIfChanged(ApplicationEntryPath(), DesktopEntryText(entry));
}

bool ApplicationEntryMatches(const std::string& programPath) {
    std::string text;
    if (!ReadTextFile(ApplicationEntryPath(), text)) return false;
    // Compared without regard to case on both sides, so a differently cased program path still
    // matches.
    if (LowerAscii(EntryKey(text, "Exec")) != LowerAscii(ApplicationExec(programPath))) return false;
    // The leading ';' lets each type be looked for as ";type;", so "application/x-tar" is not
    // found inside ";application/x-tarz;". Types the file lists beyond ours do not matter.
    const std::string listed = ";" + EntryKey(text, "MimeType");
    for (const std::string& type : ArchiveMimeTypeNames())
        if (listed.find(";" + type + ";") == std::string::npos) return false;
    return true;
}

// --- MIME package -------------------------------------------------------------------------

std::string MimePackageText() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const TArchiveMimeType& type : ArchiveMimeTypes()) {
        if (!type.Ours) continue;
        text += "  <mime-type type=\"" + XmlText(type.MimeType) + "\">\n";
        text += "    <comment>" + XmlText(type.Comment) + "</comment>\n";
        // text/ types (uuencode is not ours, xxencode is) are declared subclasses of text/plain;
        // each Ours row gets a "*" glob on its extension, e.g. "*.xxe".
        if (type.MimeType.rfind("text/", 0) == 0) text += "    <sub-class-of type=\"text/plain\"/>\n";
        text += "    <glob pattern=\"*" + XmlText(type.Extension) + "\"/>\n";
        text += "  </mime-type>\n";
    }
    return text + "</mime-info>\n";
}

bool WriteMimePackage() {
    const bool written = WriteTextFileIfChanged(MimePackagePath(), MimePackageText());
    // The database is rebuilt only after an actual write; its result is ignored, so a missing
    // update-mime-database is no error.
    if (written) RunQuietly({"update-mime-database", JoinPath(XdgDataHome(), "mime")});
    return written;
}

bool MimePackageMatches() {
    std::string text;
    // A byte-for-byte comparison, so any edit to the file, even whitespace, reads as a mismatch.
    return ReadTextFile(MimePackagePath(), text) && text == MimePackageText();
}

// --- mimeapps.list -------------------------------------------------------------------------

namespace {

struct TListFile {
    // The file's lines without their line ends.
    std::vector<std::string> Lines;
    bool EndsWithBreak = true;
};

TListFile ReadMimeApps() {
    TListFile file;
    std::string text;
    // A missing or unreadable file gives no lines, and callers treat it like an empty file.
    if (ReadTextFile(MimeAppsPath(), text)) {
        file.Lines = SplitLines(text);
        file.EndsWithBreak = text.empty() || text.back() == '\n';
    }
    return file;
}

bool WriteMimeApps(const TListFile& file) {
    // Lines are joined with '\n' and one final '\n', e.g. {"[Default Applications]", "a=b;"} gives
    // "[Default Applications]\na=b;\n"; no lines give an empty file.
    std::string text = Join(file.Lines, "\n", false);
    if (!file.Lines.empty()) text += "\n";
    return WriteTextFileIfChanged(MimeAppsPath(), text);
}

// Line range [first, last) of a section's body; first = npos when it is missing.
std::pair<size_t, size_t> SectionRange(const std::vector<std::string>& lines, const std::string& name) {
    // Headers are recognized after trimming, and only the first section of that name is used. For
    // {"[A]","x=1","[Default Applications]","y=2",""} the result is {3, 5}.
    size_t first = std::string::npos;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        if (!line.empty() && line[0] == '[') {
            if (first != std::string::npos) return {first, i};
            if (line == "[" + name + "]") first = i + 1;
        }
    }
    return {first, lines.size()};
}

std::vector<std::string> SplitList(const std::string& value) {
    std::vector<std::string> items;
    size_t pos = 0;
    // Runs to size inclusive so the piece after the last ';' is read; pieces are trimmed and empty
    // ones dropped: "a.desktop; b.desktop;;" gives {"a.desktop", "b.desktop"}.
    while (pos <= value.size()) {
        size_t end = value.find(';', pos);
        if (end == std::string::npos) end = value.size();
        const std::string item = Trim(value.substr(pos, end - pos));
        if (!item.empty()) items.push_back(item);
        pos = end + 1;
    }
    return items;
}

// Splits "key=value" with the key trimmed; false for other lines.
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
    const size_t eq = line.find('=');
    // Blank lines and '#' comments are rejected even when they hold '='. Only the key is trimmed;
    // the value keeps its spaces.
    if (eq == std::string::npos || Trim(line).empty() || Trim(line)[0] == '#') return false;
    key = Trim(line.substr(0, eq));
    value = line.substr(eq + 1);
    return true;
}

} // namespace

bool SetDefaultApplications(const std::vector<std::string>& mimeTypes) {
    TListFile file = ReadMimeApps();
    auto [first, last] = SectionRange(file.Lines, "Default Applications");
    // A missing section is added at the end, after a blank line when the file's last line is not
    // blank; its body range is then empty and sits just past the new header.
    if (first == std::string::npos) {
        if (!file.Lines.empty() && !Trim(file.Lines.back()).empty()) file.Lines.push_back("");
        file.Lines.push_back("[Default Applications]");
        first = last = file.Lines.size();
    }
    for (const std::string& type : mimeTypes) {
        bool found = false;
        for (size_t i = first; i < last; ++i) {
            std::string key, value;
            // Only the first line with this key is changed; a type listed twice in mimeTypes finds
            // that line again and leaves it as it is.
            if (!KeyValue(file.Lines[i], key, value) || key != type) continue;
            std::vector<std::string> items = SplitList(value);
            items.erase(std::remove(items.begin(), items.end(), ApplicationEntryName), items.end());
            items.insert(items.begin(), ApplicationEntryName);
            // Our entry is taken out wherever it stood and put first, e.g.
            // "application/zip=ark.desktop;morvelan.desktop" becomes
            // "application/zip=morvelan.desktop;ark.desktop;".
            file.Lines[i] = type + "=" + Join(items, ";", true);
            found = true;
            break;
        }
        if (found) continue;
        // New lines go after the section's last non-blank line.
        size_t at = last;
        while (at > first && Trim(file.Lines[at - 1]).empty()) --at;
        // Inserting before the section's trailing blank lines keeps the blank line that separates
        // it from the next section.
        file.Lines.insert(file.Lines.begin() + static_cast<std::ptrdiff_t>(at),
                          type + "=" + std::string(ApplicationEntryName) + ";");
        // Keeps the range covering the inserted line, so a later type still finds the section's
        // end instead of landing in the next section.
        ++last;
    }
    return WriteMimeApps(file);
}

bool RemoveDefaultApplications() {
    TListFile file = ReadMimeApps();
    // A missing or empty file has nothing of ours, and nothing is written.
    if (file.Lines.empty()) return false;
    bool changed = false;
    for (const char* section : {"Default Applications", "Added Associations"}) {
        // The range is looked up again for each section, after any erasures in the one before, so
        // its indices are current.
        auto [first, last] = SectionRange(file.Lines, section);
        if (first == std::string::npos) continue;
        for (size_t i = first; i < last;) {
            std::string key, value;
            if (!KeyValue(file.Lines[i], key, value)) {
                ++i;
                continue;
            }
            std::vector<std::string> items = SplitList(value);
            const size_t before = items.size();
            items.erase(std::remove(items.begin(), items.end(), ApplicationEntryName), items.end());
            if (items.size() == before) {
                ++i;
                continue;
            }
            changed = true;
            if (items.empty()) {
                // The next line slides into position i, so i stays and the end of the range moves
                // back by one.
                file.Lines.erase(file.Lines.begin() + static_cast<std::ptrdiff_t>(i));
                --last;
            } else {
                // The key is written back trimmed and the list with a trailing ';':
                // "b=x.desktop;morvelan.desktop;" becomes "b=x.desktop;".
                file.Lines[i] = key + "=" + Join(items, ";", true);
                ++i;
            }
        }
    }
    if (!changed) return false;
    // A file that held nothing but our lines goes with them.
    const bool onlyOurs = std::all_of(file.Lines.begin(), file.Lines.end(), [](const std::string& line) {
        const std::string t = Trim(line);
        return t.empty() || t == "[Default Applications]" || t == "[Added Associations]";
    });
    if (onlyOurs) return RemoveFileIfExists(MimeAppsPath());
    return WriteMimeApps(file);
}

bool IsDefaultApplication(const std::string& mimeType) {
    const TListFile file = ReadMimeApps();
    auto [first, last] = SectionRange(file.Lines, "Default Applications");
    if (first == std::string::npos) return false;
    for (size_t i = first; i < last; ++i) {
        std::string key, value;
        if (!KeyValue(file.Lines[i], key, value) || key != mimeType) continue;
        const std::vector<std::string> items = SplitList(value);
        // The first line with the key decides; later lines with the same key are not looked at.
        return !items.empty() && items.front() == ApplicationEntryName;
    }
    return false;
}

// --- Launchers --------------------------------------------------------------------------

bool WriteLauncher(const std::string& path, const TDesktopEntry& entry, bool executable) {
    // The mode goes to WriteTextFileIfChanged: 0755 for an executable launcher, 0644 otherwise.
    return WriteTextFileIfChanged(path, DesktopEntryText(entry), executable ? 0755u : 0644u);
}

// --- Databases and removal --------------------------------------------------------------------

void RefreshDesktopDatabases() {
    // Each tool runs only when its folder exists, so nothing is run on an integration that was
    // never written.
    if (IsDirectory(ApplicationsDir())) RunQuietly({"update-desktop-database", "-q", ApplicationsDir()});
    const std::string mime = JoinPath(XdgDataHome(), "mime");
    if (IsDirectory(JoinPath(mime, "packages"))) RunQuietly({"update-mime-database", mime});
}

bool RemoveDesktopIntegration(const std::vector<std::string>& launchers) {
    // Every removal is called before "|| changed" is evaluated, so one that already removed
    // something never makes the following ones be skipped.
    bool changed = RemoveFileIfExists(ApplicationEntryPath());
    changed = RemoveFileIfExists(MimePackagePath()) || changed;
    changed = RemoveDefaultApplications() || changed;
    for (const std::string& launcher : launchers) changed = RemoveFileIfExists(launcher) || changed;
    // The databases are refreshed only when something was removed.
    if (changed) RefreshDesktopDatabases();
    return changed;
}

} // namespace mv::desktop
