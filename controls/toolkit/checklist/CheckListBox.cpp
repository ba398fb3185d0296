/*
 * Draws the check images once and implements a list control that shows a check cell in front of
 * each item's text. The items, their check states, the current item and the selection live in
 * FModel; the control lays them out in rows or in fixed-width columns and keeps its scroll bars
 * and top index in step through UpdateScroll. It tracks the widest item as the model reports
 * additions, removals and clears, so horizontal scrolling follows the content. Mouse and key input
 * become selection changes through SelectFrom. Paint copies each item's cell out of the shared
 * image grid and then draws the text or hands it to OnDrawItem.
 */
#include "controls/toolkit/checklist/CheckListBox.h"

#include "controls/toolkit/checklist/BitmapDrawing.h"
#include "controls/toolkit/files/SmallUtils.h"
#include "platform/ui/Drawing.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// Fills the whole image grid before any drawing, so the parts of a cell left unpainted can be
// dropped when the cell is copied, and the check-mark glyph can tell its drawn pixels from the
// background.
constexpr TColor CheckImagesKey = clFuchsia;

// Draws one cell of the check images.
void DrawCheckCell(TCanvas& canvas, int cellX, int cellY, TCheckKind kind, TCheckBoxState state,
                   bool enabled) {
    // The frame-control box is 13 by 13, centred across the cell and aligned to its top.
    const TRect cell = Bounds(cellX, cellY, CheckCellWidth, CheckCellHeight);
    TRect box = Bounds(cellX + (CheckCellWidth - 13) / 2, cellY, 13, 13);
    // Grayed also counts as checked, so a grayed item draws its check or dot as well as its grayed
    // look.
    const bool checked = state != TCheckBoxState::cbUnchecked;
    const bool grayed = state == TCheckBoxState::cbGrayed;
    switch (kind) {
    case TCheckKind::ckCheckBoxes:
        // A grayed check box is drawn as a three-state button with the checked flag; disabled adds
        // the inactive look to any state.
        DrawFrameControl(canvas, box, DFC_BUTTON,
                         (grayed ? DFCS_BUTTON3STATE : DFCS_BUTTONCHECK) | (checked ? DFCS_CHECKED : 0) |
                             (enabled ? 0 : DFCS_INACTIVE));
        break;
    case TCheckKind::ckRadioButtons:
        // A grayed radio item shows its dot in the shadow colour on the face.
        DrawFrameControl(canvas, box, DFC_BUTTON,
                         DFCS_BUTTONRADIO | (checked ? DFCS_CHECKED : 0) |
                             (enabled && !grayed ? 0 : DFCS_INACTIVE));
        break;
    case TCheckKind::ckCheckMarks: {
        // An unchecked check-mark cell is left in the key colour, so nothing of it shows when
        // copied.
        if (!checked) break;
        const TColor keep = canvas.Font().Color();
        TRect mark = cell;
        // The mark alone: enabled black, grayed in the shadow colour, disabled grey.
        TBitmap glyph;
        // The menu check is drawn into its own keyed bitmap so that only its black pixels are
        // carried over, recoloured, into the grid.
        glyph.SetSize(CheckCellWidth, CheckCellHeight);
        glyph.Canvas().SetBrushColor(CheckImagesKey);
        glyph.Canvas().FillRect(Rect(0, 0, CheckCellWidth, CheckCellHeight));
        TRect glyphRect = Rect(0, 0, CheckCellWidth, CheckCellHeight);
        DrawFrameControl(glyph.Canvas(), glyphRect, DFC_MENU, DFCS_MENUCHECK);
        // Enabled: black, or the shadow colour when grayed; disabled: grey text colour, or silver
        // when grayed.
        const TColor color = !enabled ? (grayed ? clSilver : clGrayText) : grayed ? clBtnShadow : clBlack;
        for (int y = 0; y < CheckCellHeight; ++y)
            for (int x = 0; x < CheckCellWidth; ++x)
                if (glyph.Pixel(x, y) == clBlack)
                    canvas.SetPixel(mark.Left + x, mark.Top + y, ColorToRGB(color));
        canvas.Font().SetColor(keep);
        break;
    }
    }
}

} // namespace

// Built on the first call and kept for the program's life as a function-local static. Row is the
// check kind; column modulo 3 is the state, and columns 0 to 2 are enabled while 3 to 5 are
// disabled, e.g. column 4 is state 1 drawn disabled.
const TBitmap& CheckImages() {
    static const std::unique_ptr<TBitmap> images = [] {
        auto b = std::make_unique<TBitmap>();
        b->SetSize(CheckCellWidth * CheckImageColumns, CheckCellHeight * CheckImageRows);
        TCanvas& canvas = b->Canvas();
        canvas.SetBrushColor(CheckImagesKey);
        canvas.FillRect(Rect(0, 0, b->Width(), b->Height()));
        for (int kind = 0; kind < 3; ++kind)
            for (int column = 0; column < 6; ++column)
                DrawCheckCell(canvas, column * CheckCellWidth, kind * CheckCellHeight,
                              static_cast<TCheckKind>(kind), static_cast<TCheckBoxState>(column % 3),
                              column < 3);
        // Marks the grid transparent so copies of a cell leave the control's background where the
        // key colour is.
        b->SetTransparent(true);
        return b;
    }();
    return *images;
}

// Wires the model's notifications to the control's layout state and the ini link's save and load
// to the model's check states.
TMvCheckListBox::TMvCheckListBox(TComponent* owner) : TCustomControl(owner) {
    SetBounds(Left(), Top(), 121, 97);
    SetColor(clWindow);
    // A stale widest item is measured again before the scroll bars are set, so the extent is right
    // when the list is next laid out.
    FModel.OnInvalidate = [this](int) {
        if (FWidestStale) RecalcWidest();
        UpdateScroll();
        Invalidate();
    };
    // The widest item is followed as items come and go: an added one may widen it, and
    // only the removal of the widest one measures every item again.
    FModel.OnItemAdded = [this](int index) {
        // The widest item is tracked only in single-column auto-scroll mode, and not while stale,
        // since a full measure is pending then.
        if (!FAutoScroll || FColumns > 0 || FWidestStale) return;
        const int w = GetItemWidth(index);
        if (w > FWidest) {
            FWidest = w;
            FHorizontalExtent = w;
        }
    };
    // Removing an item at least as wide as the widest may narrow the list; only a full measure can
    // tell, so it is deferred to the next invalidate.
    FModel.OnItemRemoving = [this](int index) {
        if (FAutoScroll && FColumns == 0 && !FWidestStale && GetItemWidth(index) >= FWidest) FWidestStale = true;
    };
    // An empty list has no width; the horizontal extent is cleared only where auto-scroll owns it.
    FModel.OnCleared = [this] {
        FWidestStale = false;
        FWidest = 0;
        if (FAutoScroll && FColumns == 0) FHorizontalExtent = 0;
        FLeftOffset = 0;
    };
    FModel.OnStateChange = [this](int index) { DoStateChange(index); };
    FModel.OnClickCheck = [this] { DoClickCheck(); };
    // Check states are kept only for a named control with storage, under the link's root section
    // plus this control's default section.
    FIniLink.OnSave = [this] {
        if (!Name().empty() && FIniLink.Storage()) FModel.SaveStates(*FIniLink.Storage(), StatesSection());
    };
    FIniLink.OnLoad = [this] {
        if (!Name().empty() && FIniLink.Storage()) FModel.LoadStates(*FIniLink.Storage(), StatesSection());
    };
}

// Clears the model's callbacks, which capture this control, so none runs while the remaining
// members are torn down.
TMvCheckListBox::~TMvCheckListBox() {
    FModel.OnInvalidate = nullptr;
    FModel.OnItemAdded = nullptr;
    FModel.OnItemRemoving = nullptr;
    FModel.OnCleared = nullptr;
    FModel.OnStateChange = nullptr;
    FModel.OnClickCheck = nullptr;
}

std::string TMvCheckListBox::StatesSection() const {
    return FIniLink.RootSection() + DefaultSectionOf(this);
}

void TMvCheckListBox::DoClickCheck() {
    if (OnClickCheck) OnClickCheck(this);
}

void TMvCheckListBox::DoStateChange(int index) {
    if (OnStateChange) OnStateChange(this, index);
}

// The larger of the font's text height and the check cell height; a fixed owner-drawn list may be
// taller still. E.g. text 16 and FItemHeight 20 give 20.
int TMvCheckListBox::ItemHeight() const {
    TCanvas measure;
    measure.Font().Assign(Font());
    int h = MaxOfTwo(measure.TextHeight("Wg"), CheckCellHeight);
    if (FStyle == TListBoxStyle::lbOwnerDrawFixed) h = MaxOfTwo(h, FItemHeight);
    return h;
}

// Only a variable owner-drawn list in single-column mode asks OnMeasureItem per item; the answer
// starts from ItemHeight and is kept at 1 or more.
int TMvCheckListBox::ItemHeightOf(int index) const {
    int h = ItemHeight();
    if (FStyle == TListBoxStyle::lbOwnerDrawVariable && FColumns == 0 && OnMeasureItem && index >= 0 &&
        index < FModel.Count()) {
        OnMeasureItem(const_cast<TMvCheckListBox*>(this), index, h);
        h = MaxOfTwo(h, 1);
    }
    return h;
}

// Zero or negative heights are ignored.
void TMvCheckListBox::SetItemHeight(int value) {
    if (value <= 0) return;
    FItemHeight = value;
    UpdateScroll();
    Invalidate();
}

// The style decides whether rows are cut to whole items, so the height is checked again.
void TMvCheckListBox::SetStyle(TListBoxStyle value) {
    FStyle = value;
    CutToWholeItems();
    UpdateScroll();
    Invalidate();
}

void TMvCheckListBox::SetGraySelection(bool value) {
    FGraySelection = value;
    Invalidate();
}

void TMvCheckListBox::SetTabWidth(int value) {
    FTabWidth = MaxOfTwo(value, 0);
    Invalidate();
}

void TMvCheckListBox::SetItemIndex(int value) {
    FModel.SetItemIndex(value);
    // A multi-selection list set to one item selects that item alone.
    if (FMultiSelect && FModel.ItemIndex() >= 0) {
        FModel.ClearSelection();
        FModel.SetSelected(FModel.ItemIndex(), true);
        FAnchor = FModel.ItemIndex();
    }
    MakeVisible(FModel.ItemIndex());
}

void TMvCheckListBox::SetMultiSelect(bool value) {
    FMultiSelect = value;
    if (!value) FModel.ClearSelection();
    Invalidate();
}

// A multi-selection list asks the model's selection; a single-selection list treats only the
// current item as selected.
bool TMvCheckListBox::Selected(int index) const {
    if (index < 0 || index >= FModel.Count()) return false;
    return FMultiSelect ? FModel.Selected(index) : index == FModel.ItemIndex();
}

// In single-selection mode, deselecting an item other than the current one does nothing.
void TMvCheckListBox::SetSelected(int index, bool value) {
    if (index < 0 || index >= FModel.Count()) return;
    if (FMultiSelect)
        FModel.SetSelected(index, value);
    else if (value)
        SetItemIndex(index);
    else if (index == FModel.ItemIndex())
        SetItemIndex(-1);
}

std::vector<int> TMvCheckListBox::SelectedIndexes() const {
    if (FMultiSelect) return FModel.SelectedIndexes();
    if (FModel.ItemIndex() >= 0) return {FModel.ItemIndex()};
    return {};
}

void TMvCheckListBox::SetExtendedSelect(bool value) {
    FExtendedSelect = value;
    Invalidate();
}

// Plain multi-selection toggles one item. Extended selection: shift selects the range from the
// anchor (ctrl keeps the rest) and leaves the anchor, so anchor 2 then shift-click 5 selects 2 to
// 5 and a later shift-click 0 selects 0 to 2; ctrl toggles; a plain click selects one item.
void TMvCheckListBox::SelectFrom(int index, TShiftState shift) {
    if (!FMultiSelect || index < 0) return;
    if (!FExtendedSelect) {
        // Each click turns one item's selection over; the others stay as they are.
        FModel.SetSelected(index, !FModel.Selected(index));
        FAnchor = index;
        return;
    }
    if ((shift & ssShift) && FAnchor >= 0 && FAnchor < FModel.Count()) {
        if (!(shift & ssCtrl)) FModel.ClearSelection();
        for (int i = MinOfTwo(FAnchor, index); i <= MaxOfTwo(FAnchor, index); ++i) FModel.SetSelected(i, true);
        return;
    }
    if (shift & ssCtrl)
        FModel.SetSelected(index, !FModel.Selected(index));
    else {
        FModel.ClearSelection();
        FModel.SetSelected(index, true);
    }
    FAnchor = index;
}

void TMvCheckListBox::SetHorizontalExtent(int value) {
    FHorizontalExtent = MaxOfTwo(value, 0);
    UpdateScroll();
    Invalidate();
}

void TMvCheckListBox::FitHorizontalExtent() {
    RecalcWidest();
    SetHorizontalExtent(FWidest);
}

// Owner-drawn lists with both handlers report their own width. Otherwise the text plus one "x" of
// spare plus the check area, with tabs run to stops of FTabWidth quarter "0" widths: FTabWidth 8
// and "0" 6 wide give stop 12, so "ab" 10 wide jumps to 12 before the rest.
int TMvCheckListBox::GetItemWidth(int index) {
    const bool ownerDrawn = FStyle != TListBoxStyle::lbStandard;
    if (ownerDrawn && OnGetItemWidth && OnDrawItem) {
        int width = 0;
        OnGetItemWidth(this, index, width);
        return width;
    }
    TCanvas measure;
    measure.Font().Assign(Font());
    std::string text = FModel.Strings(index) + "x";
    if (FTabWidth > 0) {
        // Tabs run to the next stop.
        const int stop = MaxOfTwo(1, static_cast<int>(std::lround(FTabWidth * measure.TextWidth("0") / 4.0)));
        int width = 0;
        size_t from = 0;
        for (size_t tab = text.find('\t'); ; tab = text.find('\t', from)) {
            width += measure.TextWidth(text.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) break;
            width = (width / stop + 1) * stop;
            from = tab + 1;
        }
        return width + CheckWidth;
    }
    return measure.TextWidth(text) + CheckWidth;
}

// Measures every item; in single-column auto-scroll mode the extent follows it and the view
// returns to the left edge.
void TMvCheckListBox::RecalcWidest() {
    FWidestStale = false;
    FWidest = 0;
    for (int i = 0; i < FModel.Count(); ++i) FWidest = MaxOfTwo(FWidest, GetItemWidth(i));
    if (FAutoScroll && FColumns == 0) {
        FHorizontalExtent = FWidest;
        FLeftOffset = 0;
    }
}

// Turning auto-scroll off drops the extent to zero; turning it on in single-column mode measures
// every item.
void TMvCheckListBox::SetAutoScroll(bool value) {
    if (FAutoScroll == value) return;
    FAutoScroll = value;
    FLeftOffset = 0;
    if (value && FColumns == 0)
        RecalcWidest();
    else
        FHorizontalExtent = 0;
    UpdateScroll();
    Invalidate();
}

// Negative counts mean single-column mode; the view returns to the first item and the left edge.
void TMvCheckListBox::SetColumns(int value) {
    value = MaxOfTwo(value, 0);
    if (FColumns == value) return;
    FColumns = value;
    FTopIndex = 0;
    FLeftOffset = 0;
    if (value == 0 && FAutoScroll) RecalcWidest();
    UpdateScroll();
    Invalidate();
}

void TMvCheckListBox::SetIntegralHeight(bool value) {
    FIntegralHeight = value;
    CutToWholeItems();
}

// Shrinks the control by the leftover so a whole number of rows fills it: items 16 high in 100
// pixels leave 4 to cut. FCutting stops SetBounds, through Resized, from cutting again.
void TMvCheckListBox::CutToWholeItems() {
    if (!FIntegralHeight || FCutting || FStyle == TListBoxStyle::lbOwnerDrawVariable) return;
    const int h = ItemHeight();
    const int spare = PaintHeight() % h;
    if (spare == 0 || PaintHeight() < h) return;
    FCutting = true;
    SetBounds(Left(), Top(), Width(), Height() - spare);
    FCutting = false;
}

// Never less than one, so divisions by it stay safe.
int TMvCheckListBox::RowsPerColumn() const {
    return MaxOfTwo(1, PaintHeight() / ItemHeight());
}

// Column width is (Width + FColumns - 3) / FColumns: width 300 and 3 columns give 100, so 290
// paint pixels show 2 whole columns. Variable heights count the items from top that fit whole, at
// least one.
int TMvCheckListBox::VisibleFrom(int top) const {
    if (FColumns > 0) return RowsPerColumn() * MaxOfTwo(1, PaintWidth() / MaxOfTwo(1, (Width() + FColumns - 3) / FColumns));
    if (FStyle != TListBoxStyle::lbOwnerDrawVariable) return MaxOfTwo(1, PaintHeight() / ItemHeight());
    int n = 0, y = 0;
    for (int i = MaxOfTwo(top, 0); i < FModel.Count(); ++i) {
        y += ItemHeightOf(i);
        if (y > PaintHeight()) break;
        ++n;
    }
    return MaxOfTwo(1, n);
}

// In column mode, the top of the column that leaves the last columns filling the view: 25 items in
// 10 rows make 3 columns; with 2 shown that is 10. Variable heights walk back from the end while
// items fit.
int TMvCheckListBox::LastTopIndex() const {
    const int count = FModel.Count();
    if (FColumns > 0) {
        const int rows = RowsPerColumn();
        const int columns = (count + rows - 1) / rows;
        const int shown = MaxOfTwo(1, PaintWidth() / MaxOfTwo(1, (Width() + FColumns - 3) / FColumns));
        return MaxOfTwo(0, columns - shown) * rows;
    }
    if (FStyle != TListBoxStyle::lbOwnerDrawVariable) return MaxOfTwo(0, count - MaxOfTwo(1, PaintHeight() / ItemHeight()));
    // The last items that fit, counted from the end.
    int y = 0, top = count;
    while (top > 0 && y + ItemHeightOf(top - 1) <= PaintHeight()) y += ItemHeightOf(--top);
    return MinOfTwo(top, MaxOfTwo(0, count - 1));
}

// In column mode the top index is snapped to the start of its column.
void TMvCheckListBox::SetTopIndex(int value) {
    int top = std::clamp(value, 0, LastTopIndex());
    if (FColumns > 0) top -= top % RowsPerColumn();
    FTopIndex = top;
    UpdateScroll();
    Invalidate();
}

// Rows past the last item give Count when existing is false, so a caller can use it as the
// position after the end.
int TMvCheckListBox::ItemAtPos(const TPoint& point, bool existing) const {
    if (point.Y < 0 || (point.X < 0 && FColumns > 0)) return -1;
    int index;
    if (FColumns > 0) {
        const int rows = RowsPerColumn(), width = MaxOfTwo(1, (Width() + FColumns - 3) / FColumns);
        const int row = point.Y / ItemHeight();
        if (row >= rows) return -1;
        index = FTopIndex + (point.X / width) * rows + row;
    } else if (FStyle == TListBoxStyle::lbOwnerDrawVariable) {
        index = FTopIndex;
        for (int y = 0; index < FModel.Count(); ++index) {
            y += ItemHeightOf(index);
            if (point.Y < y) break;
        }
    } else
        index = FTopIndex + point.Y / ItemHeight();
    if (index < 0) return -1;
    if (index >= FModel.Count()) return existing ? -1 : FModel.Count();
    return index;
}

// Items before the top get negative columns by rounding down: at -3 with 10 rows is column -1, row
// 7.
TRect TMvCheckListBox::ItemRect(int index) const {
    const int h = ItemHeight();
    if (FColumns > 0) {
        const int rows = RowsPerColumn(), width = MaxOfTwo(1, (Width() + FColumns - 3) / FColumns);
        const int at = index - FTopIndex;
        const int column = at >= 0 ? at / rows : -((-at + rows - 1) / rows);
        return Bounds(column * width, (at - column * rows) * h, width, h);
    }
    // Rows span at least the visible width, further when the extent is wider, shifted left by the
    // scroll offset.
    const int width = MaxOfTwo(PaintWidth(), FHorizontalExtent);
    if (FStyle != TListBoxStyle::lbOwnerDrawVariable) return Bounds(-FLeftOffset, (index - FTopIndex) * h, width, h);
    int y = 0;
    // Heights are summed from the top down to the item, or subtracted for an item above the top.
    for (int i = FTopIndex; i < index; ++i) y += ItemHeightOf(i);
    for (int i = index; i < FTopIndex; ++i) y -= ItemHeightOf(i);
    return Bounds(-FLeftOffset, y, width, ItemHeightOf(index));
}

// Clamps the top index and left offset into range as it sets the bars, so changes in size or count
// never leave the view past the end.
void TMvCheckListBox::UpdateScroll() {
    if (FColumns > 0) {
        // Sideways by whole columns; nothing up and down.
        const int rows = RowsPerColumn();
        const int columns = (FModel.Count() + rows - 1) / rows;
        const int shown = MaxOfTwo(1, PaintWidth() / MaxOfTwo(1, (Width() + FColumns - 3) / FColumns));
        FTopIndex = std::clamp(FTopIndex - FTopIndex % rows, 0, LastTopIndex());
        SetHorzScroll(columns > shown ? columns - shown : 0, shown, FTopIndex / rows);
        SetVertScroll(0, 1, 0);
        return;
    }
    // Across first: a horizontal bar takes height from the rows.
    const int across = FHorizontalExtent > PaintWidth() ? FHorizontalExtent - PaintWidth() : 0;
    FLeftOffset = std::clamp(FLeftOffset, 0, across);
    SetHorzScroll(across, MaxOfTwo(1, PaintWidth()), FLeftOffset);
    // When every item fits, the scroll bar goes away.
    const int max = LastTopIndex();
    FTopIndex = std::clamp(FTopIndex, 0, max);
    SetVertScroll(max, VisibleFrom(FTopIndex), FTopIndex);
}

void TMvCheckListBox::MakeVisible(int index) {
    if (index < 0) return;
    if (FColumns > 0) {
        const int rows = RowsPerColumn();
        const int shown = VisibleFrom(FTopIndex);
        if (index < FTopIndex)
            SetTopIndex(index - index % rows);
        else if (index >= FTopIndex + shown)
            SetTopIndex((index / rows) * rows - shown + rows);
        return;
    }
    if (index < FTopIndex) {
        SetTopIndex(index);
        return;
    }
    int top = FTopIndex;
    if (FStyle != TListBoxStyle::lbOwnerDrawVariable) {
        if (index >= top + VisibleFrom(top)) top = index - VisibleFrom(top) + 1;
    } else {
        // Down until the item's bottom is inside the list (or it is the top item).
        int bottom = 0;
        for (int i = top; i <= index; ++i) bottom += ItemHeightOf(i);
        while (top < index && bottom > PaintHeight()) bottom -= ItemHeightOf(top++);
    }
    if (top != FTopIndex) SetTopIndex(top);
}

// The bar's position is the top index itself.
void TMvCheckListBox::Scrolled(int position) {
    FTopIndex = position;
    Invalidate();
}

// In column mode the bar counts columns, turned into the first item of that column.
void TMvCheckListBox::HorzScrolled(int position) {
    if (FColumns > 0) {
        FTopIndex = position * RowsPerColumn();
        Invalidate();
        return;
    }
    FLeftOffset = position;
    Invalidate();
}

void TMvCheckListBox::Resized() {
    TCustomControl::Resized();
    CutToWholeItems();
    UpdateScroll();
}

void TMvCheckListBox::FontChanged() {
    if (FAutoScroll && FColumns == 0) RecalcWidest();
    CutToWholeItems();
    UpdateScroll();
    Invalidate();
}

// Focus is taken on any button. Pressing an item already inside an extended multi-selection
// without modifiers does not reduce the selection yet; MouseUp does it if the button comes up
// inside the control.
void TMvCheckListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    SetFocus();
    if (button != TMouseButton::mbLeft) return;
    const int index = ItemAtPos(Point(x, y), true);
    if (index < 0) return;
    // The model gets the press position relative to the item's left edge.
    FModel.MouseDown(index, x - ItemRect(index).Left);
    FPressedInSelection = -1;
    if (FMultiSelect && FExtendedSelect && !(shift & (ssShift | ssCtrl)) && FModel.Selected(index) &&
        SelCount() > 1) {
        FPressedInSelection = index;
        FAnchor = index;
        return;
    }
    SelectFrom(index, shift);
}

void TMvCheckListBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    const int pressed = FPressedInSelection;
    FPressedInSelection = -1;
    if (button != TMouseButton::mbLeft || pressed < 0 || pressed >= FModel.Count()) return;
    // Released outside the control, the multi-selection is kept.
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return; // dragged away
    SelectFrom(pressed, 0);
}

void TMvCheckListBox::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    const int count = FModel.Count();
    if (count == 0) return;
    // Space is handled before the movement keys, and only in plain multi-selection mode.
    if (key == 0x20 && FMultiSelect && !FExtendedSelect) {
        // Space turns the current item's selection over (its check too, as a key press).
        const int current = FModel.ItemIndex();
        if (current >= 0) {
            FModel.SetSelected(current, !FModel.Selected(current));
            Click();
        }
        return;
    }
    // Left and right move a whole column, that is RowsPerColumn items; page keys move by the
    // visible count.
    const int rows = FColumns > 0 ? RowsPerColumn() : 1;
    const int visible = VisibleFrom(FTopIndex);
    const int before = FModel.ItemIndex();
    int index = before;
    switch (key) {
    case 0x25: // left: the column before
        if (FColumns == 0) return;
        index = MaxOfTwo(0, index - rows);
        break;
    case 0x27: // right: the next column
        if (FColumns == 0) return;
        index = MinOfTwo(count - 1, index + rows);
        break;
    case 0x26: // up
        index = MaxOfTwo(0, index - 1);
        break;
    case 0x28: // down
        index = MinOfTwo(count - 1, index + 1);
        break;
    case 0x24: // home
        index = 0;
        break;
    case 0x23: // end
        index = count - 1;
        break;
    case 0x21: // page up
        index = MaxOfTwo(0, index - visible);
        break;
    case 0x22: // page down
        index = MinOfTwo(count - 1, index + visible);
        break;
    default:
        return;
    }
    // A movement key is consumed even when the current item cannot move further.
    key = 0;
    if (index == before) return; // nothing moved: no click
    // Plain multi-selection moves only the current item, without changing what is selected.
    if (FMultiSelect && !FExtendedSelect) {
        // The current item moves; the selection stays.
        FModel.SetItemIndex(index);
        MakeVisible(index);
        return;
    }
    SetItemIndex(index);
    // Only shift is passed on, so ctrl with the keys selects the single item.
    SelectFrom(index, shift & ssShift);
    // A selection made by the keys is told as a click is.
    Click();
}

void TMvCheckListBox::KeyPress(char& key) {
    TCustomControl::KeyPress(key);
    // Keys the model handles are consumed.
    if (FModel.KeyPress(key)) key = 0;
}

// Owner-drawn styles with a handler draw the whole text part themselves; otherwise the text is
// drawn on the filled row, vertically centred.
void TMvCheckListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    TCanvas& canvas = Canvas();
    if (FStyle != TListBoxStyle::lbStandard && OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    canvas.FillRect(rect);
    canvas.SetBrushStyle(TBrushStyle::bsClear);
    const int textHeight = canvas.TextHeight("Wy");
    TRect textRect = Rect(rect.Left + 2, MaxOfTwo(rect.Top, rect.Top + (rect.Height() - textHeight) / 2),
                          rect.Right, rect.Bottom);
    uint32_t format = DT_SINGLELINE | DT_NOPREFIX;
    if (FTabWidth > 0) {
        // DrawText counts stops in average characters: a stop of 12 pixels with an "x" 6 wide
        // gives 2, placed in bits 8 to 15 as DT_TABSTOP reads them.
        const int stop = static_cast<int>(std::lround(FTabWidth * canvas.TextWidth("0") / 4.0));
        // DrawText counts tab stops in average characters.
        const int average = MaxOfTwo(1, canvas.TextWidth("x"));
        format |=
            DT_EXPANDTABS | DT_TABSTOP | (static_cast<uint32_t>(MaxOfTwo(1, stop / average) & 0xFF) << 8);
    }
    DrawText(canvas, FModel.Strings(index), textRect, format);
    canvas.SetBrushStyle(TBrushStyle::bsSolid);
}

// Paints the background, then each visible item from the top index: its check cell on the
// control's colour, then the text part in selection colours.
void TMvCheckListBox::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Font().Assign(Font());
    canvas.SetBrushStyle(TBrushStyle::bsSolid);
    canvas.SetBrushColor(Color());
    canvas.FillRect(Rect(0, 0, PaintWidth(), PaintHeight()));
    const bool focused = Focused();
    for (int index = FTopIndex; index < FModel.Count(); ++index) {
        const TRect item = ItemRect(index);
        // Items are laid out in order, so the first one below or right of the view ends the loop.
        if (item.Top >= PaintHeight() || item.Left >= PaintWidth()) break;
        const int h = item.Height();
        const bool enabled = FModel.ItemEnabled(index);
        // The check area: the item's cell, centred, on the control's colour.
        const TRect area = Rect(item.Left, item.Top, item.Left + CheckWidth, item.Bottom);
        canvas.SetBrushColor(Color());
        canvas.FillRect(area);
        const TBitmap& images = CheckImages();
        // The item's cell is copied into FCell, then drawn centred with the grid's transparent
        // colour left out.
        CopyBitmapCell(&images, &FCell, CheckImageColumns, CheckImageRows,
                       CheckCellIndex(FModel.CheckKind(), FModel.GetItemState(index), enabled));
        const int cx = area.Left + (CheckWidth - FCell.Width()) / 2, cy = area.Top + (h - FCell.Height()) / 2;
        canvas.BrushCopy(Bounds(cx, cy, FCell.Width(), FCell.Height()), FCell,
                         Rect(0, 0, FCell.Width(), FCell.Height()), images.TransparentColor());
        // The text part.
        const TRect text = Rect(item.Left + CheckWidth, item.Top, item.Right, item.Bottom);
        const bool selected = Selected(index);
        TOwnerDrawState state = 0;
        TColor back = Color(), fore = Font().Color();
        if (selected) {
            state |= odSelected;
            // Gray selection shows an unfocused selection in the button face colour instead of the
            // highlight.
            if (FGraySelection && !focused) {
                back = clBtnFace;
                if (fore == clBtnFace) fore = clBtnText;
            } else {
                back = clHighlight;
                fore = clHighlightText;
            }
        }
        // A disabled item keeps its selection background but draws its text in a grey colour.
        if (!enabled) {
            state |= odDisabled;
            fore = selected ? clInactiveCaptionText : clGrayText;
        }
        if (selected && focused) state |= odFocused;
        canvas.SetBrushColor(back);
        canvas.Font().SetColor(fore);
        DrawItem(index, text, state);
        canvas.Font().SetColor(Font().Color());
        if (state & odFocused) canvas.DrawFocusRect(text);
    }
}

} // namespace mv
