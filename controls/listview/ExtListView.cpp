/*
 * Maps a list view's extended-style set to and from native list-view flags, and adds per-column
 * header images, a background image, a virtual (owner-data) mode with callback events,
 * column-order helpers and header drawing. Column-format and background-image setters store their
 * value and then call back into the owning view, which pushes the whole state to the control.
 * Header images are set on the control only while neither OnDrawHeader nor sort arrows are in use;
 * DefaultDrawHeader paints them from the same formats. In virtual mode, display-info requests go
 * to OnVMGetItemInfo and the cells are drawn by the owner. Column order and widths go through the
 * save-settings object, stored on destruction when auto-save is on.
 */
#include "controls/listview/ExtListView.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/Form.h"
#include "platform/ui/ImageList.h"

#include <algorithm>

namespace mv {
namespace {

// Member n of the extended styles and its list-view flag.
constexpr uint32_t StyleFlags[] = {LVS_EX_GRIDLINES,        LVS_EX_SUBITEMIMAGES,   LVS_EX_CHECKBOXES,
                                   LVS_EX_TRACKSELECT,      LVS_EX_HEADERDRAGDROP,  LVS_EX_FULLROWSELECT,
                                   LVS_EX_ONECLICKACTIVATE, LVS_EX_TWOCLICKACTIVATE, LVS_EX_FLATSB,
                                   LVS_EX_UNDERLINEHOT,     LVS_EX_UNDERLINECOLD};

// True only when order holds each of 0..n-1 exactly once; e.g. for n = 3, {2,0,1} passes, {0,0,2}
// fails on the repeat and {0,1} fails on its size.
bool IsPermutation(const std::vector<int>& order, int n) {
    if (static_cast<int>(order.size()) != n) return false;
    std::vector<bool> seen(static_cast<size_t>(n), false);
    for (int i : order) {
        if (i < 0 || i >= n || seen[static_cast<size_t>(i)]) return false;
        seen[static_cast<size_t>(i)] = true;
    }
    return true;
}

} // namespace

// Bit n of styles selects StyleFlags[n]; e.g. bits 0 and 5 give LVS_EX_GRIDLINES |
// LVS_EX_FULLROWSELECT, and bits from 11 up have no entry and are dropped.
uint32_t ExtendedStylesToFlags(TLVExtendedStyles styles) {
    uint32_t flags = 0;
    for (size_t n = 0; n < std::size(StyleFlags); ++n)
        if (styles & (1u << n)) flags |= StyleFlags[n];
    return flags;
}

// The inverse walk: native flags outside the table are lost, so a round trip keeps only the eleven
// known styles.
TLVExtendedStyles FlagsToExtendedStyles(uint32_t flags) {
    TLVExtendedStyles styles = 0;
    for (size_t n = 0; n < std::size(StyleFlags); ++n)
        if (flags & StyleFlags[n]) styles |= static_cast<TLVExtendedStyles>(1u << n);
    return styles;
}

// Underlining needs an activation mode: cold underlining forces one-click activation, hot
// underlining forces it only when neither activation mode is set, so UnderlineHot with
// TwoClickActivate stays as given.
TLVExtendedStyles NormaliseExtendedStyles(TLVExtendedStyles styles) {
    if ((styles & LVX(lvxUnderlineCold)) && !(styles & LVX(lvxOneClickActivate))) styles |= LVX(lvxOneClickActivate);
    if ((styles & LVX(lvxUnderlineHot)) && !(styles & (LVX(lvxOneClickActivate) | LVX(lvxTwoClickActivate))))
        styles |= LVX(lvxOneClickActivate);
    return styles;
}

// ---- Column formats and the background image ----

void TExtListColumn::SetImageIndex(int value) {
    FImageIndex = value;
    // Refreshes every column's header image, not only this one's; the view skips this while its
    // header is owner-drawn.
    FView->UpdateColumnImages();
}

void TExtListColumn::SetImageAlignment(TColumnImageAlign value) {
    FImageAlignment = value;
    FView->UpdateColumnImages();
}

// Copies only the image index and alignment; FView stays this column's own view.
void TExtListColumn::Assign(const TExtListColumn& other) {
    FImageIndex = other.FImageIndex;
    FImageAlignment = other.FImageAlignment;
    FView->UpdateColumnImages();
}

TExtListColumn* TExtListColumns::Add() {
    FItems.push_back(std::unique_ptr<TExtListColumn>(new TExtListColumn(FView)));
    // The new format sits at index Count() - 1, so only that column's header image is set.
    FView->UpdateColumnImage(Count() - 1);
    return FItems.back().get();
}

void TExtListColumns::Clear() {
    FItems.clear();
    FView->UpdateColumnImages();
}

// The copies are bound to this list's view, not other's, and the header images are refreshed once
// after all are copied.
void TExtListColumns::Assign(const TExtListColumns& other) {
    FItems.clear();
    for (const auto& item : other.FItems) {
        FItems.push_back(std::unique_ptr<TExtListColumn>(new TExtListColumn(FView)));
        FItems.back()->FImageIndex = item->FImageIndex;
        FItems.back()->FImageAlignment = item->FImageAlignment;
    }
    FView->UpdateColumnImages();
}

void TELVBackgroundImage::SetFilename(const std::string& value) {
    // Each background setter stores its field and then reapplies all four values together through
    // ApplyBackgroundImage.
    FFilename = value;
    FView->ApplyBackgroundImage();
}

void TELVBackgroundImage::SetTile(bool value) {
    FTile = value;
    FView->ApplyBackgroundImage();
}

void TELVBackgroundImage::SetXOffsetPercent(int value) {
    FXOffsetPercent = value;
    FView->ApplyBackgroundImage();
}

void TELVBackgroundImage::SetYOffsetPercent(int value) {
    FYOffsetPercent = value;
    FView->ApplyBackgroundImage();
}

// All four fields are copied before the single reapply, so the control is given the complete new
// set at once.
void TELVBackgroundImage::Assign(const TELVBackgroundImage& other) {
    FFilename = other.FFilename;
    FTile = other.FTile;
    FXOffsetPercent = other.FXOffsetPercent;
    FYOffsetPercent = other.FYOffsetPercent;
    FView->ApplyBackgroundImage();
}

// ---- TCustomExtListView ----

TCustomExtListView::TCustomExtListView(TComponent* owner)
    : TCustomListViewCore(owner), FColumnsFormat(this), FBackgroundImage(this) {
    // Created before anything can use it; the destructor and AutoSaveSettings use it without a
    // check.
    FSaveSettings = std::make_unique<TExtLVSaveSettings>();
}

TCustomExtListView::~TCustomExtListView() {
    // Saved here, while this class's column order still answers.
    BeginDestruction();
    // A failure while saving goes to the application's handler when there is one and is never
    // thrown out of the destructor.
    try {
        AutoSaveSettings();
    } catch (const std::exception& error) {
        if (Application) Application->HandleException(error);
    }
    // After this save, later AutoSaveSettings calls on this object skip StoreSettings.
    FSaveSettings->SetAutoSave(false);
}

// Read back from the control's native flags, not from FExtendedStylesCache.
TLVExtendedStyles TCustomExtListView::ExtendedStyles() const {
    return FlagsToExtendedStyles(ExtendedStyle());
}

void TCustomExtListView::SetExtendedStyles(TLVExtendedStyles value) {
    value = NormaliseExtendedStyles(value);
    // A repaint happens only when the sub-item-images bit differs from the last set value; the
    // cache keeps the normalised set.
    if ((value & LVX(lvxSubItemImages)) != (FExtendedStylesCache & LVX(lvxSubItemImages))) Invalidate();
    FExtendedStylesCache = value;
    SetExtendedStyle(ExtendedStylesToFlags(value));
}

// Switching mode empties the items and toggles owner data; entering virtual mode restores an
// earlier count with the low two bits of its flags.
void TCustomExtListView::SetVirtualMode(bool value) {
    if (FVirtualMode == value) return;
    FVirtualMode = value;
    Items().Clear();
    SetOwnerData(value);
    if (value && FVirtualItemCount > 0) SetItemCount(FVirtualItemCount, FVirtualItemCountFlags & 3);
}

// Count and flags are kept so SetVirtualMode can restore them; only the low two flag bits reach
// SetItemCount.
void TCustomExtListView::SetVirtualItemCount(int count, uint8_t flags) {
    FVirtualItemCount = count;
    FVirtualItemCountFlags = flags;
    SetItemCount(count, flags & 3);
}

// direction 0 to 3 picks left, right, above or below, any other value searches all items; states
// bits 2, 4, 8 and 16 add cut, drop-highlighted, focused and selected. E.g. direction 3 with
// states 24 asks for the next focused, selected item below startIndex.
int TCustomExtListView::GetNextItemIndex(int startIndex, uint8_t direction, int states) {
    uint32_t flags = LVNI_ALL;
    switch (direction) {
    case 0:
        flags = LVNI_TOLEFT;
        break;
    case 1:
        flags = LVNI_TORIGHT;
        break;
    case 2:
        flags = LVNI_ABOVE;
        break;
    case 3:
        flags = LVNI_BELOW;
        break;
    default:
        break;
    }
    if (states & 2) flags |= LVNI_CUT;
    if (states & 4) flags |= LVNI_DROPHILITED;
    if (states & 8) flags |= LVNI_FOCUSED;
    if (states & 16) flags |= LVNI_SELECTED;
    return GetNextItem(startIndex, flags);
}

// A negative count gives an empty order; the result is also cached, and the call always reports
// true. E.g. count 5 with columns ordered {2,0,1} gives {2,0,1,3,4}.
bool TCustomExtListView::GetColumnOrder(int count, std::vector<int>& order) {
    std::vector<int> current = ColumnOrder();
    order.resize(static_cast<size_t>(std::max(count, 0)));
    // Positions past the columns get the identity order, never stale values.
    for (size_t p = 0; p < order.size(); ++p) order[p] = p < current.size() ? current[p] : static_cast<int>(p);
    FColumnOrderCache = order;
    return true;
}

bool TCustomExtListView::SetColumnOrder(int count, const std::vector<int>& order) {
    // Only the first count entries are used and must permute all columns, so a count below the
    // column count always fails; the cache changes only when the header accepted the order.
    std::vector<int> wanted(order.begin(), order.begin() + std::min<size_t>(order.size(), std::max(count, 0)));
    if (!IsPermutation(wanted, Columns().Count()) || !TListView::SetColumnOrder(wanted)) return false;
    FColumnOrderCache = wanted;
    return true;
}

// Searches the display order for index; an index out of range or not found gives 0, the same
// answer as the first position.
int TCustomExtListView::GetColumnDisplayPos(int index) {
    if (index < 0 || index >= Columns().Count()) return 0;
    const std::vector<int> order = ColumnOrder();
    for (size_t p = 0; p < order.size(); ++p)
        if (order[p] == index) return static_cast<int>(p);
    return 0;
}

TListColumn* TCustomExtListView::GetColumnAtDisplayPos(int pos) {
    if (pos < 0 || pos >= Columns().Count()) return nullptr;
    // ColumnOrder()[pos] is the column shown at pos; e.g. order {2,0,1} shows column 2 at position
    // 0.
    return Columns()[ColumnOrder()[static_cast<size_t>(pos)]];
}

// Sub-item s is read from the column shown at position s + 1, turned back into that column's
// sub-item index; with too few columns the base lookup is used. E.g. order {0,2,1} and subItem 0:
// position 1 shows column 2, so sub-item 1 is read.
std::string TCustomExtListView::GetSubItemText(int index, int subItem) {
    if (index < 0 || index >= RowCount()) return {};
    if (Columns().Count() < subItem + 2) return TCustomListViewCore::GetSubItemText(index, subItem);
    TListColumn* column = GetColumnAtDisplayPos(subItem + 1);
    return TCustomListViewCore::GetSubItemText(index, column->Index() - 1);
}

void TCustomExtListView::UpdateColumnImages() {
    if (OnDrawHeader() || ShowSortArrows()) return;
    for (int i = 0; i < Columns().Count(); ++i) UpdateColumnImage(i);
}

void TCustomExtListView::UpdateColumnImage(int index) {
    if (OnDrawHeader() || ShowSortArrows()) return;
    // Formats without a column, columns without a format and a view without small images are all
    // skipped.
    if (index < 0 || index >= FColumnsFormat.Count() || index >= Columns().Count()) return;
    if (!SmallImages() || SmallImages()->Count() == 0) return;
    const TExtListColumn* format = FColumnsFormat[index];
    // Index -1 clears the column's image; any other index sets it with the image format, to the
    // right of the text when so aligned.
    if (format->ImageIndex() == -1)
        Columns()[index]->SetImage(0, -1);
    else
        Columns()[index]->SetImage(
            LVCFMT_IMAGE | (format->ImageAlignment() == TColumnImageAlign::ciaRightOfText ? LVCFMT_BITMAP_ON_RIGHT : 0),
            format->ImageIndex());
}

void TCustomExtListView::ApplyBackgroundImage() {
    SetBackgroundImage(FBackgroundImage.Filename(), FBackgroundImage.Tile(), FBackgroundImage.XOffsetPercent(),
                       FBackgroundImage.YOffsetPercent());
}

void TCustomExtListView::SetSmallImages(TImageList* value) {
    TCustomListViewCore::SetSmallImages(value);
    // Header owner drawing is re-decided from the handler and sort arrows before the images are
    // reapplied for the new list.
    SetHeaderOwnerDrawOn(static_cast<bool>(OnDrawHeader()) || ShowSortArrows());
    UpdateColumnImages();
}

void TCustomExtListView::SetShowSortArrows(bool value) {
    TCustomListViewCore::SetShowSortArrows(value);
    UpdateColumnImages();
}

void TCustomExtListView::SetOnDrawHeader(TLVHDrawItemEvent handler) {
    TCustomListViewCore::SetOnDrawHeader(std::move(handler));
    UpdateColumnImages();
}

void TCustomExtListView::Loaded() {
    TCustomListViewCore::Loaded();
    // Column images are applied once more after loading has finished.
    UpdateColumnImages();
}

// Order and widths are written only when there are columns, widths by display position to match
// the order; the sort is written regardless.
bool TCustomExtListView::StoreSettings() {
    const int n = Columns().Count();
    auto& settings = ExtSaveSettings();
    if ((settings.SaveColumnOrder() || settings.SaveColumnSizes()) && n > 0) {
        if (settings.SaveColumnOrder()) {
            std::vector<int> order;
            GetColumnOrder(n, order);
            settings.WriteOrder(order);
        }
        if (settings.SaveColumnSizes()) {
            std::vector<int> widths;
            for (int p = 0; p < n; ++p) widths.push_back(GetColumnAtDisplayPos(p)->Width());
            settings.WriteSizes(widths);
        }
    }
    if (settings.SaveCurrentSort()) settings.WriteSort(CurrentSortAscending(), CurrentSortColumn());
    return true;
}

// Only the column order is read here; the base loader runs afterwards for the rest.
bool TCustomExtListView::LoadSettings() {
    const int n = Columns().Count();
    auto& settings = ExtSaveSettings();
    if (settings.SaveColumnOrder() && n > 0) {
        // From the identity: a short or damaged value is then no permutation and is
        // ignored as a whole, never handed to the header.
        std::vector<int> order(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
        settings.ReadOrder(order);
        // SetColumnOrder rejects anything but a full permutation and leaves the header as it was.
        SetColumnOrder(n, order);
    }
    return TCustomListViewCore::LoadSettings();
}

void TCustomExtListView::AutoSaveSettings() {
    if (FSaveSettings->AutoSave()) StoreSettings();
}

// ---- Notifications ----

void TCustomExtListView::GetDispInfo(TLVItemRequest& request) {
    // Display requests reach the event only in virtual mode.
    if (FVirtualMode) DoVMGetItemInfo(request);
}

// Item -1 is ignored; the event gets the mask cut to its low five bits, text is written back only
// when the request asked for it, and the event's mask, state and state mask replace the request's.
void TCustomExtListView::DoVMGetItemInfo(TLVItemRequest& request) {
    if (request.Item == -1) return;
    std::string text;
    uint32_t state = request.State, stateMask = request.StateMask;
    TLVVMMaskItems mask = static_cast<TLVVMMaskItems>(request.Mask & 0x1F);
    if (!OnVMGetItemInfo) return;
    OnVMGetItemInfo(this, request.Item, request.SubItem, mask, request.Image, request.Param, state, stateMask,
                    request.Indent, text);
    if (request.Mask & LVIF_TEXT) SetRequestText(request, text);
    request.State = state;
    request.Mask = mask;
    request.StateMask = stateMask;
}

void TCustomExtListView::CacheHint(TLVCacheHint& hint) {
    DoVMCacheHint(hint);
}

void TCustomExtListView::DoVMCacheHint(TLVCacheHint& hint) {
    if (OnVMCacheHint) OnVMCacheHint(this, hint);
}

// Stays -1 unless the OnVMFindItem handler sets found.
int TCustomExtListView::FindItem(const TLVFindInfo& info) {
    int found = -1;
    DoVMFindItem(info, found);
    return found;
}

void TCustomExtListView::DoVMFindItem(const TLVFindInfo& info, int& found) {
    if (OnVMFindItem) OnVMFindItem(this, info, found);
}

void TCustomExtListView::ODStateChanged(const TLVStateChange& change) {
    DoVMStateChanged(change);
}

void TCustomExtListView::DoVMStateChanged(const TLVStateChange& change) {
    if (OnVMStateChanged) OnVMStateChanged(this, change);
}

// Marquee selection may begin unless the handler clears canBegin.
bool TCustomExtListView::MarqueeBegin() {
    bool canBegin = true;
    DoMarqueeBegin(canBegin);
    return canBegin;
}

void TCustomExtListView::DoMarqueeBegin(bool& canBegin) {
    if (OnMarqueeBegin) OnMarqueeBegin(this, canBegin);
}

void TCustomExtListView::ItemActivate() {
    DoItemActivate();
}

void TCustomExtListView::DoItemActivate() {
    if (OnItemActivate) OnItemActivate(this);
}

void TCustomExtListView::HotTrack(int& item, int subItem, TPoint at, bool& allowSelect) {
    DoHotTrack(item, subItem, at, allowSelect);
}

void TCustomExtListView::DoHotTrack(int& item, int subItem, TPoint at, bool& allowSelect) {
    if (OnHotTrack) OnHotTrack(this, item, subItem, at, allowSelect);
}

// ---- Owner drawing ----

void TCustomExtListView::DoDrawItem(TCanvas& canvas, int index, const TRect& rect, TOwnerDrawState state,
                                    bool& defaultDrawing, bool& fullRowSelect) {
    // Full-row selection comes from the current extended styles, overriding the caller's value,
    // before the base draws.
    fullRowSelect = (ExtendedStyles() & LVX(lvxFullRowSelect)) != 0;
    TCustomListViewCore::DoDrawItem(canvas, index, rect, state, defaultDrawing, fullRowSelect);
}

void TCustomExtListView::DefaultDrawItem(TCanvas& canvas, int index, const TRect& rect, bool fullRowSelect,
                                         TOwnerDrawState state) {
    if (!FVirtualMode) {
        TCustomListViewCore::DefaultDrawItem(canvas, index, rect, fullRowSelect, state);
        return;
    }
    if (Columns().Count() == 0) return;
    const bool focused = Focused();
    // Selected rows take highlight colours when focused, button-face colours when unfocused unless
    // selection is hidden; otherwise the canvas colours stay.
    if (state & odSelected) {
        if (focused) {
            canvas.SetBrushColor(clHighlight);
            canvas.Font().SetColor(clHighlightText);
        } else if (!HideSelection()) {
            canvas.SetBrushColor(clBtnFace);
            canvas.Font().SetColor(clBtnText);
        }
    }
    // Cells run left to right in display order: the first ends 2 pixels short of its column, later
    // ones start LVCellMargin past the previous edge. E.g. widths 100 and 80 from Left 0 give
    // cells 0..98 and LVCellMargin..180.
    int right = rect.Left + GetColumnAtDisplayPos(0)->Width();
    DefaultDrawSubItem(canvas, index, -1, state, Rect(rect.Left, rect.Top, right - 2, rect.Bottom));
    for (int p = 1; p < Columns().Count(); ++p) {
        const int width = GetColumnAtDisplayPos(p)->Width();
        // Without full-row selection each later cell is reset to window colours, so a selection
        // colours the first cell only.
        if (!fullRowSelect) {
            canvas.SetBrushColor(clWindow);
            canvas.Font().SetColor(clWindowText);
        }
        DefaultDrawSubItem(canvas, index, p - 1, state, Rect(right + LVCellMargin, rect.Top, right + width, rect.Bottom));
        right += width;
    }
}

void TCustomExtListView::DefaultDrawSubItem(TCanvas& canvas, int index, int subItem, TOwnerDrawState state,
                                            TRect rect) {
    if (!FVirtualMode) {
        TCustomListViewCore::DefaultDrawSubItem(canvas, index, subItem, state, rect);
        return;
    }
    // The owner draws the cells of a virtual list; nothing is drawn by default.
    DoDrawSubItem(canvas, index, subItem, rect, state);
}

// r is the area inside the drawn face; the text box t is then narrowed by a 4-pixel indent on the
// aligned side, the image width plus 4 and the arrow width plus 8.
void TCustomExtListView::DefaultDrawHeader(TCanvas& canvas, int index, const TRect& rect, bool selected) {
    const TRect r = DrawHeaderFace(canvas, rect, selected);
    if (index < 0 || index >= Columns().Count()) return;
    TListColumn* column = Columns()[index];
    const TAlignment alignment = column->Alignment();
    TRect t = r;
    if (alignment == TAlignment::taLeftJustify) t.Left += 4;
    if (alignment == TAlignment::taRightJustify) t.Right -= 4;
    TImageList* images = SmallImages();
    // An image is drawn only for a column whose format holds an index inside the current small
    // image list.
    const bool hasImage = index < FColumnsFormat.Count() && images && FColumnsFormat[index]->ImageIndex() >= 0 &&
                          FColumnsFormat[index]->ImageIndex() < images->Count();
    const bool imageLeft =
        hasImage && FColumnsFormat[index]->ImageAlignment() == TColumnImageAlign::ciaLeftOfText;
    if (hasImage) {
        if (imageLeft)
            t.Left += images->Width() + 4;
        else
            t.Right -= images->Width() + 4;
    }
    const TBitmap* arrow = CurrentArrow();
    // The arrow shows only on the sorted column, when sorting is automatic or handled, and an
    // arrow bitmap with content exists.
    const bool withArrow = ShowSortArrows() && index == CurrentSortColumn() &&
                           (AutoColumnSort() != TAutoColumnSort::acsNoSort || static_cast<bool>(OnSortItems)) &&
                           arrow && !arrow->Empty();
    // The text box makes room for the arrow but never ends left of its own left edge.
    if (withArrow) t.Right = std::max(t.Right - (arrow->Width() + 8), t.Left);
    // A pressed header shifts the text box one pixel down and right; with an arrow the shift is
    // applied to the placed text instead.
    if (!withArrow && selected) t = Rect(t.Left + 1, t.Top + 1, t.Right + 1, t.Bottom + 1);
    // The text measured and placed by the column's alignment, clipped to the item.
    canvas.Font().SetColor(clBtnText);
    TRect measured = t;
    DrawText(canvas, column->Caption(), measured, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    // The text keeps its measured width up to the box width; e.g. text measuring 120 in a 90-pixel
    // box is placed 90 wide.
    const int width = std::min(measured.Width(), std::max(t.Width(), 0));
    TRect placed = t;
    // Right-aligned text ends at t.Right, centred text sits in the middle of t and left-aligned
    // text starts at t.Left; the result is then clipped to r.
    if (alignment == TAlignment::taRightJustify)
        placed.Left = t.Right - width;
    else if (alignment == TAlignment::taCenter)
        placed.Left = t.Left + (t.Width() - width) / 2;
    placed.Right = placed.Left + width;
    placed.Left = std::max(placed.Left, r.Left);
    placed.Right = std::min(placed.Right, r.Right);
    if (withArrow && selected) placed = Rect(placed.Left + 1, placed.Top + 1, placed.Right + 1, placed.Bottom + 1);
    DrawCellText(canvas, column->Caption(), placed, alignment);
    // edge marks where the arrow follows: the text's right end, or past a right-side image.
    int edge = placed.Right;
    if (hasImage) {
        const int y = r.Top + (r.Height() - images->Height()) / 2;
        const int imageIndex = FColumnsFormat[index]->ImageIndex();
        if (imageLeft) {
            const int x = placed.Left - 4 - images->Width();
            // An image is drawn when it stays inside the face, or always when an arrow is shown.
            if (withArrow || x >= r.Left) images->Draw(canvas, x, y, imageIndex);
        } else {
            const int x = placed.Right + 4;
            if (withArrow || x + images->Width() <= r.Right) images->Draw(canvas, x, y, imageIndex);
            edge = std::min(placed.Right + images->Width(), r.Right);
        }
    }
    if (withArrow) {
        // The arrow goes 8 pixels past edge, centred vertically, and is left out entirely if it
        // would cross the face's right side.
        const int x = edge + 8;
        const int y = r.Top + (r.Height() - arrow->Height()) / 2;
        if (x + arrow->Width() <= r.Right) canvas.Draw(x, y, *arrow);
    }
}

} // namespace mv
