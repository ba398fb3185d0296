/*
 * Runs the explorer pane: a shell tree, a splitter and a shell list inside a panel set above the
 * archive list, plus three dock toolbars. Two of those toolbars copy the window's plain toolbars,
 * and the third holds the pane's own folder and view buttons. Showing the pane swaps the plain
 * toolbars for the copies while keeping each bar's dock place. Drags between the three views carry
 * an internal block whose first line names the source view, and each drop target remembers its
 * verdict from drag-enter in shared state. Extraction and adding are passed to the callbacks in
 * FDrops. Selecting an archive file in the list opens it through FOpener.
 */
#include "app/mainwindow/ExplorerPane.h"

#include "app/common/LangStr.h"
#include "resources/ArcErrorNumbers.h"
#include "app/common/Sounds.h"
#include "app/common/StrUtils.h"
#include "app/dialogs/OpenArchiveDialog.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/mainwindow/ToolbarButtons.h"
#include "app/operations/ArchiveOperations.h"
#include "archive/framework/ArcDetect.h"
#include "controls/shell/ShellDataObject.h"
#include "controls/shell/SystemImages.h"
#include "controls/shell/dialogs/MvOpenDlg.h"
#include "controls/toolkit/docking/ToolDock.h"
#include "controls/toolkit/files/SmallUtils.h"
#include "platform/FileSystem.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Form.h"
#include "platform/ui/Panels.h"
#include "platform/ui/Splitter.h"

#include <algorithm>
#include <utility>
#include <memory>

namespace mv {

namespace {

// Returns the data of the first block with the given type, as a string. found separates a missing
// block from one whose data is empty.
std::string BlockText(const TMimeBlocks& blocks, const std::string& type, bool& found) {
    found = false;
    for (const TMimeBlock& b : blocks)
        if (b.MimeType == type) {
            found = true;
            return std::string(b.Data.begin(), b.Data.end());
        }
    return {};
}

// What a drop target remembers between the drag's entering and its moves.
struct TDropState {
    // The effect decided when the drag enters; DragOver masks it with each move's allowed effect,
    // and both leave and drop reset it to 0.
    uint32_t Effect = 0;
};

// The least width of the copies of the window's buttons, in pixels: each is as wide
// as its caption needs, so that the three toolbars share one row.
constexpr int CopyMinWidth = 56;

// A function-local static that stays empty until SetNewArchiveDialogRunner fills it; once filled,
// RunNewArchiveDialog uses it in place of the built-in save dialog.
TNewArchiveDialogRunner& NewArchiveRunner() {
    static TNewArchiveDialogRunner runner;
    return runner;
}

} // namespace

void SetNewArchiveDialogRunner(TNewArchiveDialogRunner runner) {
    NewArchiveRunner() = std::move(runner);
}

bool RunNewArchiveDialog(const std::string& title, const std::string& initialDir, std::string& fileName) {
    if (NewArchiveRunner()) return NewArchiveRunner()(title, initialDir, fileName);
    // The program's save dialog, as the New command shows it.
    TMvSaveDlg dialog(nullptr);
    // A name whose folder does not exist is refused while the dialog is up.
    dialog.SetOptions(dialog.Options() | ptofPathMustExist);
    dialog.SetTitle(title);
    dialog.SetFilter(LoadLangStr(arcerr::ArchivesFilter));
    dialog.SetFilterIndex(1);
    dialog.SetInitialDir(initialDir);
    KeepDialogGeometry(dialog);
    // Cancelling, or getting no file back, returns false and leaves fileName as it was.
    if (!dialog.Execute() || dialog.Files().empty()) return false;
    fileName = dialog.Files().front();
    return true;
}

bool RunMaskPrompt(std::string& mask, bool& subFolders) {
    auto form = std::make_unique<TFrmMascara>(nullptr);
    form->MascaraEdit->SetTextValue(mask);
    // On cancel, neither mask nor subFolders is written.
    if (form->ShowModal() != mrOk) return false;
    mask = form->MascaraEdit->Text();
    subFolders = form->SubPastasChk->Checked();
    return true;
}

// ---- drag data ------------------------------------------------------------------------

TMimeBlocks InternalDragBlocks(const std::string& source, const std::vector<std::string>& items) {
    // The text is the source line followed by one line per item, each ending in a newline: source
    // "S" with items "a" and "b" gives "S\na\nb\n".
    std::string text = source + "\n";
    for (const std::string& item : items) text += item + "\n";
    return {{InternalDragMime, std::vector<uint8_t>(text.begin(), text.end())}};
}

std::string InternalDragSource(const TMimeBlocks& blocks) {
    bool found = false;
    const std::string text = BlockText(blocks, InternalDragMime, found);
    if (!found) return {};
    // Everything before the first newline, so "S\na\n" yields "S". A missing internal block yields
    // "", and that is how drags from other programs are recognised.
    return text.substr(0, text.find('\n'));
}

std::vector<std::string> DroppedLocalFiles(const TMimeBlocks& blocks) {
    bool found = false;
    const std::string text = BlockText(blocks, "text/uri-list", found);
    // Only the standard uri-list block counts; without one the list is empty.
    return found ? PathsOfUriList(text) : std::vector<std::string>{};
}

// ---- the controls ---------------------------------------------------------------------

void TDragListView::LeftDoubleClick() {
    // Marks that the double click ran its own handling, so the ItemActivate that follows it
    // returns instead of calling DblClick a second time.
    FDoubleClicked = true;
    TExtListView::LeftDoubleClick();
}

void TDragListView::ItemActivate() {
    // exchange reads the mark and clears it in one step, so one double click suppresses exactly
    // one activation.
    if (std::exchange(FDoubleClicked, false)) return;
    DblClick();
}

void TDragListView::KeyDown(uint16_t& key, TShiftState shift) {
    // A key's activation (Enter) is never the one a double click already ran.
    FDoubleClicked = false;
    TExtListView::KeyDown(key, shift);
}

void TDragListView::BeginDrag(int row, TMouseButton button) {
    if (OnBeginDrag) OnBeginDrag(row, button);
}

// The index is dropped because StartListDrag reads the selection itself.
void TExplorerShellList::BeginDrag(int /*index*/, TMouseButton button) {
    if (OnBeginDrag) OnBeginDrag(button);
}

void TExplorerShellList::SelectionChanged() {
    // The base class handles the change first, then the pane is told through OnChange.
    TMvShellList::SelectionChanged();
    if (OnChange) OnChange(this);
}

void TExplorerShellTree::BeginDrag(TTreeNode* node, TMouseButton button) {
    if (OnBeginDrag) OnBeginDrag(node, button);
}

// ---- the pane -------------------------------------------------------------------------

TExplorerPane::TExplorerPane(TForm& window, TPanel& panel, TToolDock& dock, std::array<TDockToolbar*, 2> plainToolbars,
                             TDragListView& archiveList, TArchiveOpener& opener, TDropFiles& drops)
    : FWindow(window), FPanel(panel), FDock(dock), FPlain(plainToolbars), FArchiveList(archiveList), FOpener(opener),
      FDrops(drops) {
    FPanel.SetCaption("");
    FPanel.SetBevelOuter(TBevelCut::bvNone);
    // Each default prompt is installed only when the caller left that callback empty.
    if (!FDrops.AskMask) FDrops.AskMask = RunMaskPrompt;
    if (!FDrops.AskNewArchive) FDrops.AskNewArchive = RunNewArchiveDialog;

    ArvoreTv = new TExplorerShellTree(&window);
    ArvoreTv->SetName("ArvoreTv");
    // The tree's built-in drag and drop is switched off because the pane starts drags with
    // ExecDrag and registers its own drop targets further down; the list does the same at 701.
    ArvoreTv->SetOptions(ArvoreTv->Options() & ~(PTSTO(ptstoOleDrag) | PTSTO(ptstoOleDrop)));
    ArvoreTv->SetParent(&FPanel);
    ArvoreTv->SetBounds(0, 0, FTreeWidth, FPanel.Height());
    ArvoreTv->SetAlign(TAlign::alLeft);
    // The bar between the tree and the list: dragging it sets the tree's width.
    Splitter1 = new TSplitter(&window);
    Splitter1->SetName("Splitter1");
    Splitter1->SetParent(&FPanel);
    Splitter1->SetBounds(FTreeWidth, 0, 7, FPanel.Height());
    Splitter1->SetAlign(TAlign::alLeft);
    // Stores the width the user dragged to, so that Layout, which resets the width from
    // FTreeWidth, keeps it.
    Splitter1->OnMoved = [this](TObject*) { FTreeWidth = ArvoreTv->Width(); };
    ArquivosView = new TExplorerShellList(&window);
    ArquivosView->SetName("ArquivosView");
    ArquivosView->SetOptions(ArquivosView->Options() & ~(PTSLO(ptsloOleDrag) | PTSLO(ptsloOleDrop)));
    ArquivosView->SetParent(&FPanel);
    ArquivosView->SetMultiSelect(true);
    ArquivosView->SetLargeImages(GetSystemImageList(1));
    ArquivosView->SetAlign(TAlign::alClient);
    ArvoreTv->SetShellList(ArquivosView);

    // The bar between the pane and the archive list: dragging it sets the pane's height.
    Splitter2 = new TSplitter(&window);
    Splitter2->SetName("Splitter2");
    // Hidden until ShowExplorerPane turns it on. Both the bar and the panel are top-aligned, and
    // ShowExplorerPane orders them by their Top values.
    Splitter2->SetHeight(5);
    Splitter2->SetVisible(false);
    Splitter2->SetParent(&window);
    Splitter2->SetAlign(TAlign::alTop);
    FPanel.SetAlign(TAlign::alTop);

    // This must run before Layout at the end, because Layout reads ArvoreBtn, which is created
    // here.
    CreateToolbars(plainToolbars);

    ArquivosView->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    ArvoreTv->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    ArquivosView->OnChange = [this](TObject*) { ArquivosViewChange(); };
    ArquivosView->OnBeginDrag = [this](TMouseButton) { StartListDrag(); };
    ArvoreTv->OnBeginDrag = [this](TTreeNode* node, TMouseButton) { StartTreeDrag(node); };
    FArchiveList.OnBeginDrag = [this](int, TMouseButton button) {
        // Only left-button drags start from the archive list.
        if (button == TMouseButton::mbLeft) StartArchiveDrag();
    };

    // Drop targets: the pane takes entries from the archive list; the archive list
    // takes items of the pane and other programs' files.
    auto target = [](std::function<uint32_t(const TMimeBlocks&)> accepts,
                     std::function<uint32_t(const TMimeBlocks&, TPoint)> drop) {
        // Each target gets its own state, shared by all four handlers, so the verdict from
        // DragEnter carries through to the moves.
        auto state = std::make_shared<TDropState>();
        TDropTargetEvents events;
        events.DragEnter = [state, accepts](const TMimeBlocks& blocks, uint32_t, TPoint, uint32_t effect) {
            // accepts returns 1 or 0, which is masked with the offered effect: an offer of 3 gives
            // 1, and a refusal gives 0.
            state->Effect = accepts(blocks) & effect;
            return state->Effect;
        };
        // Moves do not look at the data again; they reuse the verdict reached on entering.
        events.DragOver = [state](uint32_t, TPoint, uint32_t effect) { return state->Effect & effect; };
        events.DragLeave = [state] { state->Effect = 0; };
        events.Drop = [state, drop](const TMimeBlocks& blocks, uint32_t, TPoint at, uint32_t) {
            state->Effect = 0;
            return drop(blocks, at);
        };
        return events;
    };
    const auto fromArchiveList = [](const TMimeBlocks& blocks) -> uint32_t {
        return InternalDragSource(blocks) == SourceArchiveList ? 1 : 0;
    };
    // The pane's list and tree accept only drags that come from the archive list.
    RegisterDragDrop(*ArquivosView, target(fromArchiveList, [this](const TMimeBlocks& b, TPoint at) {
                         return ArquivosViewDragDrop(b, at);
                     }));
    RegisterDragDrop(*ArvoreTv, target(fromArchiveList, [this](const TMimeBlocks& b, TPoint at) {
                         return ArvoreTvDragDrop(b, at);
                     }));
    // The archive list accepts items from the pane's list or tree, or a drag with no internal
    // block that carries at least one local file. Its own drags, marked with the archive-list
    // source, are refused.
    RegisterDragDrop(FArchiveList, target(
                                       [](const TMimeBlocks& blocks) -> uint32_t {
                                           const std::string source = InternalDragSource(blocks);
                                           if (source == SourceShellList || source == SourceShellTree) return 1;
                                           return source.empty() && !DroppedLocalFiles(blocks).empty() ? 1 : 0;
                                       },
                                       [this](const TMimeBlocks& b, TPoint at) { return ArquivosLvDragDrop(b, at); }));
    Layout();
}

// The archive list belongs to the caller, and its drag handler and drop target capture this pane,
// so both are cleared here; the pane's own controls have their handlers cleared too.
TExplorerPane::~TExplorerPane() {
    FArchiveList.OnBeginDrag = nullptr;
    RevokeDragDrop(FArchiveList);
    ArquivosView->OnChange = nullptr;
    ArquivosView->OnBeginDrag = nullptr;
    ArvoreTv->OnBeginDrag = nullptr;
}

void TExplorerPane::CreateToolbars(std::array<TDockToolbar*, 2> plainToolbars) {
    // The window's toolbars again, narrower, beside the pane's own functions.
    tbExplorerAcao = new TDockToolbar(&FWindow);
    tbExplorerAcao->SetName("tbExplorerAcao");
    tbExplorerAcao->SetCaption(LoadLangStr(621));
    tbExplorerUtilitario = new TDockToolbar(&FWindow);
    tbExplorerUtilitario->SetName("tbExplorerUtilitario");
    tbExplorerUtilitario->SetCaption(LoadLangStr(622));
    int index = 0;
    for (TDockToolbar* plain : plainToolbars) {
        // The first plain toolbar is copied into tbExplorerAcao and the second into
        // tbExplorerUtilitario.
        TDockToolbar* bar = index++ == 0 ? tbExplorerAcao : tbExplorerUtilitario;
        bar->SetHideWhenInactive(false);
        for (int i = 0; i < plain->ControlCount(); ++i) {
            TControl* c = plain->Controls(i);
            auto* source = dynamic_cast<TSpeedButton*>(c);
            // Any control that is not a speed button becomes a separator in the copy.
            if (!source) {
                bar->InsertControl(new TDockToolbarSep(&FWindow));
                continue;
            }
            // The copy's name is "Btn" plus the source's name without its last three characters:
            // "OpenBtn" becomes "BtnOpen".
            const std::string name = "Btn" + source->Name().substr(0, source->Name().size() - 3);
            TSpeedButton* copy = AddToolbarButton(FWindow, bar, name.c_str(), source->Caption(), source->Hint(), CopyMinWidth);
            // A click on the copy is passed to the original, but only while the original is
            // enabled.
            copy->OnClick = [source](TObject*) {
                if (source->Enabled()) source->Click();
            };
            // These pairs are what SyncCommandButtons walks.
            CommandButtons.emplace_back(copy, source);
        }
        bar->Loaded();
        // Built hidden; ShowExplorerPane shows it.
        bar->SetVisible(false);
    }
    tbExplorerFuncoes = new TDockToolbar(&FWindow);
    tbExplorerFuncoes->SetName("tbExplorerFuncoes");
    tbExplorerFuncoes->SetCaption(LoadLangStr(623));
    tbExplorerFuncoes->SetHideWhenInactive(false);
    ArvoreBtn = AddToolbarButton(FWindow, tbExplorerFuncoes, "ArvoreBtn", "", LoadLangStr(155), 26);
    ArvoreBtn->SetGroupIndex(1);
    // A single button in group 1 that may be all up, so it toggles; it starts down, with the tree
    // shown.
    ArvoreBtn->SetAllowAllUp(true);
    ArvoreBtn->SetDown(true);
    UpOneLevelBtn = AddToolbarButton(FWindow, tbExplorerFuncoes, "UpOneLevelBtn", "", LoadLangStr(154), 26);
    NovaPastaBtn = AddToolbarButton(FWindow, tbExplorerFuncoes, "NovaPastaBtn", "", LoadLangStr(156), 26);
    tbExplorerFuncoes->InsertControl(new TDockToolbarSep(&FWindow));
    const char* names[] = {"LargeIconsBtn", "SmallIconsBtn", "ListBtn", "DetailsBtn"};
    TSpeedButton** buttons[] = {&LargeIconsBtn, &SmallIconsBtn, &ListBtn, &DetailsBtn};
    // Tags 0–3 pick the style, and their hints are texts 157–160; group 2 makes the four buttons
    // exclusive.
    for (int tag = 0; tag < 4; ++tag) {
        TSpeedButton* b = AddToolbarButton(FWindow, tbExplorerFuncoes, names[tag], "", LoadLangStr(157 + tag), 26);
        b->SetGroupIndex(2);
        b->SetTag(tag);
        b->OnClick = [this, tag](TObject*) { LargeIconsBtnClick(tag); };
        *buttons[tag] = b;
    }
    DetailsBtn->SetDown(true);
    ArvoreBtn->OnClick = [this](TObject*) { ArvoreBtnClick(); };
    UpOneLevelBtn->OnClick = [this](TObject*) { UpOneLevelBtnClick(); };
    NovaPastaBtn->OnClick = [this](TObject*) { NovaPastaBtnClick(); };
    tbExplorerFuncoes->Loaded();
    tbExplorerFuncoes->SetVisible(false);
    tbExplorerAcao->SetParent(&FDock);
    // The window's own second toolbar has the same place, so the bar does not move
    // when the pane is toggled.
    tbExplorerUtilitario->StoreDockPlace(0, 285);
    tbExplorerUtilitario->SetParent(&FDock);
    // The folder view's buttons get a row of their own: beside every command of the
    // window they would not fit in the width of the window.
    tbExplorerFuncoes->StoreDockPlace(1, 0);
    tbExplorerFuncoes->SetParent(&FDock);
}

void TExplorerPane::Layout() {
    // Hiding the tree also gives the splitter width 0, while FTreeWidth is kept for the next time
    // the tree is shown.
    const bool tree = ArvoreBtn->Down();
    ArvoreTv->SetWidth(FTreeWidth);
    ArvoreTv->SetVisible(tree);
    Splitter1->SetWidth(tree ? 7 : 0);
    Splitter1->SetVisible(tree);
    // Left-aligned controls keep their order by position.
    ArvoreTv->SetLeft(0);
    Splitter1->SetLeft(tree ? FTreeWidth : 0);
    FPanel.Realign();
}

bool TExplorerPane::Shown() const {
    return FPanel.Visible();
}

void TExplorerPane::ShowExplorerPane(bool on) {
    // Below the toolbars' dock, in this order, whatever moved before.
    FPanel.SetTop(100000);
    Splitter2->SetTop(100001);
    FPanel.SetVisible(on);
    Splitter2->SetVisible(on);
    // The bars that go keep their places, and the bars that come take theirs back: the
    // dock would otherwise arrange the coming bars around the going ones and leave them
    // further right each time.
    const std::array<TDockToolbar*, 3> explorerBars = {tbExplorerAcao, tbExplorerUtilitario, tbExplorerFuncoes};
    // Keeps each bar's row and position, keyed by the bar.
    auto remember = [this](TDockToolbar* bar) { FDockPlaces[bar] = {bar->DockRow(), bar->DockPos()}; };
    auto restore = [this](TDockToolbar* bar) {
        if (auto it = FDockPlaces.find(bar); it != FDockPlaces.end())
            bar->StoreDockPlace(it->second.first, it->second.second);
    };
    for (TDockToolbar* bar : explorerBars)
        if (bar->Visible() != on) on ? restore(bar) : remember(bar);
    for (TDockToolbar* bar : FPlain)
        if (bar->Visible() == on) on ? remember(bar) : restore(bar);
    // The dock arranges once, when the swap is over: arranged in between, the coming
    // bars would push the going ones along the row (and be pushed by them), and the
    // pushed places would stay.
    struct TArrangeOnce {
        TToolDock& Dock;
        explicit TArrangeOnce(TToolDock& dock) : Dock(dock) { Dock.DisableArrange(); }
        // The destructor turns arranging back on when the function leaves, on any path.
        ~TArrangeOnce() { Dock.EnableArrange(); }
    } arrangeOnce(FDock);
    // Going bars are hidden first, then the plain bars are switched, and only then do the coming
    // explorer bars appear.
    for (TDockToolbar* bar : explorerBars)
        if (!on) bar->SetVisible(false);
    for (TDockToolbar* bar : FPlain) bar->SetVisible(!on);
    for (TDockToolbar* bar : explorerBars)
        if (on) bar->SetVisible(true);
    // The copies take their originals' enabled state as they appear.
    if (on) SyncCommandButtons();
}

void TExplorerPane::ExplorerBtnClick() {
    PlaySoundRes("CLICK");
    ShowExplorerPane(!Shown());
}

void TExplorerPane::SyncCommandButtons() {
    for (const auto& [copy, source] : CommandButtons) copy->SetEnabled(source->Enabled());
}

void TExplorerPane::ArvoreBtnClick() {
    PlaySoundRes("CLEK");
    Layout();
}

void TExplorerPane::UpOneLevelBtnClick() {
    PlaySoundRes("CLEK");
    ArvoreTv->GoUp(1);
    // The pending sync is flushed so the list shows the parent folder right away.
    ArvoreTv->FlushPendingSync(true);
}

void TExplorerPane::NovaPastaBtnClick() {
    PlaySoundRes("CLEK");
    ArquivosView->CreateNewFolder(true);
}

void TExplorerPane::LargeIconsBtnClick(int tag) {
    PlaySoundRes("CLEK");
    // The clamp keeps the index inside both four-element arrays: tag 5 becomes 3, the details
    // view.
    FStyle = std::clamp(tag, 0, 3);
    TSpeedButton* buttons[] = {LargeIconsBtn, SmallIconsBtn, ListBtn, DetailsBtn};
    // Pressed here as well, for calls from SetEstilo where no button was clicked.
    buttons[FStyle]->SetDown(true);
    const TViewStyle styles[] = {TViewStyle::vsIcon, TViewStyle::vsSmallIcon, TViewStyle::vsList, TViewStyle::vsReport};
    ArquivosView->SetViewStyle(styles[FStyle]);
}

// One-based: large icons 1, small icons 2, list 3, details 4; 0 when no button is down.
int TExplorerPane::Estilo() const {
    const TSpeedButton* buttons[] = {LargeIconsBtn, SmallIconsBtn, ListBtn, DetailsBtn};
    for (int i = 0; i < 4; ++i)
        if (buttons[i]->Down()) return i + 1;
    return 0;
}

// Values 1–4 are applied without sound; any other value releases all four buttons and leaves the
// list's view style unchanged.
void TExplorerPane::SetEstilo(int estilo) {
    if (estilo >= 1 && estilo <= 4) {
        // Set as the window comes up: no sound.
        const bool sounds = SoundsEnabled();
        SetSoundsEnabled(false);
        LargeIconsBtnClick(estilo - 1);
        // The earlier sound setting is put back rather than simply switching sounds on.
        SetSoundsEnabled(sounds);
        return;
    }
    for (TSpeedButton* b : {LargeIconsBtn, SmallIconsBtn, ListBtn, DetailsBtn}) b->SetDown(false);
}

bool TExplorerPane::TreeShown() const {
    return ArvoreBtn->Down();
}

void TExplorerPane::SetTreeShown(bool on) {
    ArvoreBtn->SetDown(on);
    Layout();
}

void TExplorerPane::SetTreeWidth(int width) {
    // Zero or a negative width falls back to DefaultTreeWidth.
    FTreeWidth = width > 0 ? width : DefaultTreeWidth;
    Layout();
}

void TExplorerPane::ArquivosViewChange() {
    TMvShListData* data = ArquivosView->GetSelectedData();
    if (!data || data->IsFolder()) return;
    const std::string path = data->GetPath();
    // Folders, items without a path and the archive already open are ignored, with the paths
    // compared after trimming.
    if (path.empty() || platform::Trim(path) == platform::Trim(FOpener.ArchiveFile())) return;
    // Only an archive is opened; any other file leaves the open archive as it is.
    TArcDetection detection;
    DetectArcType(path, 0, detection);
    const TArcType type = detection.ArcType;
    // These four detection results mean the file is not an archive that can be opened.
    if (type == TArcType::atNA || type == TArcType::atFileOpenErr || type == TArcType::atUnknown ||
        type == TArcType::atUnsupported)
        return;
    // While an operation is busy, the selection opens nothing.
    if (TArchiveOperations* operations = FDrops.Operations ? FDrops.Operations() : nullptr;
        operations && operations->Busy())
        return;
    FOpener.OpenArchive(path);
    if (OnArchiveChanged) OnArchiveChanged();
    ArquivosView->SetFocus();
}

// ---- drags ----------------------------------------------------------------------------

void TExplorerPane::StartArchiveDrag() {
    TArchiveOperations* operations = FDrops.Operations ? FDrops.Operations() : nullptr;
    // FDragging is true only while ExecDrag runs, so a drag begun during it is ignored.
    if (FDragging || !operations || operations->Busy()) return;
    const std::vector<std::string> names = operations->SelectedEntryNames();
    if (names.empty()) return;
    FDragging = true;
    ExecDrag(FArchiveList, InternalDragBlocks(SourceArchiveList, names), 1);
    FDragging = false;
}

void TExplorerPane::StartListDrag() {
    TMvShListData* data = ArquivosView->GetSelectedData();
    if (FDragging || !data) return;
    const std::string path = data->GetPath();
    // The open archive is not dragged onto itself.
    if (path.empty() || path == FOpener.ArchiveFile()) return;
    std::vector<std::string> items;
    // Every selected row is collected by checking each row's state in turn.
    for (int i = 0; i < ArquivosView->RowCount(); ++i)
        if (ArquivosView->ItemState(i, LVIS_SELECTED))
            if (TMvShListData* d = ArquivosView->GetItemData(i)) items.push_back(d->GetPath());
    FDragging = true;
    ExecDrag(*ArquivosView, InternalDragBlocks(SourceShellList, items), 1);
    FDragging = false;
}

void TExplorerPane::StartTreeDrag(TTreeNode* node) {
    if (FDragging || !node) return;
    TMvShTreeData* data = ArvoreTv->NodeData(node);
    // A node without data or without a path starts no drag.
    if (!data || data->GetPath().empty()) return;
    FDragging = true;
    ExecDrag(*ArvoreTv, InternalDragBlocks(SourceShellTree, {data->GetPath()}), 1);
    FDragging = false;
}

// ---- drops ----------------------------------------------------------------------------

std::string TExplorerPane::ListDropFolder(TPoint at) {
    // Over a row, a folder is its own target and a file gives its folder, so a drop on /a/b/x.zip
    // extracts into /a/b. Elsewhere the list's current folder is used.
    const int row = ArquivosView->GetItemAt(at.X, at.Y);
    if (row >= 0)
        if (TMvShListData* data = ArquivosView->GetItemData(row)) {
            const std::string path = data->GetPath();
            if (!path.empty()) return data->IsFolder() ? path : platform::DirectoryOf(path);
        }
    return ArquivosView->Folder().GetPath();
}

std::string TExplorerPane::TreeDropFolder(TPoint at) {
    // The node under the point is the target; if there is none, the tree's selected path is used.
    if (TTreeNode* node = ArvoreTv->GetNodeAt(at.X, at.Y))
        if (TMvShTreeData* data = ArvoreTv->NodeData(node)) {
            const std::string path = data->GetPath();
            if (!path.empty()) return path;
        }
    return ArvoreTv->GetSelectedPath();
}

uint32_t TExplorerPane::ArquivosViewDragDrop(const TMimeBlocks& blocks, TPoint at) {
    if (InternalDragSource(blocks) != SourceArchiveList) return 0;
    TArchiveOperations* operations = FDrops.Operations ? FDrops.Operations() : nullptr;
    const std::string folder = ListDropFolder(at);
    // The entries come from the archive's current selection, not from the names in the drag block.
    if (operations && !folder.empty()) FDrops.ExtractDragged(operations->SelectedEntryNames(), folder);
    // The new files show, also after a failure.
    ArquivosView->Refresh();
    ArvoreTv->Refresh();
    return 1;
}

uint32_t TExplorerPane::ArvoreTvDragDrop(const TMimeBlocks& blocks, TPoint at) {
    if (InternalDragSource(blocks) != SourceArchiveList) return 0;
    TArchiveOperations* operations = FDrops.Operations ? FDrops.Operations() : nullptr;
    const std::string folder = TreeDropFolder(at);
    if (operations && !folder.empty()) FDrops.ExtractDragged(operations->SelectedEntryNames(), folder);
    ArquivosView->Refresh();
    ArvoreTv->Refresh();
    return 1;
}

uint32_t TExplorerPane::ArquivosLvDragDrop(const TMimeBlocks& blocks, TPoint) {
    const std::string source = InternalDragSource(blocks);
    // A drag from the pane's list adds every selected row that has a path, read again from the
    // list itself.
    if (source == SourceShellList) {
        std::vector<TDraggedItem> items;
        for (int i = 0; i < ArquivosView->RowCount(); ++i)
            if (ArquivosView->ItemState(i, LVIS_SELECTED))
                if (TMvShListData* d = ArquivosView->GetItemData(i); d && !d->GetPath().empty())
                    items.push_back({d->GetPath(), d->IsFolder()});
        FDrops.AddDragged(items, false);
    } else if (source == SourceShellTree) {
        // A drag from the tree adds the tree's selected folder.
        const std::string folder = ArvoreTv->GetSelectedPath();
        if (!folder.empty()) FDrops.AddDragged({{folder, true}}, true);
    } else if (source.empty()) {
        // Another program's files (DropFile1).
        const std::vector<std::string> files = DroppedLocalFiles(blocks);
        // A foreign drag with no local files is refused, and OnArchiveChanged does not run.
        if (files.empty()) return 0;
        FDrops.AddDropped(files);
    } else {
        // A drag inside the archive list is refused.
        return 0;
    }
    // Runs after each accepted drop, whatever its source.
    if (OnArchiveChanged) OnArchiveChanged();
    return 1;
}

} // namespace mv
