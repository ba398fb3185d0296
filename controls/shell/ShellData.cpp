/*
 * Builds the texts of a shell item's detail columns (size rounded up to whole kilobytes, modified
 * time laid out by a language pattern, type name) and keeps the cached records behind tree, list
 * and combo nodes. Tree records build their absolute id list on demand by walking up the parent
 * chain and cache the bound shell folder; list records join the owning list's folder list with
 * their own part and cache the display name and detail texts until Invalidate clears them. Combo
 * records compute their absolute list once. Failure codes become EShellError exceptions through
 * RaiseSysError.
 */
#include "controls/shell/ShellData.h"

#include "controls/shell/ShellStrings.h"
#include "platform/desktop/LocaleText.h"

#include <cctype>
#include <ctime>
#include <sys/stat.h>

namespace mv {

using namespace desktop;

std::string FormatKBSize(uint64_t bytes) {
    // Rounds up: 1 byte and 1024 bytes both give 1, 1025 gives 2, 0 gives 0.
    uint64_t kb = bytes / 1024 + (bytes % 1024 ? 1 : 0);
    std::string text = ShellText(sKBSize);
    size_t at = text.find("%s");
    std::string number = FormatThousands(kb);
    // The number replaces the first "%s" of the unit text; a text without "%s" gets the number put
    // in front of it.
    return at == std::string::npos ? number + text : text.replace(at, 2, number);
}

namespace {

// The program's pattern of a date with its time in the chosen language (text 84).
constexpr int32_t ItemTimePattern = 84;

std::string Digits(int value, size_t width) {
    std::string text = std::to_string(value);
    // Pads with leading zeros but never cuts: a value wider than width is returned whole.
    return text.size() < width ? std::string(width - text.size(), '0') + text : text;
}

} // namespace

std::string FormatItemTime(int64_t seconds) {
    std::string pattern = NamespaceText(ItemTimePattern);
    if (pattern.empty()) pattern = "dd/mm/yy hh:mm";
    const time_t when = static_cast<time_t>(seconds);
    struct tm t {};
    // A time the C library cannot convert gives an empty text.
    if (!::localtime_r(&when, &t)) return {};
    std::string out;
    bool afterHour = false; // "mm" right after the hour stands for the minutes
    for (size_t i = 0; i < pattern.size();) {
        // The pattern is read in runs of one letter, ignoring case, so "DD" and "dd" both mean the
        // day.
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
        size_t n = 1;
        while (i + n < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[i + n])) == c) ++n;
        // A single letter gives an unpadded number, two or more give two digits: at 9:05 "h" gives
        // "9" and "hh" gives "09".
        const size_t width = n >= 2 ? 2 : 1;
        switch (c) {
        case 'd': out += Digits(t.tm_mday, width); break;
        case 'm':
            // With "dd/mm/yy hh:mm" the first "mm" is the month and the second, right after "hh",
            // is the minutes; the flag survives the ":" between them because only 'm' and 'n'
            // reset it.
            out += afterHour ? Digits(t.tm_min, width) : Digits(t.tm_mon + 1, width);
            afterHour = false;
            break;
        // Three or more 'y' give the four-digit year, one or two give the year modulo 100.
        case 'y': out += n >= 3 ? Digits(t.tm_year + 1900, 4) : Digits((t.tm_year + 1900) % 100, 2); break;
        case 'h':
            out += Digits(t.tm_hour, width);
            afterHour = true;
            break;
        case 'n':
            out += Digits(t.tm_min, width);
            afterHour = false;
            break;
        case 's': out += Digits(t.tm_sec, width); break;
        // Any other run, such as "/" or ":", is copied as it stands.
        default: out.append(pattern, i, n); break;
        }
        i += n;
    }
    return out;
}

void GetFileSizeAndDate(const TIdList& absolute, std::string& size, std::string& modified) {
    size.clear();
    modified.clear();
    std::string path = PidlToPath(absolute);
    // No details for an item without a path or for a volume's root.
    if (path.empty() || IsMountPoint(path)) return;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    // Folders get no size text, only a time.
    if (!S_ISDIR(st.st_mode)) size = FormatKBSize(static_cast<uint64_t>(st.st_size));
    // A zero modification time falls back to the status change time.
    int64_t when = st.st_mtim.tv_sec != 0 ? st.st_mtim.tv_sec : st.st_ctim.tv_sec;
    modified = FormatItemTime(when);
}

std::string GetPidlTypeName(const TIdList& absolute, uint32_t attributes) {
    // Items outside the file system all show the one system-folder text.
    if (!(attributes & sfgaoFileSystem)) return ShellText(sSystemFolder);
    return ItemTypeName(absolute);
}

void GetItemDetails(const TIdList& absolute, uint32_t attributes, std::string& size, std::string& modified,
                    std::string& type) {
    GetFileSizeAndDate(absolute, size, modified);
    type = GetPidlTypeName(absolute, attributes);
}

std::string GetItemDisplayName(const TShellFolder& folder, const TIdList& relative, int kind) {
    std::string name;
    // A failed name query gives an empty name, not an exception.
    if (!Succeeded(folder.GetDisplayNameOf(relative, kind, name))) return {};
    return name;
}

void RaiseSysError(HRESULT code) { throw EShellError(SysErrorText(code)); }

void CheckHResult(HRESULT code) {
    if (!Succeeded(code)) RaiseSysError(code);
}

// --- Tree records ---------------------------------------------------------------------------

void TMvShTreeData::Initialize(TMvShTreeData* parent, const TIdList& relative) {
    FParentData = parent;
    // The absolute list is cleared here and built by the first GetAbsoluteIdList call.
    FRelIdList = CopyPidl(relative);
    FAbsIdList.clear();
    FInitialized = true;
}

const TIdList& TMvShTreeData::GetAbsoluteIdList() {
    if (FAbsIdList.empty() && FInitialized)
        FAbsIdList = FParentData ? ConcatPidls(FParentData->GetAbsoluteIdList(), FRelIdList) : CopyPidl(FRelIdList);
    return FAbsIdList;
}

TShellFolderRef TMvShTreeData::GetParentFolder() { return FParentData ? FParentData->GetShellFolder() : nullptr; }

TShellFolderRef TMvShTreeData::GetShellFolder() {
    if (FShellFolder) return FShellFolder;
    const TIdList& abs = GetAbsoluteIdList();
    // An empty absolute list stands for the desktop.
    if (abs.empty()) return FShellFolder = DesktopFolder();
    TShellFolderRef parent = GetParentFolder();
    TShellFolderRef folder;
    // A failed bind leaves the cache empty.
    HRESULT hr = parent ? parent->BindToObject(FRelIdList, folder) : BindToFolder(abs, folder);
    if (Succeeded(hr)) FShellFolder = folder;
    return FShellFolder;
}

std::string TMvShTreeData::GetPath() {
    if (!FInitialized) throw EShellError("TMvShTreeData not initialised");
    return PidlToPath(GetAbsoluteIdList());
}

bool TMvShTreeData::CanRename() {
    const TIdList& abs = GetAbsoluteIdList();
    // The root, a record without a parent and a list of size 2 or less can never be renamed.
    if (abs.empty() || PidlSize(abs) <= 2 || !FParentData) return false;
    TShellFolderRef parent = GetParentFolder();
    if (!parent) return false;
    uint32_t mask = sfgaoFileSystem | 0x177;
    // The mask is both the question and the answer: it comes back holding the attributes the
    // parent reports.
    if (!Succeeded(parent->GetAttributesOf({FRelIdList}, mask))) return false;
    return (mask & sfgaoCanRename) != 0;
}

void TMvShTreeData::SetRelIdList(const TIdList& relative) {
    FShellFolder.reset();
    FRelIdList = CopyPidl(relative);
    FAbsIdList.clear();
    // The folder cache is dropped and the absolute list rebuilt at once from the new part.
    GetAbsoluteIdList();
}

void TMvShTreeData::Invalidate() {
    FAbsIdList.clear();
    FShellFolder.reset();
}

// --- List records ---------------------------------------------------------------------------

void TMvShListData::SetRelIdList(TIdList relative) {
    FRelIdList = std::move(relative);
    Invalidate();
}

void TMvShListData::Invalidate() {
    FAbsIdList.clear();
    FDisplayName.clear();
    FDetailsLoaded = false;
}

const TIdList& TMvShListData::GetAbsoluteIdList() {
    // Joins the owning list's current folder list with the item's own part.
    if (FAbsIdList.empty()) FAbsIdList = ConcatPidls(FList.FolderIdList(), FRelIdList);
    return FAbsIdList;
}

uint32_t TMvShListData::GetAttributes() {
    uint32_t mask = 0xF00F0037;
    // Items on removable media are not asked whether they are read-only.
    if (OnRemovableMedia(GetPath())) mask &= ~sfgaoReadOnly;
    TShellFolderRef folder = FList.FolderShellFolder();
    // No folder or a failed query gives 0, no attributes at all.
    if (!folder || !Succeeded(folder->GetAttributesOf({FRelIdList}, mask))) return 0;
    return mask;
}

bool TMvShListData::IsShortcut() {
    std::string path = GetPath();
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // ".lnk" matches in any case; ".desktop" below must match exactly, and anything else counts
    // only when it is a symbolic link itself.
    if (ext == ".lnk") return true;
    // A desktop link file.
    if (path.size() > 8 && path.compare(path.size() - 8, 8, ".desktop") == 0) return true;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool TMvShListData::Validate() {
    TShellFolderRef folder = FList.FolderShellFolder();
    uint32_t mask = sfgaoValidate;
    return folder && Succeeded(folder->GetAttributesOf({FRelIdList}, mask));
}

const std::string& TMvShListData::GetDisplayName() {
    // An empty name is looked up again on every call.
    if (FDisplayName.empty()) FDisplayName = IdListDisplayName(GetAbsoluteIdList(), shgdnNormal);
    return FDisplayName;
}

std::string TMvShListData::GetPath() { return PidlToPath(GetAbsoluteIdList()); }

std::string TMvShListData::GetFileName() {
    std::string path = GetPath();
    size_t slash = path.rfind('/');
    // A path without '/' is returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TMvShListData::GetDetail(int column) {
    // Column 0 (the name column) and columns above 3 have no detail text.
    if (column <= 0) return {};
    if (!FDetailsLoaded) LoadDetails();
    switch (column) {
    case 1: return FSizeText;
    case 2: return FTypeText;
    case 3: return FModifiedText;
    default: return {};
    }
}

void TMvShListData::LoadDetails() {
    // The texts are loaded together once and kept until SetRelIdList or Invalidate clears the
    // flag.
    GetItemDetails(GetAbsoluteIdList(), GetAttributes(), FSizeText, FModifiedText, FTypeText);
    FDetailsLoaded = true;
}

// --- Combo records --------------------------------------------------------------------------

void TMvShComboData::Initialize(TShellFolderRef parentFolder, const TIdList& parent, const TIdList& relative) {
    FParentFolder = std::move(parentFolder);
    FParentIdList = CopyPidl(parent);
    FRelIdList = CopyPidl(relative);
    // Unlike the tree and list records, the absolute list is built at once and never rebuilt.
    FAbsIdList = ConcatPidls(FParentIdList, FRelIdList);
}

} // namespace mv
