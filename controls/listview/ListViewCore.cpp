/*
 * The sorting list view's behaviour: a header click or Resort leads to SortItems, which reorders
 * non-owner-data items by a comparison that is either SmartCompare or OnSortItems, with the sign
 * applied, between the OnSortBegin and OnSortFinished events. FUpdateCount starts at 1, so every
 * Resort before Loaded is only marked pending. Loaded sets it to 0, loads the settings and sorts,
 * and from then on a sort waits for the outermost EndUpdate. Owner-drawn rows pass through the
 * OnDrawItem event, the default selection fill, the per-column cell drawing and the after-draw
 * event, in that order. Header items are drawn as a face, a caption and an optional sort-arrow
 * bitmap. The settings are saved from the destructor.
 */
#include "controls/listview/ListViewCore.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/Form.h"
#include "platform/ui/ImageList.h"

#include <algorithm>
#include <cstdlib>

namespace mv {
namespace {

// Every pixel of the s x s square is set to the button-face colour, so the glyph sits on the
// header's own background and not on stale bitmap contents.
void Fill(TBitmap& bitmap, int s) {
    bitmap.SetSize(0, 0);
    bitmap.SetSize(s, s);
    const TColor face = ColorToRGB(clBtnFace);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) bitmap.SetPixel(x, y, face);
}

} // namespace

void DrawDownArrow(TBitmap& bitmap, int s) {
    Fill(bitmap, s);
    DrawSortGlyph(bitmap.Canvas(), Rect(0, 0, s, s), false);
}

void DrawUpArrow(TBitmap& bitmap, int s) {
    Fill(bitmap, s);
    DrawSortGlyph(bitmap.Canvas(), Rect(0, 0, s, s), true);
}

// The 1 x 1 bitmap exists only to get a canvas with the font. Example: a text height of 17 gives
// 11, which is odd and becomes 12. A text height of 6 gives 0, which means no arrows.
int SortArrowSize(const TFont& font) {
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(font);
    int s = probe.Canvas().TextHeight("Wy") - 6;
    if (s <= 0) return 0;
    if (s % 2) ++s;
    return s;
}

// ---- TCustomListViewCore ----

TCustomListViewCore::TCustomListViewCore(TComponent* owner)
    : TListView(owner), FSaveSettings(std::make_unique<TLVCoreSaveSettings>()), FDateFormat(UserDateFormat()) {}

TCustomListViewCore::~TCustomListViewCore() {
    // The window goes now: the settings are saved while the columns still exist.
    BeginDestruction();
    // Exceptions are handed to the application's handler and never leave the destructor, because
    // an exception thrown out of a destructor would end the program.
    try {
        AutoSaveSettings();
    } catch (const std::exception& error) {
        if (Application) Application->HandleException(error);
    }
}

void TCustomListViewCore::SetStyle(TLVStyle value) {
    if (FStyle == value) return;
    FStyle = value;
    // Row owner drawing is switched on only for lvOwnerDrawFixed. Every other style turns it off.
    SetOwnerDraw(value == TLVStyle::lvOwnerDrawFixed);
}

void TCustomListViewCore::SetAutoColumnSort(TAutoColumnSort value) {
    if (FAutoColumnSort == value) return;
    FAutoColumnSort = value;
    // Turning on either sorting mode sorts at once. During an update, or before Loaded, it only
    // marks a re-sort as pending.
    if (value != TAutoColumnSort::acsNoSort) Resort();
}

void TCustomListViewCore::SetAutoSortStyle(TAutoSortStyle value) {
    if (FAutoSortStyle == value) return;
    FAutoSortStyle = value;
    Resort();
}

void TCustomListViewCore::SetAutoSortAscending(bool value) {
    if (FAutoSortAscending == value) return;
    FAutoSortAscending = value;
    // The current direction is reset to the new default without a re-sort or a header repaint, so
    // the new direction shows at the next sort.
    FCurrentSortAscending = value;
}

void TCustomListViewCore::SetCurrentSortAscending(bool value) {
    if (FCurrentSortAscending == value) return;
    FCurrentSortAscending = value;
    InvalidateColumnHeader(FCurrentSortColumn);
}

void TCustomListViewCore::SetCurrentSortColumn(int column) {
    if (FCurrentSortColumn == column) return;
    const int previous = FCurrentSortColumn;
    FCurrentSortColumn = column;
    // The old and new header items are repainted only when arrows are shown.
    // InvalidateColumnHeader ignores -1 and columns past the end.
    if (FShowSortArrows) {
        InvalidateColumnHeader(previous);
        InvalidateColumnHeader(column);
    }
}

// There is no early return for an unchanged value, so calling this again rebuilds the arrow
// bitmaps, for example at the current font's size. With arrows off, the header stays owner-drawn
// only while OnDrawHeader is set.
void TCustomListViewCore::SetShowSortArrows(bool value) {
    FShowSortArrows = value;
    FUpArrow.reset();
    FDownArrow.reset();
    if (value) {
        FUpArrow = std::make_unique<TBitmap>();
        FDownArrow = std::make_unique<TBitmap>();
        CreateSortBitmaps();
        SetHeaderOwnerDrawOn(true);
    } else
        SetHeaderOwnerDrawOn(static_cast<bool>(FOnDrawHeader));
    Invalidate();
}

void TCustomListViewCore::SetReverseSortArrows(bool value) {
    if (FReverseSortArrows == value) return;
    FReverseSortArrows = value;
    // Arrow bitmaps exist only while arrows are shown, which is why they are rebuilt only in that
    // case.
    if (FShowSortArrows) {
        CreateSortBitmaps();
        InvalidateColumnHeader(FCurrentSortColumn);
    }
}

void TCustomListViewCore::SetOnDrawHeader(TLVHDrawItemEvent handler) {
    FOnDrawHeader = std::move(handler);
    SetHeaderOwnerDrawOn(static_cast<bool>(FOnDrawHeader) || FShowSortArrows);
}

void TCustomListViewCore::SetHeaderOwnerDrawOn(bool on) {
    SetHeaderOwnerDraw(on);
}

void TCustomListViewCore::CreateSortBitmaps() {
    if (!FUpArrow || !FDownArrow) return;
    const int s = SortArrowSize(Font());
    if (s <= 0) {
        FUpArrow->SetSize(0, 0);
        FDownArrow->SetSize(0, 0);
        return;
    }
    // When reversed, the bitmaps swap drawings. Since CurrentArrow picks UpArrow for ascending, an
    // ascending sort then shows the downward triangle.
    if (FReverseSortArrows) {
        DrawUpArrow(*FDownArrow, s);
        DrawDownArrow(*FUpArrow, s);
    } else {
        DrawDownArrow(*FDownArrow, s);
        DrawUpArrow(*FUpArrow, s);
    }
}

void TCustomListViewCore::ApplyBackgroundColor() {
    ApplyColor();
}

// ---- Sorting ----

void TCustomListViewCore::ColumnClick(int column) {
    // In toggle mode, a second click on the sort column flips the direction, and a click on
    // another column starts at AutoSortAscending. In acsSort mode the direction is kept.
    if (FAutoColumnSort == TAutoColumnSort::acsSortToggle) {
        if (column == FCurrentSortColumn)
            FCurrentSortAscending = !FCurrentSortAscending;
        else
            FCurrentSortAscending = FAutoSortAscending;
    }
    // The event gets null for a column index past the last column, and in that case no sort runs.
    if (OnColumnClick) OnColumnClick(this, column < Columns().Count() ? Columns()[column] : nullptr);
    if (FAutoColumnSort != TAutoColumnSort::acsNoSort && column < Columns().Count())
        SortItems(column, FCurrentSortAscending);
    // SortItems has already set the column when it ran. This call covers clicks that did not sort,
    // so the arrow still moves to the clicked column.
    SetCurrentSortColumn(column);
}

void TCustomListViewCore::SortItems(int column, bool ascending) {
    // Clearing the pending flag first means a Resort marked earlier is satisfied by this sort.
    FResortPending = false;
    SetCurrentSortColumn(column);
    DoSortBegin(column, !ascending);
    const int sign = ascending ? 1 : -1;
    // Column 0 maps to sub-item -1, the caption. Column 2 maps to SubItems[1].
    const int subItem = column - 1;
    // Owner data holds no items: the owner sorts its rows in OnSortFinished.
    if (!OwnerData() && Items().Count() > 1) {
        auto& items = Items();
        // Whether the owner's comparison is used is decided once for the whole sort.
        const bool own = static_cast<bool>(OnSortItems);
        const std::vector<int> order = SafeMergeSortOrder(items.Count(), [&](int a, int b) {
            int result = 0;
            if (own) {
                DoSortItems(items[a], items[b], subItem, result);
            } else
                result = SmartCompare(items[a], items[b], subItem);
            // The sign turns an ascending result into the descending one. Example: item a compares
            // greater (1); when descending, this returns -1, so a is placed before b.
            return result * sign;
        });
        items.Reorder(order);
    }
    // This is reached for owner data and for lists of fewer than two items too, so the owner
    // always gets the chance to sort its own rows.
    DoSortFinished(column, !ascending);
}

int TCustomListViewCore::SmartCompare(TListItem* item1, TListItem* item2, int subItemIndex) {
    if (!item1 || !item2) return 0;
    auto textOf = [&](TListItem* item) -> std::string {
        if (subItemIndex < 0) return item->Caption();
        const auto& subs = item->SubItems();
        // A missing sub-item compares as an empty text.
        return static_cast<size_t>(subItemIndex) < subs.size() ? subs[static_cast<size_t>(subItemIndex)]
                                                               : std::string();
    };
    return SmartCompareTexts(textOf(item1), textOf(item2), FAutoSortStyle, FDateFormat);
}

void TCustomListViewCore::DoSortBegin(int column, bool ascending) {
    if (OnSortBegin) OnSortBegin(this, column, ascending);
}

void TCustomListViewCore::DoSortFinished(int column, bool ascending) {
    if (OnSortFinished) OnSortFinished(this, column, ascending);
}

void TCustomListViewCore::DoSortItems(TListItem* item1, TListItem* item2, int sortColumn, int& compResult) {
    if (OnSortItems) OnSortItems(this, item1, item2, sortColumn, compResult);
}

void TCustomListViewCore::SortByColumn(int column, bool ascending) {
    // The flag stored is the direction the sort runs with.
    if (FAutoColumnSort == TAutoColumnSort::acsSortToggle) FCurrentSortAscending = ascending;
    InvalidateColumnHeader(column);
    SortItems(column, ascending);
}

void TCustomListViewCore::Resort() {
    // The flag is set before the check, so a sort refused during an update is remembered and run
    // by EndUpdate.
    FResortPending = true;
    // An owner comparison makes the list sortable even with auto sort off or no valid sort column.
    const bool sortable = (FAutoColumnSort != TAutoColumnSort::acsNoSort && FCurrentSortColumn >= 0 &&
                           FCurrentSortColumn < Columns().Count()) ||
                          static_cast<bool>(OnSortItems);
    if (sortable && FUpdateCount <= 0) SortItems(FCurrentSortColumn, FCurrentSortAscending);
}

void TCustomListViewCore::BeginUpdate() {
    Items().BeginUpdate();
    ++FUpdateCount;
}

void TCustomListViewCore::EndUpdate() {
    // The count is clamped at zero, so an extra EndUpdate cannot push it negative and block later
    // sorts.
    FUpdateCount = std::max(0, FUpdateCount - 1);
    // The pending sort runs while the items' own update is still held, before Items().EndUpdate
    // releases it.
    if (FUpdateCount == 0 && FResortPending) Resort();
    Items().EndUpdate();
}

void TCustomListViewCore::ResizeColumns(bool toHeader) {
    BeginUpdate();
    // -1 and -2 are the list view's automatic widths: the contents alone, or the contents and the
    // title.
    for (int i = 0; i < Columns().Count(); ++i) Columns()[i]->SetWidth(toHeader ? -2 : -1);
    EndUpdate();
}

void TCustomListViewCore::ItemInserted(TListItem* item) {
    if (OnInsert) OnInsert(this, item);
    // Each insertion asks for a re-sort. Inside BeginUpdate/EndUpdate a batch of inserts costs
    // only one sort.
    if (FAutoResort) Resort();
}

void TCustomListViewCore::InvalidateColumnHeader(int column) {
    if (column < 0 || column >= Columns().Count()) return;
    TRect r = HeaderItemRect(column);
    // The rectangle is shrunk by the 2-pixel edge that DrawHeaderFace draws, so only the contents
    // are repainted.
    r = Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
    InvalidateHeaderRect(r);
}

int TCustomListViewCore::GetColumnDisplayPos(int index) {
    // Here, display positions equal column indices. The extended view overrides this to follow the
    // dragged column order.
    return index;
}

TListColumn* TCustomListViewCore::GetColumnAtDisplayPos(int pos) {
    return pos >= 0 && pos < Columns().Count() ? Columns()[pos] : nullptr;
}

std::string TCustomListViewCore::GetSubItemText(int index, int subItem) {
    // In owner data, cells are addressed by column, so the caption (-1) is column 0.
    if (OwnerData()) return CellText(index, subItem + 1);
    TListItem* item = Items().Item(index);
    if (!item) return {};
    if (subItem < 0) return item->Caption();
    const auto& subs = item->SubItems();
    return static_cast<size_t>(subItem) < subs.size() ? subs[static_cast<size_t>(subItem)] : std::string();
}

// ---- Life cycle and saved settings ----

void TCustomListViewCore::Loaded() {
    ApplyBackgroundColor();
    // This ends the update state the member initializer starts in, so the Resort calls below and
    // in LoadSettings can run.
    FUpdateCount = 0;
    const bool loaded = AutoLoadSettings();
    // Without loaded settings, or without a saved sort, the list sorts by its first column. With
    // no columns the sort column stays as it is, and only an owner comparison can sort.
    if (!loaded || !FSaveSettings->SaveCurrentSort()) {
        if (Columns().Count() > 0) FCurrentSortColumn = 0;
        Resort();
    }
    // Header owner drawing is set again here because the handler or the arrows may have been set
    // before the control was set up.
    SetHeaderOwnerDrawOn(static_cast<bool>(FOnDrawHeader) || FShowSortArrows);
}

void TCustomListViewCore::AutoSaveSettings() {
    if (FSaveSettings->AutoSave()) StoreSettings();
}

bool TCustomListViewCore::StoreSettings() {
    const int n = Columns().Count();
    if (FSaveSettings->SaveColumnSizes() && n > 0) {
        std::vector<int> widths;
        // Widths are written in column index order.
        for (int i = 0; i < n; ++i) widths.push_back(Columns()[i]->Width());
        FSaveSettings->WriteSizes(widths);
    }
    if (FSaveSettings->SaveCurrentSort() && n > 0) FSaveSettings->WriteSort(FCurrentSortAscending, FCurrentSortColumn);
    return true;
}

bool TCustomListViewCore::AutoLoadSettings() {
    return FSaveSettings->AutoSave() ? LoadSettings() : false;
}

bool TCustomListViewCore::LoadSettings() {
    const int n = Columns().Count();
    if (FSaveSettings->SaveColumnSizes() && n > 0) {
        std::vector<int> widths;
        for (int p = 0; p < n; ++p) widths.push_back(GetColumnAtDisplayPos(p)->Width());
        // The current widths serve as what ReadSizes starts from. A first entry of -1 afterwards
        // leaves every width as it is.
        FSaveSettings->ReadSizes(widths);
        if (widths[0] != -1)
            for (int p = 0; p < n; ++p) GetColumnAtDisplayPos(p)->SetWidth(widths[static_cast<size_t>(p)]);
    }
    if (FSaveSettings->SaveCurrentSort()) {
        bool ascending = true;
        int column = 0;
        FSaveSettings->ReadSort(ascending, column);
        // The saved column is clamped into the present columns. Example: a saved 7 with 5 columns
        // becomes 4, and with no columns it becomes 0.
        if (column >= n) column = n - 1;
        if (column < 0) column = 0;
        // The bracket keeps the direction and column setters and Resort from sorting separately.
        // EndUpdate runs the one pending sort.
        BeginUpdate();
        try {
            SetCurrentSortAscending(ascending);
            SetCurrentSortColumn(column);
            Resort();
        } catch (...) {
            // EndUpdate also runs on an exception, so the update count is not left raised and
            // later sorts are not blocked.
            EndUpdate();
            throw;
        }
        EndUpdate();
    }
    return true;
}

void TCustomListViewCore::DividerDblClick(int column) {
    if (column < Columns().Count()) Columns()[column]->SetWidth(Columns()[column]->Width());
}

void TCustomListViewCore::EditCanceled(int index) {
    TListView::EditCanceled(index);
    // The event fires only when the index names a standard item.
    if (TListItem* item = Items().Item(index)) DoEditCanceled(item);
}

void TCustomListViewCore::DoEditCanceled(TListItem* item) {
    if (OnEditCanceled) OnEditCanceled(this, item);
}

// ---- Owner drawing ----

void TCustomListViewCore::MeasureItem(int& height) {
    // The height of "Wy", or the small images' height when they are taller.
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(Font());
    const int h = probe.Canvas().TextHeight("Wy");
    const int image = SmallImages() ? SmallImages()->Height() : 0;
    // Example: with "Wy" 15 pixels high and images of 16, the row is 16. With images of 12, the
    // row is 16, the text height plus 1.
    height = h < image ? image : h + 1;
    DoMeasureItem(height);
}

void TCustomListViewCore::DoMeasureItem(int& height) {
    if (OnMeasureItem) OnMeasureItem(this, height);
}

void TCustomListViewCore::DrawItem(TCanvas& canvas, int index, const TRect& rect, TOwnerDrawState state) {
    // Brush and font colours are reset for every row, so colours left by the previous row's
    // drawing do not carry over.
    canvas.SetBrushColor(clWindow);
    canvas.SetBrushStyle(TBrushStyle::bsSolid);
    canvas.Font().SetColor(clWindowText);
    ProcessDrawItem(canvas, index, rect, false, state);
}

void TCustomListViewCore::DoDrawItem(TCanvas& canvas, int index, const TRect& rect, TOwnerDrawState state,
                                     bool& defaultDrawing, bool& fullRowSelect) {
    if (OnDrawItem) OnDrawItem(this, canvas, index, rect, state, defaultDrawing, fullRowSelect);
}

void TCustomListViewCore::ProcessDrawItem(TCanvas& canvas, int index, const TRect& rect, bool fullRowSelect,
                                          TOwnerDrawState state) {
    // Default drawing starts off only when a handler exists. The handler can turn it back on to
    // get the default drawing after its own.
    bool defaultDrawing = !OnDrawItem;
    DoDrawItem(canvas, index, rect, state, defaultDrawing, fullRowSelect);
    if (!defaultDrawing) return;
    canvas.FillRect(rect);
    if (index < 0) return;
    const bool focused = Focused();
    TRect selection = rect;
    const bool selected = (state & odSelected) && (!HideSelection() || focused);
    if (selected || ((state & odFocused) && focused)) {
        // The selection starts after the image. Example: with rect.Left 0 and 16-pixel images it
        // starts at 18. Without full-row select it ends at the caption width plus 8, but no
        // further than the first column's right edge: a 40-pixel caption in a 100-pixel column
        // gives 18..66.
        selection.Left = rect.Left + LVCellMargin - LVImageMargin;
        if (SmallImages()) selection.Left += SmallImages()->Width();
        if (!fullRowSelect) {
            const int firstWidth = Columns().Count() > 0 ? GetColumnAtDisplayPos(0)->Width() : 0;
            selection.Right = std::min(selection.Left + canvas.TextWidth(GetSubItemText(index, -1)) + 8,
                                       rect.Left + firstWidth);
        }
    }
    if (selected) {
        // When the control is not focused, the selection shows in button face, and only if
        // HideSelection is off.
        canvas.SetBrushColor(focused ? clHighlight : clBtnFace);
        canvas.FillRect(selection);
    }
    DefaultDrawItem(canvas, index, rect, fullRowSelect, state);
    // The focus rectangle is drawn after the texts so they do not cover it.
    if ((state & odFocused) && focused) canvas.DrawFocusRect(selection);
    DoAfterDefaultDrawItem(canvas, index, rect, state);
}

void TCustomListViewCore::DoAfterDefaultDrawItem(TCanvas& canvas, int index, const TRect& rect,
                                                 TOwnerDrawState state) {
    if (OnAfterDefaultDrawItem) OnAfterDefaultDrawItem(this, canvas, index, rect, state);
}

void TCustomListViewCore::DefaultDrawItem(TCanvas& canvas, int index, const TRect& rect, bool fullRowSelect,
                                          TOwnerDrawState state) {
    TListItem* item = Items().Item(index);
    if (!item || Columns().Count() == 0) return;
    const bool focused = Focused();
    auto selectedColours = [&] {
        if (!(state & odSelected)) return;
        if (focused) {
            canvas.SetBrushColor(clHighlight);
            canvas.Font().SetColor(clHighlightText);
        } else if (!HideSelection()) {
            canvas.SetBrushColor(clBtnFace);
            canvas.Font().SetColor(clBtnText);
        }
    };
    selectedColours();
    // A clear brush keeps the cell texts from painting over the selection fill drawn before.
    canvas.SetBrushStyle(TBrushStyle::bsClear);
    TRect cell = rect;
    // The first cell stops 2 pixels short of the column edge.
    cell.Right = rect.Left + GetColumnAtDisplayPos(0)->Width() - 2;
    if (TImageList* images = SmallImages()) {
        const int y = rect.Top + (rect.Height() - images->Height()) / 2;
        images->Draw(canvas, cell.Left + LVImageMargin, y, item->ImageIndex(),
                     focused && (state & odSelected) ? TDrawingStyle::dsSelected : TDrawingStyle::dsTransparent,
                     TImageType::itImage);
        if (item->OverlayIndex() >= 0 && item->OverlayIndex() <= 3)
            images->DrawOverlay(canvas, cell.Left + LVImageMargin, y, item->ImageIndex(), item->OverlayIndex());
        cell.Left += images->Width();
    }
    DefaultDrawSubItem(canvas, index, -1, state, cell);
    int right = rect.Left + GetColumnAtDisplayPos(0)->Width();
    // Columns are drawn in display order. Without full-row select the colours go back to window
    // colours, so only the first column looks selected.
    for (int p = 1; p < Columns().Count(); ++p) {
        const int width = GetColumnAtDisplayPos(p)->Width();
        const TRect next = Rect(right + LVCellMargin, rect.Top, right + width, rect.Bottom);
        right += width;
        if (!fullRowSelect) {
            canvas.SetBrushColor(clWindow);
            canvas.Font().SetColor(clWindowText);
        }
        // Column p shows sub-item p - 1, and only when the item has that many sub-items. Example:
        // a first column of 100 and a second of 80 give the rectangle 100..180, and
        // DefaultDrawSubItem's margins narrow the text to 104..176.
        if (static_cast<int>(item->SubItems().size()) >= p)
            DefaultDrawSubItem(canvas, index, p - 1, state, Rect(next.Left - LVCellMargin, next.Top, next.Right, next.Bottom));
    }
}

bool TCustomListViewCore::DoDrawSubItem(TCanvas& canvas, int index, int subItem, const TRect& rect,
                                        TOwnerDrawState state) {
    bool defaultDrawing = !OnDrawSubItem;
    if (OnDrawSubItem) OnDrawSubItem(this, canvas, index, subItem, rect, state, defaultDrawing);
    // True means the default drawing should follow.
    return defaultDrawing;
}

void TCustomListViewCore::DefaultDrawSubItem(TCanvas& canvas, int index, int subItem, TOwnerDrawState state,
                                             TRect rect) {
    if (!DoDrawSubItem(canvas, index, subItem, rect, state)) return;
    // Sub-items get a margin on both sides. The caption gets one only on the left, because its
    // cell already ends 2 pixels short.
    if (subItem >= 0) {
        rect.Left += LVCellMargin;
        rect.Right -= LVCellMargin;
    } else
        rect.Left += LVCellMargin;
    TListColumn* column = GetColumnAtDisplayPos(subItem + 1);
    DrawCellText(canvas, GetSubItemText(index, subItem), rect,
                 column ? column->Alignment() : TAlignment::taLeftJustify);
}

void TCustomListViewCore::DrawCellText(TCanvas& canvas, const std::string& text, TRect rect, TAlignment alignment) {
    // The text is a single line, vertically centred, with an ellipsis when cut and "&" shown as
    // itself. Without a right or centre flag it is left-aligned.
    uint32_t format = DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
    if (alignment == TAlignment::taRightJustify) format |= DT_RIGHT;
    if (alignment == TAlignment::taCenter) format |= DT_CENTER;
    canvas.SetBrushStyle(TBrushStyle::bsClear);
    DrawText(canvas, text, rect, format);
}

// ---- Owner-drawn header ----

void TCustomListViewCore::DrawHeaderItem(TCanvas& canvas, int column, const TRect& rect, bool pressed) {
    ProcessDrawHeader(canvas, column, rect, pressed);
}

void TCustomListViewCore::ProcessDrawHeader(TCanvas& canvas, int index, const TRect& rect, bool selected) {
    canvas.Font().Assign(Font());
    canvas.SetBrushStyle(TBrushStyle::bsClear);
    canvas.SetBrushColor(clBtnFace);
    // The handler gets a copy it may change, and the default drawing then uses the changed
    // rectangle.
    TRect r = rect;
    if (DoDrawHeader(canvas, index, r, selected)) DefaultDrawHeader(canvas, index, r, selected);
}

bool TCustomListViewCore::DoDrawHeader(TCanvas& canvas, int index, TRect& rect, bool selected) {
    bool defaultDrawing = !FOnDrawHeader;
    if (FOnDrawHeader) FOnDrawHeader(this, canvas, index, rect, selected, defaultDrawing);
    return defaultDrawing;
}

TRect TCustomListViewCore::DrawHeaderFace(TCanvas& canvas, const TRect& rect, bool pressed) {
    // The button face with its raised (or, pressed, flat shadow) edge.
    canvas.SetBrushStyle(TBrushStyle::bsSolid);
    canvas.SetBrushColor(clBtnFace);
    TRect edge = rect;
    canvas.FillRect(edge);
    // A pressed item gets a flat shadow frame and contents moved 1 pixel down and right. Otherwise
    // it gets a raised edge.
    if (pressed) {
        canvas.SetBrushColor(clBtnShadow);
        canvas.FrameRect(edge);
    } else
        DrawEdge(canvas, edge, EDGE_RAISED, BF_RECT);
    TRect r = Rect(rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2);
    if (pressed) {
        r.Left += 1;
        r.Top += 1;
    }
    canvas.SetBrushStyle(TBrushStyle::bsClear);
    return r;
}

const TBitmap* TCustomListViewCore::CurrentArrow() const {
    return FCurrentSortAscending ? FUpArrow.get() : FDownArrow.get();
}

void TCustomListViewCore::DefaultDrawHeader(TCanvas& canvas, int index, const TRect& rect, bool selected) {
    const TRect r = DrawHeaderFace(canvas, rect, selected);
    // The face is drawn even for an index with no column, and then nothing more is drawn.
    if (index < 0 || index >= Columns().Count()) return;
    TListColumn* column = Columns()[index];
    const TAlignment alignment = column->Alignment();
    TRect t = r;
    if (alignment == TAlignment::taLeftJustify) t.Left += 4;
    if (alignment == TAlignment::taRightJustify) t.Right -= 4;
    const TBitmap* arrow = CurrentArrow();
    // The arrow is shown only for the current sort column, with arrows on, auto sort on and a
    // non-empty bitmap.
    const bool withArrow = FShowSortArrows && index == FCurrentSortColumn &&
                           FAutoColumnSort != TAutoColumnSort::acsNoSort && arrow && !arrow->Empty();
    canvas.Font().SetColor(clBtnText);
    if (!withArrow) {
        if (selected) t = Rect(t.Left + 1, t.Top + 1, t.Right + 1, t.Bottom + 1);
        DrawCellText(canvas, column->Caption(), t, alignment);
        return;
    }
    // Room for the arrow and its gap is taken from the side opposite the alignment. Example: with
    // r 0..120, left-aligned, and a 12-pixel arrow, t becomes 4..100. A 50-pixel caption is placed
    // at 4..54 and the arrow at 62, which is drawn since 74 <= 120.
    const int room = arrow->Width() + 8;
    if (alignment == TAlignment::taRightJustify)
        t.Left = std::min(t.Left + room, t.Right);
    else
        t.Right = std::max(t.Right - room, t.Left);
    TRect measured = t;
    DrawText(canvas, column->Caption(), measured, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    const int width = std::min(measured.Width(), t.Width());
    TRect placed = t;
    if (alignment == TAlignment::taRightJustify)
        placed.Left = t.Right - width;
    else if (alignment == TAlignment::taCenter)
        placed.Left = t.Left + (t.Width() - width) / 2;
    placed.Right = placed.Left + width;
    placed.Left = std::max(placed.Left, r.Left);
    placed.Right = std::min(placed.Right, r.Right);
    if (selected) placed = Rect(placed.Left + 1, placed.Top + 1, placed.Right + 1, placed.Bottom + 1);
    DrawCellText(canvas, column->Caption(), placed, alignment);
    const int y = r.Top + (r.Height() - arrow->Height()) / 2;
    // For a right-aligned title the arrow goes to its left. Example: with r 0..120, the caption is
    // at 66..116 and the arrow at 46. An arrow that would cross r's edge is left out.
    if (alignment == TAlignment::taRightJustify) {
        const int x = placed.Left - 8 - arrow->Width();
        if (x >= r.Left) canvas.Draw(x, y, *arrow);
    } else {
        const int x = placed.Right + 8;
        if (x + arrow->Width() <= r.Right) canvas.Draw(x, y, *arrow);
    }
}

} // namespace mv
