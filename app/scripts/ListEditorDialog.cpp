/*
 * Builds the include and exclude list editor form in code. On the left are a shell combo and file
 * list with view buttons; on the right are two panels, each with a check list and Add and Remove
 * buttons, with OK and Cancel below. Each show spreads FScriptLines into the two lists, OK writes
 * them back, and each hide saves the pane sizes to the settings file. Entries come from the Add
 * buttons, a double click on a file, files dropped from outside, or a drag between the two lists.
 * Layout places everything from the client size and the remembered pane sizes, and runs again on
 * each resize.
 */
#include "app/scripts/ListEditorDialog.h"

#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Sounds.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/common/FormBuild.h"
#include "controls/shell/ShellCombo.h"
#include "controls/shell/ShellData.h"
#include "controls/shell/ShellList.h"
#include "controls/toolkit/checklist/CheckListBox.h"
#include "controls/toolkit/placement/FormPlacement.h"
#include "platform/AppPaths.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/FileDrop.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/StdControls.h"

#include <algorithm>

namespace mv {

namespace {

constexpr int Margin = 8, EditorButtonSize = 23;

// Converts a screen point into the control's client coordinates and tests it against the control's
// width and height.
bool EditorInside(const TControl& control, TPoint screen) {
    const TPoint p = ScreenToClient(control, screen);
    return p.X >= 0 && p.Y >= 0 && p.X < control.Width() && p.Y < control.Height();
}

} // namespace

TFrmArquivos::TFrmArquivos(TComponent* owner, const std::string& iniFileName)
    : TForm(owner), FIniFileName(iniFileName.empty() ? platform::IniFilePath() : iniFileName) {
    SetName("FrmArquivos");
    SetScaled(false);
    SetPosition(TPosition::poScreenCenter);
    SetCaption(LoadLangStr(47));
    SetShowHint(true);
    SetClientWidth(754);
    SetClientHeight(558);

    MvShellCombo1 = AddControl<TMvShellCombo>(*this, *this, "MvShellCombo1", Margin, Margin, 300, 22);
    auto speed = [this](const char* name, int hint, const std::string& symbol) {
        auto* b = AddControl<TSpeedButton>(*this, *this, name, 0, Margin, EditorButtonSize, EditorButtonSize);
        b->SetHint(LoadLangStr(hint));
        b->SetFlat(true);
        b->SetCaption(symbol);
        return b;
    };
    ParentButton = speed("ParentButton", 154, "\u2191");
    SpeedButton1 = speed("SpeedButton1", 157, "\u25a3");
    SpeedButton2 = speed("SpeedButton2", 158, "\u25aa");
    SpeedButton3 = speed("SpeedButton3", 159, "\u2261");
    SpeedButton4 = speed("SpeedButton4", 160, "\u2630");
    CheckBoxBtn = speed("CheckBoxBtn", 228, "\u2611");
    // Each button gets its named image shown alone, at size 16.
    for (auto [button, image] : {std::pair{ParentButton, "VW_UP"}, std::pair{SpeedButton1, "VW_LARGE"},
                                 std::pair{SpeedButton2, "VW_SMALL"}, std::pair{SpeedButton3, "VW_LIST"},
                                 std::pair{SpeedButton4, "VW_DETAILS"}, std::pair{CheckBoxBtn, "VW_CHECK"}})
        SetSpeedButtonImage(*button, image, TSpeedButton::TImageLayout::ilImageOnly, 16);
    int tag = 0;
    for (TSpeedButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) {
        // Sharing group 2 makes the four view buttons act as one radio set, so one view is down at
        // a time.
        b->SetGroupIndex(2);
        b->SetTag(tag++);
        // Tags 0 to 3: large icons, small icons, list, details.
        b->OnClick = [this, b](TObject*) {
            PlaySoundRes("CLEK");
            ArquivosLv->SetViewStyle(static_cast<TViewStyle>(b->Tag()));
        };
    }
    SpeedButton4->SetDown(true);
    CheckBoxBtn->SetGroupIndex(3);
    // Alone in group 3 and allowed all up, the button toggles on each click.
    CheckBoxBtn->SetAllowAllUp(true);
    // Down: the folder list shows check boxes and selects one item; up: no boxes,
    // several items selected.
    CheckBoxBtn->OnClick = [this](TObject*) {
        PlaySoundRes("CLEK");
        const bool boxes = CheckBoxBtn->Down();
        const uint32_t styles = ArquivosLv->ExtendedStyle();
        // Only the check-box bit of the extended style is switched, and the other style bits are
        // kept.
        ArquivosLv->SetExtendedStyle(boxes ? styles | LVS_EX_CHECKBOXES : styles & ~LVS_EX_CHECKBOXES);
        ArquivosLv->SetMultiSelect(!boxes);
    };

    // Created at the default FListWidth. Layout sizes it once the remembered width has been read.
    ArquivosLv = AddControl<TMvShellList>(*this, *this, "ArquivosLv", Margin, 36, FListWidth, 480);
    ArquivosLv->SetMultiSelect(true);
    ArquivosLv->SetFileFilter("*.*");
    ArquivosLv->SetOptions(static_cast<TMvShellListOptions>(
        ArquivosLv->Options() | PTSLO(ptsloShowHidden) | PTSLO(ptsloDefaultKeyHandling) | PTSLO(ptsloDynamicRefresh) |
        PTSLO(ptsloOleDrag)));
    MvShellCombo1->SetShellList(ArquivosLv);
    ArquivosLv->Folder().SetPath(platform::HomeDir());
    ArquivosLv->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    MvShellCombo1->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    ArquivosLv->OnDblClickOpen = [this](TComponent*, bool& handled) {
        // A double click on a file adds it to the include list instead of opening it.
        TMvShListData* data = ArquivosLv->GetSelectedData();
        // For folders, handled stays false, so the list's own double-click handling runs.
        if (!data || data->IsFolder()) return;
        handled = true;
        AddItems(true, {{data->GetPath(), false}});
    };
    ParentButton->OnClick = [this](TObject*) {
        PlaySoundRes("CLEK");
        ArquivosLv->GoUp(1);
    };

    // Panels get placeholder bounds of 10 by 10. Layout relies on that width to tell a first
    // layout from a later one.
    IncluidosPn = AddControl<TPanel>(*this, *this, "IncluidosPn", 0, 0, 10, 10);
    IncluidosPn->SetBevelOuter(TBevelCut::bvNone);
    ExcluidosPn = AddControl<TPanel>(*this, *this, "ExcluidosPn", 0, 0, 10, 10);
    ExcluidosPn->SetBevelOuter(TBevelCut::bvNone);
    IncluidosLbl = AddCaptioned<TLabel>(*IncluidosPn, *this, "IncluidosLbl", 0, 0, 260, 16, 225);
    ExcluidosLbl = AddCaptioned<TLabel>(*ExcluidosPn, *this, "ExcluidosLbl", 0, 0, 260, 16, 227);
    AdicionadosLb = AddControl<TMvCheckListBox>(*IncluidosPn, *this, "AdicionadosLb", 36, 18, 200, 100);
    ExcluidosLb = AddControl<TMvCheckListBox>(*ExcluidosPn, *this, "ExcluidosLb", 36, 18, 200, 100);
    AdicionaIncluidosBtn = AddCaptioned<TButton>(*IncluidosPn, *this, "AdicionaIncluidosBtn", 0, 18, 30, 25, 226);
    AdicionaIncluidosBtn->SetHint(LoadLangStr(222));
    RemoveIncluidosBtn = AddControl<TSpeedButton>(*IncluidosPn, *this, "RemoveIncluidosBtn", 0, 48, 30, 25);
    SetSpeedButtonImage(*RemoveIncluidosBtn, "VW_DELETE", TSpeedButton::TImageLayout::ilImageOnly, 16);
    RemoveIncluidosBtn->SetHint(LoadLangStr(224));
    AdicionaExcluidosBtn = AddCaptioned<TButton>(*ExcluidosPn, *this, "AdicionaExcluidosBtn", 0, 18, 30, 25, 226);
    AdicionaExcluidosBtn->SetHint(LoadLangStr(223));
    RemoveExcluidosBtn = AddControl<TSpeedButton>(*ExcluidosPn, *this, "RemoveExcluidosBtn", 0, 48, 30, 25);
    SetSpeedButtonImage(*RemoveExcluidosBtn, "VW_DELETE", TSpeedButton::TImageLayout::ilImageOnly, 16);
    RemoveExcluidosBtn->SetHint(LoadLangStr(224));
    AdicionaIncluidosBtn->OnClick = [this](TObject*) { AdicionaBtnClick(true); };
    AdicionaExcluidosBtn->OnClick = [this](TObject*) { AdicionaBtnClick(false); };
    RemoveIncluidosBtn->OnClick = [this](TObject*) { RemoveBtnClick(true); };
    RemoveExcluidosBtn->OnClick = [this](TObject*) { RemoveBtnClick(false); };
    SetUpList(AdicionadosLb, true);
    SetUpList(ExcluidosLb, false);

    OkBtn = AddCaptioned<TButton>(*this, *this, "OkBtn", 0, 0, 84, 25, 187);
    OkBtn->SetDefault(true);
    OkBtn->OnClick = [this](TObject*) { OkBtnClick(); };
    CancelBtn = AddCaptioned<TButton>(*this, *this, "CancelBtn", 0, 0, 84, 25, 121);
    CancelBtn->SetCancel(true);
    CancelBtn->OnClick = [this](TObject*) { SetModalResult(mrCancel); };

    FixFormFonts(*this);
    // Restores and saves the window placement in the same settings file and section as the pane
    // sizes, and keeps the form at least 632 by 387.
    FormPlacement = new TFormPlacement(this);
    FormPlacement->SetName("FormPlacement");
    FormPlacement->SetIniFileName(FIniFileName);
    FormPlacement->SetIniSection(ListEditorFormSection);
    FormPlacement->MinMaxInfo().SetMinTrackHeight(387);
    FormPlacement->MinMaxInfo().SetMinTrackWidth(632);
    {
        const platform::IniFile ini(FIniFileName);
        // Each value falls back to the current default when the key is missing.
        FListWidth = static_cast<int>(ini.ReadInteger(ListEditorFormSection, "Largura Grid", FListWidth));
        FExcludeHeight = static_cast<int>(ini.ReadInteger(ListEditorFormSection, "Altura Excluidos", FExcludeHeight));
    }
    OnShow = [this](TObject*) {
        FShowing = true;
        // The lists are rebuilt from FScriptLines on every show, so they reflect whatever lines
        // the caller set before showing.
        FillItemLists(FScriptLines, AdicionadosLb->Items(), ExcluidosLb->Items());
        ListsChanged();
    };
    // A modal end hides the form without closing it: the settings go when it hides.
    OnHide = [this](TObject*) {
        // FShowing makes a hide that followed no show play no sound and save nothing.
        if (!FShowing) return;
        FShowing = false;
        PlaySoundRes(ModalResult() == mrOk ? "BEEP" : "CLICK");
        WriteSettings();
    };
    FormPlacement->Loaded();
    // Layout runs after the placement is restored, so it sees the final client size.
    Layout();
}

TFrmArquivos::~TFrmArquivos() = default;

void TFrmArquivos::ListsChanged() {
    // Long paths scroll sideways rather than being cut.
    for (TMvCheckListBox* list : {AdicionadosLb, ExcluidosLb}) {
        list->FitHorizontalExtent();
        list->Invalidate();
    }
}

void TFrmArquivos::SetUpList(TMvCheckListBox* list, bool include) {
    list->SetAllowGrayed(true);
    list->SetMultiSelect(true);
    list->SetHint(LoadLangStr(364));
    TEntryStateRule& rule = include ? FIncludeRule : FExcludeRule;
    // The rule is a member of the form, so the reference held by the lambda lives as long as the
    // list.
    list->OnStateChange = [list, &rule](TComponent*, int index) { rule.StateChanged(list->Items(), index); };
    list->OnClick = [](TObject*) { PlaySoundRes("CLEK"); };
    // Dragging an entry onto the other list moves it there.
    list->OnMouseDown = [this, list](TComponent*, TMouseButton button, TShiftState, int x, int y) {
        // Only a left press arms a drag, and a press that misses every item leaves a negative
        // index.
        FDragSource = button == TMouseButton::mbLeft ? list : nullptr;
        FDragIndex = list->ItemAtPos(Point(x, y), true);
    };
    list->OnMouseUp = [this, list, include](TComponent*, TMouseButton, TShiftState, int x, int y) {
        // A drag counts only when released on the list where it started, after a press on an item,
        // with a selection. The release point then goes to screen coordinates to test the other
        // list.
        if (FDragSource != list || FDragIndex < 0 || list->SelCount() == 0) return;
        FDragSource = nullptr;
        TMvCheckListBox* other = ListOf(!include);
        if (EditorInside(*other, ClientToScreen(*list, {x, y}))) DropFromOtherList(!include);
    };
    // Each list owns its drop site through a member unique_ptr, and drops of files are added as by
    // the Add button.
    auto drop = std::make_unique<TFileDropSite>(
        *list, [this, include](const std::vector<std::string>& files, const TPoint&, bool) { DropFiles(include, files); });
    drop->SetAccept(true);
    (include ? FIncludeDrop : FExcludeDrop) = std::move(drop);
}

void TFrmArquivos::Layout() {
    // Once the panels are wider than their placeholder, the user may have moved the splits.
    // Reading the live sizes back keeps them, while the first layout uses the remembered values.
    if (ArquivosLv->Width() > 0 && IncluidosPn->Width() > 10) {
        // Keep the sizes the user gave the panes.
        FListWidth = ArquivosLv->Width();
        FExcludeHeight = ExcluidosPn->Height();
    }
    const int w = ClientWidth(), h = ClientHeight();
    // At a client width of 754, the width is clamped to 150..504, so the default 450 stays. The
    // bottom becomes 558 - 25 - 16 = 517, giving a list height of 481.
    const int listWidth = std::clamp(FListWidth, 150, std::max(150, w - 250));
    const int bottom = h - 25 - 2 * Margin;
    ArquivosLv->SetBounds(Margin, 36, listWidth, bottom - 36);
    // Leaves room for the six speed buttons at 25 pixels each: 450 - 150 gives a combo width of
    // 300, never less than 80.
    MvShellCombo1->SetBounds(Margin, Margin, std::max(80, listWidth - 6 * (EditorButtonSize + 2)), 22);
    int x = MvShellCombo1->Left() + MvShellCombo1->Width() + 4;
    for (TSpeedButton* b : {ParentButton, SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, CheckBoxBtn}) {
        b->SetBounds(x, Margin, EditorButtonSize, EditorButtonSize);
        x += EditorButtonSize + 2;
    }
    const int left = Margin + listWidth + Margin, right = w - Margin;
    // With bottom 517, the range is 80..429, so 227 stays. The include panel gets 517 - 227 - 16 =
    // 274 from y = 8, and the exclude panel starts at 290, leaving an 8-pixel gap.
    const int excludeHeight = std::clamp(FExcludeHeight, 80, std::max(80, bottom - Margin - 80));
    IncluidosPn->SetBounds(left, Margin, right - left, bottom - excludeHeight - 2 * Margin);
    ExcluidosPn->SetBounds(left, bottom - excludeHeight, right - left, excludeHeight);
    for (TPanel* p : {IncluidosPn, ExcluidosPn}) {
        const bool inc = p == IncluidosPn;
        ListOf(inc)->SetBounds(36, 18, p->Width() - 36, p->Height() - 18);
        (inc ? IncluidosLbl : ExcluidosLbl)->SetWidth(p->Width());
    }
    // OK sits left of Cancel with 6 pixels between them, both aligned to the bottom-right margin.
    OkBtn->SetBounds(w - Margin - 2 * 84 - 6, h - Margin - 25, 84, 25);
    CancelBtn->SetBounds(w - Margin - 84, h - Margin - 25, 84, 25);
}

void TFrmArquivos::Resized() {
    TForm::Resized();
    // Resizes can come during construction. CancelBtn is created after every control Layout
    // touches, so a set CancelBtn means they all exist.
    if (CancelBtn) Layout();
}

void TFrmArquivos::Reset() {
    AdicionadosLb->Clear();
    ExcluidosLb->Clear();
    // The header line is cleared as well, so the caller must fill ScriptLines before the next
    // show.
    FScriptLines.Lines().clear();
}

std::vector<TPickedItem> TFrmArquivos::PickedItems() {
    std::vector<TPickedItem> items;
    // The ticked items while the list shows check boxes, else the selected ones.
    const bool boxes = CheckBoxBtn->Down();
    for (int i = 0; i < ArquivosLv->Items().Count(); ++i) {
        // An item counts when ticked in check-box mode, or when selected otherwise.
        if (!(boxes ? ArquivosLv->Checked(i) : ArquivosLv->Items()[i]->Selected())) continue;
        TMvShListData* data = ArquivosLv->GetItemData(i);
        if (!data) continue;
        items.push_back({data->GetPath(), data->IsFolder()});
    }
    return items;
}

void TFrmArquivos::AddItems(bool include, const std::vector<TPickedItem>& items) {
    // Every way out of this method, the cancel included, puts the cursor back to default.
    SetCursor(TCursor::crHourGlass);
    std::string mask = "*.*";
    bool subfolders = true;
    if (AnyFolderPicked(items)) {
        TFrmMascara dialog(this);
        dialog.MascaraEdit->SetTextValue("*.*");
        // Cancelling the mask dialog adds nothing, not even the files picked with the folders.
        if (dialog.ShowModal() == mrCancel) {
            SetCursor(TCursor::crDefault);
            return;
        }
        mask = NormaliseFolderMask(dialog.MascaraEdit->Text());
        subfolders = dialog.SubPastasChk->Checked();
    }
    TMvCheckListBox* list = ListOf(include);
    // The beep sounds only when at least one new entry was added.
    if (AddPickedItems(list->Items(), items, mask, subfolders) > 0) PlaySoundRes("BEEP");
    ListsChanged();
    SetCursor(TCursor::crDefault);
}

void TFrmArquivos::AdicionaBtnClick(bool include) {
    AddItems(include, PickedItems());
}

void TFrmArquivos::RemoveBtnClick(bool include) {
    PlaySoundRes("LIXO");
    TMvCheckListBox* list = ListOf(include);
    RemoveEntries(list->Items(), list->SelectedIndexes());
    ListsChanged();
}

void TFrmArquivos::DropFiles(bool include, const std::vector<std::string>& paths) {
    std::vector<TPickedItem> items;
    // Each dropped path is taken as a folder or a file by asking the file system, so folders get
    // the mask prompt.
    for (const std::string& p : paths) items.push_back({p, platform::IsDirectory(p)});
    AddItems(include, items);
}

void TFrmArquivos::DropFromOtherList(bool include) {
    TMvCheckListBox* from = ListOf(!include);
    TMvCheckListBox* to = ListOf(include);
    // The selection of the source list is moved. Entries already in the target are dropped from
    // the source without a second copy.
    TransferEntries(from->Items(), from->SelectedIndexes(), to->Items());
    ListsChanged();
}

void TFrmArquivos::OkBtnClick() {
    // Only OK writes the lists back. Cancel leaves FScriptLines as it was filled.
    StoreItemLists(FScriptLines, AdicionadosLb->Items(), ExcluidosLb->Items());
    SetModalResult(mrOk);
}

void TFrmArquivos::WriteSettings() {
    try {
        platform::IniFile ini(FIniFileName);
        ini.WriteInteger(ListEditorFormSection, "Largura Grid", ArquivosLv->Width());
        ini.WriteInteger(ListEditorFormSection, "Altura Excluidos", ExcluidosPn->Height());
    } catch (const std::exception&) {
        // Sizes that cannot be written are not worth an error box when closing.
    }
}

} // namespace mv
