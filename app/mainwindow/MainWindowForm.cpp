// The main window's building: its menus, toolbars, list, status bar and progress
// window, the collaborators it wires together (the opener, the operations, the
// commands and the command line), its saved state, and its ending. The command
// handlers are in MainWindowFormCommands.cpp, the view in MainWindowFormView.cpp.
#include "app/mainwindow/MainWindowForm.h"

#include "app/commands/CommandLine.h"
#include "app/commands/MainCommands.h"
#include "app/dialogs/OptionsDialog.h"
#include "app/common/LangStr.h"
#include "app/common/MessageBox.h"
#include "app/common/Sounds.h"
#include "app/common/StrUtils.h"
#include "app/dialogs/SmallPromptDialogs.h"
#include "app/session/ArchiveRows.h"
#include "app/operations/DropFiles.h"
#include "app/mainwindow/ExplorerPane.h"
#include "app/mainwindow/ToolbarButtons.h"
#include "app/shell/Install.h"
#include "platform/ui/SysMetrics.h"
#include "app/operations/ArchiveOperations.h"
#include "controls/listview/ExtListView.h"
#include "controls/shell/SystemImages.h"
#include "controls/toolkit/docking/ToolDock.h"
#include "controls/toolkit/docking/ToolWindowPositions.h"
#include "controls/toolkit/hints/BalloonHint.h"
#include "controls/toolkit/files/SmallUtils.h"
#include "controls/toolkit/menus/HistMenu.h"
#include "controls/toolkit/menus/MvMenus.h"
#include "controls/toolkit/placement/FormPlacement.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/RegistryStore.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Edits.h"
#include "platform/ui/Labels.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/Panels.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <unordered_map>

namespace mv {

namespace {

// Texts of the window that the string tables hold.
enum : int32_t {
    sMenuNovo = 870,
    sMenuAbrir,
    sMenuReabrir,
    sMenuAcoes,
    sMenuVisualizar,
    sMenuAtualizar,
    sMenuEspecificarTipo,
    sMenuAjuda,
    sMenuAjudaMorvelan,
    sMenuAntiVirus,
    sMenuSfx,
    sMenuEmail,
    sProgressCaption,
    sMenuOpcoes,
    sMenuExplorer,
    sMenuOrdenar,
    sMenuIconesGrandes,
    sMenuIconesPequenos,
    sMenuLista,
    sMenuDetalhes,
    sMakerLine,
    sExplorerPlaceholder,
    sBtnNovo,
    sBtnAdicionar,
    sBtnExtrair,
    sBtnExplorer,
};

// The progress window's captions of its folder and file labels.
constexpr int32_t sProgressFolder = 3000, sProgressFile = 3001;

constexpr const char* ColumnsKey = "Software\\Morvelan\\Colunas";

// Whether the archive list's sort was saved by an earlier run.
bool SavedSortExists() {
    try {
        platform::RegistryStore store;
        return store.OpenKeyReadOnly(std::string("\\") + ColumnsKey + "\\Sort") && !store.ReadString("Ascending").empty();
    } catch (const std::exception&) {
        return false;
    }
}
constexpr const char* HistoryBaseKey = "Software\\Morvelan\\MorvelanLastFiles";

template <typename T> T* Make(TComponent* owner, const char* name) {
    auto* c = new T(owner); // owned by the form
    c->SetName(name);
    return c;
}

TMenuItem* AddItem(TMenuItem* parent, TComponent* owner, const char* name, const std::string& caption,
                   std::function<void()> click = {}) {
    auto* item = Make<TMenuItem>(owner, name);
    item->SetCaption(caption);
    if (click) item->OnClick = [click](TObject*) { click(); };
    parent->Add(item);
    return item;
}

TMenuItem* AddSeparator(TMenuItem* parent, TComponent* owner) {
    auto* item = new TMenuItem(owner);
    item->SetCaption("-");
    parent->Add(item);
    return item;
}


} // namespace

TFormPrincipal::TFormPrincipal(TComponent* owner, TMainWindowStart start, TMainWindowParts parts)
    : TForm(owner), FStart(std::move(start)), FParts(ProgramWindowParts(std::move(parts))) {
    SetName("FormPrincipal");
    SetScaled(false);
    SetBounds(80, 60, 760, 500);
    // FormCreate: sounds on, the language's type names, the vendor instance and the lists.
    SetSoundsEnabled(true);
    FixFormFonts(*this);
    FTypeNames = ArchiveTypeNames();

    CreateMenus();
    CreateToolbars();
    CreateStatusBar();
    PanelExplorer = Make<TPanel>(this, "PanelExplorer");
    PanelExplorer->SetAlign(TAlign::alBottom);
    PanelExplorer->SetHeight(182);
    PanelExplorer->SetCaption(LoadLangStr(sExplorerPlaceholder));
    PanelExplorer->SetParent(this);
    PanelExplorer->SetVisible(false);
    CreateList();
    CreateProgressWindow();

    SetFileIconIndexHook(FParts.FileIconIndex);
    FOpener = std::make_unique<TArchiveOpener>(*this, FList, FHistory);
    FOpener->TypeName = [this](TArcType t) { return FTypeNames.at(static_cast<size_t>(t)); };

    // The options, then the hidden start of a command-line run.
    try {
        const platform::IniFile ini(platform::IniFilePath());
        ReadOptions(ini, FOptions);
    } catch (const std::exception& e) {
        FStartFailures.emplace_back(e.what());
    }
    FOpener->TempFolder = FOptions.PastaTemporaria;
    FOpener->AutoSizeColumns = FOptions.LarguraColuna == 0;
    CreateOperations();
    ArquivosLv->SetExtendedStyles(ArquivosLv->ExtendedStyles() |
                                  (FOptions.GridLines ? LVX(lvxGridLines) : TLVExtendedStyles(0)));

    FormPlacement = Make<TFormPlacement>(this, "FormPlacement");
    FormPlacement->SetIniFileName(platform::IniFilePath());
    FormPlacement->SetOptions(fpState | fpPosition);
    if (FStart.Decision.Hidden) FormPlacement->SetActive(false);
    // The window is never made smaller than its toolbars and lists need; a command-line
    // run has no least height.
    FormPlacement->MinMaxInfo().SetMinTrackWidth(639);
    FormPlacement->MinMaxInfo().SetMinTrackHeight(FStart.Decision.Hidden ? 0 : 424);
    // Every hint of the program shows as a balloon pointing at the mouse.
    auto* balloons = Make<TBalloonHint>(this, "BalloonHint1");
    balloons->SetHintColor(8454143);
    balloons->SetBrush({8454143});
    TPen balloonPen;
    balloonPen.Color = 8454143;
    balloons->SetPen(balloonPen);

    CreateOptionsAndExplorer();
    // The colour probe: few display colours give the command buttons faces of their
    // own and the archive list a white background.
    const int32_t colours =
        FStart.DisplayColours >= 0 ? FStart.DisplayColours : ColourCount(ScreenBitsPerPixel(), 1);
    if (ApplyColourProbe(*this, colours)) {
        ArquivosLv->SetColor(static_cast<TColor>(0xFFFFFF));
        ArquivosLv->ApplyColor();
    }
    LoadSavedState();
    FOpener->EnableMenus();
    SetCaption(std::string("Morvelan 3.0.016 -- ") + LoadLangStr(sMakerLine));

    OnShow = [this](TObject*) {
        if (FStart.ArgumentCount < 2) PlaySoundRes("INICIO");
        // The archive of the command line opens once the window is on screen.
        if (FStart.ArgumentCount == 1) PostMessage(this, WM_PROCESSCOMMANDLINE, 0, 0);
    };
    OnClose = [this](TComponent*, TCloseAction&) { FormClose(); };
    FormPlacement->Loaded();
    CreateCommands();
}

TFormPrincipal::~TFormPrincipal() {
    FormDestroy();
}

// ---- building -------------------------------------------------------------------------

void TFormPrincipal::CreateMenus() {
    MenuPrincipal = Make<TMvMainMenu>(this, "MenuPrincipal");
    TMenuItem* root = MenuPrincipal->Items();
    Arquivo1 = AddItem(root, this, "Arquivo1", LoadLangStr(378));
    Novo1 = AddItem(Arquivo1, this, "Novo1", LoadLangStr(sMenuNovo), [this] { Novo1Click(); });
    Novo1->SetShortCut("Ctrl+N");
    AbrirArquivo1 = AddItem(Arquivo1, this, "AbrirArquivo1", LoadLangStr(sMenuAbrir), [this] { AbrirArquivo1Click(); });
    AbrirArquivo1->SetShortCut(LanguageBase() == lbEnglish ? "Ctrl+O" : "Ctrl+B");
    AbrirArquivo1->SetDefault(true);
    Reabrir1 = AddItem(Arquivo1, this, "Reabrir1", LoadLangStr(sMenuReabrir));
    mnuFecharArquivo1 =
        AddItem(Arquivo1, this, "mnuFecharArquivo1", LoadLangStr(11), [this] { mnuFecharArquivo1Click(); });
    AddSeparator(Arquivo1, this);
    Sair1 = AddItem(Arquivo1, this, "Sair1", LoadLangStr(172), [this] { Sair1Click(); });

    Acoes1 = AddItem(root, this, "Acoes1", LoadLangStr(sMenuAcoes));
    mnuAdicionar1 = AddItem(Acoes1, this, "mnuAdicionar1", LoadLangStr(2), [this] { mnuAdicionar1Click(); });
    mnuAdicionar1->SetShortCut("Ctrl+A");
    Extrair1 = AddItem(Acoes1, this, "Extrair1", LoadLangStr(3), [this] { mnuExtrair1Click(); });
    Excluir1 = AddItem(Acoes1, this, "Excluir1", LoadLangStr(707));
    Excluir1->SetShortCut("Del");
    Visualizar1 = AddItem(Acoes1, this, "Visualizar1", LoadLangStr(sMenuVisualizar));
    AddSeparator(Acoes1, this);
    AntiVirus1 = AddItem(Acoes1, this, "AntiVirus1", LoadLangStr(sMenuAntiVirus));
    Sfx1 = AddItem(Acoes1, this, "Sfx1", LoadLangStr(sMenuSfx));
    Email1 = AddItem(Acoes1, this, "Email1", LoadLangStr(sMenuEmail));
    // The search form, and the disk viewer the next-disk prompt opens.
    Procurar1 = AddItem(Acoes1, this, "Procurar1", LoadLangStr(165), [this] { ProcurarBtnClick(); });
    SetDiskViewerOpener(FParts.DiskViewer);
    AddSeparator(Acoes1, this);
    Refresh1 = AddItem(Acoes1, this, "Refresh1", LoadLangStr(sMenuAtualizar), [this] { Refresh1Click(); });
    Refresh1->SetShortCut("F5");
    EspecificarTipo1 =
        AddItem(Acoes1, this, "EspecificarTipo1", LoadLangStr(sMenuEspecificarTipo), [this] { EspecificarTipo1Click(); });

    Opcoes1 = AddItem(root, this, "Opcoes1", LoadLangStr(sMenuOpcoes));
    Explorer1 = AddItem(Opcoes1, this, "Explorer1", LoadLangStr(sMenuExplorer), [this] { Explorer1Click(); });
    AddSeparator(Opcoes1, this);
    const char* styleNames[] = {"IconesGrandes1", "IconesPequenos1", "Lista1", "Detalhes1"};
    for (int i = 0; i < 4; ++i) {
        EstiloItems[static_cast<size_t>(i)] = AddItem(Opcoes1, this, styleNames[i], LoadLangStr(sMenuIconesGrandes + i),
                                                      [this, i] { EstiloClick(i + 1); });
        EstiloItems[static_cast<size_t>(i)]->SetRadioItem(true);
        EstiloItems[static_cast<size_t>(i)]->SetGroupIndex(1);
    }
    AddSeparator(Opcoes1, this);
    Ordenar1 = AddItem(Opcoes1, this, "Ordenar1", LoadLangStr(sMenuOrdenar), [this] { Ordenar1Click(); });

    Ajuda1 = AddItem(root, this, "Ajuda1", LoadLangStr(sMenuAjuda));
    AjudadoMorvelan1 =
        AddItem(Ajuda1, this, "AjudadoMorvelan1", LoadLangStr(sMenuAjudaMorvelan), [this] { AjudadoMorvelan1Click(); });
    AjudadoMorvelan1->SetShortCut("F1");

    HistMenu = Make<THistMenu>(this, "HistMenu");
    HistMenu->SetMenuItem(Reabrir1);
    HistMenu->SetMaxHistory(10);
    HistMenu->SetBaseKey(HistoryBaseKey);
    HistMenu->OnClick = [this](TComponent*, const std::string& caption, int) { HistMenuClick(caption); };

    // The bar shows the menu; the items are drawn by the menu through the form's
    // messages whenever it draws them itself.
    MenuBar1 = Make<TMenuBar>(this, "MenuBar1");
    MenuBar1->SetParent(this);
    MenuBar1->OnMeasureItem = [this](TMenuItem* item, int& width, int& height) {
        if (!MenuPrincipal->OwnerDraw()) return false;
        TMeasureItemStruct m;
        m.Item = item;
        if (Perform(WM_MEASUREITEM, 0, reinterpret_cast<intptr_t>(&m)) == 0) return false;
        width = m.ItemWidth;
        height = m.ItemHeight;
        return true;
    };
    MenuBar1->OnDrawItem = [this](TMenuItem* item, TCanvas& canvas, const TRect& rect, TOwnerDrawState state) {
        if (!MenuPrincipal->OwnerDraw()) return false;
        TDrawItemStruct d;
        d.Item = item;
        d.ItemState = state;
        d.Canvas = &canvas;
        d.RcItem = rect;
        return Perform(WM_DRAWITEM, 0, reinterpret_cast<intptr_t>(&d)) != 0;
    };
    MenuBar1->SetItems(root);
}

void TFormPrincipal::CreateToolbars() {
    DockSuperior = Make<TToolDock>(this, "DockSuperior");
    DockSuperior->SetPosition(TDockPosition::dpTop);
    DockSuperior->SetParent(this);
    auto button = [this](TDockToolbar* bar, const char* name, const std::string& caption, const std::string& hint,
                         std::function<void()> click) {
        TSpeedButton* b = AddToolbarButton(*this, bar, name, caption, hint, 60);
        if (click) b->OnClick = [click](TObject*) { click(); };
        return b;
    };
    tbAcao = Make<TDockToolbar>(this, "tbAcao");
    tbAcao->SetCaption(LoadLangStr(621));
    tbAcao->SetHideWhenInactive(false);
    NovoBtn = button(tbAcao, "NovoBtn", LoadLangStr(sBtnNovo), LoadLangStr(sMenuNovo), [this] { Novo1Click(); });
    AbrirBtn = button(tbAcao, "AbrirBtn", LoadLangStr(620), LoadLangStr(sMenuAbrir), [this] { AbrirArquivo1Click(); });
    tbAcao->InsertControl(new TDockToolbarSep(this));
    AdicionarBtn = button(tbAcao, "AdicionarBtn", LoadLangStr(sBtnAdicionar), LoadLangStr(2), [this] { mnuAdicionar1Click(); });
    ExtrairBtn = button(tbAcao, "ExtrairBtn", LoadLangStr(sBtnExtrair), LoadLangStr(3), [this] { mnuExtrair1Click(); });
    tbAcao->Loaded();
    tbUtilitario = Make<TDockToolbar>(this, "tbUtilitario");
    tbUtilitario->SetCaption(LoadLangStr(622));
    tbUtilitario->SetHideWhenInactive(false);
    ExplorerBtn = button(tbUtilitario, "ExplorerBtn", LoadLangStr(sBtnExplorer), LoadLangStr(sMenuExplorer),
                         [this] { Explorer1Click(); });
    ExecutaveisBtn = button(tbUtilitario, "ExecutaveisBtn", StripChar(LoadLangStr(sMenuSfx), '&'), LoadLangStr(sMenuSfx), {});
    AntiVirusBtn =
        button(tbUtilitario, "AntiVirusBtn", StripChar(LoadLangStr(sMenuAntiVirus), '&'), LoadLangStr(sMenuAntiVirus), {});
    EmailBtn = button(tbUtilitario, "EmailBtn", StripChar(LoadLangStr(sMenuEmail), '&'), LoadLangStr(sMenuEmail), {});
    ScriptsBtn = button(tbUtilitario, "ScriptsBtn", LoadLangStr(4420), LoadLangStr(3050), [this] { ScriptsBtnClick(); });
    ProcurarBtn = button(tbUtilitario, "ProcurarBtn", StripChar(LoadLangStr(165), '&'), LoadLangStr(165),
                         [this] { ProcurarBtnClick(); });
    ConfigBtn = button(tbUtilitario, "ConfigBtn", LoadLangStr(4421), LoadLangStr(3200), [this] { ConfigBtnClick(); });
    tbUtilitario->Loaded();
    tbAcao->SetParent(DockSuperior);
    // The place the pane's copy of this bar takes too, and one where the bar fits in the
    // window as it opens, in every language: further right, the dock pushes it left until
    // the window is widened, and it then moves, and moves again when the pane is toggled.
    tbUtilitario->StoreDockPlace(0, 285);
    tbUtilitario->SetParent(DockSuperior);
}

void TFormPrincipal::CreateList() {
    ArquivosLv = Make<TDragListView>(this, "ArquivosLv");
    ArquivosLv->SetAlign(TAlign::alClient);
    ArquivosLv->SetParent(this);
    ArquivosLv->SetVirtualMode(true);
    ArquivosLv->SetMultiSelect(true);
    // The chosen rows stay in sight when the list has no focus (behind a question
    // about them, after a viewer that showed no window), in the inactive colours.
    ArquivosLv->SetHideSelection(false);
    ArquivosLv->SetExtendedStyles(LVX(lvxFullRowSelect) | LVX(lvxHeaderDragDrop));
    const TAlignment aligns[ArchiveColumnCount] = {
        TAlignment::taLeftJustify,  TAlignment::taLeftJustify,  TAlignment::taCenter,
        TAlignment::taRightJustify, TAlignment::taRightJustify, TAlignment::taRightJustify,
        TAlignment::taLeftJustify,  TAlignment::taCenter,       TAlignment::taCenter};
    for (int i = 0; i < ArchiveColumnCount; ++i) {
        TListColumn* c = ArquivosLv->Columns().Add();
        c->SetCaption(LoadLangStr(30 + i));
        c->SetWidth(i == 0 ? 200 : 80);
        c->SetAlignment(aligns[i]);
    }
    // First click on a header: the flag the sort runs with is clear, so the event
    // (which receives its inverse) sorts the rows ascending.
    ArquivosLv->SetAutoColumnSort(TAutoColumnSort::acsSortToggle);
    ArquivosLv->SetAutoSortAscending(false);
    // Before any sort is saved the rows read A to Z: the flag is the inverse of the
    // direction shown.
    ArquivosLv->SetCurrentSortAscending(false);
    ArquivosLv->SetAutoResort(false);
    ArquivosLv->SetShowSortArrows(true);
    ArquivosLv->SetReverseSortArrows(true);
    ArquivosLv->SaveSettings().SetAutoSave(true);
    ArquivosLv->SaveSettings().SetRegistryKey(ColumnsKey);
    ArquivosLv->SaveSettings().SetSaveColumnSizes(true);
    ArquivosLv->SaveSettings().SetSaveCurrentSort(true);
    // Without a saved sort the list would read its default direction as the flag,
    // which this window shows inverted (Z to A): the first start saves A to Z by name.
    if (!SavedSortExists()) ArquivosLv->SaveSettings().WriteSort(false, 0);
    ArquivosLv->ExtSaveSettings().SetSaveColumnOrder(true);
    ArquivosLv->SetSmallImages(GetSystemImageList(0));

    ArquivosLv->OnVMCacheHint = [this](TComponent*, TLVCacheHint& hint) {
        if (FList.RowCount() > 0) FList.FillRowCache(hint.From, hint.To);
    };
    ArquivosLv->OnVMGetItemInfo = [this](TComponent*, int item, int subItem, TLVVMMaskItems& mask, int& image,
                                         intptr_t&, uint32_t&, uint32_t&, int& indent, std::string& text) {
        if (FList.RowCount() == 0 || !FOpener) return;
        const TArcType type = FOpener->ArcType();
        // Cabinets and tar files keep no CRC of their members: the column stays empty
        // rather than show a zero or the tar header's own checksum.
        const bool noCrc = type == TArcType::atCab || type == TArcType::atTar;
        if (mask & (1 << lvifText))
            text = subItem == colCrc && noCrc ? std::string() : FList.CellText(item, subItem, type == TArcType::atCab);
        indent = 0;
        image = FList.ImageIndex(item);
    };
    ArquivosLv->OnSortFinished = [this](TComponent*, int column, bool ascending) {
        if (!FOpener) return; // the saved sort applied while the window is made
        try {
            FOpener->SortFinished(column, ascending);
        } catch (...) {
            // A sort that fails leaves the list as it was.
        }
    };
    // Rows chosen by a click, the keys or a range: the status bar shows their totals.
    ArquivosLv->OnVMStateChanged = [this](TComponent*, const TLVStateChange&) {
        if (FOpener) FOpener->DisplayTotals(true);
    };
    ArquivosLv->Loaded();
}

void TFormPrincipal::CreateStatusBar() {
    StatusBar1 = Make<TPanel>(this, "StatusBar1");
    StatusBar1->SetAlign(TAlign::alBottom);
    StatusBar1->SetHeight(20);
    StatusBar1->SetBevelOuter(TBevelCut::bvNone);
    StatusBar1->SetParent(this);
    StatusBar1->OnClick = [this](TObject*) { StatusBar1Click(); };
    int left = 0;
    std::vector<std::pair<TPanel*, TAlign>> aligns;
    auto panel = [this, &left, &aligns](const std::string& name, TAlign align, int width, TPanel*& frame) {
        frame = new TPanel(this);
        frame->SetName(name + "Frame");
        frame->SetBevelOuter(TBevelCut::bvLowered);
        // Panels aligned to the left keep the order of their places.
        frame->SetBounds(left, 0, width, 20);
        left += width;
        aligns.push_back({frame, align});
        frame->SetParent(StatusBar1);
        frame->OnClick = [this](TObject*) { StatusBar1Click(); };
        auto* label = new TLabel(this);
        label->SetName(name);
        label->SetBounds(4, 2, width > 8 ? width - 8 : 100, 16);
        label->SetAlign(TAlign::alClient);
        label->SetParent(frame);
        label->OnClick = [this](TObject*) { StatusBar1Click(); };
        return label;
    };
    const int widths[5] = {110, 130, 180, 180, 0};
    for (size_t i = 0; i < 5; ++i)
        StatusPanels[i] = panel("StatusPanel" + std::to_string(i), i == 4 ? TAlign::alClient : TAlign::alLeft,
                                widths[i], StatusFrames[i]);
    left = 0;
    StatusSimple = panel("StatusSimple", TAlign::alClient, 0, StatusSimpleFrame);
    StatusSimpleFrame->SetVisible(false);
    // Aligned once all are in place, so that they keep their order.
    for (auto& [frame, align] : aligns) frame->SetAlign(align);
}

void TFormPrincipal::CreateProgressWindow() {
    ProgressWindow = Make<TToolWindow>(this, "ProgressWindow");
    ProgressWindow->SetCaption(LoadLangStr(sProgressCaption));
    ProgressWindow->SetHideWhenInactive(false);
    ProgressWindow->Loaded();
    ProgressWindow->SetClientAreaSize(300, 114);
    auto label = [this](const char* name, int left, int top, int width) {
        auto* l = Make<TLabel>(this, name);
        l->SetBounds(left, top, width, 16);
        l->SetParent(ProgressWindow);
        return l;
    };
    // The folder and the file under way, each after its caption.
    label("ProgressFolderCaption", 6, 4, 60)->SetCaption(LoadLangStr(sProgressFolder));
    label("ProgressFileCaption", 6, 22, 60)->SetCaption(LoadLangStr(sProgressFile));
    ProgressFolderLbl = label("ProgressFolderLbl", 68, 4, 226);
    ProgressFileLbl = label("ProgressFileLbl", 68, 22, 226);
    ProgressMessageLbl = label("ProgressMessageLbl", 6, 40, 288);
    ProgressBar = Make<TProgressBar>(this, "ProgressBar");
    ProgressBar->SetBounds(6, 60, 288, 16);
    ProgressBar->SetRange(0, 100);
    ProgressBar->SetParent(ProgressWindow);
    CancelarBtn = Make<TButton>(this, "CancelarBtn");
    CancelarBtn->SetCaption(LoadLangStr(121));
    CancelarBtn->SetBounds(112, 84, 76, 24);
    CancelarBtn->OnClick = [this](TObject*) { CancelarBtnClick(); };
    CancelarBtn->SetParent(ProgressWindow);
    ProgressWindow->SetParent(this); // floating above the window
    ProgressWindow->SetVisible(false);
}

// Tool windows, the reopen list and the explorer pane as they were left. A saved
// state that cannot be read gives the designed layout and an empty history: the
// program still starts.
void TFormPrincipal::LoadSavedState() {
    try {
        platform::RegistryStore store;
        FHistory.Load(store);
    } catch (const std::exception& e) {
        FStartFailures.emplace_back(e.what());
    }
    RefreshReopenMenu();
    try {
        const platform::IniFile ini(platform::IniFilePath());
        ApplyExplorerSettings(ReadExplorerSettings(ini));
    } catch (const std::exception& e) {
        FStartFailures.emplace_back(e.what());
    }
    try {
        LoadToolWindowPositions(*this, platform::IniFilePath());
    } catch (const std::exception& e) {
        FStartFailures.emplace_back(e.what());
    }
    ProgressWindow->SetVisible(false);
}

void TFormPrincipal::RefreshReopenMenu() {
    while (HistMenu->EntryCount() > 0) delete HistMenu->Entry(HistMenu->EntryCount() - 1);
    HistMenu->SetItemCount(0);
    for (const TReopenItem& item : FHistory.Items()) HistMenu->AddItem(item.Caption, item.Tag);
    Reabrir1->SetEnabled(HistMenu->EntryCount() > 0);
    if (MenuBar1) MenuBar1->Rebuild();
}

TExplorerSettings TFormPrincipal::CurrentExplorerSettings() const {
    TExplorerSettings s;
    s.PaneShown = PanelExplorer->Visible();
    s.PaneHeight = PanelExplorer->Height();
    s.Style = FExplorerStyle;
    if (FExplorer) {
        s.TreeWidth = FExplorer->TreeWidth();
        s.TreeShown = FExplorer->TreeShown();
        s.Style = FExplorer->Estilo();
    }
    return s;
}

void TFormPrincipal::ApplyExplorerSettings(const TExplorerSettings& settings) {
    PanelExplorer->SetHeight(settings.PaneHeight);
    PanelExplorer->SetVisible(settings.PaneShown);
    Explorer1->SetChecked(settings.PaneShown);
    if (FExplorer) {
        FExplorer->SetEstilo(settings.Style);
        FExplorer->SetTreeWidth(settings.TreeWidth);
        FExplorer->SetTreeShown(settings.TreeShown);
        FExplorer->ShowExplorerPane(settings.PaneShown);
    }
    // A style outside 1..4 presses no view button.
    FExplorerStyle = settings.Style;
    for (int i = 0; i < 4; ++i) EstiloItems[static_cast<size_t>(i)]->SetChecked(settings.Style == i + 1);
}

// ---- options dialog and explorer pane -----------------------------------------------

void TFormPrincipal::CreateOptionsAndExplorer() {
    // The sounds follow the option read with the others.
    SetSoundsOption(FOptions.Sons);
    AddSeparator(Opcoes1, this);
    Configurar1 = AddItem(Opcoes1, this, "Configurar1", LoadLangStr(3200), [this] { ConfigBtnClick(); });
    MenuBar1->Rebuild();
    // The explorer pane in PanelExplorer, and what drops on the archive list do.
    FDrops = std::make_unique<TDropFiles>(*this, *FOpener, FOptions);
    FDrops->Operations = [this] { return FOperations.get(); };
    FExplorer = std::make_unique<TExplorerPane>(*this, *PanelExplorer, *DockSuperior,
                                                std::array<TDockToolbar*, 2>{tbAcao, tbUtilitario},
                                                static_cast<TDragListView&>(*ArquivosLv), *FOpener, *FDrops);
    FExplorer->OnArchiveChanged = [this] { RefreshReopenMenu(); };
}


// ---- the commands on the open archive, the letter keys and the verbs ----------------------

void TFormPrincipal::CreateCommands() {
    FCommands = std::make_unique<TMainCommands>(*this, *FOpener, FList, *FOperations, FOptions);
    FCommands->OpenOptions = [this](const std::string& page) {
        if (OptionsCommand) OptionsCommand(page);
    };
    FCommands->RunWizard = [this](const std::string& archive, const std::vector<std::string>& entries) {
        FParts.RunWizard(*this, archive, entries);
    };
    FCommands->RunScripts = [this] { FParts.RunScripts(*this, {}); };

    FCommandLine = std::make_unique<TCommandLine>(*this, *FOpener, *FOperations, FOptions, std::cerr);
    FCommandLine->ExtractDialog = FOperations->ExtractDialog;
    // AS and ASQ: the add dialog on the new archive's name with the items, which
    // writes the archive the user confirms there.
    FCommandLine->AddFiles = [this](const std::string& archive, const std::vector<std::string>& items) {
        RunAddCommand(*FAddCommand, archive, items);
    };
    FCommandLine->RunWizard = FCommands->RunWizard;
    FCommandLine->RunScripts = [this](const std::string& script) { FParts.RunScripts(*this, script); };
    FCommandLine->EntryNames = [this] {
        FOpener->List();
        std::vector<std::string> names;
        // the wizard's lists name files: folder rows are left out
        for (const TArchiveRow& row : FList.Rows())
            if (!row.Folder) names.push_back(row.StoredName());
        return names;
    };
    RunVerb = [this](const TStartDecision& d) { return FCommandLine->Run(d); };
    // The anti-virus question and the letter keys open the options on the programs'
    // page or the first one, and the search form.
    OptionsCommand = [this](const std::string& page) {
        ConfigBtnClick(page == VirusOptionsPage ? OptionsPageProgramas : OptionsPagePrincipal);
    };
    SearchCommand = [this] { ProcurarBtnClick(); };

    Scripts1 = new TMenuItem(this);
    Scripts1->SetName("Scripts1");
    Scripts1->SetCaption(LoadLangStr(3050));
    Acoes1->Add(Scripts1);
    const auto bind = [](auto* control, std::function<void()> click) {
        control->OnClick = [click](TObject*) { click(); };
    };
    bind(Visualizar1, [this] { ArquivosLvDblClick(); });
    bind(Excluir1, [this] { mnuExcluir1Click(); });
    bind(AntiVirus1, [this] { AntiVirusBtnClick(); });
    bind(AntiVirusBtn, [this] { AntiVirusBtnClick(); });
    bind(Email1, [this] { BtnEmailClick(); });
    bind(EmailBtn, [this] { BtnEmailClick(); });
    bind(Sfx1, [this] { ExecutaveisBtnClick(); });
    bind(ExecutaveisBtn, [this] { ExecutaveisBtnClick(); });
    bind(Scripts1, [this] { ScriptsBtnClick(); });
    ArquivosLv->OnDblClick = [this](TObject*) { ArquivosLvDblClick(); };
    ArquivosLv->OnKeyDown = [this](TComponent*, uint16_t& key, TShiftState shift) {
        if (key == 46 && shift == 0) {
            key = 0;
            mnuExcluir1Click();
        } else if ((key == 36 || key == 35) && shift == 0 && ArquivosLv->RowCount() > 0) {
            // Home and End go to the first and the last row (not to the row's ends).
            const int row = key == 36 ? 0 : ArquivosLv->RowCount() - 1;
            key = 0;
            ArquivosLv->ClearSelection();
            ArquivosLv->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ArquivosLv->MakeVisible(row);
        }
    };
    ArquivosLv->OnKeyPress = [this](TComponent*, char& key) { FormKeyPress(key); };
    OnKeyPress = [this](TComponent*, char& key) { FormKeyPress(key); };
    if (MenuBar1) MenuBar1->Rebuild();
}

// ---- ending -----------------------------------------------------------------------------

void TFormPrincipal::FormClose() {
    if (FClosed) return;
    FClosed = true;
    SetVisible(false);
    // A hidden command-line run leaves the saved layout as it is.
    if (FStart.Decision.Hidden) {
        if (Application && Application->MainForm() == this) Application->Terminate(FExitCode);
        return;
    }
    try {
        SaveToolWindowPositions(*this, platform::IniFilePath());
    } catch (const std::exception& e) {
        FShutdownFailures.emplace_back(e.what());
    }
    try {
        platform::IniFile ini(platform::IniFilePath());
        WriteExplorerSettings(ini, CurrentExplorerSettings());
    } catch (const std::exception& e) {
        FShutdownFailures.emplace_back(e.what());
    }
    if (Application && Application->MainForm() == this) Application->Terminate(FExitCode);
}

namespace {

// Removes the temporary files and folders (the ones ending in '/') of a run.
void RemoveTemporaryEntries(const std::vector<std::string>& temps) {
    // Every entry is tried, the newest first; what cannot go is told at the end.
    std::string failed;
    for (auto it = temps.rbegin(); it != temps.rend(); ++it) {
        const std::string entry = platform::Trim(*it);
        if (entry.empty()) continue;
        bool gone = true;
        try {
            if (entry.back() == '/')
                gone = platform::DeleteFolder(entry, true);
            else
                platform::RemoveFileIfExists(entry);
        } catch (const std::exception&) {
            gone = false;
        }
        if (!gone) failed += (failed.empty() ? "" : ", ") + entry;
    }
    if (!failed.empty()) throw std::runtime_error("cannot remove " + failed);
}

} // namespace

void TFormPrincipal::RemoveTemporaryFiles() {
    std::vector<std::string> temps;
    if (FOperations) temps.swap(FOperations->TempCleanupList);
    RemoveTemporaryEntries(temps);
}

void TFormPrincipal::FormDestroy() {
    if (FDestroyed) return;
    FDestroyed = true;
    // The controls outlive this part of the window: they ask nothing of it any more.
    ArquivosLv->OnVMGetItemInfo = nullptr;
    ArquivosLv->OnVMCacheHint = nullptr;
    ArquivosLv->OnSortFinished = nullptr;
    ArquivosLv->OnVMStateChanged = nullptr;
    HistMenu->OnClick = nullptr;
    FExplorer.reset();
    MenuBar1->OnMeasureItem = nullptr;
    MenuBar1->OnDrawItem = nullptr;
    OnShow = nullptr;
    OnClose = nullptr;
    OnCloseQuery = nullptr;
    CancelarBtn->OnClick = nullptr;
    // The temporary folders of this run go; the engines pump no more through the window.
    FAddCommand.reset();
    std::vector<std::string> temps;
    if (FOperations) {
        temps.swap(FOperations->TempCleanupList);
        FOperations->OnBusyChanged = nullptr;
    }
    SetEngineMessagePump({});
    TShutdownSteps steps;
    steps.RemoveTemporaryFiles = [temps] { RemoveTemporaryEntries(temps); };
    steps.DestroyVendorInstance = [this] {
        // The commands lean on the operations, and they on the opener's vendor instance
        // and lister.
        FCommandLine.reset();
        FCommands.reset();
        FOperations.reset();
        FOpener.reset();
    };
    steps.HideWindow = [this] { SetVisible(false); };
    steps.SaveReopenHistory = [this] {
        platform::RegistryStore store;
        FHistory.Save(store);
    };
    steps.WriteOptions = [this] {
        // Only a window that was shown writes its options: a hidden command-line run
        // leaves the user's settings as they are.
        if (FStart.Decision.Hidden) return;
        platform::IniFile ini(platform::IniFilePath());
        WriteOptions(ini, FOptions);
    };
    steps.FreeLists = [this] {
        FList.ClearList();
        SetFileIconIndexHook({});
    };
    steps.SetBusyCursor = [this](bool busy) { SetBusyCursor(busy); };
    auto more = ShutDownMainWindow(steps);
    FShutdownFailures.insert(FShutdownFailures.end(), more.begin(), more.end());
}

// ---- archive operations ------------------------------------------------------------------

void TFormPrincipal::CreateOperations() {
    FPrompts = FParts.Prompts();
    FOperations = std::make_unique<TArchiveOperations>(*this, *FOpener, FList, *FPrompts);
    FOperations->TempFolder = FOptions.PastaTemporaria;
    FOperations->ExtractDialog = FParts.ExtractDialog;
    FOperations->OnBusyChanged = [this](bool busy) { OperationBusyChanged(busy); };
    FAddCommand = std::make_unique<TAddCommand>(*this, *FOpener, *FOperations, FOptions);
    FAddCommand->AddDialog = FParts.AddDialog;
    FAddCommand->ArgumentCount = FStart.ArgumentCount;
    FAddCommand->OnArchiveUsed = [this](const std::string&) { RefreshReopenMenu(); };
    // The engines' long loops let the window's messages run, so that it repaints and
    // its Cancel button can be pressed.
    if (FParts.EnginePump)
        SetEngineMessagePump(FParts.EnginePump);
    else
        SetEngineMessagePump([this] { ProcessMessages(); });
    // Closing the window waits for the running operation (its Cancel ends it sooner).
    OnCloseQuery = [this](TComponent*, bool& canClose) {
        if (FOperations && FOperations->Busy()) canClose = false;
    };
}

// While an operation runs, nothing else starts: every menu item and button, the
// reopen menu, the explorer pane and the list's own commands (double click, keys)
// are held; only the progress window's Cancel acts. Afterwards each gets back the state it had.
} // namespace mv
