/*
 * Shows the shell namespace as a tree below a base folder and keeps a linked list and combo on the
 * selected folder. Nodes are filled lazily on expansion, and each node's record is registered in
 * FOwnedData so that only this control's records are read or freed. A selection change moves the
 * linked controls at once after a click or navigation, or through FLinkTimer (tag 1) after
 * keyboard travel. Change-notification threads post WMShellChangeNotify, which starts the same
 * timer with tag 2 to run Refresh. Refresh compares each filled node's children against a new
 * enumeration. While FBusy is above zero, SetPath and SelectPidl do nothing and Change only
 * updates the current-folder locator, so updates that bounce between the tree, list and combo stop
 * after one round.
 */
#include "controls/shell/ShellTree.h"

#include "controls/shell/ShellCombo.h"
#include "controls/shell/ShellList.h"
#include "controls/shell/SystemImages.h"
#include "platform/desktop/ShellNamespace.h"
#include "platform/ui/MimeData.h"


namespace mv {

using namespace desktop;

namespace {
constexpr uint32_t TreeAddMask = 0xF20B0000;     // the folder bits, removable, hidden, share, link
constexpr uint32_t TreeRefreshMask = 0xF3000000; // the folder bits, removable, validate
constexpr uint16_t VK_F2 = 0x71, VK_F5 = 0x74;

} // namespace

// Scope guard for FBusy. Guards can nest because the counter is incremented and decremented, not
// set to true or false.
class TMvCustomShellTree::TBusy {
public:
    explicit TBusy(TMvCustomShellTree& tree) : FTree(tree) { ++FTree.FBusy; }
    ~TBusy() { --FTree.FBusy; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TMvCustomShellTree& FTree;
};

TMvCustomShellTree::TMvCustomShellTree(TComponent* owner)
    : TMvCustomTreeView(owner), FBaseFolder(std::make_unique<TMvShellLocator>()),
      FCurrentFolder(std::make_unique<TMvShellLocator>()) {
    // The locators report their changes back here: a new base folder clears the current folder and
    // refills, and a new current folder is selected in the tree.
    FBaseFolder->OnChange = [this](TMvShellLocator&) { BaseFolderChanged(); };
    FCurrentFolder->OnChange = [this](TMvShellLocator&) { CurrentFolderChanged(); };
    FLinkTimer.OnTimer = [this] { LinkTick(); };
    SetShowRoot(false);
    SetImages(GetSystemImageList(0));
    // Drop registration follows the option, and SetOptions keeps it in step when the option is
    // switched later.
    if (HasOption(ptstoOleDrop)) RegisterDropTarget(true);
    // The first fill comes once the program runs its messages.
    if (HasOption(ptstoAutoFill)) PostMessage(this, WMChangeNotifyRefresh, 0, 0);
}

TMvCustomShellTree::~TMvCustomShellTree() {
    // Teardown order matters. The timer callback is cleared so a pending tick cannot reach
    // LinkTick. The watcher threads go before the nodes they watch. The list and combo are
    // unlinked before the nodes are cleared, and the clearing runs under TBusy so selection
    // changes do not reach linked controls.
    BeginDestruction();
    FLinkTimer.OnTimer = nullptr;
    FChangeThreads.clear();
    if (FDropRegistered) RevokeDragDrop(*this);
    if (FShellList) FShellList->SetTreeLink(nullptr);
    if (FShellCombo) FShellCombo->FShellTree = nullptr;
    {
        TBusy busy(*this);
        // The nodes' records go while this class can still free them.
        Items().Clear();
    }
    // Gives back the reference held on the drop target.
    if (FDropNodeTarget) FDropNodeTarget->Release();
}

// ---- Links and options ----

void TMvCustomShellTree::SetShellList(TMvCustomShellList* value) {
    if (value == FShellList) return;
    // The old list is unlinked and no longer reports its destruction to this tree.
    if (FShellList) {
        FShellList->SetTreeLink(nullptr);
        FShellList->RemoveFreeNotification(this);
    }
    FShellList = value;
    if (FShellList) {
        // Asks to be told when the list is destroyed, so Notification can null FShellList instead
        // of leaving it dangling.
        FShellList->FreeNotification(this);
        FShellList->SetTreeLink(this);
        // A new list is moved at once to the current selection. TBusy keeps any callback from the
        // list from reselecting in the tree.
        if (TTreeNode* node = Selected(); node && ShellData(node)) {
            TBusy busy(*this);
            FShellList->SyncFromTreeNode(node);
        }
    }
}

void TMvCustomShellTree::SetComboLink(TMvCustomShellCombo* combo) {
    // The combo sets FShellTree itself; this side only tracks when the combo is destroyed.
    if (FShellCombo) FShellCombo->RemoveFreeNotification(this);
    FShellCombo = combo;
    if (FShellCombo) FShellCombo->FreeNotification(this);
}

void TMvCustomShellTree::Notification(TComponent* component, TOperation operation) {
    TMvCustomTreeView::Notification(component, operation);
    // Only removals matter: a removed linked control's pointer is cleared so later calls skip it.
    if (operation != TOperation::opRemove) return;
    if (component == FShellList) FShellList = nullptr;
    if (component == FShellCombo) FShellCombo = nullptr;
}

void TMvCustomShellTree::SetOptions(TMvShellTreeOptions value) {
    const TMvShellTreeOptions old = FOptions;
    FOptions = value;
    // XOR of old and new marks the options that changed. For example, if only ptstoOleDrop was
    // cleared, the drop target is revoked and the watches are left alone.
    const auto switched = [&](TMvShellTreeOption o) { return ((old ^ value) & PTSTO(o)) != 0; };
    if (switched(ptstoOleDrop)) RegisterDropTarget(HasOption(ptstoOleDrop));
    if (switched(ptstoDynamicRefresh)) {
        if (HasOption(ptstoDynamicRefresh))
            WatchLocalDrives();
        else
            for (auto& thread : FChangeThreads) thread->RemoveAllWatches();
    }
}

// ---- Records ----

TMvShTreeData* TMvCustomShellTree::ShellData(TTreeNode* node) const {
    // A node without data, or a null node, has no record.
    if (!node || !node->Data()) return nullptr;
    auto* data = static_cast<TMvShTreeData*>(node->Data());
    // Records of this control know it; anything else hung on a node is foreign.
    return FOwnedData.count(data) ? data : nullptr;
}

TMvShTreeData* TMvCustomShellTree::NodeData(TTreeNode* node) const {
    return ShellData(node);
}

TMvShTreeData* TMvCustomShellTree::GetItemData(int index) {
    return ShellData(Items().Item(index));
}

std::string TMvCustomShellTree::GetSelectedPath() {
    TMvShTreeData* data = ShellData(Selected());
    return data ? data->GetPath() : std::string();
}

// ---- Filling ----

void TMvCustomShellTree::BaseFolderChanged() {
    // A new base folder makes the old current folder meaningless. FImmediate makes the selection
    // chosen by the refill move linked controls at once rather than after the timer.
    FCurrentFolder->Clear();
    if (HasOption(ptstoAutoFill)) {
        FImmediate = true;
        Refill();
    }
}

void TMvCustomShellTree::CurrentFolderChanged() {
    // Before the first fill there are no nodes to select; Refill selects the current folder itself
    // once it has filled.
    if (Items().TopCount() > 0) SelectPidl(FCurrentFolder->GetPidl());
}

void TMvCustomShellTree::Refill() {
    // Clearing the tree under an active drag or an open editor would pull nodes from under them.
    // The pending flag is picked up by RunPendingRefresh, which calls Refresh.
    if (FDragging || IsEditing()) {
        FRefreshPending = true;
        return;
    }
    {
        // Clearing under TBusy keeps the selection changes it causes from reaching linked
        // controls.
        TBusy busy(*this);
        SetSelected(nullptr);
        Items().Clear();
    }
    TShellFolderRef root;
    const TIdList base = FBaseFolder->GetPidl();
    // An id list of only its two-byte terminator, like the {0,0} used below, is the desktop.
    // Anything longer is bound, and a failed bind throws with the system's text for the error.
    if (PidlSize(base) > 2) {
        HRESULT hr = BindToFolder(base, root);
        if (!Succeeded(hr)) throw EShellError(SysErrorText(hr));
    } else
        root = DesktopFolder();
    FillTree(root, nullptr);
    // Prefers the remembered current folder; otherwise the root node is selected.
    if (!FCurrentFolder->GetPidl().empty())
        SelectPidl(FCurrentFolder->GetPidl());
    else if (TTreeNode* first = Items().GetFirstNode())
        SetSelected(first);
    // Runs a link tick still pending from the fill now, so linked controls match the new tree
    // before this returns.
    FlushPendingSync(false);
    if (HasOption(ptstoDynamicRefresh)) WatchLocalDrives();
}

void TMvCustomShellTree::FillTree(TShellFolderRef folder, TTreeNode* node) {
    DoFillStart();
    // Pairs every DoFillStart with DoFillComplete on each return path and on an exception.
    struct TFillEnd {
        TMvCustomShellTree& Tree;
        ~TFillEnd() { Tree.DoFillComplete(); }
    } fillEnd{*this};
    const bool isRoot = node == nullptr;
    // The root node is built here from the base folder. Its record has no parent, carries the
    // absolute list and the already bound folder, and an empty base becomes the desktop's {0,0}.
    if (isRoot) {
        TIdList abs = CopyPidl(FBaseFolder->GetPidl());
        if (abs.empty()) abs = {0, 0};
        node = Items().AddChild(nullptr, IdListDisplayName(abs, shgdnInFolder));
        node->SetImageIndex(GetPidlIconIndex(abs, shgfiSmallIcon));
        node->SetSelectedIndex(GetPidlIconIndex(abs, shgfiSmallIcon | shgfiOpenIcon));
        auto* data = new TMvShTreeData(this);
        data->Initialize(nullptr, abs);
        data->SetShellFolder(folder);
        FOwnedData.insert(data);
        node->SetData(data);
    }
    // A node without a bound folder cannot be enumerated, so its expand button goes.
    if (!folder) {
        node->SetHasChildren(false);
        return;
    }
    uint32_t flags = shcontFolders;
    if (HasOption(ptstoIncludeNonFolders)) flags |= shcontNonFolders;
    if (HasOption(ptstoShowHidden)) flags |= shcontIncludeHidden;
    std::vector<TIdList> children;
    // A folder that refuses enumeration shows as having no children rather than raising an error.
    if (!Succeeded(folder->EnumObjects(flags, children))) {
        node->SetHasChildren(false);
        return;
    }
    Items().BeginUpdate();
    for (const TIdList& child : children) {
        TTreeNode* added = nullptr;
        // AddFolderNode may reject a child and leave it out; the node it returns is not needed
        // here.
        AddFolderNode(folder, node, child, added);
    }
    Items().EndUpdate();
    // If every child was filtered out, the expand button is removed after the fact.
    if (node->Count() == 0) node->SetHasChildren(false);
    SortChildren(node);
    if (isRoot) node->Expand(false);
    // New watches are added only once dynamic refresh has created a watcher. Folders without a
    // file-system path, such as virtual ones, get none.
    if (HasOption(ptstoDynamicRefresh) && !FChangeThreads.empty()) {
        const std::string path = PidlToPath(ShellData(node)->GetAbsoluteIdList());
        if (!path.empty()) StartChangeNotification(path);
    }
}

HRESULT TMvCustomShellTree::AddFolderNode(TShellFolderRef folder, TTreeNode* parent, const TIdList& relative,
                                          TTreeNode*& added) {
    added = nullptr;
    // The attribute mask is in-out: it asks for these bits and receives the ones the item has.
    uint32_t attributes = TreeAddMask;
    HRESULT hr = folder->GetAttributesOf({relative}, attributes);
    if (!Succeeded(hr)) return hr;
    // An item is kept only if it is in the file system or above it, unless virtual folders are
    // allowed. OnAddItem can then still veto it. A rejection returns S_OK with added null, so
    // callers test added, not the result.
    bool keep = HasOption(ptstoVirtualFolders) || (attributes & (sfgaoFileSystem | sfgaoFileSysAncestor));
    if (keep) keep = AcceptItem(*folder, folder->AbsoluteIdList(), attributes, relative);
    if (!keep) return S_OK;
    TTreeNode* node = Items().AddChild(parent, GetItemDisplayName(*folder, relative, shgdnInFolder));
    const bool isFolder = attributes & sfgaoFolder, hasSub = attributes & sfgaoHasSubfolder;
    // With non-folders shown any folder can expand. Otherwise a folder needs subfolders: a folder
    // with only files gets no button.
    node->SetHasChildren(HasOption(ptstoIncludeNonFolders) ? (isFolder || hasSub) : (isFolder && hasSub));
    // A share overlay wins over a link overlay; hidden items are drawn cut.
    if (attributes & sfgaoShare) node->SetOverlayIndex(0);
    else if (attributes & sfgaoLink) node->SetOverlayIndex(1);
    if (attributes & sfgaoHidden) node->SetCut(true);
    auto* data = new TMvShTreeData(this);
    // The record keeps its parent's record and only the relative id list; the absolute list is
    // built from the chain.
    data->Initialize(ShellData(parent), relative);
    FOwnedData.insert(data);
    node->SetData(data);
    DoInsertItem(node);
    added = node;
    return S_OK;
}

void TMvCustomShellTree::SortChildren(TTreeNode* node) {
    TMvShTreeData* data = ShellData(node);
    TShellFolderRef folder = data ? data->GetShellFolder() : nullptr;
    if (!folder) return;
    // Children are ordered by the parent folder's own comparison. Nodes without records compare
    // equal, and without a bound folder nothing is sorted.
    node->CustomSort([&](TTreeNode* a, TTreeNode* b) {
        TMvShTreeData *da = ShellData(a), *db = ShellData(b);
        if (!da || !db) return 0;
        return FolderCompare(*folder, da->RelIdList(), db->RelIdList());
    });
}

bool TMvCustomShellTree::AcceptItem(const TShellFolder& folder, const TIdList& parentAbsIdList, uint32_t attributes,
                                    const TIdList& relIdList) {
    // Items are allowed unless an OnAddItem handler clears allow.
    bool allow = true;
    if (OnAddItem) OnAddItem(this, &folder, parentAbsIdList, relIdList, attributes, allow);
    return allow;
}

void TMvCustomShellTree::DoInsertItem(TTreeNode* node) {
    FLastInserted = node;
    if (OnInsertItem) OnInsertItem(this, node);
}

void TMvCustomShellTree::DoDeleteItem(TTreeNode* node) {
    TMvShTreeData* data = ShellData(node);
    if (!data) return;
    if (OnDeleteItem) OnDeleteItem(this, node, data);
    // The node is detached from its record before the record is freed, so nothing can read it
    // through the node afterwards.
    node->SetData(nullptr);
    FOwnedData.erase(data);
    delete data;
}

void TMvCustomShellTree::Delete(TTreeNode* node) {
    // Clears the remembered node pointers first, so insertion, drag and drop code is not left
    // holding a deleted node.
    if (node == FLastInserted) FLastInserted = nullptr;
    if (node == FDragNode) FDragNode = nullptr;
    if (node == FDropNode) FDropNode = nullptr;
    TMvCustomTreeView::Delete(node);
    DoDeleteItem(node);
}

void TMvCustomShellTree::DoFillStart() {
    if (OnFillStart) OnFillStart(this);
}

void TMvCustomShellTree::DoFillComplete() {
    if (OnFillComplete) OnFillComplete(this);
}

bool TMvCustomShellTree::CanExpand(TTreeNode* node) {
    if (!TMvCustomTreeView::CanExpand(node)) return false;
    // Expanding is what fills a node for the first time.
    RefillNode(node);
    return true;
}

void TMvCustomShellTree::RefillNode(TTreeNode* node) {
    // Only nodes marked expandable and not yet filled are enumerated. Filled nodes are kept as
    // they are and updated by Refresh.
    if (!node || !node->HasChildren() || node->Count() > 0) return;
    TMvShTreeData* data = ShellData(node);
    if (!data) return;
    FillTree(data->GetShellFolder(), node);
}

void TMvCustomShellTree::DoGetImageIndex(TTreeNode* node) {
    // Icons are looked up only the first time a node is drawn, while its index is still negative.
    if (TMvShTreeData* data = ShellData(node); data && node->ImageIndex() < 0)
        node->SetImageIndex(GetPidlIconIndex(data->GetAbsoluteIdList(), shgfiSmallIcon));
    TMvCustomTreeView::DoGetImageIndex(node);
}

void TMvCustomShellTree::DoGetSelectedIndex(TTreeNode* node) {
    if (TMvShTreeData* data = ShellData(node); data && node->SelectedIndex() < 0)
        node->SetSelectedIndex(GetPidlIconIndex(data->GetAbsoluteIdList(), shgfiSmallIcon | shgfiOpenIcon));
    TMvCustomTreeView::DoGetSelectedIndex(node);
}

// ---- Selection and the linked controls ----

void TMvCustomShellTree::SetPath(const std::string& path) {
    // Ignored while the tree is itself moving the locators, which would otherwise loop back here.
    if (FBusy > 0) return;
    FCurrentFolder->SetPath(path);
}

void TMvCustomShellTree::SelectPidl(const TIdList& pidl) {
    if (FBusy > 0) return;
    // The selection made here moves linked controls at once.
    FImmediate = true;
    const TIdList base = FBaseFolder->GetPidl();
    const TMvIdListArray baseChain(base), target(pidl);
    TTreeNode* first = Items().GetFirstNode();
    while (first && !ShellData(first)) first = first->GetNextSibling();
    if (!first) return;
    if (target.Count() == 0) {
        SetSelected(first);
        FImmediate = false;
        return;
    }
    // A target at or above the base level can only be the root. For example, base Documents and
    // target the desktop both select the root node.
    if (target.Count() <= baseChain.Count()) {
        SetSelected(first);
        FImmediate = false;
        first->Expand(false);
        return;
    }
    TTreeNode* node = first;
    node->Expand(false);
    // Walks one level per id below the base. With a base one level deep and a target three deep,
    // levels 1 and 2 are matched first under the root and then under the node found.
    for (int level = baseChain.Count(); level < target.Count(); ++level) {
        const TIdList item = target.Item(level);
        TShellFolderRef folder = ShellData(node)->GetShellFolder();
        if (!folder) break;
        TTreeNode* found = nullptr;
        for (int i = 0; i < node->Count() && !found; ++i)
            if (TMvShTreeData* d = ShellData(node->Item(i)); d && FolderCompare(*folder, d->RelIdList(), item) == 0)
                found = node->Item(i);
        if (!found) {
            // A hidden or filtered folder appears when it is navigated to.
            if (!Succeeded(AddFolderNode(folder, node, item, found)) || !found) break;
            SortChildren(node);
        }
        node = found;
        const bool last = level == target.Count() - 1;
        // Intermediate nodes are opened. The last one opens only when the list hides its folders,
        // so its subfolders still show somewhere.
        if (!last || (FShellList && FShellList->HasOption(ptsloHideFoldersWhenLinkedToTree))) node->Expand(false);
    }
    SetSelected(node);
    // Used by the selection change above, or not needed when the node was selected.
    FImmediate = false;
    node->MakeVisible();
}

void TMvCustomShellTree::NodeClick(TPoint at) {
    TTreeNode* node = GetNodeAt(at.X, at.Y);
    // A mouse click on another node moves linked controls without the keyboard delay.
    if (node && node != Selected()) FImmediate = true;
}

void TMvCustomShellTree::Change(TTreeNode* node) {
    TMvShTreeData* data = ShellData(node);
    if (FBusy > 0) {
        // A selection made while busy, for example by Refresh, only updates the locator. The extra
        // TBusy keeps the locator's change callback from calling SelectPidl back.
        if (data) {
            TBusy busy(*this);
            FCurrentFolder->SetPidl(data->GetAbsoluteIdList());
        }
        return;
    }
    TMvCustomTreeView::Change(node);
    if (!data) return;
    // Without a linked list nothing is expensive to update, so the move is done at once.
    if (FImmediate || !FShellList) {
        FLinkTimer.Stop();
        MoveLinkedControls(node);
        FImmediate = false;
    } else
        // Keyboard travel moves the list once it rests.
        FLinkTimer.Start(500, 1);
}

void TMvCustomShellTree::MoveLinkedControls(TTreeNode* node) {
    TMvShTreeData* data = ShellData(node);
    if (!data) return;
    // The locator and controls being set will report back. TBusy makes those reports no-ops here.
    TBusy busy(*this);
    FCurrentFolder->SetPidl(data->GetAbsoluteIdList());
    if (FShellList) FShellList->SyncFromTreeNode(node);
    if (FShellCombo) FShellCombo->FolderFromTreeNode(node);
}

void TMvCustomShellTree::LinkTick() {
    // The timer works as a one-shot: it is stopped and its tag cleared. Tag 1 is a pending move of
    // linked controls and tag 2 a pending refresh.
    FLinkTimer.Stop();
    const int tag = FLinkTimer.Tag();
    FLinkTimer.SetTag(0);
    if (tag == 1) MoveLinkedControls(Selected());
    else if (tag == 2) Refresh();
}

void TMvCustomShellTree::FlushPendingSync(bool cascade) {
    // Cascades only one level and passes false, so the list and combo do not flush back into this
    // tree.
    if (cascade) {
        if (FShellList) FShellList->FlushPendingSync(false);
        if (FShellCombo) FShellCombo->FlushPendingSync(false);
    }
    if (FLinkTimer.Enabled()) LinkTick();
}

void TMvCustomShellTree::GoUp(int levels) {
    TTreeNode* node = Selected();
    if (!node) return;
    // Stops at the top node. For example, three levels up from a child of the root selects the
    // root.
    for (int i = 0; i < levels && node->Parent(); ++i) node = node->Parent();
    FImmediate = true;
    SetSelected(node);
    FImmediate = false;
}

// ---- Refresh ----

void TMvCustomShellTree::Refresh() {
    if (FDragging || IsEditing()) {
        FRefreshPending = true;
        return;
    }
    // An empty tree has nothing to compare against, so it is filled from scratch.
    if (Items().TopCount() == 0) {
        Refill();
        return;
    }
    DoFillStart();
    // The selection is dropped while nodes may be deleted. RefreshNode moves the remembered node
    // to a parent if it disappears, and it is reselected afterwards with FImmediate so linked
    // controls follow.
    TTreeNode* remembered = Selected();
    {
        TBusy busy(*this);
        SetSelected(nullptr);
        RefreshNode(Items().GetFirstNode(), remembered);
    }
    FImmediate = true;
    if (remembered) SetSelected(remembered);
    FImmediate = false;
    DoFillComplete();
}

void TMvCustomShellTree::RefreshNode(TTreeNode* node, TTreeNode*& remembered) {
    // Unfilled nodes are skipped: they are enumerated when they expand. The exception is the
    // remembered node, whose children must be current.
    if (!node || (node->Count() == 0 && node != remembered)) return;
    TMvShTreeData* data = ShellData(node);
    TShellFolderRef folder = data ? data->GetShellFolder() : nullptr;
    if (!folder) return;
    std::vector<TIdList> kept;
    // Runs backwards so deleting a child does not shift the indices still to be visited.
    for (int i = node->Count() - 1; i >= 0; --i) {
        TTreeNode* child = node->Item(i);
        TMvShTreeData* childData = ShellData(child);
        if (!childData) continue;
        uint32_t attributes = TreeRefreshMask;
        // A successful attribute query is taken as proof that the child still exists; a failure
        // counts as gone.
        if (Succeeded(folder->GetAttributesOf({childData->RelIdList()}, attributes))) {
            kept.push_back(childData->RelIdList());
            if (!child->HasChildren() && (attributes & sfgaoHasSubfolder) && (attributes & sfgaoFolder))
                child->SetHasChildren(true);
            continue;
        }
        // Gone: a selection on it or below it moves to its parent.
        if (remembered && (remembered == child || remembered->HasAsParent(child))) remembered = node;
        if (node->Count() == 1) node->DeleteChildren();
        else child->Delete();
    }
    uint32_t flags = shcontFolders;
    if (HasOption(ptstoShowHidden)) flags |= shcontIncludeHidden;
    std::vector<TIdList> present;
    bool added = false;
    // Children in the new enumeration that match no kept id are added. Each is compared against
    // the whole kept list.
    if (Succeeded(folder->EnumObjects(flags, present)))
        for (const TIdList& item : present) {
            bool known = false;
            for (const TIdList& k : kept)
                if (FolderCompare(*folder, k, item) == 0) {
                    known = true;
                    break;
                }
            if (known) continue;
            TTreeNode* node2 = nullptr;
            if (Succeeded(AddFolderNode(folder, node, item, node2)) && node2) added = true;
        }
    if (added) SortChildren(node);
    // Recursion reaches every child, including ones just added. Those have no children yet and
    // return at once unless one is the remembered node.
    for (int i = 0; i < node->Count(); ++i) RefreshNode(node->Item(i), remembered);
}

void TMvCustomShellTree::RunPendingRefresh() {
    // Runs only once neither a drag nor an edit blocks it any longer.
    if (!FRefreshPending || FDragging || IsEditing()) return;
    FRefreshPending = false;
    Refresh();
}

// ---- Renaming ----

bool TMvCustomShellTree::CanEdit(TTreeNode* node) {
    TMvShTreeData* data = ShellData(node);
    if (!data) return TMvCustomTreeView::CanEdit(node);
    // The root and items whose folder does not allow renaming cannot be edited; foreign nodes
    // follow the base class.
    if (!node->Parent() || !data->CanRename()) return false;
    return TMvCustomTreeView::CanEdit(node);
}

void TMvCustomShellTree::Edit(TTreeNode* node, std::string text) {
    TMvShTreeData* data = ShellData(node);
    if (!data) {
        TMvCustomTreeView::Edit(node, std::move(text));
        return;
    }
    // The handler can change the text. An empty or unchanged result renames nothing.
    if (OnEdited) OnEdited(this, node, text);
    if (text.empty() || text == node->Text()) return;
    TShellFolderRef parent = data->GetParentFolder();
    if (!parent) return;
    // The watcher will report this rename; the flag swallows that one notification and is reset if
    // the rename fails.
    FIgnoreNextNotification = true;
    TBusy busy(*this);
    TIdList renamed;
    // The whole name goes to the namespace: a name it cannot take keeps the old one.
    if (!Succeeded(parent->SetNameOf(data->RelIdList(), text, renamed))) {
        FIgnoreNextNotification = false;
        return;
    }
    // Records of every descendant are invalidated, since their absolute lists were built on the
    // old name.
    for (TTreeNode* n = node->GetFirstChild(); n && n->HasAsParent(node); n = n->GetNext())
        if (TMvShTreeData* d = ShellData(n)) d->Invalidate();
    data->SetRelIdList(renamed);
    node->SetText(GetItemDisplayName(*parent, renamed, shgdnInFolder));
    const TIdList& abs = data->GetAbsoluteIdList();
    // All three locators move to the renamed folder under the guard above, so none of them
    // reselects in the tree.
    FCurrentFolder->SetPidl(abs);
    if (FShellList) FShellList->Folder().SetPidl(abs);
    if (FShellCombo) FShellCombo->CurrentFolder().SetPidl(abs);
}

void TMvCustomShellTree::EditingEnded() {
    RunPendingRefresh();
}

// ---- Keys and verbs ----

void TMvCustomShellTree::KeyDown(uint16_t& key, TShiftState shift) {
    // The base class may consume the key by zeroing it. After that, default handling applies only
    // when enabled and not in the editor.
    TMvCustomTreeView::KeyDown(key, shift);
    if (key == 0 || !HasOption(ptstoDefaultKeyHandling) || IsEditing()) return;
    const auto& keys = InitDefaultKeys();
    const uint16_t shortCut = ShortCutOf(key, shift);
    const uint16_t given = key;
    // The key is consumed only when it matches one of the default shortcuts; otherwise the
    // original value is put back.
    key = 0;
    TTreeNode* selected = Selected();
    if (shortCut == keys[dkRename].ShortCut) {
        if (selected) selected->EditText();
    } else if (shortCut == keys[dkRefresh].ShortCut)
        Refresh();
    else if (shortCut == keys[dkCut].ShortCut)
        InvokeCommand(selected, "cut");
    else if (shortCut == keys[dkCopy].ShortCut)
        InvokeCommand(selected, "copy");
    else if (shortCut == keys[dkPaste].ShortCut)
        InvokeCommand(selected, "paste");
    else if (shortCut == keys[dkDelete].ShortCut || (shortCut & ~scShift) == keys[dkDelete].ShortCut)
        InvokeCommand(selected, "delete");
    else
        key = given;
}

HRESULT TMvCustomShellTree::InvokeCommand(TTreeNode* node, const std::string& verb) {
    TMvShTreeData* data = ShellData(node);
    // Returns 1 without a record, for the root, or without a parent folder.
    if (!data || !node->Parent()) return 1;
    TShellFolderRef parent = data->GetParentFolder();
    if (!parent) return 1;
    std::unique_ptr<TShellContextMenu> menu;
    std::vector<TShellMenuEntry> entries;
    HRESULT hr = GetContextMenu(parent, {data->RelIdList()}, CMF_EXPLORE | CMF_CANRENAME, FirstShellCommand, menu,
                                entries);
    if (!Succeeded(hr) || !menu) return hr;
    // A "rename" verb from the shell opens the node's editor instead of a dialog.
    menu->OnRename = [node] { node->EditText(); };
    hr = InvokeVerb(*menu, verb);
    // The tree is refreshed after any verb, since verbs such as delete or paste change folders.
    Refresh();
    return hr;
}

bool TMvCustomShellTree::CreateNewFolder() {
    const std::string path = GetSelectedPath();
    if (path.empty()) return false;
    // The watcher's notification for this folder is swallowed; the flag is reset if creation
    // fails.
    FIgnoreNextNotification = true;
    std::string name;
    if (!mv::CreateNewFolder(path, name)) {
        FIgnoreNextNotification = false;
        return false;
    }
    TTreeNode* selected = Selected();
    Refresh();
    // The selection is read again because Refresh may have moved it.
    selected = Selected();
    if (!selected) return true;
    // The new folder is found by the name the helper returns and opened for renaming.
    RefillNode(selected);
    selected->Expand(false);
    for (int i = 0; i < selected->Count(); ++i)
        if (selected->Item(i)->Text() == name) {
            selected->Item(i)->EditText();
            break;
        }
    return true;
}

// ---- Context menus ----

void TMvCustomShellTree::DoNodeContextMenu(TTreeNode* node, TPoint& point, TPopupMenu*& menu) {
    // The shell's own menu stands in for the popup menu.
    if (HasOption(ptstoContextMenus) && node) {
        ShowShellContextMenu(node, point);
        menu = nullptr;
    }
}

namespace {
// Converts shell menu entries into the form the popup tracker draws, keeping id, caption, default
// and grayed state.
std::vector<TTrackMenuEntry> TrackEntries(const std::vector<TShellMenuEntry>& entries) {
    std::vector<TTrackMenuEntry> out;
    for (const TShellMenuEntry& e : entries) {
        TTrackMenuEntry t;
        t.Id = e.Id;
        t.Caption = e.Caption;
        t.Default = e.Default;
        t.Grayed = e.Grayed;
        // Send To: its entries, numbered from 1, drawn with their icons.
        if (!e.Items.empty()) FillSendToMenu(t);
        out.push_back(std::move(t));
    }
    return out;
}
} // namespace

// Makes the same conversion available outside this file.
std::vector<TTrackMenuEntry> ShellMenuTrackEntries(const std::vector<TShellMenuEntry>& entries) {
    return TrackEntries(entries);
}

void TMvCustomShellTree::ShowShellContextMenu(TTreeNode* node, TPoint point) {
    TMvShTreeData* data = ShellData(node);
    // The root and an item whose relative list is only its terminator get no menu. Rename is
    // offered only when the tree is not read-only.
    if (!data || !node->Parent() || PidlSize(data->RelIdList()) <= 2) return;
    TShellFolderRef parent = data->GetParentFolder();
    if (!parent) return;
    std::vector<TShellMenuEntry> entries;
    const uint32_t flags = CMF_EXPLORE | (ReadOnly() ? 0 : CMF_CANRENAME);
    if (!Succeeded(GetContextMenu(parent, {data->RelIdList()}, flags, FirstShellCommand, FActiveContextMenu,
                                  entries)) ||
        !FActiveContextMenu)
        return;
    // The menu stays in a member while it is tracked and is reset at the end.
    FActiveContextMenu->OnRename = [node] { node->EditText(); };
    TShellContextMenu* menu = FActiveContextMenu.get();
    const int chosen =
        TrackPopupMenu(TrackEntries(entries), ClientToScreen(*this, point), this, [this, menu](int id) {
            std::string help;
            if (id >= FirstShellCommand && Succeeded(menu->GetCommandString(id - FirstShellCommand, GCS_HELPTEXT, help)) &&
                OnPopupHint)
                OnPopupHint(this, help);
        });
    // Ids from FirstShellCommand up are shell commands offset by it. Ids from 1 below that are
    // Send To entries numbered from 1. An id of 0 means cancelled.
    if (chosen >= FirstShellCommand) {
        InvokeVerb(*menu, chosen - FirstShellCommand);
        // Skipped while editing, since a Refresh would only be deferred to the end of the edit.
        if (!IsEditing()) Refresh();
    } else if (chosen >= 1)
        SendToTarget(node, chosen - 1);
    FActiveContextMenu.reset();
}

void TMvCustomShellTree::SendToTarget(TTreeNode* node, int index) {
    TMvShTreeData* data = ShellData(node);
    if (!data) return;
    const auto entries = SendToEntries();
    // An index outside the Send To list does nothing.
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    // The dropped object names the item by its parent's absolute list, or by the desktop's {0,0}
    // for a top node. The extra reference keeps it alive across the drop.
    TIdList parent = data->ParentData() ? data->ParentData()->GetAbsoluteIdList() : TIdList{0, 0};
    auto* object = new TShellDataObject(parent, {data->RelIdList()});
    object->AddRef();
    DropOnSendToTarget(entries[static_cast<size_t>(index)].Name, *object);
    object->Release();
}

// ---- Drawing ----

TMvCustomDraw* TMvCustomShellTree::HandleCustomDraw(TCustomDrawInfo& info, uint32_t* result) {
    // Takes ownership of the base class's draw object, or makes one only when a handler needs it.
    // Returning null keeps ownership here, so the object is destroyed at the end of this call.
    std::unique_ptr<TMvCustomDraw> cd(TMvCustomTreeView::HandleCustomDraw(info, result));
    if (!cd && (OnCustomDrawSh || OnCustomDrawShEx)) cd = CreateCustomDraw(info, result);
    // Only item stages carry a node in ItemSpec; other stages give the handlers a null node.
    TTreeNode* node = (info.DrawStage & CDDS_ITEM) ? reinterpret_cast<TTreeNode*>(info.ItemSpec) : nullptr;
    if (cd) {
        DoCustomDraw(cd.get(), node, ShellData(node));
        cd->Apply();
    }
    // Asking for item notifications at prepaint is what makes the item stages arrive at all.
    if (info.DrawStage == CDDS_PREPAINT) *result |= CDRF_NOTIFYITEMDRAW;
    return nullptr;
}

void TMvCustomShellTree::DoCustomDraw(TMvCustomDraw* cd, TTreeNode* node, TMvShTreeData* data) {
    // The Ex handler sees every stage; the plain one only item prepaint.
    if (OnCustomDrawShEx) OnCustomDrawShEx(this, cd, node, data);
    if (OnCustomDrawSh && cd->Info().DrawStage == CDDS_ITEMPREPAINT) OnCustomDrawSh(this, cd, node, data);
}

// ---- Drag and drop ----

void TMvCustomShellTree::BeginDrag(TTreeNode* node, TMouseButton button) {
    if (!HasOption(ptstoOleDrag)) return;
    FDragNode = node;
    // The dragged node stays highlighted during the drag. The root and foreign nodes are
    // highlighted, but no drag starts from them.
    node->SetDropTarget(true);
    if (ShellData(node) && node->Parent()) StartOleDrag(node, button);
    // FDragNode is checked again because deleting the node during the drag clears it.
    if (FDragNode) FDragNode->SetDropTarget(false);
    FDragNode = nullptr;
}

void TMvCustomShellTree::StartOleDrag(TTreeNode* node, TMouseButton /*button*/) {
    TMvShTreeData* data = ShellData(node);
    FDragging = true;
    const TIdList parent = data->ParentData() ? data->ParentData()->GetAbsoluteIdList() : TIdList{0, 0};
    auto* object = new TShellDataObject(parent, {data->RelIdList()});
    object->AddRef();
    uint32_t effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    if (TShellFolderRef folder = data->GetParentFolder()) {
        uint32_t mask = sfgaoCanCopy | sfgaoCanMove | sfgaoCanLink;
        // The allowed effects narrow to what the parent folder grants for the item; the low three
        // bits keep copy, move and link.
        if (Succeeded(folder->GetAttributesOf({data->RelIdList()}, mask))) effects = mask & 7;
    }
    const uint32_t effect = ExecDrag(*this, MimeBlocksOf(*object, false), effects);
    object->Release();
    FDragging = false;
    // A drop, or changes that came in while dragging, show now.
    if (effect != DROPEFFECT_NONE || FRefreshPending) {
        FRefreshPending = false;
        Refresh();
    }
}

void TMvCustomShellTree::RegisterDropTarget(bool on) {
    // Registering twice or revoking twice does nothing.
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

namespace {
// The drop target of a node's folder, with one reference; null when it has none.
TFolderDropTarget* NodeDropTarget(TMvShTreeData* data) {
    TFolderDropTarget* target = nullptr;
    if (!data || !Succeeded(GetPidlDropTarget(data->GetAbsoluteIdList(), target))) return nullptr;
    return target;
}
} // namespace

uint32_t TMvCustomShellTree::OleDragEnter(TShellDataObject* data, uint32_t keyState, TPoint at, uint32_t effect) {
    // The dragged data and key state are remembered for the later DragOver and Drop calls.
    FDrop.Enter(data, keyState);
    return Probe(keyState, at, effect);
}

uint32_t TMvCustomShellTree::Probe(uint32_t keyState, TPoint at, uint32_t effect) {
    TTreeNode* node = GetNodeAt(at.X, at.Y);
    TMvShTreeData* data = ShellData(node);
    uint32_t answer = DROPEFFECT_NONE;
    TTreeNode* highlighted = FDragNode;
    // Only non-root nodes with records can take a drop. Elsewhere the answer is none and the
    // highlight returns to the dragged node.
    if (data && node->Parent()) {
        if (TFolderDropTarget* target = NodeDropTarget(data)) answer = FDrop.Probe(target, keyState, at, effect);
        highlighted = node;
    }
    // The highlight is swapped only when the target node changes, which avoids redrawing on every
    // mouse move.
    if (highlighted != FDropNode) {
        if (FDropNode) FDropNode->SetDropTarget(false);
        FDropNode = highlighted;
        if (FDropNode) FDropNode->SetDropTarget(true);
    }
    return answer;
}

uint32_t TMvCustomShellTree::OleDragOver(uint32_t keyState, TPoint at, uint32_t effect) {
    if (!FDrop.Data()) return DROPEFFECT_NONE;
    uint32_t answer = Probe(keyState, at, effect);
    // Near the edges the tree scrolls while the drop state reports that a scroll is due. Within 26
    // pixels of a side it scrolls 16 horizontally; within 20 of the top or bottom it scrolls one
    // step.
    if (FDrop.ScrollDue()) {
        if (at.X < 26) ScrollBy(-16, 0);
        else if (at.X > Width() - 26) ScrollBy(16, 0);
        if (at.Y < 20) ScrollBy(0, -1);
        else if (at.Y > Height() - 20) ScrollBy(0, 1);
    }
    return answer | DROPEFFECT_SCROLL;
}

void TMvCustomShellTree::OleDragLeave() {
    FDrop.Leave();
    // The dragged node keeps its highlight; BeginDrag clears it.
    if (FDropNode && FDropNode != FDragNode) FDropNode->SetDropTarget(false);
    FDropNode = nullptr;
}

uint32_t TMvCustomShellTree::OleDrop(uint32_t keyState, TPoint at, uint32_t effect) {
    uint32_t answer = DROPEFFECT_NONE;
    TTreeNode* node = GetNodeAt(at.X, at.Y);
    TMvShTreeData* data = ShellData(node);
    if (FDrop.Data() && data) {
        if (TFolderDropTarget* target = NodeDropTarget(data)) answer = FDrop.Drop(target, keyState, at, effect);
        // The tree is refreshed after a drop on a record node so moved or copied folders show. The
        // drag state is then cleared either way.
        Refresh();
    }
    OleDragLeave();
    return answer;
}

// ---- Change notification ----

int TMvCustomShellTree::WatchCount() const {
    int n = 0;
    for (const auto& thread : FChangeThreads) n += thread->WatchCount();
    return n;
}

// Uses the first watcher with a free slot. Only when grow is set does a full set of watchers get a
// new one. The path gets a trailing '/' before it is watched.
bool TMvCustomShellTree::WatchFolder(const std::string& path, bool grow) {
    TChangeHandlerThread* thread = nullptr;
    for (auto& t : FChangeThreads)
        if (t->WatchCount() < TChangeHandlerThread::SlotCount) {
            thread = t.get();
            break;
        }
    if (!thread) {
        if (!grow) return false;
        FChangeThreads.push_back(std::make_unique<TChangeHandlerThread>(this, WMShellChangeNotify));
        thread = FChangeThreads.back().get();
    }
    int slot = -1;
    return thread->AddWatch(AppendTrailingChar(path, '/'),
                            HasOption(ptstoIncludeNonFolders) ? fncFileName | fncDirName : fncDirName, slot, true);
}

void TMvCustomShellTree::StartChangeNotification(const std::string& path) {
    if (FChangeThreads.empty())
        FChangeThreads.push_back(std::make_unique<TChangeHandlerThread>(this, WMShellChangeNotify));
    // If the watch could not be added but free slots remain, nothing is rebuilt. For example, with
    // two watchers the rebuild happens only once 2 × SlotCount watches exist.
    if (WatchFolder(path, false) || WatchCount() < TChangeHandlerThread::SlotCount * int(FChangeThreads.size()))
        return;
    // Every slot is taken: the slots of folders since collapsed, or gone, are freed, and
    // the watches start again from what the tree shows, this folder first.
    WatchShownFolders(path);
}

void TMvCustomShellTree::WatchLocalDrives() {
    if (FChangeThreads.empty())
        FChangeThreads.push_back(std::make_unique<TChangeHandlerThread>(this, WMShellChangeNotify));
    // An empty first path means no folder is put ahead of the rest.
    WatchShownFolders({});
}

void TMvCustomShellTree::WatchShownFolders(const std::string& first) {
    for (auto& thread : FChangeThreads) thread->RemoveAllWatches();
    int slot = -1;
    // The first watcher also watches mounts; this is why it is never removed below.
    FChangeThreads[0]->AddMountWatch(slot);
    if (!first.empty()) WatchFolder(first, true);
    // The filled folders that are shown (open, below open folders); there are no
    // watches of whole trees. One watcher holds 63 watches: more shown folders than that
    // get further watchers, each with its own slots.
    for (TTreeNode* node = Items().GetFirstNode(); node; node = node->GetNext()) {
        // Only filled, expanded nodes whose ancestors are all expanded are watched.
        if (node->Count() == 0 || !node->Expanded()) continue;
        bool shown = true;
        for (TTreeNode* up = node->Parent(); up && shown; up = up->Parent()) shown = up->Expanded();
        if (!shown) continue;
        TMvShTreeData* data = ShellData(node);
        if (!data) continue;
        const std::string path = PidlToPath(data->GetAbsoluteIdList());
        if (path.empty() || path == first) continue;
        WatchFolder(path, true);
    }
    // Watchers left empty by folders since closed end.
    while (FChangeThreads.size() > 1 && FChangeThreads.back()->WatchCount() == 0) FChangeThreads.pop_back();
}

void TMvCustomShellTree::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WMShellChangeNotify:
        // One notification is swallowed after the tree's own rename or new folder.
        if (FIgnoreNextNotification || FDragging) {
            // A change during a drag shows when the drag ends.
            if (FDragging && !FIgnoreNextNotification) FRefreshPending = true;
            FIgnoreNextNotification = false;
            return;
        }
        // Notifications are gathered into one refresh: shortly while focused, later in the
        // background. This replaces any pending tag-1 move.
        FLinkTimer.Start(Focused() ? 400 : 2000, 2);
        return;
    case WMChangeNotifyRefresh:
        // The fill posted by the constructor runs only if nothing has filled the tree yet.
        if (Items().TopCount() == 0) Refill();
        return;
    default:
        TMvCustomTreeView::Dispatch(message);
    }
}

} // namespace mv
