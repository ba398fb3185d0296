/*
 * Shows the contents of one shell folder as a list view. The folder is held by a locator; when it
 * changes, FolderChanged pushes the new folder to a linked tree or combo and calls Refill, which
 * enumerates the folder, passes each item through FilterItem and AcceptItem, adds a row that owns
 * a TMvShListData recorded in FOwnedData, and sorts. A watcher thread posts change messages that
 * start a timer, and RefreshTick then runs Refresh, which adds and removes only the rows that
 * differ and restores the selection by name. While a drag or an in-place edit runs, refills and
 * refreshes are put off through FRefreshPending. Column widths are shared by every list in the
 * process through static storage, keyed to the registry's DirectoryCols setting.
 */
#include "controls/shell/ShellList.h"

#include "controls/shell/ShellCombo.h"
#include "controls/shell/SystemImages.h"
#include "platform/RegistryStore.h"
#include "platform/desktop/ShellNamespace.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/MimeData.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <set>
#include <unordered_map>

namespace mv {

using namespace desktop;

namespace {
// Attribute bits asked of the folder for every enumerated item; FilterItem seeds the in/out
// attributes with this mask before the query.
constexpr uint32_t ListAddMask = 0xF20B0000;
// Raw key codes KeyDown compares against the pressed key, not against the shortcut table.
constexpr uint16_t VK_BACK = 0x08, VK_RETURN = 0x0D;
// Registry key from which ReadDirectoryCols reads the DirectoryCols value.
const char* const ExplorerKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";

// The file columns' titles (Name, Size, Type, Modified), in the namespace's language.
const int32_t FileColumnTitles[4] = {715, 718, 716, 719};
// Pixel widths used by TDirectoryCols::Width for any column the stored bytes do not cover;
// SetupColumns builds only the first four columns.
const int DefaultColumnWidths[5] = {200, 60, 100, 120, 50};

// The column widths kept for every list of the process, and the setting they were made
// from.
std::vector<int32_t>& SharedWidths() {
    // Function-local static, so one vector exists per process and every list reads and writes it;
    // SaveColumnWidths fills it and SetupColumns reads it back.
    static std::vector<int32_t> widths;
    return widths;
}
// The DirectoryCols bytes that were in effect when the shared widths were last set; SetupColumns
// reuses the shared widths only while the registry still holds these same bytes.
std::vector<uint8_t>& SharedDirectoryCols() {
    static std::vector<uint8_t> copy;
    return copy;
}

// Goes through unsigned char because std::toupper is undefined for negative values other than EOF.
char MaskUpper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// A file mask as the file dialogs take it: '*' any run, '?' one character, letters
// without case; "*.*" also takes names without a dot.
bool MaskMatches(const std::string& mask, const std::string& name) {
    // Catch-all masks match at once, including names with no dot.
    if (mask == "*.*" || mask == "*") return true;
    // starM and starN remember the last '*' seen and the name position it was first tried at; on a
    // mismatch the star takes one more character and matching resumes just after it.
    size_t m = 0, n = 0, starM = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || MaskUpper(mask[m]) == MaskUpper(name[n]))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            // A '*' is first tried as matching nothing; m moves past it while n stays.
            starM = m++;
            starN = n;
        } else if (starM != std::string::npos) {
            // Backtrack: the star swallows one more name character. Example: mask "*.txt" with
            // name "a.txt" fails on 'a' against '.', comes back here with n = 1, and then ".txt"
            // matches to the end.
            m = starM + 1;
            n = ++starN;
        } else
            return false;
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // "name.*" takes "name" too.
    if (m + 2 == mask.size() && mask[m] == '.' && mask[m + 1] == '*') return true;
    // Trailing stars match the empty rest; otherwise the whole mask must have been used up.
    return m == mask.size();
}

// The last item of a relative list, decoded.
bool LastItem(const TIdList& relative, TShellItem& item) {
    // The whole list is decoded and only its last entry kept; on failure or an empty list, item is
    // left untouched and false comes back.
    std::vector<TShellItem> items;
    if (!DecodeIdList(relative, items) || items.empty()) return false;
    item = items.back();
    return true;
}

} // namespace

// Bytes holds two little-endian bytes per column, so column 1 reads Bytes[2] | Bytes[3] << 8 (for
// example 0x3C, 0x00 gives 60). Columns outside 0..4 give 0, and a column whose pair is not fully
// present falls back to DefaultColumnWidths.
int TDirectoryCols::Width(int column) const {
    if (column < 0 || column > 4) return 0;
    const size_t at = static_cast<size_t>(column) * 2;
    if (at + 1 < Bytes.size()) return Bytes[at] | (Bytes[at + 1] << 8);
    return DefaultColumnWidths[column];
}

bool ReadDirectoryCols(TDirectoryCols& value) {
    // Cleared first, so every failure path leaves Bytes empty.
    value.Bytes.clear();
    try {
        platform::RegistryStore store;
        if (!store.OpenKeyReadOnly(ExplorerKey) || !store.ValueExists("DirectoryCols")) return false;
        std::vector<uint8_t> bytes = store.ReadBinaryData("DirectoryCols");
        // A value longer than 22 bytes is rejected and Bytes stays empty.
        if (bytes.size() > 22) return false;
        value.Bytes = std::move(bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Scoped counter on FBusy: while one is alive, FolderChanged does not push the folder to linked
// controls. The destructor undoes the count even when an exception leaves the scope, and copying
// is deleted so each increment has exactly one decrement.
class TMvCustomShellList::TBusy {
public:
    explicit TBusy(TMvCustomShellList& list) : FList(list) { ++FList.FBusy; }
    ~TBusy() { --FList.FBusy; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TMvCustomShellList& FList;
};

TMvCustomShellList::TMvCustomShellList(TComponent* owner)
    : TMvCustomListView(owner), FFolder(std::make_unique<TMvShellLocator>()) {
    // The locator reports every folder change here, so setting FFolder's pidl is what drives a
    // refill.
    FFolder->OnChange = [this](TMvShellLocator&) { FolderChanged(); };
    FRefreshTimer.OnTimer = [this] { RefreshTick(); };
    // System image lists, index 0 for small icons and 1 for large ones.
    SetSmallImages(GetSystemImageList(0));
    SetLargeImages(GetSystemImageList(1));
    SetMultiSelect(true);
    SetExtendedStyle(ExtendedStyle() | LVS_EX_FULLROWSELECT);
    if (HasOption(ptsloOleDrop)) RegisterDropTarget(true);
    // With auto-fill on, the first fill comes later through a posted message; that handler fills
    // only if the list is still empty by then.
    if (HasOption(ptsloAutoFill)) PostMessage(this, WMChangeNotifyRefresh, 0, 0);
}

TMvCustomShellList::~TMvCustomShellList() {
    // Marks destruction first, so ClearShellItems below skips OnDeleteItem.
    BeginDestruction();
    // Detached so a pending tick cannot refresh a list being torn down.
    FRefreshTimer.OnTimer = nullptr;
    // Saved while the columns still exist, for the next list to reuse.
    SaveColumnWidths();
    // The watcher is stopped before the rows and their data go away.
    FChangeThread.reset();
    if (FDropRegistered) RevokeDragDrop(*this);
    // Back-pointers in the linked controls are cleared only when they still name this list.
    if (FShellTree && FShellTree->FShellList == this) FShellTree->FShellList = nullptr;
    if (FShellCombo && FShellCombo->FShellList == this) FShellCombo->FShellList = nullptr;
    ClearShellItems();
    if (FDropItemTarget) FDropItemTarget->Release();
}

// ---- Links and options ----

void TMvCustomShellList::SetTreeLink(TMvCustomShellTree* tree) {
    // Free notification is moved from the old tree to the new one, so Notification can null the
    // pointer if the tree is destroyed first.
    if (FShellTree) FShellTree->RemoveFreeNotification(this);
    FShellTree = tree;
    if (FShellTree) FShellTree->FreeNotification(this);
}

void TMvCustomShellList::SetComboLink(TMvCustomShellCombo* combo) {
    // Same handover as SetTreeLink, for the combo.
    if (FShellCombo) FShellCombo->RemoveFreeNotification(this);
    FShellCombo = combo;
    if (FShellCombo) FShellCombo->FreeNotification(this);
}

void TMvCustomShellList::Notification(TComponent* component, TOperation operation) {
    TMvCustomListView::Notification(component, operation);
    // Only removals matter; a removed linked control must not be used again.
    if (operation != TOperation::opRemove) return;
    if (component == FShellTree) FShellTree = nullptr;
    if (component == FShellCombo) FShellCombo = nullptr;
}

void TMvCustomShellList::SetOptions(TMvShellListOptions value) {
    const TMvShellListOptions old = FOptions;
    FOptions = value;
    // Old XOR new keeps only the bits that changed, so each branch below acts only on options that
    // were actually switched.
    const auto switched = [&](TMvShellListOption o) { return ((old ^ value) & PTSLO(o)) != 0; };
    if (switched(ptsloOleDrop)) RegisterDropTarget(HasOption(ptsloOleDrop));
    if (switched(ptsloDynamicRefresh)) {
        if (HasOption(ptsloDynamicRefresh))
            StartChangeNotification();
        else if (FChangeThread)
            FChangeThread->RemoveAllWatches();
    }
    // Both options change which items pass FilterItem, so the rows are brought up to date.
    if (switched(ptsloHideFoldersWhenLinkedToTree) || switched(ptsloShowHidden)) Refresh();
}

// An unchanged filter is ignored. An empty filter leaves FFilterMasks null, which means no
// filtering.
void TMvCustomShellList::SetFileFilter(const std::string& value) {
    if (value == FFileFilter) return;
    FFileFilter = value;
    FFilterMasks.reset();
    if (!value.empty()) {
        FFilterMasks = std::make_unique<std::vector<std::string>>();
        size_t start = 0;
        // Splits on ';' and trims blanks at both ends, dropping empty parts. Example: "*.txt;
        // *.doc;" gives "*.txt" and "*.doc"; because the test uses <=, the empty part after the
        // last ';' is still visited and then skipped.
        while (start <= value.size()) {
            size_t end = value.find(';', start);
            if (end == std::string::npos) end = value.size();
            std::string mask = TrimTrailingBlanks(value.substr(start, end - start));
            while (!mask.empty() && mask.front() == ' ') mask.erase(mask.begin());
            if (!mask.empty()) FFilterMasks->push_back(mask);
            start = end + 1;
        }
    }
    // The new masks take effect on the rows only through a refill, and only with auto-fill on.
    if (HasOption(ptsloAutoFill)) Refill();
}

// ---- Records ----

TMvShListData* TMvCustomShellList::GetItemData(int index) {
    // Null for an index out of range.
    TListItem* item = Items().Item(index);
    if (!item) return nullptr;
    auto* data = reinterpret_cast<TMvShListData*>(item->Data());
    // The row's data counts only if this list allocated it, so rows added by other code, or rows
    // already detached to 0, give null.
    return FOwnedData.count(data) ? data : nullptr;
}

// First selected row, in list order, that carries shell data.
TMvShListData* TMvCustomShellList::GetSelectedData() {
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED))
        if (TMvShListData* data = GetItemData(row)) return data;
    return nullptr;
}

// Rows without shell data are skipped, so callers may call GetItemData on each returned row
// without a null check.
std::vector<int> TMvCustomShellList::SelectedShellRows() {
    std::vector<int> rows;
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED))
        if (GetItemData(row)) rows.push_back(row);
    return rows;
}

// Linear search for the first row whose display name matches exactly; -1 when none does.
int TMvCustomShellList::IndexOfName(const std::string& displayName) {
    for (int i = 0; i < Items().Count(); ++i)
        if (TMvShListData* data = GetItemData(i); data && data->GetDisplayName() == displayName) return i;
    return -1;
}

// ---- Filling ----

void TMvCustomShellList::FolderChanged() {
    // Pushes the new folder to the tree, or else the combo, under TBusy. If that push comes back
    // here as another change, FBusy is then nonzero and the folder is not pushed again.
    if (FBusy == 0) {
        TBusy busy(*this);
        if (FShellTree)
            FShellTree->SelectPidl(FFolder->GetPidl());
        else if (FShellCombo)
            FShellCombo->CurrentFolder().SetPidl(FFolder->GetPidl());
    }
    // The rows are rebuilt whatever the guard says.
    Refill();
    DoFolderChanged();
}

void TMvCustomShellList::SyncFromTreeNode(TTreeNode* node) {
    if (!FShellTree) return;
    // Nodes without shell data are ignored.
    if (TMvShTreeData* data = FShellTree->NodeData(node)) FFolder->SetPidl(data->GetAbsoluteIdList());
}

void TMvCustomShellList::Refill() {
    // A refill would destroy the rows being dragged or edited; it is put off until
    // RunPendingRefresh or the drag's end.
    if (FDragging || IsEditing()) {
        FRefreshPending = true;
        return;
    }
    Items().BeginUpdate();
    // The old rows go before binding, so a failed bind leaves an empty list and throws
    // EShellError.
    ClearShellItems();
    Items().EndUpdate();
    TIdList pidl = FFolder->GetPidl();
    if (pidl.empty()) pidl = {0, 0};
    TShellFolderRef folder;
    HRESULT hr = BindToFolder(pidl, folder);
    if (!Succeeded(hr)) throw EShellError(SysErrorText(hr));
    // The filter is active only for the length of this fill; ClearFileFilterSet switches it off
    // again.
    BuildFileFilterSet();
    FillFolder(folder, pidl);
    ClearFileFilterSet();
    // The watch is moved to the folder just filled.
    if (HasOption(ptsloDynamicRefresh)) StartChangeNotification();
}

// OnFillStart and OnFillComplete always come as a pair. On any exception the previous folder pidl
// and folder object are put back before the exception is rethrown.
void TMvCustomShellList::FillFolder(TShellFolderRef folder, const TIdList& pidl) {
    Items().BeginUpdate();
    DoFillStart();
    const TIdList oldPidl = FFolderPidl;
    const TShellFolderRef oldFolder = FShellFolder;
    try {
        FFolderPidl = CopyPidl(pidl);
        FShellFolder = folder;
        // The icon cache is keyed by data pointers, which do not survive a refill.
        FIcons.clear();
        SetupColumns();
        uint32_t flags = shcontFolders | shcontNonFolders;
        if (HasOption(ptsloShowHidden)) flags |= shcontIncludeHidden;
        std::vector<TIdList> found;
        HRESULT hr = folder->EnumObjects(flags, found);
        if (!Succeeded(hr)) throw EShellError(SysErrorText(hr));
        // Each relative pidl is moved into its row's data; the found vector is not read
        // afterwards.
        for (TIdList& relative : found) {
            uint32_t attributes = 0;
            if (!FilterItem(*folder, relative, attributes)) continue;
            auto data = std::make_unique<TMvShListData>(*this);
            data->SetRelIdList(std::move(relative));
            AddShellItem(std::move(data), attributes);
        }
        ApplySort();
        // Focuses the first row so the keyboard has a starting point.
        if (Items().Count() > 0) SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
    } catch (...) {
        FFolderPidl = oldPidl;
        FShellFolder = oldFolder;
        Items().EndUpdate();
        DoFillComplete();
        throw;
    }
    Items().EndUpdate();
    DoFillComplete();
}

bool TMvCustomShellList::FilterItem(const TShellFolder& folder, const TIdList& relative, uint32_t& attributes) {
    // The attributes are an in/out mask: the query answers only the bits asked for. A failed query
    // drops the item.
    attributes = ListAddMask;
    if (!Succeeded(folder.GetAttributesOf({relative}, attributes))) return false;
    // Items that are neither file-system objects nor file-system ancestors are dropped unless the
    // option allows them.
    if (!HasOption(ptsloNonFilesystemAncestors) && !(attributes & (sfgaoFileSystem | sfgaoFileSysAncestor)))
        return false;
    // When a tree is linked and the option is set, plain file-system folders are left to the tree;
    // folders that are also file-system ancestors still show.
    if (HasOption(ptsloHideFoldersWhenLinkedToTree) && FShellTree && (attributes & sfgaoFolder) &&
        (attributes & sfgaoFileSystem) && !(attributes & sfgaoFileSysAncestor))
        return false;
    return AcceptItem(folder, folder.AbsoluteIdList(), attributes, relative);
}

bool TMvCustomShellList::AcceptItem(const TShellFolder& folder, const TIdList& parentAbsIdList, uint32_t attributes,
                                    const TIdList& relIdList) {
    // The file masks apply only to non-folders and only while a fill or refresh has made the
    // filter active; an item whose last id cannot be decoded is dropped.
    if (FFilterActive && !(attributes & sfgaoFolder)) {
        TShellItem item;
        if (!LastItem(relIdList, item) || !PassesFileFilter(item.Name, attributes)) return false;
    }
    bool allow = true;
    // OnAddItem gets the last say and may veto the item by clearing allow.
    if (OnAddItem) OnAddItem(this, &folder, parentAbsIdList, relIdList, attributes, allow);
    return allow;
}

void TMvCustomShellList::BuildFileFilterSet() {
    FFilterActive = false;
    if (!FFilterMasks || FFilterMasks->empty()) return;
    // A single "*" or "*.*" mask would pass everything, so filtering stays off.
    if (FFilterMasks->size() == 1 && ((*FFilterMasks)[0] == "*" || (*FFilterMasks)[0] == "*.*")) return;
    // A folder with no file-system path is not filtered unless PidlSize reports 2 or less for its
    // id list.
    if (PidlToPath(FFolderPidl.empty() ? FFolder->GetPidl() : FFolder->GetPidl()).empty() &&
        PidlSize(FFolder->GetPidl()) > 2)
        return;
    FFilterActive = true;
}

bool TMvCustomShellList::PassesFileFilter(const std::string& name, uint32_t attributes) {
    // Folders always pass, and so does everything when no masks are set.
    if (attributes & sfgaoFolder) return true;
    if (!FFilterMasks) return true;
    // Any one matching mask is enough. Example: with "*.txt;*.md", "notes.MD" passes because
    // letters match regardless of case.
    for (const std::string& mask : *FFilterMasks)
        if (MaskMatches(mask, name)) return true;
    return false;
}

// Switched off after each fill and refresh, so items added outside them are not masked.
void TMvCustomShellList::ClearFileFilterSet() {
    FFilterActive = false;
}

void TMvCustomShellList::AddShellItem(std::unique_ptr<TMvShListData> data, uint32_t attributes) {
    TListItem* item = Items().Add();
    // Ownership moves to FOwnedData; the row keeps only the raw pointer, and every lookup checks
    // it against that set.
    TMvShListData* raw = data.release();
    FOwnedData.insert(raw);
    item->SetData(reinterpret_cast<intptr_t>(raw));
    // Shared takes precedence over link when an item has both attributes.
    if (attributes & sfgaoShare) item->SetOverlayIndex(0);
    else if (attributes & sfgaoLink) item->SetOverlayIndex(1);
    // The texts come when the row is shown.
    item->SubItems().assign(3, std::string());
}

void TMvCustomShellList::AddNewShellItem(const TIdList& relative) {
    uint32_t attributes = 0;
    // Adds nothing when no folder is bound or the item fails the same filter a fill applies.
    if (!FShellFolder || !FilterItem(*FShellFolder, relative, attributes)) return;
    auto data = std::make_unique<TMvShListData>(*this);
    data->SetRelIdList(CopyPidl(relative));
    AddShellItem(std::move(data), attributes);
}

// OnDeleteItem runs while the data is still alive; the data is then dropped from the owned set and
// the icon cache and freed. The row itself is deleted even when it has no shell data.
void TMvCustomShellList::DeleteShellItem(int index) {
    TListItem* item = Items().Item(index);
    if (!item) return;
    TMvShListData* data = GetItemData(index);
    if (data) {
        if (OnDeleteItem) OnDeleteItem(this, item, data);
        FOwnedData.erase(data);
        FIcons.erase(data);
        delete data;
    }
    Items().Delete(index);
}

// Two passes: every handler is called and every row detached to 0 before any data is freed, so no
// handler sees freed data and no row keeps a pointer to it. Handlers are not called during
// destruction.
void TMvCustomShellList::ClearShellItems() {
    for (int i = 0; i < Items().Count(); ++i) {
        TListItem* item = Items().Item(i);
        auto* data = reinterpret_cast<TMvShListData*>(item->Data());
        if (!FOwnedData.count(data)) continue;
        if (OnDeleteItem && !Destroying()) OnDeleteItem(this, item, data);
        item->SetData(0);
    }
    // Anything still in the set is freed, including data whose row no longer exists.
    for (const TMvShListData* data : FOwnedData) delete data;
    FOwnedData.clear();
    FIcons.clear();
    Items().Clear();
}

// Rows without shell data go to the base class. Column 0 uses the caption if it has been set,
// otherwise the display name; column n reads sub-item n - 1 (column 2 reads subs[1]) and falls
// back to GetDetail when that is empty. A column past the sub-items gives an empty text.
std::string TMvCustomShellList::StandardCellText(const TListItem* item, int row, int column) {
    auto* data = reinterpret_cast<TMvShListData*>(item->Data());
    if (!FOwnedData.count(data)) return TMvCustomListView::StandardCellText(item, row, column);
    if (column == 0) return item->Caption().empty() ? data->GetDisplayName() : item->Caption();
    const auto& subs = item->SubItems();
    if (static_cast<size_t>(column) > subs.size()) return {};
    const std::string& own = subs[static_cast<size_t>(column) - 1];
    return own.empty() ? data->GetDetail(column) : own;
}

int TMvCustomShellList::StandardItemImage(const TListItem* item, int row) {
    // An explicit image index of 1 or more wins over the shell icon.
    if (item->ImageIndex() >= 1) return item->ImageIndex();
    auto* data = reinterpret_cast<TMvShListData*>(item->Data());
    if (!FOwnedData.count(data)) return TMvCustomListView::StandardItemImage(item, row);
    auto it = FIcons.find(data);
    if (it != FIcons.end()) return it->second;
    // Looked up once per data object and cached until a refill, a delete or a rename drops it.
    const int icon = GetPidlIconIndex(data->GetAbsoluteIdList(), shgfiSmallIcon);
    FIcons[data] = icon;
    return icon;
}

// ---- Columns ----

void TMvCustomShellList::SaveColumnWidths() {
    // Nothing is saved before SetupColumns has run once or when there are no columns, so defaults
    // are never written over saved widths.
    if (!FWidthsInStream || Columns().Count() == 0) return;
    auto& widths = SharedWidths();
    widths.clear();
    for (int i = 0; i < Columns().Count(); ++i) widths.push_back(Columns()[i]->Width());
}

// Rebuilds the four file columns. Their widths come from the shared widths while the registry
// bytes are unchanged since the last setup, otherwise from those bytes or the defaults; each
// column is then widened to at least its title width plus 44 pixels (a title 50 pixels wide gives
// at least 94).
void TMvCustomShellList::SetupColumns() {
    // The current widths are captured before Clear throws the columns away.
    SaveColumnWidths();
    Columns().Clear();
    // Every folder of the namespace shows the file columns.
    TDirectoryCols cols;
    const bool read = ReadDirectoryCols(cols);
    for (int i = 0; i < 4; ++i) {
        TListColumn* column = Columns().Add();
        column->SetCaption(desktop::NamespaceText(FileColumnTitles[i]));
        // The size column, index 1, is right-aligned.
        if (i == 1) column->SetAlignment(TAlignment::taRightJustify);
    }
    // An unread setting counts as empty bytes, so "no setting" also compares equal across calls.
    std::vector<uint8_t> value = read ? cols.Bytes : std::vector<uint8_t>();
    const auto& widths = SharedWidths();
    if (value == SharedDirectoryCols() && !widths.empty()) {
        // The user's setting is unchanged: the widths as the lists left them.
        const size_t n = std::min(widths.size(), static_cast<size_t>(Columns().Count()));
        for (size_t i = 0; i < n; ++i) Columns()[static_cast<int>(i)]->SetWidth(widths[i]);
    } else {
        for (int i = 0; i < 4; ++i) Columns()[i]->SetWidth(cols.Width(i));
    }
    // No column is narrower than its own title ("Tamanho" in 60 pixels with the sort
    // arrow beside it read "Tam...").
    TCanvas canvas;
    canvas.Font().Assign(Font());
    for (int i = 0; i < 4; ++i)
        Columns()[i]->SetWidth(std::max(Columns()[i]->Width(), canvas.TextWidth(Columns()[i]->Caption()) + 44));
    // Recorded so the next setup can tell whether the setting changed.
    SharedDirectoryCols() = value;
    FWidthsInStream = true;
    FColumnSetup = 2;
    UpdateHeaderFormats();
    // FSortColumn is 1-based and signed: 0 means unsorted, and a negative value sorts descending.
    // A value past the column count is reset to 1, the name column.
    if (std::abs(FSortColumn) > Columns().Count()) FSortColumn = 1;
    // Example: FSortColumn -3 marks header column 2 with the arrow pointing down.
    SetSortColumn(FSortColumn == 0 ? -1 : std::abs(FSortColumn) - 1);
    SetSortArrowDown(FSortColumn < 0 ? 1 : 0);
}

// ---- Sorting ----

int TMvCustomShellList::CompareItems(TMvShListData* a, TMvShListData* b) const {
    if (!a || !b || !FShellFolder) return 0;
    // Column 0 is the name and goes straight to FolderCompare. For the others, folders come before
    // files, then size (column 1), modification time (3) or type text (2, compared by locale);
    // ties and undecodable items fall back to FolderCompare.
    const int column = std::abs(FSortColumn) - 1;
    int result = 0;
    if (column > 0) {
        TShellItem ia, ib;
        const bool okA = LastItem(a->RelIdList(), ia), okB = LastItem(b->RelIdList(), ib);
        if (okA && okB) {
            // Any kind other than skFile counts as a folder here.
            const bool folderA = ia.Kind != TShellItemKind::skFile, folderB = ib.Kind != TShellItemKind::skFile;
            if (folderA != folderB) result = folderA ? -1 : 1;
            else if (column == 1) result = ia.Size < ib.Size ? -1 : (ia.Size > ib.Size ? 1 : 0);
            else if (column == 3) result = ia.Modified < ib.Modified ? -1 : (ia.Modified > ib.Modified ? 1 : 0);
            else if (column == 2) {
                const std::string ta = a->GetDetail(2), tb = b->GetDetail(2);
                result = LocaleCompareText(ta, tb);
            }
        }
    }
    if (result == 0) result = FolderCompare(*FShellFolder, a->RelIdList(), b->RelIdList());
    // The sign flip for descending order also puts files before folders. Example: FSortColumn -2
    // with a folder a and a file b gives -1, flipped to 1, so the file comes first.
    return FSortColumn < 0 ? -result : result;
}

void TMvCustomShellList::ApplySort() {
    // Nothing happens when unsorted or with fewer than two rows.
    if (FSortColumn == 0 || Items().Count() < 2) return;
    const int n = Items().Count();
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // The data pointers are gathered once, so the comparator does not look rows up again; rows
    // without data compare as equal.
    std::vector<TMvShListData*> data(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) data[static_cast<size_t>(i)] = GetItemData(i);
    // A stable sort on an index permutation keeps equal rows in their current order; Reorder then
    // moves all rows at once.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        return CompareItems(data[static_cast<size_t>(x)], data[static_cast<size_t>(y)]) < 0;
    });
    Items().Reorder(order);
}

void TMvCustomShellList::SetSortColumnValue(int value) {
    const bool changed = value != FSortColumn;
    FSortColumn = value;
    // The header is updated every time, but the rows are re-sorted only when the value actually
    // changed.
    SetSortColumn(value == 0 ? -1 : std::abs(value) - 1);
    // The arrow points up for increasing order, as in every list of the program.
    SetSortArrowDown(value < 0 ? 1 : 0);
    if (changed) ApplySort();
}

void TMvCustomShellList::ColumnClick(int column) {
    TMvCustomListView::ColumnClick(column);
    // Clicking the current sort column reverses it; any other column sorts ascending. Example:
    // FSortColumn 2 and a click on column 1 gives -2.
    if (std::abs(FSortColumn) - 1 == column) SetSortColumnValue(-FSortColumn);
    else SetSortColumnValue(column + 1);
}

// ---- Refresh ----

void TMvCustomShellList::Refresh() {
    // Deferred for the same reason as in Refill.
    if (FDragging || IsEditing()) {
        FRefreshPending = true;
        return;
    }
    // With no rows or no bound folder there is nothing to compare against, so a full refill does
    // the job.
    if (Items().Count() == 0 || !FShellFolder) {
        Refill();
        return;
    }
    DoFillStart();
    BuildFileFilterSet();
    // A: what is shown; B: what is there now.
    TMvPidlList shown;
    // Duplicates are accepted so that equal pidls on two rows are both kept and matched.
    shown.SetDuplicates(TDuplicates::dupAccept);
    // Outside the file system items are told apart by the folder; inside, byte for byte,
    // so that a file whose size or time changed is replaced and shows its new details.
    if (PidlToPath(FFolderPidl).empty()) shown.SetShellFolder(FShellFolder);
    for (int i = 0; i < Items().Count(); ++i)
        if (TMvShListData* data = GetItemData(i)) shown.AddObject(CopyPidl(data->RelIdList()), data);
    // Sorted so Find can search it.
    shown.Sort();
    shown.SetSorted(true);
    uint32_t flags = shcontFolders | shcontNonFolders;
    if (HasOption(ptsloShowHidden)) flags |= shcontIncludeHidden;
    std::vector<TIdList> present;
    // A failed enumeration is treated as an empty folder, so every row ends up in the removal set.
    if (!Succeeded(FShellFolder->EnumObjects(flags, present))) present.clear();
    // Items present on both sides drop out of both lists: what is left in shown is gone, and what
    // is left in present is new. Example: shown {a, b} and present {b, c} delete a and add c. The
    // loop walks backwards so erasing does not skip the next entry.
    for (int i = static_cast<int>(present.size()) - 1; i >= 0; --i) {
        int at = -1;
        if (shown.Find(present[static_cast<size_t>(i)], at)) {
            shown.Delete(at);
            present.erase(present.begin() + i);
        }
    }
    // What the user selected and where the focus was, by name: a changed file comes
    // back as a new item, and the list is drawn afresh after the update.
    std::set<std::string> selectedNames;
    std::string focusedName;
    // Captured before any rows are deleted.
    for (int row : SelectedShellRows()) selectedNames.insert(GetItemData(row)->GetDisplayName());
    if (const int row = ItemFocused(); row >= 0)
        if (TMvShListData* data = GetItemData(row)) focusedName = data->GetDisplayName();
    Items().BeginUpdate();
    if (shown.Count() > 0) {
        std::unordered_map<const void*, int> rows;
        // Maps each row's data pointer to its row, to turn the leftover shown entries into rows.
        for (int i = 0; i < Items().Count(); ++i) rows[reinterpret_cast<const void*>(Items().Item(i)->Data())] = i;
        std::vector<int> gone;
        for (int i = 0; i < shown.Count(); ++i) gone.push_back(rows[shown.Objects(i)]);
        // Descending order, so deleting one row does not shift the rows still to go (row 5 before
        // row 2).
        std::sort(gone.rbegin(), gone.rend());
        for (int row : gone) DeleteShellItem(row);
    }
    for (const TIdList& relative : present) AddNewShellItem(relative);
    // Only added rows can be out of order.
    if (!present.empty()) ApplySort();
    Items().EndUpdate();
    // The selection and focus are restored by name. The mask covers only the bits being set, so
    // other rows keep their state.
    if (!selectedNames.empty() || !focusedName.empty()) {
        for (int row = 0; row < Items().Count(); ++row) {
            TMvShListData* data = GetItemData(row);
            if (!data) continue;
            const std::string name = data->GetDisplayName();
            uint32_t state = 0, mask = 0;
            if (selectedNames.count(name)) state |= LVIS_SELECTED, mask |= LVIS_SELECTED;
            if (name == focusedName) state |= LVIS_FOCUSED, mask |= LVIS_FOCUSED;
            if (mask) SetItemState(row, state, mask);
        }
    }
    ClearFileFilterSet();
    DoFillComplete();
}

void TMvCustomShellList::RunPendingRefresh() {
    // Runs only once nothing that blocks a refresh is active; the flag is cleared before Refresh
    // so the refresh is not repeated.
    if (!FRefreshPending || FDragging || IsEditing()) return;
    FRefreshPending = false;
    Refresh();
}

void TMvCustomShellList::RefreshTick() {
    // Stopped first so the tick runs once per start and FlushPendingSync cannot re-enter it
    // through an enabled timer.
    FRefreshTimer.Stop();
    {
        // Linked controls finish their own pending updates under the busy guard, so the folder is
        // not pushed back to them.
        TBusy busy(*this);
        FlushPendingSync(true);
    }
    Refresh();
}

// With cascade false the linked controls do not call back into this list. A running refresh timer
// is run now instead of waiting, so the rows match the folder before they are used.
void TMvCustomShellList::FlushPendingSync(bool cascade) {
    if (cascade) {
        if (FShellCombo) FShellCombo->FlushPendingSync(false);
        if (FShellTree) FShellTree->FlushPendingSync(false);
    }
    if (FRefreshTimer.Enabled()) RefreshTick();
}

void TMvCustomShellList::StartChangeNotification() {
    // Stopped so a refresh timed for the old folder does not run against the new one.
    FRefreshTimer.Stop();
    if (!FChangeThread)
        FChangeThread = std::make_unique<TChangeHandlerThread>(this, WMShellChangeNotify);
    else
        FChangeThread->RemoveAllWatches();
    int slot = -1;
    const std::string path = PidlToPath(FFolderPidl);
    if (!path.empty())
        // Names, and sizes and times, so that a changed file shows its new details.
        FChangeThread->AddWatch(path, fncFileName | fncDirName | fncSize | fncLastWrite, slot, false);
    else
        FChangeThread->AddMountWatch(slot);
}

bool TMvCustomShellList::IsNetworkFolder() {
    // True when the folder's path starts with "//"; callers then refresh right after a verb or a
    // drop.
    return PidlToPath(FFolderPidl).rfind("//", 0) == 0;
}

// ---- Opening and moving ----

void TMvCustomShellList::ItemActivate() {
    TMvCustomListView::ItemActivate();
    // Activation opens the selection, as Enter does.
    OpenSelection();
}

void TMvCustomShellList::OpenSelection() {
    // Pending refreshes run first so the selected rows match the folder.
    FlushPendingSync(true);
    const std::vector<int> rows = SelectedShellRows();
    // With one or no shell row selected, the focused row is opened if it is selected, otherwise
    // the first selected row.
    if (rows.size() < 2) {
        int row = ItemFocused();
        if (row < 0 || !ItemState(row, LVIS_SELECTED)) row = GetNextItem(-1, LVNI_SELECTED);
        if (row >= 0) OpenItem(row);
        return;
    }
    bool handled = false;
    // OnDblClickOpen may take over opening several items; otherwise the default entry of their
    // shared context menu runs for all of them.
    DoDblClickOpen(handled);
    if (handled || !FShellFolder) return;
    std::vector<TIdList> items;
    for (int row : rows) items.push_back(GetItemData(row)->RelIdList());
    std::unique_ptr<TShellContextMenu> menu;
    std::vector<TShellMenuEntry> entries;
    if (Succeeded(GetContextMenu(FShellFolder, items, CMF_EXPLORE, FirstShellCommand, menu, entries)) && menu)
        for (const TShellMenuEntry& e : entries)
            if (e.Default && e.Id >= FirstShellCommand) {
                InvokeVerb(*menu, e.Id - FirstShellCommand);
                break;
            }
}

// Rows without shell data only fire OnDblClickOpen. Folders are entered; a shortcut whose target
// resolves to a folder enters the target; anything else goes to OnDblClickOpen and then to the
// item's default menu verb.
void TMvCustomShellList::OpenItem(int index) {
    FlushPendingSync(true);
    TMvShListData* data = GetItemData(index);
    if (!data) {
        bool handled = false;
        DoDblClickOpen(handled);
        return;
    }
    if (data->IsFolder()) {
        EnterFolder(data->GetAbsoluteIdList());
        return;
    }
    if (data->IsShortcut()) {
        TMvShortcutInfo info;
        if (Succeeded(ResolveShortcut(data->GetPath(), info, true)) && !info.IdList.empty()) {
            uint32_t mask = sfgaoFolder;
            if (ItemAttributes(info.IdList, mask) && (mask & sfgaoFolder)) {
                EnterFolder(info.IdList);
                return;
            }
        }
    }
    bool handled = false;
    DoDblClickOpen(handled);
    if (handled || !FShellFolder) return;
    std::unique_ptr<TShellContextMenu> menu;
    std::vector<TShellMenuEntry> entries;
    if (Succeeded(GetContextMenu(FShellFolder, {data->RelIdList()}, CMF_EXPLORE, FirstShellCommand, menu, entries)) &&
        menu)
        for (const TShellMenuEntry& e : entries)
            if (e.Default && e.Id >= FirstShellCommand) {
                InvokeVerb(*menu, e.Id - FirstShellCommand);
                break;
            }
}

void TMvCustomShellList::EnterFolder(const TIdList& absolute) {
    // With folder changes disabled, nothing moves.
    if (HasOption(ptsloDontChangeFolder)) return;
    const TIdList target = CopyPidl(absolute);
    Items().BeginUpdate();
    // Cleared first, so the list goes empty rather than showing the old folder while linked
    // controls move.
    ClearShellItems();
    Items().EndUpdate();
    // Navigation goes through the tree or the combo so they update themselves and then push the
    // folder back here.
    if (FShellTree)
        FShellTree->CurrentFolder().SetPidl(target);
    else if (FShellCombo)
        FShellCombo->CurrentFolder().SetPidl(target);
    else
        FFolder->SetPidl(target);
    // A linked control that already named that folder moved nothing: the list goes
    // there itself. The folder was the same as before: show it again.
    if (FFolder->GetPidl() != target) FFolder->SetPidl(target);
    // Nothing refills an unchanged folder, so the emptied list is filled again here.
    if (Items().Count() == 0) Refill();
}

void TMvCustomShellList::GoUp(int levels) {
    if (HasOption(ptsloDontChangeFolder)) return;
    // A linked tree or combo does the moving and passes the folder back.
    if (FShellTree) {
        FShellTree->GoUp(levels);
        return;
    }
    if (FShellCombo) {
        FShellCombo->GoUp(levels);
        return;
    }
    const TIdList pidl = FFolder->GetPidl();
    const TMvIdListArray chain(pidl);
    // levels is capped at the chain's Count; asking for 5 levels in a chain of 3 gives
    // Ancestor(3).
    FFolder->SetPidl(chain.Ancestor(std::min(levels, chain.Count())));
}

// The event is optional; handled stays false when no handler is set.
void TMvCustomShellList::DoDblClickOpen(bool& handled) {
    if (OnDblClickOpen) OnDblClickOpen(this, handled);
}

void TMvCustomShellList::DoFillStart() {
    if (OnFillStart) OnFillStart(this);
}

void TMvCustomShellList::DoFillComplete() {
    if (OnFillComplete) OnFillComplete(this);
}

void TMvCustomShellList::DoFolderChanged() {
    if (OnFolderChanged) OnFolderChanged(this);
}

// ---- Keys and verbs ----

void TMvCustomShellList::KeyDown(uint16_t& key, TShiftState shift) {
    // The base class runs first; a key it cleared to 0, or any key while editing or with default
    // keys off, is left alone.
    TMvCustomListView::KeyDown(key, shift);
    if (key == 0 || !HasOption(ptsloDefaultKeyHandling) || IsEditing()) return;
    const auto& keys = InitDefaultKeys();
    const uint16_t shortCut = ShortCutOf(key, shift);
    const uint16_t given = key;
    // Cleared before matching and given back in the final branch, so only unhandled keys pass on.
    key = 0;
    if (shortCut == keys[dkSelectAll].ShortCut)
        SelectAll();
    else if (shortCut == keys[dkRefresh].ShortCut)
        Refill();
    else if (shortCut == keys[dkCopy].ShortCut)
        InvokeCommand("copy");
    else if (shortCut == keys[dkCut].ShortCut)
        InvokeCommand("cut");
    else if (shortCut == keys[dkPaste].ShortCut)
        InvokeFolderCommand("paste");
    else if (shortCut == keys[dkRename].ShortCut) {
        // The focused row is renamed, or the first selected one when nothing is focused.
        const int row = ItemFocused() >= 0 ? ItemFocused() : GetNextItem(-1, LVNI_SELECTED);
        if (row >= 0) EditCaption(row);
    } else if (shortCut == keys[dkDelete].ShortCut || (shortCut & ~scShift) == keys[dkDelete].ShortCut)
        InvokeCommand("delete");
    else if (given == VK_BACK && (shift & (ssShift | ssCtrl | ssAlt)) == 0)
        GoUp(1);
    else if (given == VK_RETURN && (shift & (ssShift | ssCtrl | ssAlt)) == 0)
        OpenSelection();
    else
        key = given;
}

HRESULT TMvCustomShellList::InvokeCommand(const std::string& verb) {
    const std::vector<int> rows = SelectedShellRows();
    // Returns 1 without building a menu when no shell row is selected or no folder is bound.
    if (rows.empty() || !FShellFolder) return 1;
    std::vector<TIdList> items;
    for (int row : rows) items.push_back(GetItemData(row)->RelIdList());
    std::unique_ptr<TShellContextMenu> menu;
    std::vector<TShellMenuEntry> entries;
    HRESULT hr = GetContextMenu(FShellFolder, items, CMF_EXPLORE | CMF_CANRENAME, FirstShellCommand, menu, entries);
    if (!Succeeded(hr) || !menu) return hr;
    const int focused = ItemFocused();
    // The focused row is captured now, so a rename verb edits the row that was focused when the
    // command began.
    menu->OnRename = [this, focused] { EditCaption(focused); };
    hr = InvokeVerb(*menu, verb);
    if (IsNetworkFolder()) Refresh();
    return hr;
}

// The verb runs on the current folder itself, through the context menu of its parent for its last
// id; paste lands here.
HRESULT TMvCustomShellList::InvokeFolderCommand(const std::string& verb) {
    TShellFolderRef parentFolder;
    TIdList parent, last;
    HRESULT hr = SplitPidl(FFolderPidl, parentFolder, parent, last);
    if (!Succeeded(hr) || !parentFolder) return hr;
    std::unique_ptr<TShellContextMenu> menu;
    std::vector<TShellMenuEntry> entries;
    hr = GetContextMenu(parentFolder, {last}, CMF_EXPLORE, FirstShellCommand, menu, entries);
    if (!Succeeded(hr) || !menu) return hr;
    hr = InvokeVerb(*menu, verb);
    if (IsNetworkFolder()) Refresh();
    return hr;
}

void TMvCustomShellList::SelectAll() {
    // Wrapped in an update so the selection change is drawn once.
    Items().BeginUpdate();
    TListView::SelectAll();
    Items().EndUpdate();
}

bool TMvCustomShellList::CreateNewFolder(bool edit) {
    // Set before creating, so the watcher's message about the new folder does not queue another
    // refresh; cleared again if creation fails.
    FIgnoreNextNotification = true;
    std::string name;
    if (!mv::CreateNewFolder(PidlToPath(FFolderPidl), name)) {
        FIgnoreNextNotification = false;
        return false;
    }
    // Refresh adds the new row at once instead of waiting for the watcher.
    Refresh();
    if (edit) {
        FNewItemName = name;
        // Editing is posted so it runs after the current message; WMEditNewItem finds the row by
        // this name.
        PostMessage(this, WMEditNewItem, 0, 0);
    }
    return true;
}

// ---- Context menu ----

void TMvCustomShellList::DoItemContextMenu(TListItem* item, TPoint& point, TPopupMenu*& menu) {
    // Outside a drag the shell's own menu replaces the control's popup, and menu is set to null so
    // none shows.
    if (HasOption(ptsloContextMenus) && !FDragging) {
        ShowShellContextMenu(point);
        menu = nullptr;
        return;
    }
    TMvCustomListView::DoItemContextMenu(item, point, menu);
}

// Builds the shell menu for the selected rows, tracks it at the click point, and runs the chosen
// command. Ids from FirstShellCommand up are shell verbs; ids from 1 below that index the Send To
// entries as chosen - 1.
void TMvCustomShellList::ShowShellContextMenu(TPoint point) {
    const std::vector<int> rows = SelectedShellRows();
    if (rows.empty() || !FShellFolder) return;
    std::vector<TIdList> items;
    for (int row : rows) items.push_back(GetItemData(row)->RelIdList());
    const int focused = ItemFocused();
    TMvShListData* focusedData = GetItemData(focused);
    uint32_t flags = CMF_EXPLORE;
    // Rename is offered only when the focused row has a path and the list is not read-only.
    if (focusedData && !focusedData->GetPath().empty() && !ReadOnly()) flags |= CMF_CANRENAME;
    std::vector<TShellMenuEntry> entries;
    if (!Succeeded(GetContextMenu(FShellFolder, items, flags, FirstShellCommand, FActiveContextMenu, entries)) ||
        !FActiveContextMenu)
        return;
    // Kept in FActiveContextMenu while it is shown and reset at the end.
    FActiveContextMenu->OnRename = [this, focused] { EditCaption(focused); };
    TShellContextMenu* menu = FActiveContextMenu.get();
    // The click point is relative to the rows' area, so the rows' origin is added before
    // converting to screen coordinates.
    const TPoint origin = RowsOrigin();
    const TPoint screen = ClientToScreen(*this, Point(point.X + origin.X, point.Y + origin.Y));
    // Each highlighted shell entry's help text goes to OnPopupHint.
    const int chosen = TrackPopupMenu(ShellMenuTrackEntries(entries), screen, this, [this, menu](int id) {
        std::string help;
        if (id >= FirstShellCommand && Succeeded(menu->GetCommandString(id - FirstShellCommand, GCS_HELPTEXT, help)) &&
            OnPopupHint)
            OnPopupHint(this, help);
    });
    if (chosen >= FirstShellCommand) {
        InvokeVerb(*menu, chosen - FirstShellCommand);
        if (IsNetworkFolder()) Refresh();
    } else if (chosen >= 1) {
        const auto sendTo = SendToEntries();
        if (chosen - 1 < static_cast<int>(sendTo.size())) {
            // The data object is reference counted: one reference is held across the drop and
            // released after it.
            auto* object = new TShellDataObject(FFolderPidl, items);
            object->AddRef();
            DropOnSendToTarget(sendTo[static_cast<size_t>(chosen - 1)].Name, *object);
            object->Release();
        }
    }
    FActiveContextMenu.reset();
}

// ---- Renaming ----

bool TMvCustomShellList::CanEdit(int index) {
    TMvShListData* data = GetItemData(index);
    // Rows whose data refuses renaming are never editable; everything else is up to the base
    // class.
    if (data && !data->CanRename()) return false;
    return TMvCustomListView::CanEdit(index);
}

void TMvCustomShellList::Edited(int index, std::string text) {
    TMvShListData* data = GetItemData(index);
    TListItem* item = Items().Item(index);
    // Rows without shell data are handled by the base class.
    if (!data || !item) {
        TMvCustomListView::Edited(index, std::move(text));
        return;
    }
    // OnEdited sees the text before any rename is tried.
    if (OnEdited) OnEdited(this, item, text);
    // An empty, unchanged or unbindable name does nothing.
    if (text.empty() || text == data->GetDisplayName() || !FShellFolder) return;
    // The rename's own change notification is ignored once; the flag is cleared again if the
    // rename fails.
    FIgnoreNextNotification = true;
    TIdList renamed;
    // The whole name goes to the namespace: a name it cannot take keeps the old one.
    if (!Succeeded(FShellFolder->SetNameOf(data->RelIdList(), text, renamed))) {
        FIgnoreNextNotification = false;
        return;
    }
    // The old icon belongs to the old name; the row takes the new relative pidl and is redrawn.
    FIcons.erase(data);
    data->SetRelIdList(renamed);
    item->Changed();
}

void TMvCustomShellList::EditingEnded() {
    // A refresh put off during editing runs now.
    RunPendingRefresh();
}

// ---- Drawing ----

TMvCustomDraw* TMvCustomShellList::HandleCustomDraw(TCustomDrawInfo& info, uint32_t* result) {
    std::unique_ptr<TMvCustomDraw> cd(TMvCustomListView::HandleCustomDraw(info, result));
    if (!cd && (OnCustomDrawSh || OnCustomDrawShEx)) cd = CreateCustomDraw(info, result);
    // Outside item stages the row is -1.
    const int row = (info.DrawStage & CDDS_ITEM) ? static_cast<int>(info.ItemSpec) : -1;
    if (cd) {
        DoCustomDraw(cd.get(), Items().Item(row), GetItemData(row));
        cd->Apply();
    }
    if (info.DrawStage & 1) *result |= CDRF_NOTIFYITEMDRAW;
    return nullptr;
}

void TMvCustomShellList::DoCustomDraw(TMvCustomDraw* cd, TListItem* item, TMvShListData* data) {
    // The extended handler sees every stage; the plain one only item prepaint.
    if (OnCustomDrawShEx) OnCustomDrawShEx(this, cd, item, data);
    if (OnCustomDrawSh && cd->Info().DrawStage == CDDS_ITEMPREPAINT) OnCustomDrawSh(this, cd, item, data);
}

// ---- Drag and drop ----

void TMvCustomShellList::BeginDrag(int /*index*/, TMouseButton button) {
    // Only OLE dragging is supported, and only with the option on.
    if (HasOption(ptsloOleDrag)) StartOleDrag(button);
}

// FDragging blocks refills, refreshes and change messages while ExecDrag runs; a right-button drag
// is remembered so a drop back on the own folder can offer a copy.
void TMvCustomShellList::StartOleDrag(TMouseButton button) {
    const std::vector<int> rows = SelectedShellRows();
    if (rows.empty() || !FShellFolder) return;
    std::vector<TIdList> items;
    for (int row : rows) items.push_back(GetItemData(row)->RelIdList());
    FDragging = true;
    FOwnDragRight = button == TMouseButton::mbRight;
    auto* object = new TShellDataObject(FFolderPidl, items);
    object->AddRef();
    uint32_t mask = sfgaoCanCopy | sfgaoCanMove | sfgaoCanLink;
    // Allowed effects come from the items' copy, move and link attributes; when the query fails,
    // no effect is offered.
    if (!Succeeded(FShellFolder->GetAttributesOf(items, mask))) mask = 0;
    const uint32_t effect = ExecDrag(*this, MimeBlocksOf(*object, false), mask & 7);
    object->Release();
    FDragging = false;
    FOwnDragRight = false;
    // A drop, or changes that came in while dragging, show now.
    if (effect != DROPEFFECT_NONE || FRefreshPending) {
        FRefreshPending = false;
        Refill();
    }
}

void TMvCustomShellList::RegisterDropTarget(bool on) {
    // Registers or revokes only when the state really changes.
    if (on == FDropRegistered) return;
    FDropRegistered = on;
    if (!on) {
        RevokeDragDrop(*this);
        return;
    }
    RegisterDragDrop(
        *this, ShellDropEvents(
                   FDrop,
                   [this](TShellDataObject* data, uint32_t keyState, TPoint at, uint32_t effect) {
                       return OleDragEnter(data, keyState, at, effect);
                   },
                   [this](uint32_t keyState, TPoint at, uint32_t effect) { return OleDragOver(keyState, at, effect); },
                   [this] { OleDragLeave(); },
                   [this](uint32_t keyState, TPoint at, uint32_t effect) { return OleDrop(keyState, at, effect); }));
}

// A folder row under the point gives that folder's target. Otherwise row is set to -1 and the
// current folder's target is used; null when neither can be had.
TFolderDropTarget* TMvCustomShellList::DropTargetAt(TPoint at, int& row) {
    row = GetItemAt(at.X, at.Y);
    TFolderDropTarget* target = nullptr;
    if (TMvShListData* data = GetItemData(row)) {
        if (data->IsFolder() && Succeeded(GetPidlDropTarget(data->GetAbsoluteIdList(), target))) return target;
        row = -1;
    } else
        row = -1;
    if (Succeeded(GetPidlDropTarget(FFolderPidl, target))) return target;
    return nullptr;
}

uint32_t TMvCustomShellList::Probe(uint32_t keyState, TPoint at, uint32_t effect) {
    int row = -1;
    uint32_t answer = DROPEFFECT_NONE;
    // The own drag over empty space: only a right-button drag offers a copy.
    if (FDragging && GetItemAt(at.X, at.Y) < 0) {
        // Over its own folder: only a right-button drag offers anything (a copy).
        answer = FOwnDragRight ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    } else if (TFolderDropTarget* target = DropTargetAt(at, row)) {
        answer = FDrop.Probe(target, keyState, at, effect);
    }
    // The highlight moves only when the row changes, and a row is highlighted only if it accepts
    // the drop.
    if (row != FDropRow) {
        if (FDropRow >= 0) SetItemState(FDropRow, 0, LVIS_DROPHILITED);
        FDropRow = answer != DROPEFFECT_NONE ? row : -1;
        if (FDropRow >= 0) SetItemState(FDropRow, LVIS_DROPHILITED, LVIS_DROPHILITED);
    }
    return answer;
}

uint32_t TMvCustomShellList::OleDragEnter(TShellDataObject* data, uint32_t keyState, TPoint at, uint32_t effect) {
    // The data and key state are stored before probing.
    FDrop.Enter(data, keyState);
    return Probe(keyState, at, effect);
}

uint32_t TMvCustomShellList::OleDragOver(uint32_t keyState, TPoint at, uint32_t effect) {
    // Without data from DragEnter nothing is accepted.
    if (!FDrop.Data()) return DROPEFFECT_NONE;
    const uint32_t answer = Probe(keyState, at, effect);
    if (FDrop.ScrollDue()) {
        const TPoint origin = RowsOrigin();
        // Scrolls one row when within 20 pixels of the top or the bottom, when FDrop says a scroll
        // is due.
        if (at.Y < 20 && TopIndex() > 0) ScrollToRow(TopIndex() - 1);
        else if (at.Y > Height() - origin.Y - 20) ScrollToRow(TopIndex() + 1);
    }
    // The scroll flag is always added to the answer.
    return answer | DROPEFFECT_SCROLL;
}

void TMvCustomShellList::OleDragLeave() {
    // The highlight is cleared too; OleDrop also ends here.
    FDrop.Leave();
    if (FDropRow >= 0) SetItemState(FDropRow, 0, LVIS_DROPHILITED);
    FDropRow = -1;
}

uint32_t TMvCustomShellList::OleDrop(uint32_t keyState, TPoint at, uint32_t effect) {
    uint32_t answer = DROPEFFECT_NONE;
    if (FDrop.Data()) {
        int row = -1;
        TFolderDropTarget* target = nullptr;
        uint32_t allowed = effect;
        // The own drag onto empty space gets a target only for a right-button drag, and then never
        // moves; a left-button drag there drops nothing.
        if (FDragging && GetItemAt(at.X, at.Y) < 0) {
            // An own right-button drag onto its folder: never a move onto itself.
            if (FOwnDragRight && Succeeded(GetPidlDropTarget(FFolderPidl, target))) allowed &= ~DROPEFFECT_MOVE;
        } else
            target = DropTargetAt(at, row);
        if (target) {
            answer = FDrop.Drop(target, keyState, at, allowed);
            if (IsNetworkFolder()) Refresh();
        }
    }
    // The highlight and drag state are cleared after every drop.
    OleDragLeave();
    return answer;
}

// ---- Messages ----

void TMvCustomShellList::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WMShellChangeNotify:
        // One notification is swallowed after the list's own change. During a drag, a real change
        // is remembered for when the drag ends.
        if (FIgnoreNextNotification || FDragging) {
            // A change during a drag shows when the drag ends.
            if (FDragging && !FIgnoreNextNotification) FRefreshPending = true;
            FIgnoreNextNotification = false;
            return;
        }
        // Refresh comes through the timer after 400 while focused or 2000 otherwise.
        FRefreshTimer.Start(Focused() ? 400 : 2000, 0);
        return;
    case WMEditNewItem: {
        // The new folder's row is found by name, then focused and edited; nothing happens if it is
        // missing.
        const int row = IndexOfName(FNewItemName);
        if (row >= 0) {
            SetFocus();
            EditCaption(row);
        }
        return;
    }
    case WMChangeNotifyRefresh:
        // The posted auto-fill fills only a list still empty.
        if (Items().Count() == 0) Refill();
        return;
    case WMGetShellBrowser:
        // There is no file-manager window of this process to hand out.
        message.Result = 0;
        return;
    default:
        TMvCustomListView::Dispatch(message);
    }
}

} // namespace mv
