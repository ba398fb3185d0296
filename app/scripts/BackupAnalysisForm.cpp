/*
 * Builds the analysis window for a backup script: a files tab with the copied list above the new
 * and changed lists, and an excluded tab. Each is a virtual list view that draws straight from one
 * of TBackupAnalysis's views. The analysis runs when the window is first shown, with a progress
 * bar moved per script item while the scanner pumps messages. Each list then gets its item count,
 * order and column widths. Header clicks sort the TAnalysisView itself. The panel width and list
 * height go to the ini file: they are read in the constructor and written when the window hides.
 */
#include "app/scripts/BackupAnalysisForm.h"

#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Sounds.h"
#include "app/common/FormBuild.h"
#include "controls/listview/ExtListView.h"
#include "controls/shell/ShellUtils.h"
#include "controls/shell/SystemImages.h"
#include "controls/toolkit/colour/ExtPageControl.h"
#include "controls/toolkit/files/TreeScanner.h"
#include "controls/toolkit/placement/FormPlacement.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/ui/StdControls.h"

#include <algorithm>
#include <unordered_map>

namespace mv {

namespace {

// Column captions by the kind of column.
int CaptionOf(TAnalysisColumn c) {
    // An unknown kind falls back to the name caption.
    switch (c) {
    case TAnalysisColumn::acName: return 30;
    case TAnalysisColumn::acExtension: return 595;
    case TAnalysisColumn::acSize: return 33;
    case TAnalysisColumn::acDate: return 32;
    case TAnalysisColumn::acFolder: return 36;
    }
    return 30;
}

// Width of a column from its widest text: the name leaves room for the icon.
int WidthFor(TAnalysisColumn c, int textWidth) {
    // An empty widest text gives width 0, which hides the column. The name adds 35 pixels for its
    // small icon, the extension 18 and the others 15, so a 100-pixel name text gives 135.
    if (textWidth == 0) return 0;
    switch (c) {
    case TAnalysisColumn::acName: return textWidth + 35;
    case TAnalysisColumn::acExtension: return textWidth + 18;
    default: return textWidth + 15;
    }
}

} // namespace

TFrmAnalise::TFrmAnalise(TComponent* owner, const std::string& iniFileName)
    : TForm(owner), FIniFileName(iniFileName.empty() ? platform::IniFilePath() : iniFileName) {
    SetName("FrmAnalise");
    SetScaled(false);
    SetPosition(TPosition::poScreenCenter);
    SetCaption(LoadLangStr(428) + "  -  " + LoadLangStr(441));
    SetShowHint(true);
    SetClientWidth(752);
    SetClientHeight(556);

    auto* bottom = AddControl<TPanel>(*this, *this, "BottomPn", 0, 516, 752, 40);
    bottom->SetAlign(TAlign::alBottom);
    bottom->SetBevelOuter(TBevelCut::bvNone);
    OkBtn = AddCaptioned<TButton>(*bottom, *this, "OkBtn", 660, 8, 84, 25, 187);
    OkBtn->SetHint(LoadLangStr(184));
    OkBtn->SetDefault(true);
    // OK is both default and cancel: Enter and Escape each close the window with mrOk.
    OkBtn->SetCancel(true);
    OkBtn->OnClick = [this](TObject*) { SetModalResult(mrOk); };
    ProgressPn = AddControl<TPanel>(*bottom, *this, "ProgressPn", 8, 4, 560, 32);
    ProgressPn->SetBevelOuter(TBevelCut::bvNone);
    ProgressLabel = AddControl<TLabel>(*ProgressPn, *this, "ProgressLabel", 0, 0, 560, 14);
    ProgressBar1 = AddControl<TProgressBar>(*ProgressPn, *this, "ProgressBar1", 0, 16, 560, 14);
    // The progress panel shows only while Analyse runs.
    ProgressPn->SetVisible(false);

    PageControl1 = AddControl<TExtPageControl>(*this, *this, "PageControl1", 0, 0, 752, 516);
    PageControl1->SetAlign(TAlign::alClient);
    PageControl1->SetTabPosition(TExtTabPosition::tabPosTop);
    PageControl1->TabActiveFont().SetStyle(fsBold);
    ArquivosTs = PageControl1->AddPage(LoadLangStr(47));
    ArquivosTs->SetName("ArquivosTs");
    ExcluidosTs = PageControl1->AddPage(LoadLangStr(186));
    ExcluidosTs->SetName("ExcluidosTs");
    PageControl1->OnChange = [](TObject*) { PlaySoundRes("CLICK"); };

    ArquivosLv = AddControl<TExtListView>(*ArquivosTs, *this, "ArquivosLv", 0, 0, 744, 200);
    ArquivosLv->SetAlign(TAlign::alTop);
    BackupLabel = AddControl<TLabel>(*ArquivosTs, *this, "BackupLabel", 0, 470, 744, 18);
    BackupLabel->SetAlign(TAlign::alBottom);
    NovosGb = AddControl<TPanel>(*ArquivosTs, *this, "NovosGb", 0, 200, 355, 270);
    NovosGb->SetAlign(TAlign::alLeft);
    ModificadosGb = AddControl<TPanel>(*ArquivosTs, *this, "ModificadosGb", 355, 200, 389, 270);
    ModificadosGb->SetAlign(TAlign::alClient);
    for (TPanel* box : {NovosGb, ModificadosGb}) {
        box->SetBevelOuter(TBevelCut::bvNone);
        // Each box gets a bold title across its top: string 189 for new files, 190 for changed
        // ones.
        auto* title = AddCaptioned<TLabel>(*box, *this, "", 0, 0, box->Width(), 18, box == NovosGb ? 189 : 190);
        title->SetAlign(TAlign::alTop);
        title->Font().SetStyle(fsBold);
    }
    NovosLv = AddControl<TExtListView>(*NovosGb, *this, "NovosLv", 0, 18, 355, 252);
    NovosLv->SetAlign(TAlign::alClient);
    ModificadosLv = AddControl<TExtListView>(*ModificadosGb, *this, "ModificadosLv", 0, 18, 389, 252);
    ModificadosLv->SetAlign(TAlign::alClient);
    ExcluidosLv = AddControl<TExtListView>(*ExcluidosTs, *this, "ExcluidosLv", 0, 0, 744, 470);
    ExcluidosLv->SetAlign(TAlign::alClient);
    ExcluidosLabel = AddControl<TLabel>(*ExcluidosTs, *this, "ExcluidosLabel", 0, 470, 744, 18);
    ExcluidosLabel->SetAlign(TAlign::alBottom);

    // The lists are bound by reference to FAnalysis's views, and their callbacks read those views
    // each time a cell is asked for.
    SetUpView(ArquivosLv, FAnalysis.Copied());
    SetUpView(NovosLv, FAnalysis.New());
    SetUpView(ModificadosLv, FAnalysis.Changed());
    SetUpView(ExcluidosLv, FAnalysis.Excluded());
    // The icon index is looked up once per extension and cached inside the lambda. The shell is
    // asked with a made-up name "x" plus the extension, so ".pdf" asks for "x.pdf".
    FAnalysis.IconOf = [cache = std::unordered_map<std::string, int>()](const std::string& ext) mutable {
        auto it = cache.find(ext);
        if (it == cache.end()) it = cache.emplace(ext, GetFileIconIndex("x" + ext, 0)).first;
        return it->second;
    };

    FixFormFonts(*this);
    FormPlacement = new TFormPlacement(this);
    FormPlacement->SetName("FormPlacement");
    FormPlacement->SetIniFileName(FIniFileName);
    FormPlacement->SetIniSection(AnalysisFormSection);
    // The window cannot be dragged smaller than 610 by 468.
    FormPlacement->MinMaxInfo().SetMinTrackHeight(468);
    FormPlacement->MinMaxInfo().SetMinTrackWidth(610);
    {
        const platform::IniFile ini(FIniFileName);
        // The sizes saved earlier are used when present; otherwise the built sizes stand.
        NovosGb->SetWidth(static_cast<int>(ini.ReadInteger(AnalysisFormSection, "Largura Novos", NovosGb->Width())));
        ArquivosLv->SetHeight(
            static_cast<int>(ini.ReadInteger(AnalysisFormSection, "Altura Arquivos", ArquivosLv->Height())));
    }
    // Analyse runs on the first show only; later shows keep its results.
    OnShow = [this](TObject*) {
        FShowing = true;
        if (!FAnalysed) Analyse();
    };
    // A modal end hides the form without closing it: the settings go when it hides.
    OnHide = [this](TObject*) {
        // FShowing keeps a hide that follows no show from playing the sound and writing settings.
        if (!FShowing) return;
        FShowing = false;
        PlaySoundRes("CLICK");
        WriteSettings();
    };
    // Placement is restored once every control exists and the ini sizes are applied.
    FormPlacement->Loaded();
}

TFrmAnalise::~TFrmAnalise() = default;

void TFrmAnalise::SetUpView(TExtListView* view, TAnalysisView& rows) {
    // In virtual mode the list holds only a count, and it asks OnVMGetItemInfo for each cell's
    // text and image.
    view->SetVirtualMode(true);
    view->SetMultiSelect(true);
    view->SetExtendedStyles(LVX(lvxFullRowSelect));
    view->SetSmallImages(GetSystemImageList(0));
    for (TAnalysisColumn c : rows.Columns()) {
        TListColumn* column = view->Columns().Add();
        column->SetCaption(LoadLangStr(CaptionOf(c)));
        // Each column starts 80 wide until ShowView sizes it from the rows.
        column->SetWidth(80);
        if (c == TAnalysisColumn::acSize) column->SetAlignment(TAlignment::taRightJustify);
    }
    // Header clicks toggle the direction. The rows are then ordered by TAnalysisView::Sort in
    // OnSortFinished, since the list holds no items of its own.
    view->SetAutoColumnSort(TAutoColumnSort::acsSortToggle);
    view->SetAutoSortAscending(false);
    view->SetAutoResort(false);
    view->SetShowSortArrows(true);
    view->SetReverseSortArrows(true);
    view->OnVMGetItemInfo = [&rows](TComponent*, int item, int subItem, TLVVMMaskItems& mask, int& image, intptr_t&,
                                    uint32_t&, uint32_t&, int& indent, std::string& text) {
        if (item < 0 || item >= rows.Count()) return;
        // Text is filled only when the mask asks for it; the image is set on every call.
        if (mask & (1 << lvifText)) text = rows.CellText(item, subItem);
        image = rows.Item(item).ImageIndex;
        indent = 0;
    };
    view->OnSortFinished = [this, view, &rows](TComponent*, int column, bool ascending) {
        // Resetting the item count makes the list read every cell again in the new order.
        // Selection is cleared because the same indices now name other rows.
        rows.Sort(column < 0 ? 0 : column, ascending);
        view->SetVirtualItemCount(rows.Count(), 2);
        if (view->SelCount() > 0) view->ClearSelection();
        (void)this;
    };
    view->Loaded();
}

void TFrmAnalise::ShowView(TExtListView* view, TAnalysisView& rows) {
    // Sorting by the view's own column and direction puts the freshly classified rows in order
    // before the list learns their count.
    rows.Sort(rows.SortColumn(), rows.Ascending());
    view->SetVirtualItemCount(rows.Count(), 2);
    const std::vector<std::string> widest = rows.WidestTexts();
    // A 1×1 bitmap carrying the list's font gives a canvas that measures text in pixels.
    TBitmap measure;
    measure.SetSize(1, 1);
    measure.Canvas().Font().Assign(view->Font());
    // Only columns present both in the rows and in the list are sized.
    for (size_t c = 0; c < widest.size() && static_cast<int>(c) < view->Columns().Count(); ++c) {
        TListColumn* column = view->Columns().Items(static_cast<int>(c));
        int width = WidthFor(rows.Columns()[c], widest[c].empty() ? 0 : measure.Canvas().TextWidth(widest[c]));
        // A shown column keeps room for its title and the sort arrow.
        if (width > 0) width = std::max(width, measure.Canvas().TextWidth(column->Caption()) + 24);
        column->SetWidth(width);
    }
    view->Invalidate();
}

void TFrmAnalise::Analyse() {
    // This is set before the scan, so the analysis runs once per form even when it throws.
    FAnalysed = true;
    SetCursor(TCursor::crHourGlass);
    // The lists are emptied first, so while messages are pumped during the scan they ask for no
    // rows of views being rebuilt.
    for (TExtListView* v : {ArquivosLv, NovosLv, ModificadosLv, ExcluidosLv}) v->SetVirtualItemCount(0, 2);
    ProgressPn->SetVisible(true);
    ProgressLabel->SetCaption(LoadLangStr(59));
    // Progress counts the script items after the first line, so 11 lines give a range of 0 to 10.
    // max keeps the range valid for a script of one line or none.
    ProgressBar1->SetRange(0, std::max(1, FScriptLines.Count() - 1));
    TTreeScanner scanner;
    // Pumping messages while scanning keeps the window painting and the progress bar moving.
    scanner.ProcessMessages = [] {
        if (Application) Application->ProcessMessages();
    };
    try {
        FAnalysis.Analyse(FScriptLines.Lines(), scanner, [this](int done, int) { ProgressBar1->SetPosition(done); });
    } catch (const std::exception& e) {
        // A failed scan is reported, and the window then shows whatever the views hold.
        ShowMessageBox(e.what(), mkError, mbOKOnly, 0, -1, -1);
    }
    ProgressLabel->SetCaption(LoadLangStr(630));
    // Totals are shown for the copied and excluded tabs only.
    BackupLabel->SetCaption(TBackupAnalysis::TotalsText(FAnalysis.Copied().Count(), FAnalysis.CopiedBytes()));
    ExcluidosLabel->SetCaption(TBackupAnalysis::TotalsText(FAnalysis.Excluded().Count(), FAnalysis.ExcludedBytes()));
    ShowView(ArquivosLv, FAnalysis.Copied());
    ShowView(NovosLv, FAnalysis.New());
    ShowView(ModificadosLv, FAnalysis.Changed());
    ShowView(ExcluidosLv, FAnalysis.Excluded());
    ProgressPn->SetVisible(false);
    SetCursor(TCursor::crDefault);
}

// Stores the panel width and list height under the same keys the constructor reads.
void TFrmAnalise::WriteSettings() {
    try {
        platform::IniFile ini(FIniFileName);
        ini.WriteInteger(AnalysisFormSection, "Largura Novos", NovosGb->Width());
        ini.WriteInteger(AnalysisFormSection, "Altura Arquivos", ArquivosLv->Height());
    } catch (const std::exception&) {
        // Settings that cannot be written are not worth an error box when closing.
    }
}

} // namespace mv
