/*
 * Gives the shell controls their namespace layer over item identifier lists. TShellFolder wraps
 * one absolute list. It answers enumerate, bind, compare, attribute, name and parse requests by
 * joining its list to the relative one and calling the desktop namespace functions, turning their
 * errno results into HRESULT codes. Free helpers copy, join, compare and bind lists, many of them
 * through a fresh Desktop folder, and resolve symbolic links and .desktop files into
 * TMvShortcutInfo. TMvIdListArray reads one list as items, TMvPidlList keeps (list, object)
 * entries that a binary search orders when Sorted, and small text helpers serve messages and
 * parsing.
 */
#include "controls/shell/ShellUtils.h"

#include "controls/shell/ShellDataObject.h"
#include "controls/shell/SystemImages.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

using namespace desktop;

// Zero maps to S_OK and ENOMEM and EINVAL to their named codes; any other number keeps its low 16
// bits under 0x8007, so ENOENT, which is 2, gives 0x80070002.
HRESULT HResultFromErrno(int error) {
    if (error == 0) return S_OK;
    if (error == ENOMEM) return E_OUTOFMEMORY;
    if (error == EINVAL) return E_INVALIDARG;
    return static_cast<HRESULT>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFF));
}

std::string SysErrorText(HRESULT hr) {
    uint32_t code = static_cast<uint32_t>(hr);
    // Codes built by HResultFromErrno carry the error number in their low 16 bits, so strerror
    // gets that number back.
    if ((code & 0xFFFF0000u) == 0x80070000u) return std::strerror(static_cast<int>(code & 0xFFFF));
    switch (hr) {
    case E_OUTOFMEMORY: return std::strerror(ENOMEM);
    case E_INVALIDARG: return std::strerror(EINVAL);
    case E_NOTIMPL: return std::strerror(ENOSYS);
    // Any code not matched above reads as the text of a general I/O error.
    default: return std::strerror(EIO);
    }
}

// --- TShellFolder -----------------------------------------------------------------------

TIdList TShellFolder::Absolute(const TIdList& relative) const { return ConcatPidls(FAbsolute, relative); }

// EnumFolder reports an errno value, and 0 becomes S_OK.
HRESULT TShellFolder::EnumObjects(uint32_t flags, std::vector<TIdList>& items) const {
    return HResultFromErrno(EnumFolder(FAbsolute, flags, items));
}

HRESULT TShellFolder::BindToObject(const TIdList& relative, TShellFolderRef& folder) const {
    // Cleared first, so every failure leaves the caller with no folder.
    folder.reset();
    TIdList abs = Absolute(relative);
    uint32_t mask = sfgaoFolder;
    // Only the folder bit is asked for. An empty join, or an item whose attributes cannot be read,
    // is an invalid argument; an existing non-folder gives the ENOTDIR code.
    if (abs.empty() || !ItemAttributes(abs, mask)) return E_INVALIDARG;
    if (!(mask & sfgaoFolder)) return HResultFromErrno(ENOTDIR);
    folder = std::make_shared<TShellFolder>(std::move(abs));
    return S_OK;
}

// The column is not used. Each relative list must decode on its own before the two absolute lists
// are ordered.
HRESULT TShellFolder::CompareIDs(int, const TIdList& a, const TIdList& b, int& result) const {
    std::vector<TShellItem> ia, ib;
    if (!DecodeIdList(a, ia) || !DecodeIdList(b, ib)) return E_INVALIDARG;
    result = CompareIdLists(Absolute(a), Absolute(b));
    return S_OK;
}

HRESULT TShellFolder::GetAttributesOf(const std::vector<TIdList>& items, uint32_t& mask) const {
    // Each item is asked for the bits the caller wanted, and mask keeps only those every item has.
    // An empty items vector leaves mask unchanged. The first unreadable item stops with the ENOENT
    // code, leaving mask narrowed by the items read before it.
    uint32_t want = mask;
    for (const TIdList& rel : items) {
        uint32_t m = want;
        if (!ItemAttributes(Absolute(rel), m)) return HResultFromErrno(ENOENT);
        mask &= m;
    }
    return S_OK;
}

HRESULT TShellFolder::GetDisplayNameOf(const TIdList& relative, int kind, std::string& name) const {
    TIdList abs = Absolute(relative);
    std::vector<TShellItem> items;
    // A list that does not decode gives E_INVALIDARG and leaves name untouched.
    if (!DecodeIdList(abs, items)) return E_INVALIDARG;
    name = IdListDisplayName(abs, kind);
    return S_OK;
}

HRESULT TShellFolder::SetNameOf(const TIdList& relative, const std::string& name, TIdList& newRelative) const {
    newRelative.clear();
    if (TMvIdListArray(relative).Count() != 1) return E_INVALIDARG; // one item of this folder, never the folder
    return HResultFromErrno(RenameItem(Absolute(relative), name, newRelative));
}

HRESULT TShellFolder::ParseDisplayName(const std::string& name, TIdList& relative) const {
    relative.clear();
    std::string path = name;
    // A name not starting with '/' is taken relative to the folder's own path; a folder whose list
    // has no path cannot parse it.
    if (path.empty() || path[0] != '/') {
        std::string base = IdListToPath(FAbsolute);
        if (base.empty()) return E_INVALIDARG;
        path = AppendTrailingChar(base, '/') + name;
    }
    TIdList abs;
    if (int e = PathToIdList(path, abs)) return HResultFromErrno(e);
    // The folder's own items lead the parsed list when it lies inside the folder (they
    // name the same items, though a time in them may have moved on).
    int own = TMvIdListArray(FAbsolute).Count();
    TMvIdListArray view(abs);
    // The parsed list must be longer than the folder's and start with the folder's items, so the
    // folder itself and anything outside it are rejected.
    if (view.Count() <= own || ComparePidls(view.Ancestor(view.Count() - own), FAbsolute) != 0) return E_INVALIDARG;
    size_t skip = 0;
    // Each item starts with its byte size in two little-endian bytes, so summing the sizes of the
    // folder's items skips them: with items of 10 and 12 bytes, skip is 22 and the rest of abs is
    // the relative list.
    for (int i = 0; i < own; ++i) skip += abs[skip] | (abs[skip + 1] << 8);
    relative.assign(abs.begin() + static_cast<ptrdiff_t>(skip), abs.end());
    return S_OK;
}

// A new Desktop folder is made on every call; its absolute list is the two-byte terminator alone.
TShellFolderRef DesktopFolder() { return std::make_shared<TShellFolder>(TIdList{0, 0}); }

// --- Free helpers -------------------------------------------------------------------------

size_t PidlSize(const TIdList& list) { return IdListSize(list); }

// Copies up to the size PidlSize reports and rewrites the last two bytes as the terminator, so
// bytes past the list are dropped. An empty input stays empty, and a copy shorter than two bytes
// becomes the Desktop.
TIdList CopyPidl(const TIdList& list) {
    if (list.empty()) return {};
    TIdList out(list.begin(), list.begin() + static_cast<ptrdiff_t>(PidlSize(list)));
    if (out.size() < 2) out = {0, 0};
    out[out.size() - 2] = 0;
    out[out.size() - 1] = 0;
    return out;
}

TIdList ConcatPidls(const TIdList& first, const TIdList& second) { return JoinIdLists(first, second); }

// Two empty lists, or two Desktop lists of two bytes or fewer, are equal. When only one side is
// empty or the Desktop, the result is -1 whichever side it is. Other pairs are ordered by the
// Desktop folder, with a decode failure giving INT_MAX and the result narrowed to 16 bits.
int ComparePidls(const TIdList& a, const TIdList& b) {
    if (a.empty() && b.empty()) return 0;
    if (a.empty() || b.empty()) return -1;
    bool ea = PidlSize(a) <= 2, eb = PidlSize(b) <= 2;
    if (ea && eb) return 0;
    if (ea || eb) return -1;
    int result = 0;
    if (!Succeeded(DesktopFolder()->CompareIDs(0, a, b, result))) return INT_MAX;
    return static_cast<int16_t>(result);
}

HRESULT BindToFolder(const TIdList& absolute, TShellFolderRef& folder) {
    // An empty list and the Desktop both give the Desktop itself, without asking the namespace for
    // attributes.
    if (absolute.empty() || PidlSize(absolute) <= 2) {
        folder = DesktopFolder();
        return S_OK;
    }
    return DesktopFolder()->BindToObject(absolute, folder);
}

HRESULT PathToPidl(const std::string& path, TIdList& list) { return HResultFromErrno(PathToIdList(path, list)); }

std::string PidlToPath(const TIdList& list) {
    if (list.empty()) return {};
    return IdListToPath(list);
}

HRESULT GetSpecialFolderPidl(int csidl, TIdList& list) {
    // Only the low seven bits select the folder, so flag bits above them are dropped: 0x8005 is
    // looked up as 5.
    return HResultFromErrno(SpecialFolderIdList(csidl & 0x7F, list));
}

std::string SpecialFolderPath(int csidl) {
    TIdList list;
    if (!Succeeded(GetSpecialFolderPidl(csidl, list))) return {};
    return PidlToPath(list);
}

int GetPidlIconIndex(const TIdList& absolute, uint32_t flags) {
    const int index = IdListIconIndex(absolute, flags);
    // Runs after the lookup, so the system image lists are brought up to date before the index is
    // returned.
    CatchUpSystemImageLists();
    return index;
}

int GetFileIconIndex(const std::string& fileName, uint32_t flags) {
    const int index = FileNameIconIndex(fileName, flags);
    CatchUpSystemImageLists();
    return index;
}

std::string GetPidlDisplayName(const TShellFolder* folder, const TIdList& relative, int kind) {
    std::string name;
    TShellFolderRef desktop;
    // A null folder means the Desktop; the local shared pointer keeps that temporary folder alive
    // until the name is read.
    if (!folder) {
        desktop = DesktopFolder();
        folder = desktop.get();
    }
    if (!Succeeded(folder->GetDisplayNameOf(relative, kind, name))) return {};
    return name;
}

std::string AppendTrailingChar(const std::string& text, char c) {
    // An empty text gets no character, so a lone separator is never made from nothing.
    if (text.empty() || text.back() == c) return text;
    return text + c;
}

std::string FormatStrPos(const std::string& message, const std::vector<std::string>& texts) {
    // The limit is checked before parsing, even if the message uses none of the texts.
    if (texts.size() > 50) throw EShellError("FormatStrPos: Too many substitution strings");
    std::string out;
    for (size_t i = 0; i < message.size(); ++i) {
        char c = message[i];
        // A '%' as the last character is copied as it is.
        if (c != '%' || i + 1 >= message.size()) {
            out += c;
            continue;
        }
        char n = message[i + 1];
        if (n == '%') {
            out += '%';
            ++i;
            continue;
        }
        if (n >= '1' && n <= '9') {
            size_t j = i + 1;
            size_t number = 0;
            // At most two digits follow the '%': with 12 texts "%12" gives texts[11], and with
            // three texts it is copied unchanged.
            while (j < message.size() && j < i + 3 && message[j] >= '0' && message[j] <= '9')
                number = number * 10 + static_cast<size_t>(message[j++] - '0');
            if (number >= 1 && number <= texts.size()) out += texts[number - 1];
            else out += message.substr(i, j - i); // no such text: left as written
            i = j - 1;
            continue;
        }
        // A '%' followed by anything else, such as "%0" or "%x", is copied, and the next character
        // is handled on its own.
        out += c;
    }
    return out;
}

std::string TrimTrailingBlanks(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
    return text.substr(0, end);
}

void AppendNextChar(size_t& position, const std::string& text, std::string& out) {
    // Positions are 1-based; 0 or a position past the end appends nothing and leaves position as
    // it is.
    if (position < 1 || position > text.size()) return;
    size_t i = position - 1;
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: for "aé" at position 2 the byte 0xC3 has top bits 110, so
    // two bytes are copied and position becomes 4. A stray continuation byte or an invalid byte
    // counts as one.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A character cut short at the end of the text copies only the bytes that are there.
    len = std::min(len, text.size() - i);
    out.append(text, i, len);
    position += len;
}

namespace {

// The keys of a desktop link file's [Desktop Entry] group (the untranslated ones).
std::map<std::string, std::string> DesktopEntryKeys(const std::string& path) {
    std::map<std::string, std::string> keys;
    std::ifstream in(path);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        // CRLF line ends are cut to plain ends before any test.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Each group header switches reading on or off, so keys under a later group are
            // ignored.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inEntry || eq == std::string::npos) continue;
        // Keys lose trailing blanks and values lose leading spaces, so "Exec = app" reads as Exec
        // and app.
        std::string key = TrimTrailingBlanks(line.substr(0, eq));
        std::string value = line.substr(eq + 1);
        value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
        // The first occurrence of a key wins.
        if (!keys.count(key)) keys[key] = value;
    }
    return keys;
}

// The words of an Exec line: quoted words kept whole, field codes (%f, %U...) left out.
std::vector<std::string> ExecWords(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        // A backslash escapes the next character only inside quotes; outside them it stays a plain
        // character.
        if (quoted && c == '\\' && i + 1 < exec.size()) {
            word += exec[++i];
        } else if (c == '"') {
            quoted = !quoted;
            // Marking the word as present makes an empty pair of quotes an empty word.
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    // Field codes are dropped after splitting, and only as whole words: "app --x %U" keeps app and
    // --x, while "%%" and a code inside a longer word stay.
    std::erase_if(words, [](const std::string& w) { return w.size() == 2 && w[0] == '%' && w[1] != '%'; });
    return words;
}

HRESULT ResolveDesktopLink(const std::string& linkPath, TMvShortcutInfo& info) {
    const auto keys = DesktopEntryKeys(linkPath);
    auto value = [&](const char* key) {
        auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };
    const std::string type = value("Type");
    if (type == "Link") {
        std::string url = value("URL");
        // A file URI is replaced by the first path decoded from it; what remains must be an
        // absolute path, so other schemes fail.
        if (url.rfind("file://", 0) == 0) url = PathsOfUriList(url).empty() ? std::string() : PathsOfUriList(url)[0];
        if (url.empty() || url[0] != '/') return E_INVALIDARG;
        info.Path = url;
    } else if (type == "Application") {
        const std::vector<std::string> words = ExecWords(value("Exec"));
        if (words.empty()) return E_INVALIDARG;
        info.Path = words[0];
        std::string arguments;
        // Arguments are joined with single spaces, so the quoting that kept a word whole is not
        // reproduced.
        for (size_t i = 1; i < words.size(); ++i) arguments += (i > 1 ? " " : "") + words[i];
        if (!arguments.empty()) {
            info.Arguments = arguments;
            info.ValidFields |= svfArguments;
        }
    } else {
        return E_INVALIDARG;
    }
    // Optional keys are set only when present and non-empty, each with its bit in ValidFields.
    if (const std::string dir = value("Path"); !dir.empty()) {
        info.WorkingDirectory = dir;
        info.ValidFields |= svfWorkingDirectory;
    }
    if (const std::string comment = value("Comment"); !comment.empty()) {
        info.Description = comment;
        info.ValidFields |= svfDescription;
    }
    if (const std::string icon = value("Icon"); !icon.empty()) {
        info.IconLocation = icon;
        info.ValidFields |= svfIconLocation;
    }
    return S_OK;
}

} // namespace

HRESULT ResolveShortcut(const std::string& linkPath, TMvShortcutInfo& info, bool wantIdList) {
    // Reset first, so nothing from an earlier call survives.
    info = TMvShortcutInfo{};
    std::error_code ec;
    std::filesystem::path link(linkPath);
    // Only a regular file ending in .desktop that is not itself a symbolic link is read as a
    // desktop link file.
    if (!std::filesystem::is_symlink(link, ec) && link.extension() == ".desktop" &&
        std::filesystem::is_regular_file(link, ec)) {
        const HRESULT hr = ResolveDesktopLink(linkPath, info);
        if (!Succeeded(hr)) return hr;
        // The list comes from Path, which for Type=Application is the first Exec word and is not
        // checked to be absolute.
        if (wantIdList) return PathToPidl(info.Path, info.IdList);
        return S_OK;
    }
    // Anything else must be a symbolic link: a plain file gives E_INVALIDARG, and an error from
    // the test gives its errno code.
    if (!std::filesystem::is_symlink(link, ec)) return ec ? HResultFromErrno(ec.value()) : E_INVALIDARG;
    std::filesystem::path target = std::filesystem::read_symlink(link, ec);
    if (ec) return HResultFromErrno(ec.value());
    // A relative target counts from the link's folder and is normalised without touching the disk:
    // /home/u/a/l pointing at ../b/x gives /home/u/b/x and the working directory /home/u/b.
    if (target.is_relative()) target = link.parent_path() / target;
    info.Path = target.lexically_normal().string();
    // A link holds its target alone; the target's folder is where it runs.
    info.WorkingDirectory = std::filesystem::path(info.Path).parent_path().string();
    info.ValidFields = svfWorkingDirectory;
    if (wantIdList) {
        HRESULT hr = PathToPidl(info.Path, info.IdList);
        if (!Succeeded(hr)) return hr;
    }
    return S_OK;
}

// --- TMvIdListArray -----------------------------------------------------------------------

int TMvIdListArray::Count() const {
    return IdListItemCount(FList);
}

TIdList TMvIdListArray::Ancestor(int levels) const {
    int n = Count();
    // With three items, levels 1 keeps the first two and levels 3 keeps none.
    if (levels < 0 || levels > n) return {};
    return IdListHead(FList, n - levels);
}

TIdList TMvIdListArray::Item(int index) const {
    int n = Count();
    // On the empty list only index 0 is valid: it gives the empty list.
    if (FList.empty() || index < 0 || (n != 0 && index >= n) || (n == 0 && index != 0)) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "TMvIdListArray - index %d out of range", index);
        throw EShellError(msg);
    }
    // The Desktop has no items, so its index 0 is the Desktop list itself.
    if (n == 0) return {0, 0};
    return IdListItemAt(FList, index);
}

// --- TMvPidlList --------------------------------------------------------------------------

int TMvPidlList::CompareEntry(const TIdList& entry, const TIdList& key) const {
    // With a folder set, its CompareIDs decides; a failed call leaves result 0, so the entries
    // count as equal.
    if (FShellFolder) {
        int result = 0;
        FShellFolder->CompareIDs(0, entry, key, result);
        return static_cast<int16_t>(result);
    }
    // Without a folder, bytes are compared up to the shorter list size and then the shorter list
    // comes first, so a list that is a prefix of another sorts before it.
    size_t sa = PidlSize(entry), sb = PidlSize(key);
    size_t n = std::min(sa, sb);
    for (size_t i = 0; i < n; ++i)
        if (entry[i] != key[i]) return static_cast<int>(entry[i]) - static_cast<int>(key[i]);
    return static_cast<int>(sa) - static_cast<int>(sb);
}

bool TMvPidlList::Find(const TIdList& key, int& index) const {
    int low = 0, high = Count() - 1;
    bool found = false;
    // Binary search over entries that must already be in CompareEntry order.
    while (low <= high) {
        int middle = (low + high) / 2;
        int c = CompareEntry(FItems[static_cast<size_t>(middle)].Pidl, key);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) {
                found = true;
                // Unless duplicates are accepted, the first match hit ends the search with low on
                // it. With dupAccept the search keeps going left and ends on the first equal
                // entry.
                if (FDuplicates != TDuplicates::dupAccept) low = middle;
            }
        }
    }
    // When nothing matches, low is the position where key would be inserted to keep the order.
    index = low;
    return found;
}

int TMvPidlList::IndexOf(const TIdList& key) const {
    if (FSorted) {
        int index = 0;
        return Find(key, index) ? index : -1;
    }
    // Unsorted lists are scanned from the front, so the first equal entry wins.
    for (int i = 0; i < Count(); ++i)
        if (CompareEntry(FItems[static_cast<size_t>(i)].Pidl, key) == 0) return i;
    return -1;
}

int TMvPidlList::AddObject(TIdList pidl, void* object) {
    int index = Count();
    // An unsorted list always appends; a sorted one inserts where Find points.
    if (FSorted) {
        if (Find(pidl, index)) {
            // dupIgnore returns the existing entry's index without adding; dupAccept falls through
            // and inserts before the equal entries.
            if (FDuplicates == TDuplicates::dupIgnore) return index;
            if (FDuplicates == TDuplicates::dupError) throw EShellError("TMvPidlList: Duplicate PIDL");
        }
    }
    InsertObject(index, std::move(pidl), object);
    return index;
}

void TMvPidlList::InsertObject(int index, TIdList pidl, void* object) {
    // Count itself is allowed and appends.
    if (index < 0 || index > Count()) throw EShellError("TMvPidlList: index out of range");
    FItems.insert(FItems.begin() + index, TEntry{std::move(pidl), object});
}

void TMvPidlList::Delete(int index) {
    if (index < 0 || index >= Count()) throw EShellError("TMvPidlList: index out of range");
    FItems.erase(FItems.begin() + index);
}

void TMvPidlList::SetSorted(bool value) {
    // Sorting happens only on the switch from unsorted to sorted; turning it off keeps the current
    // order.
    if (value && !FSorted) {
        FSorted = true;
        Sort();
    }
    FSorted = value;
}

void TMvPidlList::Sort() {
    // A stable sort keeps equal entries in their present order.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const TEntry& a, const TEntry& b) { return CompareEntry(a.Pidl, b.Pidl) < 0; });
}

int FolderCompare(const TShellFolder& folder, const TIdList& a, const TIdList& b) {
    int result = 0;
    // A failed comparison reports the two lists as equal.
    if (!Succeeded(folder.CompareIDs(0, a, b, result))) return 0;
    return result;
}

} // namespace mv
