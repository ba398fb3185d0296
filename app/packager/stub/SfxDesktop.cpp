/*
 * Writes what an installer leaves in the user's desktop under the XDG data and config folders: a
 * program group as numbered .desktop entries gathered into a submenu by a .directory and a merged
 * .menu file, and file associations as hidden .desktop entries tied to MIME types. Extensions that
 * shared-mime-info does not already know get private types declared in a mime package, and each
 * association is then made the default in mimeapps.list. Every file is written through WriteText,
 * so missing folders are made first. DesktopEntry reads iconPath, so SaveIcon has to run before
 * MakeGroup or MakeAssociations for the entries to get an Icon line. A file that cannot be written
 * is skipped without ending the run.
 */
#include "app/packager/stub/SfxDesktop.h"

#include "app/packager/stub/SfxText.h"
#include "app/packager/stub/SfxUi.h"
#include "platform/DesktopEntryEscapes.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFile.h"
#include "platform/TextTools.h"
#include "platform/XdgFolders.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mv::sfx {

// Builds the path one component at a time and creates each level that is not yet a folder; for
// "/a/b" it checks "/a", then "/a/b". Empty components, from "//" or a trailing slash, are
// skipped.
void MakeFolders(const std::string& path) {
    std::string so_far;
    size_t start = 0;
    if (!path.empty() && path[0] == '/') {
        so_far = "/";
        start = 1;
    }
    // The "<=" lets the last component through when no slash follows it: end becomes size, start
    // becomes size+1, and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty()) {
            // After the root, "/" plus "a" gives "/a" rather than "//a"; deeper levels get a
            // separating slash.
            so_far = so_far.empty() || so_far == "/" ? so_far + part : so_far + "/" + part;
            if (!platform::IsDirectory(so_far)) {
                // A file of that name stands where the folder should be.
                if (platform::Exists(so_far)) throw platform::FileError(ENOTDIR, so_far, "not a folder");
                platform::Fs().CreateDirectory(so_far);
            }
        }
        start = end + 1;
    }
}

void WriteText(const std::string& path, const std::string& text) {
    // The parent folders are made before the writer is opened, so a fresh XDG tree gets all its
    // levels.
    MakeFolders(platform::DirectoryOf(path));
    platform::AtomicWriter w(path);
    w.Output().Write(text.data(), text.size());
    // Commit is the last step: a throw from Write leaves it uncalled.
    w.Commit();
}

namespace {

// The MIME type shared-mime-info already gives "*.ext", or "".
std::string KnownMimeType(const std::string& ext) {
    // The data home is put first, so a user's own globs are found before the system's; the first
    // match wins.
    std::vector<std::string> dirs = platform::XdgDataDirs();
    dirs.insert(dirs.begin(), platform::XdgDataHome());
    const std::string glob = "*." + ext;
    for (const std::string& dir : dirs) {
        std::ifstream in(dir + "/mime/globs2");
        // globs2 lines are "weight:type:pattern[:flags]"; for "50:text/plain:*.txt", a=2 and b=13,
        // so the pattern is "*.txt" and the type is "text/plain". A missing file yields no lines.
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            const size_t a = line.find(':');
            const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
            // A line with fewer than two colons has no pattern and is skipped.
            if (b == std::string::npos) continue;
            size_t c = line.find(':', b + 1);
            if (c == std::string::npos) c = line.size();
            std::string pattern = line.substr(b + 1, c - b - 1);
            // The pattern is lowered because the caller lowers ext, so "*.TXT" matches "txt".
            std::transform(pattern.begin(), pattern.end(), pattern.begin(),
                           [](unsigned char ch) { return std::tolower(ch); });
            if (pattern == glob) return line.substr(a + 1, b - a - 1);
        }
    }
    return {};
}

// Sets type=desktopId under [Default Applications] of mimeapps.list, keeping everything else.
void SetDefaultApplication(const std::string& type, const std::string& desktopId) {
    // The whole file is read into lines (a missing file gives none), edited in memory and written
    // back whole.
    const std::string path = platform::XdgConfigHome() + "/mimeapps.list";
    std::vector<std::string> lines;
    {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    const std::string section = "[Default Applications]";
    // The header must match a whole line exactly; when it is not found, a new section is appended
    // at the end.
    auto at = std::find(lines.begin(), lines.end(), section);
    if (at == lines.end()) {
        lines.push_back(section);
        lines.push_back(type + "=" + desktopId + ";");
    } else {
        auto it = at + 1;
        bool set = false;
        // The scan stops at the next line that starts with '[', so only keys of this section
        // change; every "type=" line in it is replaced, duplicates included.
        for (; it != lines.end() && !(it->size() && (*it)[0] == '['); ++it) {
            // This is a prefix test; the '=' keeps "text/plain" from matching "text/plain2".
            if (it->rfind(type + "=", 0) == 0) {
                *it = type + "=" + desktopId + ";";
                set = true;
            }
        }
        // The key is inserted at the end of the section, before the next header or at the end of
        // the file, so it stays inside the section.
        if (!set) lines.insert(it, type + "=" + desktopId + ";");
    }
    std::string text;
    // Every line gets a newline, so the rewritten file always ends with one.
    for (const auto& l : lines) text += l + "\n";
    WriteText(path, text);
}
} // namespace

void TSfxDesktop::SaveIcon(const std::string& bytes) {
    // With no icon bytes, iconPath stays empty and the entries get no Icon line.
    if (bytes.empty()) return;
    iconPath = platform::XdgDataHome() + "/icons/morvelan-sfx-" + id + ".ico";
    // If the write fails, iconPath is cleared so that no entry names a file that is not there.
    try {
        WriteText(iconPath, bytes);
    } catch (const platform::FileError&) {
        iconPath.clear();
    }
}

// The first line of extra is appended to Exec, the rest comes after Icon as further keys: with
// extra " %f\nNoDisplay=true\n" the result has "Exec=<app> %f" and then "NoDisplay=true".
std::string TSfxDesktop::DesktopEntry(const std::string& name, const std::string& app, const std::string& extra,
                                      bool open) {
    std::string text = "[Desktop Entry]\nType=Application\nName=" + platform::DesktopEntryValue(name) +
                       "\nExec=" + (open ? "xdg-open " : "") + platform::QuoteExecArgument(app) +
                       extra.substr(0, extra.find('\n')) + "\n";
    const std::string dir = platform::DirectoryOf(app);
    // Path sets the entry's working folder to the app's folder; an app with no folder part gets no
    // Path line.
    if (!dir.empty()) text += "Path=" + platform::DesktopEntryValue(dir) + "\n";
    if (!iconPath.empty()) text += "Icon=" + platform::DesktopEntryValue(iconPath) + "\n";
    const size_t nl = extra.find('\n');
    if (nl != std::string::npos) text += extra.substr(nl + 1);
    return text;
}

void TSfxDesktop::MakeGroup(const std::string& group, const std::string& items, const TResolve& resolve) {
    const std::string apps = platform::XdgDataHome() + "/applications/";
    std::string includes;
    int n = 0;
    // Each line is "app|description"; a line whose app resolves to "" is skipped, and a missing
    // description falls back to the app's file name.
    for (const auto& line : Lines(items)) {
        const size_t bar = line.find('|');
        const std::string app = resolve(platform::Trim(line.substr(0, bar)));
        std::string description = bar == std::string::npos ? "" : platform::Trim(line.substr(bar + 1));
        if (app.empty()) continue;
        if (description.empty()) description = platform::NameOf(app);
        // n counts lines with an app, before the write is tried, so a failed write leaves a gap in
        // the numbering.
        const std::string file = "morvelan-sfx-" + id + "-" + std::to_string(++n) + ".desktop";
        try {
            // A program is run; anything else (a document, a page) is opened with
            // the desktop's opener, as a double-click in a file manager would.
            WriteText(apps + file, DesktopEntry(description, app, "", !platform::IsProgramFile(app)));
            // Only entries that were written are listed in the menu.
            includes += "      <Filename>" + platform::XmlText(file) + "</Filename>\n";
        } catch (const platform::FileError&) {
        }
    }
    try {
        // The .directory and .menu files share one try: if the first fails, the second is not
        // written.
        WriteText(platform::XdgDataHome() + "/desktop-directories/morvelan-sfx-" + id + ".directory",
                  "[Desktop Entry]\nType=Directory\nName=" + platform::DesktopEntryValue(group) + "\n");
        WriteText(platform::XdgConfigHome() + "/menus/applications-merged/morvelan-sfx-" + id + ".menu",
                  "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
                  "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>morvelan-sfx-" +
                      id + "</Name>\n    <Directory>morvelan-sfx-" + id +
                      ".directory</Directory>\n    <Include>\n" + includes +
                      "    </Include>\n  </Menu>\n</Menu>\n");
    } catch (const platform::FileError&) {
    }
    // The database is refreshed whenever the tool is found, even when no entry was written.
    if (!FindProgram("update-desktop-database").empty())
        RunProgram({"update-desktop-database", platform::XdgDataHome() + "/applications"});
}

void TSfxDesktop::MakeAssociations(const std::string& assoc, const TResolve& resolve) {
    const auto lines = Lines(assoc);
    if (lines.empty()) return;
    std::string packageTypes;
    std::vector<std::pair<std::string, std::string>> defaults;
    int n = 0;
    for (const auto& line : lines) {
        const size_t a = line.find('|');
        // A line needs at least "app|ext"; the description after a second bar is optional.
        if (a == std::string::npos) continue;
        const size_t b = line.find('|', a + 1);
        const std::string app = resolve(platform::Trim(line.substr(0, a)));
        std::string ext = platform::Trim(line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
        const std::string description = b == std::string::npos ? "" : platform::Trim(line.substr(b + 1));
        while (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
        // Glob characters would make the "*.ext" pattern match more than one extension, so such
        // lines are dropped.
        if (app.empty() || ext.empty() || ext.find_first_of("/*?[]") != std::string::npos) continue;
        // The desktop runs an association's application with the file: one that is
        // there but is no program (a document with the executable bit) would be
        // handed to a shell, so it gets no association.
        if (platform::Exists(app) && !platform::IsProgramFile(app)) continue;
        std::string type = KnownMimeType(ext);
        // An extension with no known type gets a private type built from id and DesktopId(ext),
        // declared in the package with the description, or the extension, as its comment.
        if (type.empty()) {
            type = "application/x-morvelan-" + id + "-" + DesktopId(ext);
            packageTypes += "  <mime-type type=\"" + platform::XmlText(type) + "\">\n    <comment>" +
                            platform::XmlText(description.empty() ? ext : description) + "</comment>\n    <glob pattern=\"*." +
                            platform::XmlText(ext) + "\"/>\n  </mime-type>\n";
        }
        // Association entries are numbered apart from the group's, under "-open-".
        const std::string file = "morvelan-sfx-" + id + "-open-" + std::to_string(++n) + ".desktop";
        try {
            WriteText(platform::XdgDataHome() + "/applications/" + file,
                      DesktopEntry(platform::NameOf(app), app, " %f\nNoDisplay=true\nMimeType=" + type + ";\n"));
            // A default is recorded only for an entry that was written.
            defaults.emplace_back(type, file);
        } catch (const platform::FileError&) {
        }
    }
    // The package and the database update happen only when at least one private type was made.
    if (!packageTypes.empty()) {
        try {
            WriteText(platform::XdgDataHome() + "/mime/packages/morvelan-sfx-" + id + ".xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mime-info "
                      "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
                          packageTypes + "</mime-info>\n");
        } catch (const platform::FileError&) {
        }
        if (!FindProgram("update-mime-database").empty())
            RunProgram({"update-mime-database", platform::XdgDataHome() + "/mime"});
    }
    // Defaults are set after the mime database is updated; each failure is ignored on its own.
    for (const auto& [type, file] : defaults) {
        try {
            SetDefaultApplication(type, file);
        } catch (const platform::FileError&) {
        }
    }
}
} // namespace mv::sfx
