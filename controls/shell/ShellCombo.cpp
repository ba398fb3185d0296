/*
 * Keeps a drop-down of folders in step with a current folder, and with a linked shell tree or
 * shell list. FCurrentFolder holds the current folder, and its OnChange handler pushes each change
 * to the linked control and then rebuilds the items. Refill lists the Desktop, its sorted folder
 * children and the volumes under Computer, and threads in the current folder's chain of ancestors
 * so that the current folder ends up selected. The FBusy counter, raised through TBusy, stops a
 * change made during filling or syncing from coming back in as a new sync. Each item owns a
 * TMvShComboData record, which is freed when the item is deleted.
 */
#include "controls/shell/ShellCombo.h"

#include "controls/shell/ShellList.h"
#include "controls/shell/ShellTree.h"
#include "controls/shell/SystemImages.h"
#include "platform/FileSystem.h"
#include "platform/TextTools.h"
#include "platform/XdgFolders.h"
#include "platform/desktop/ShellNamespace.h"

#include <algorithm>
#include <filesystem>

namespace mv {

using namespace desktop;

namespace {
// Each mask is the attribute set asked for in GetAttributesOf; the answer keeps only the bits the
// item has, and the filling code then tests those bits.
constexpr uint32_t ComboAddMask = 0xF00B0000;   // the folder bits, hidden, share, link
constexpr uint32_t ComboChainMask = 0xB00B0000; // the same without the file-system bit


// The items of a folder sorted by the folder's own order. The order is a comparison
// object handed to the sort (one sort never sees another's folder).
void SortPidls(const TShellFolder& folder, std::vector<TIdList>& items) {
    // A stable sort keeps the enumeration order among items the folder compares as equal.
    std::stable_sort(items.begin(), items.end(),
                     [&](const TIdList& a, const TIdList& b) { return FolderCompare(folder, a, b) < 0; });
}
} // namespace

// Scoped guard that raises FBusy for its lifetime. Guards nest because FBusy is a count, and
// SyncLinkedControls does nothing while it is above zero.
class TMvCustomShellCombo::TBusy {
public:
    explicit TBusy(TMvCustomShellCombo& combo) : FCombo(combo) { ++FCombo.FBusy; }
    ~TBusy() { --FCombo.FBusy; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TMvCustomShellCombo& FCombo;
};

TMvCustomShellCombo::TMvCustomShellCombo(TComponent* owner)
    : TMvCustomImageCombo(owner), FCurrentFolder(std::make_unique<TMvShellLocator>()) {
    SetImages(GetSystemImageList(0));
    // Every SetPidl or SetPath on the current folder, from any caller, runs the sync and then a
    // refill.
    FCurrentFolder->OnChange = [this](TMvShellLocator&) { SyncLinkedControls(); };
    // With autofill on, the items exist as soon as the combo is built.
    if (FOptions & PTSCO(ptscoAutofill)) Refill();
}

TMvCustomShellCombo::~TMvCustomShellCombo() {
    BeginDestruction();
    // A back-link is cleared only if it still points at this combo, so a control linked elsewhere
    // is left alone.
    if (FShellTree && FShellTree->FShellCombo == this) FShellTree->FShellCombo = nullptr;
    if (FShellList && FShellList->FShellCombo == this) FShellList->FShellCombo = nullptr;
    // The records go while this class can still free them.
    ClearItems();
}

// ---- Links ----

void TMvCustomShellCombo::SetShellTree(TMvCustomShellTree* value) {
    // A tree and a list are never linked together; setting one while the other is linked, or
    // setting the same tree again, changes nothing.
    if (FShellList || value == FShellTree) return;
    if (FShellTree) {
        // The old tree is unlinked and stops notifying this combo before the new one is taken.
        FShellTree->SetComboLink(nullptr);
        FShellTree->RemoveFreeNotification(this);
    }
    FShellTree = value;
    if (FShellTree) {
        // Free notification makes Notification clear FShellTree when the tree is destroyed, so the
        // pointer never dangles.
        FShellTree->FreeNotification(this);
        FShellTree->SetComboLink(this);
    }
}

void TMvCustomShellCombo::SetShellList(TMvCustomShellList* value) {
    if (FShellTree || value == FShellList) return;
    if (FShellList) {
        FShellList->SetComboLink(nullptr);
        FShellList->RemoveFreeNotification(this);
    }
    FShellList = value;
    if (FShellList) {
        FShellList->FreeNotification(this);
        FShellList->SetComboLink(this);
    }
}

// Only removal matters: a destroyed linked control is forgotten, but nothing is unlinked on it,
// since it is going away.
void TMvCustomShellCombo::Notification(TComponent* component, TOperation operation) {
    TMvCustomImageCombo::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == FShellTree) FShellTree = nullptr;
    if (component == FShellList) FShellList = nullptr;
}

TMvShComboData* TMvCustomShellCombo::ComboData(int index) const {
    // Any index out of range, including -1 for no selection, gives null rather than an item.
    TMvImageComboItem* item = index >= 0 && index < Count() ? Item(index) : nullptr;
    return item ? static_cast<TMvShComboData*>(item->Data()) : nullptr;
}

// ---- Following the linked controls ----

void TMvCustomShellCombo::SyncLinkedControls() {
    // A change made while busy came from filling or from a linked control, so pushing it back out
    // would loop.
    if (FBusy > 0) return;
    {
        TBusy busy(*this);
        const TIdList pidl = FCurrentFolder->GetPidl();
        if (FShellTree) {
            // A busy tree is the one driving the change, so its own folder is passed on to its
            // list and the tree is not overwritten.
            if (FShellTree->Busy()) {
                if (FShellTree->ShellList())
                    FShellTree->ShellList()->Folder().SetPidl(FShellTree->CurrentFolder().GetPidl());
            } else
                FShellTree->CurrentFolder().SetPidl(pidl);
        } else if (FShellList)
            FShellList->Folder().SetPidl(pidl);
    }
    // The refill runs after the guard is released; Refill raises its own guards around the
    // clearing and the filling.
    Refill();
}

void TMvCustomShellCombo::FolderFromTreeNode(TTreeNode* node) {
    if (!FShellTree || !node) return;
    // Setting the pidl fires OnChange, which syncs the linked controls and refills the combo.
    if (TMvShTreeData* data = FShellTree->NodeData(node)) FCurrentFolder->SetPidl(data->GetAbsoluteIdList());
}

void TMvCustomShellCombo::FlushPendingSync(bool cascade) {
    if (!cascade) return;
    // The linked controls are flushed with cascade off so that they do not call back into this
    // combo.
    if (FShellTree) FShellTree->FlushPendingSync(false);
    if (FShellList) FShellList->FlushPendingSync(false);
}

void TMvCustomShellCombo::DoSelEndOk() {
    TMvCustomImageCombo::DoSelEndOk();
    // Choosing an item makes its absolute id list the current folder, which in turn moves the
    // linked control and rebuilds the list.
    if (TMvShComboData* data = ComboData(ItemIndex())) FCurrentFolder->SetPidl(data->AbsIdList());
}

std::string TMvCustomShellCombo::FolderText() const {
    // A folder with no file-system path, such as Desktop or Computer, falls back to the caption of
    // the selected item, or to an empty string when nothing is selected.
    const std::string path = IdListToPath(FCurrentFolder->GetPidl());
    if (!path.empty()) return path;
    const int selected = ItemIndex();
    return selected >= 0 ? Item(selected)->Caption() : std::string();
}

void TMvCustomShellCombo::DoTextEntered(const std::string& text) {
    std::string path = platform::Trim(text);
    const std::string shown = IdListToPath(FCurrentFolder->GetPidl());
    // For example "~/src" becomes the home folder plus "/src". A relative "docs" with "/home/u"
    // shown becomes "/home/u/docs"; with no path shown it is taken from the home folder.
    if (path == "~" || path.rfind("~/", 0) == 0)
        path = platform::HomeDir() + path.substr(1);
    else if (!path.empty() && path[0] != '/')
        path = (shown.empty() ? platform::HomeDir() : shown) + "/" + path;
    platform::FileInfo target; // a link to a folder is a folder to go to
    // Empty text, a missing target or a target that is not a directory leaves the typed text in
    // place and selects it.
    if (path.empty() || !platform::Fs().StatTarget(path, target) || !target.IsDirectory) {
        SelectEditText();
        return;
    }
    // For example "/home/u/docs/../src/" normalises to "/home/u/src/", and the loop below trims it
    // to "/home/u/src"; "/" itself is kept because one character is never trimmed.
    path = std::filesystem::path(path).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // SetPath fires OnChange, so the combo is already refilled before its edit text is rewritten.
    FCurrentFolder->SetPath(path);
    FlushPendingSync(true);
    SetEditText(FolderText());
    SelectEditText();
}

// Moves the current folder up by walking back to an earlier item with a smaller indent.
void TMvCustomShellCombo::GoUp(int levels) {
    const int selected = ItemIndex();
    if (selected < 0) return;
    const int depth = Item(selected)->Indent();
    int i = selected;
    while (i > 0 && Item(i)->Indent() >= depth - levels + 1) --i;
    // When nothing above qualifies, i is still the selection and the current folder is left as it
    // is.
    if (i != selected)
        if (TMvShComboData* data = ComboData(i)) FCurrentFolder->SetPidl(data->AbsIdList());
}

void TMvCustomShellCombo::Loaded() {
    // Without autofill, loading neither fills the combo nor moves any linked control.
    if (!(FOptions & PTSCO(ptscoAutofill))) return;
    {
        // Filling under the guard keeps a selection made while filling from syncing; the linked
        // control is then set once, below.
        TBusy busy(*this);
        Refill();
    }
    if (FShellTree) {
        FShellTree->CurrentFolder().SetPidl(FCurrentFolder->GetPidl());
        FShellTree->Refresh();
    } else if (FShellList)
        FShellList->Folder().SetPidl(FCurrentFolder->GetPidl());
}

// ---- Filling ----

void TMvCustomShellCombo::Refill() {
    {
        TBusy busy(*this);
        // Clearing the selection before the items keeps a removed item from being reported as the
        // selection.
        SetItemIndex(-1);
        ClearItems();
    }
    TBusy busy(*this);
    const TIdList current = FCurrentFolder->GetPidl();
    // The chain holds the current folder's id list split into its single-level entries, one for
    // each depth below the Desktop.
    const TMvIdListArray array(current);
    std::vector<TIdList> chain;
    for (int i = 0; i < array.Count(); ++i) chain.push_back(array.Item(i));
    // FFollowingChain stays true until FillCombo or AddChainItems places the chain; an empty chain
    // means the Desktop itself is current.
    FFollowingChain = !chain.empty();
    FChainSelected = false;
    FillCombo(DesktopFolder(), {}, chain, -1);
    // With no chain match, the first item, the Desktop, is selected.
    if (ItemIndex() < 0 && Count() > 0) SetItemIndex(0);
    if (Editable()) SetEditText(FolderText());
    Invalidate();
}

// Hook that lets a derived combo refuse a child; by default every child that passes the
// file-system test is added.
bool TMvCustomShellCombo::DoAddItem(const TShellFolder&, const TIdList&, uint32_t, const TIdList&) {
    return true;
}

TMvImageComboItem* TMvCustomShellCombo::AddFolderItem(TShellFolderRef folder, const TIdList& parentPidl,
                                                      const TIdList& relative, uint32_t attributes, int indent,
                                                      bool current, int nameKind) {
    // The item's record keeps the folder, the parent and the relative id list; the icon and the
    // caption come from the absolute id list and the in-folder name.
    const TIdList abs = ConcatPidls(parentPidl, relative);
    const std::string caption = GetItemDisplayName(*folder, relative, nameKind);
    // The open-folder icon marks the item for the current folder.
    const int image = GetPidlIconIndex(abs, shgfiSmallIcon | (current ? shgfiOpenIcon : 0));
    TMvImageComboItem* item = AddImageItem(caption, image, indent);
    auto* data = new TMvShComboData(this);
    data->Initialize(folder, parentPidl, relative);
    item->SetData(data);
    // Share takes precedence over link when both bits are set.
    if (attributes & sfgaoShare) item->SetOverlayIndex(0);
    else if (attributes & sfgaoLink) item->SetOverlayIndex(1);
    return item;
}

void TMvCustomShellCombo::FillCombo(TShellFolderRef folder, const TIdList& parentPidl,
                                    const std::vector<TIdList>& chain, int level) {
    // Computer's id list is looked up so that it can be recognised at level 1 and always expanded;
    // a failed lookup throws.
    TIdList computer;
    HRESULT hr = GetSpecialFolderPidl(csidlDrives, computer);
    if (!Succeeded(hr)) throw EShellError(SysErrorText(hr));
    TIdList parent = parentPidl;
    // A negative level means the top call: it adds the Desktop at indent 0 and lists the Desktop's
    // children at indent 1.
    if (level < 0) {
        const TIdList desktop{0, 0};
        TMvImageComboItem* item =
            AddImageItem(IdListDisplayName(desktop, shgdnNormal), GetPidlIconIndex(desktop, shgfiSmallIcon), 0);
        auto* data = new TMvShComboData(this);
        data->Initialize(folder, {}, desktop);
        item->SetData(data);
        level = 1;
        parent = desktop;
    }
    std::vector<TIdList> children;
    hr = folder->EnumObjects(shcontFolders, children);
    if (!Succeeded(hr)) throw EShellError(SysErrorText(hr));
    SortPidls(*folder, children);
    bool chainMatched = false;
    for (const TIdList& child : children) {
        uint32_t attributes = ComboAddMask;
        // A child whose attributes cannot be read is skipped.
        if (!Succeeded(folder->GetAttributesOf({child}, attributes))) continue;
        // Unless the non-file-system option is set, only file-system folders and their ancestors
        // are kept.
        bool keep = (FOptions & PTSCO(ptscoNonFilesystemAncestors)) ||
                    (attributes & (sfgaoFileSystem | sfgaoFileSysAncestor));
        if (!keep || !DoAddItem(*folder, parent, attributes, child)) continue;
        const TIdList abs = ConcatPidls(parent, child);
        const int size = static_cast<int>(chain.size());
        // The child is on the chain when the chain entry for this depth (chain[level - 1])
        // compares equal to it. For example, at level 1 with chain [Home, Docs], the child Home
        // matches.
        const bool onChain = FFollowingChain && size >= level &&
                             FolderCompare(*folder, chain[static_cast<size_t>(level) - 1], child) == 0;
        const bool last = onChain && size == level;
        TMvImageComboItem* item = AddFolderItem(folder, parent, child, attributes, level, last, shgdnInFolder);
        const bool isComputer = level == 1 && ComparePidls(abs, computer) == 0;
        if (onChain) {
            chainMatched = true;
            if (last) {
                SetItemIndex(item->Index());
                FChainSelected = true;
                // Once the chain is placed, no later sibling is compared with it.
                FFollowingChain = false;
            } else if (!isComputer) {
                TShellFolderRef sub;
                // The rest of the chain is added right under the match by binding, not by listing
                // its siblings. With chain [Home, Docs], Docs is added at indent 2 and selected.
                if (Succeeded(folder->BindToObject(child, sub)) && sub) AddChainItems(sub, abs, chain, level + 1);
                FFollowingChain = false;
            }
        }
        // The volumes are always listed; a chain through one goes on from there.
        if (isComputer) {
            TShellFolderRef drives;
            // The recursion lists the volumes at level + 1 and also follows a chain that goes
            // through Computer.
            if (Succeeded(folder->BindToObject(child, drives)) && drives) FillCombo(drives, abs, chain, level + 1);
        }
    }
    // A first chain entry the listing did not show (hidden, or outside the file system):
    // it and the rest of the chain are added by binding, so the current folder is still
    // the selected item.
    if (level == 1 && FFollowingChain && !chainMatched && !chain.empty()) {
        // The chain is added from its first entry directly under the Desktop.
        AddChainItems(folder, parent, chain, 1);
        FFollowingChain = false;
    }
}

// Adds the chain entries from this level to the end, each indented by its depth and each bound to
// reach the folder of the next one.
void TMvCustomShellCombo::AddChainItems(TShellFolderRef folder, const TIdList& parentPidl,
                                        const std::vector<TIdList>& chain, int level) {
    TIdList parent = parentPidl;
    TMvImageComboItem* lastItem = nullptr;
    for (int n = level; n <= static_cast<int>(chain.size()); ++n) {
        // A failed bind leaves no folder, which ends the walk at the next entry.
        if (!folder) break;
        const TIdList& entry = chain[static_cast<size_t>(n) - 1];
        uint32_t attributes = ComboChainMask;
        if (!Succeeded(folder->GetAttributesOf({entry}, attributes))) break;
        const bool last = n == static_cast<int>(chain.size());
        lastItem = AddFolderItem(folder, parent, entry, attributes, n, last, shgdnInFolder);
        TShellFolderRef next;
        if (!last && !Succeeded(folder->BindToObject(entry, next))) next.reset();
        parent = ConcatPidls(parent, entry);
        folder = next;
    }
    // When the chain is cut short, the deepest entry that was added still becomes the selection.
    if (lastItem) {
        SetItemIndex(lastItem->Index());
        FChainSelected = true;
    }
}

// Reads the record before the base call, then deletes it after that call so that each record is
// freed with its item.
void TMvCustomShellCombo::DoDeleteItem(void* data) {
    auto* item = static_cast<TMvImageComboItem*>(data);
    auto* record = item ? static_cast<TMvShComboData*>(item->Data()) : nullptr;
    TMvCustomImageCombo::DoDeleteItem(data);
    delete record;
}

} // namespace mv
