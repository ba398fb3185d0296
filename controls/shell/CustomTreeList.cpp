/*
 * Holds the drawing and context-menu behaviour shared by the shell tree and list views.
 * TMvCustomDraw wraps one custom-draw notification: handlers get a copy of the font and a brush,
 * and ApplyCommon writes back only what they changed, together with the answer flags. Each view's
 * CustomDraw builds such an object only when a handler is assigned, and keeps it in FCustomDraw
 * until the next notification. Menus come from right clicks, the context menu request, and the
 * Apps or Shift+F10 keys, with FRightClickMenuShown keeping one click from showing two menus. The
 * list view owner-draws its header items, placing a sort arrow by display mode.
 */
#include "controls/shell/CustomTreeList.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/ImageList.h"

namespace mv {

namespace {
constexpr uint16_t VK_APPS = 0x5D, VK_F10 = 0x79;

// The same font as far as selecting it goes: the colour is the text colour, not part
// of the font.
bool SameFontHandle(const TFont& a, const TFont& b) {
    return a.Name() == b.Name() && a.Size() == b.Size() && a.Style() == b.Style();
}
} // namespace

// ---- TMvCustomDraw ----

void TMvCustomDraw::TMvCDBrush::SetColor(TColor value) {
    FColor = value;
    // OnChange is what marks the brush as changed; assigning FColor directly bypasses it.
    if (OnChange) OnChange();
}

TMvCustomDraw::TMvCustomDraw(const TFont& font, TCustomDrawInfo& info, uint32_t* result) : FSourceFont(font) {
    // Init must run first, because CreateBrush and CreateFont read their start colours through
    // FInfo.
    Init(info, result);
    CreateBrush();
    CreateFont();
}

TMvCustomDraw::~TMvCustomDraw() = default;

void TMvCustomDraw::Init(TCustomDrawInfo& info, uint32_t* result) {
    FInfo = &info;
    FResult = result;
    FFont.reset();
    FBrush.reset();
    FFontChanged = FBrushChanged = false;
}

void TMvCustomDraw::CreateFont() {
    FFont = std::make_unique<TFont>();
    // The change handler is attached only after the copy and colour are set, so building the font
    // does not count as a change.
    FFont->Assign(FSourceFont);
    FFont->SetColor(FInfo->TextColor);
    FFont->OnChange = [this] { FFontChanged = true; };
}

void TMvCustomDraw::CreateBrush() {
    FBrush = std::make_unique<TMvCDBrush>();
    // FColor is set directly, not through SetColor, so the start colour is not recorded as a
    // change.
    FBrush->FColor = FInfo->TextBkColor;
    FBrush->OnChange = [this] { FBrushChanged = true; };
}

int TMvCustomDraw::Stage() const {
    // Only the four stages listed get a number; any other stage gives 0, which ApplyCommon treats
    // as neither control prepaint nor item prepaint.
    switch (FInfo->DrawStage) {
    case CDDS_PREPAINT:
        return 1;
    case CDDS_POSTPAINT:
        return 2;
    case CDDS_ITEMPREPAINT:
        return 4;
    case CDDS_ITEMPOSTPAINT:
        return 5;
    default:
        return 0;
    }
}

void TMvCustomDraw::ApplyCommon() {
    uint32_t answer = CDRF_DODEFAULT;
    // At control prepaint, per-item notifications are asked for only when NotifyItemDraw is set.
    if (Stage() == 1 && NotifyItemDraw) answer |= CDRF_NOTIFYITEMDRAW;
    if (Stage() == 4) {
        if (SkipDefault)
            answer |= CDRF_SKIPDEFAULT;
        else {
            if (FFontChanged) {
                // A change of colour alone keeps the current font and only sets TextColor. A new
                // name, size or style is copied in, and CDRF_NEWFONT is added to the answer.
                if (!SameFontHandle(*FFont, FInfo->CurrentFont)) {
                    FInfo->CurrentFont.Assign(*FFont);
                    answer |= CDRF_NEWFONT;
                }
                FInfo->TextColor = FFont->Color();
            }
            if (FBrushChanged) FInfo->TextBkColor = FBrush->Color();
        }
    }
    // FResult may be null, in which case the answer is dropped.
    if (FResult) *FResult = answer;
}

// ---- TMvCustomTreeView ----

TMvCustomTreeView::TMvCustomTreeView(TComponent* owner) : TTreeView(owner) {}

TMvCustomTreeView::~TMvCustomTreeView() {
    BeginDestruction();
    FCustomDraw.reset();
}

void TMvCustomTreeView::SetPopupMenu(TPopupMenu* value) {
    // Free notification moves from the old menu to the new one, so Notification can clear
    // FPopupMenu if the menu is destroyed first.
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = value;
    if (FPopupMenu) FPopupMenu->FreeNotification(this);
}

void TMvCustomTreeView::Notification(TComponent* component, TOperation operation) {
    TTreeView::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

uint32_t TMvCustomTreeView::CustomDraw(TCustomDrawInfo& info) {
    // The object kept from the previous notification is freed first. The new one, if a handler
    // caused it, lives until the next notification.
    FCustomDraw.reset();
    uint32_t result = CDRF_DODEFAULT;
    TMvCustomDraw* kept = HandleCustomDraw(info, &result);
    if (kept != FCustomDraw.get()) FCustomDraw.reset(kept);
    return result;
}

std::unique_ptr<TMvCustomDraw> TMvCustomTreeView::CreateCustomDraw(TCustomDrawInfo& info, uint32_t* result) {
    auto cd = std::make_unique<TMvTvCustomDraw>(Font(), info, result);
    cd->NotifyItemDraw = true;
    return cd;
}

TMvCustomDraw* TMvCustomTreeView::HandleCustomDraw(TCustomDrawInfo& info, uint32_t* result) {
    // At item stages ItemSpec carries the node pointer; at control stages node is null.
    TTreeNode* node = (info.DrawStage & CDDS_ITEM) ? reinterpret_cast<TTreeNode*>(info.ItemSpec) : nullptr;
    std::unique_ptr<TMvCustomDraw> cd;
    if (OnCustomDraw) {
        cd = CreateCustomDraw(info, result);
        OnCustomDraw(this, cd.get(), node);
    }
    // OnCustomDrawItem runs only at item prepaint, and reuses the object OnCustomDraw already
    // received when both are set.
    if (OnCustomDrawItem && info.DrawStage == CDDS_ITEMPREPAINT) {
        if (!cd) cd = CreateCustomDraw(info, result);
        OnCustomDrawItem(this, cd.get(), node);
    }
    if (cd) cd->Apply();
    // Item notifications are asked for only when a draw handler is assigned, unlike in the list
    // view.
    if ((info.DrawStage & 1) && (OnCustomDraw || OnCustomDrawItem)) *result |= CDRF_NOTIFYITEMDRAW;
    return cd.release();
}

void TMvCustomTreeView::Delete(TTreeNode* node) {
    // Handlers hear of the deletion while the node is still in the tree.
    DoNodeDeleting(node);
    TTreeView::Delete(node);
}

void TMvCustomTreeView::PopupAt(TPopupMenu* menu, TPoint point) {
    if (!menu) return;
    menu->SetPopupComponent(this);
    const TPoint screen = ClientToScreen(*this, point);
    menu->Popup(screen.X, screen.Y);
}

void TMvCustomTreeView::RightClick(TPoint at) {
    if (TTreeNode* node = GetNodeAt(at.X, at.Y)) {
        TPopupMenu* menu = FPopupMenu;
        DoNodeContextMenu(node, at, menu);
        PopupAt(menu, at);
        // The flag is set so that RightButtonUp and ContextMenu do not show a second menu for this
        // click. A click away from any node shows nothing here.
        FRightClickMenuShown = true;
    }
}

void TMvCustomTreeView::RightButtonUp(TPoint at) {
    if (FRightClickMenuShown) {
        // The menu for this click is shown already.
        FRightClickMenuShown = false;
        return;
    }
    (void)at;
}

void TMvCustomTreeView::ContextMenu(TPoint at, bool fromKeyboard) {
    // Nothing happens while a node is selected or a menu was just shown. Otherwise the keyboard
    // path opens the control's menu at the origin, and the mouse path lets the handler choose a
    // menu for no node.
    if (Selected() || FRightClickMenuShown) return;
    if (fromKeyboard) ShowSelectionContextMenu();
    else ShowPopupMenu(nullptr, at);
}

void TMvCustomTreeView::KeyDown(uint16_t& key, TShiftState shift) {
    const TShiftState mods = shift & (ssShift | ssAlt | ssCtrl);
    if ((key == VK_APPS && mods == 0) || (key == VK_F10 && mods == ssShift)) {
        // Zeroing key keeps the base class from also acting on Apps or Shift+F10.
        key = 0;
        ShowSelectionContextMenu();
    }
    TTreeView::KeyDown(key, shift);
}

void TMvCustomTreeView::ShowSelectionContextMenu() {
    if (TTreeNode* node = Selected()) {
        const TRect r = node->DisplayRect(true);
        // The menu opens at the centre of the node's text rectangle: a rectangle from (10,20) to
        // (50,36) gives (30,28).
        ShowPopupMenu(node, Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    } else
        PopupAt(FPopupMenu, Point(0, 0));
}

void TMvCustomTreeView::ShowPopupMenu(TTreeNode* node, TPoint point) {
    TPopupMenu* menu = FPopupMenu;
    DoNodeContextMenu(node, point, menu);
    // The flag is set only when the handler swapped in a different menu.
    if (menu != FPopupMenu) FRightClickMenuShown = true;
    PopupAt(menu, point);
}

void TMvCustomTreeView::DoNodeContextMenu(TTreeNode* node, TPoint& point, TPopupMenu*& menu) {
    // point and menu are passed by reference, so the handler can move the menu or replace it.
    if (OnNodeContextMenu) OnNodeContextMenu(this, node, point, menu);
}

} // namespace mv

namespace mv {

// ---- Header sort arrows ----

TRect SortArrowBox(const TRect& from) {
    // Header rectangles start at the header's top edge (0).
    const int s = (from.Top + from.Bottom) / 2 - 1;
    // The box is s+1 wide and s tall. For Top 0 and Bottom 20, s = 9, so the box spans Left to
    // Left+10 across and rows 4 to 13 down.
    TRect box;
    box.Left = from.Left;
    box.Right = from.Left + s + 1;
    box.Top = (from.Top + from.Bottom - s) / 2 - 1;
    box.Bottom = box.Top + s;
    return box;
}

void DrawSortArrow(TCanvas& canvas, const TRect& box, bool down) {
    canvas.SetBrushStyle(TBrushStyle::bsSolid);
    canvas.SetBrushColor(clBtnFace);
    canvas.FillRect(box);
    // The glyph is drawn with the inverse of down.
    DrawSortGlyph(canvas, box, !down);
}

void DrawSortHeaderItem(TCanvas& canvas, const TRect& itemRect, const std::string& caption, TAlignment alignment,
                        TMvLvHeaderSortDisplayMode mode, bool sortColumn, bool arrowDown, int columnWidth) {
    TRect text = itemRect;
    text.Left += 4;
    text.Right -= 4;
    uint32_t format = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (alignment == TAlignment::taRightJustify) format |= DT_RIGHT;
    else if (alignment == TAlignment::taCenter) format |= DT_CENTER;
    canvas.SetBrushStyle(TBrushStyle::bsClear);
    // An arrow is drawn only when the column is more than twice the box's width, so a 10-pixel box
    // needs a column wider than 20.
    const auto arrowFits = [&](const TRect& box) { return 2 * box.Width() < columnWidth; };
    switch (mode) {
    case TMvLvHeaderSortDisplayMode::ptlvNone:
        DrawText(canvas, caption, text, format);
        return;
    case TMvLvHeaderSortDisplayMode::ptlvLeftAlign:
        // Columns of 15 pixels or less get no arrow and no shift. Otherwise the caption starts 5
        // pixels after the box, even when the box was too wide to draw.
        if (sortColumn && columnWidth > 15) {
            const TRect box = SortArrowBox(text);
            if (arrowFits(box)) DrawSortArrow(canvas, box, arrowDown);
            text.Left = box.Right + 5;
        }
        canvas.SetBrushStyle(TBrushStyle::bsClear);
        DrawText(canvas, caption, text, format);
        return;
    case TMvLvHeaderSortDisplayMode::ptlvRightOfText:
        // Right-justified captions fall through to the right-aligned layout.
        if (alignment != TAlignment::taRightJustify) {
            TRect drawn = text;
            DrawText(canvas, caption, drawn, format);
            if (!sortColumn) return;
            TRect measured = text;
            // DT_CALCRECT measures the caption without drawing it. The measured width then moves
            // the box to 5 pixels past the caption's end.
            DrawText(canvas, caption, measured, DT_CALCRECT | DT_END_ELLIPSIS | DT_SINGLELINE | DT_RIGHT);
            const int shift = measured.Width() + 5;
            measured.Left += shift;
            measured.Right += shift;
            measured.Top = text.Top;
            measured.Bottom = text.Bottom;
            const TRect box = SortArrowBox(measured);
            // The arrow is also skipped if it would pass the item's right edge.
            if (arrowFits(box) && box.Right <= itemRect.Right) DrawSortArrow(canvas, box, arrowDown);
            return;
        }
        [[fallthrough]];
    case TMvLvHeaderSortDisplayMode::ptlvRightAlign: {
        TRect box = SortArrowBox(text);
        // The box is moved so its right edge sits 5 pixels inside the text area.
        const int shift = (text.Right - 5) - box.Right;
        box.Left += shift;
        box.Right += shift;
        if (sortColumn) {
            if (arrowFits(box)) DrawSortArrow(canvas, box, arrowDown);
            // The caption is kept 4 pixels clear of the box.
            text.Right = box.Left - 4;
        }
        canvas.SetBrushStyle(TBrushStyle::bsClear);
        DrawText(canvas, caption, text, format);
        return;
    }
    }
}

// ---- TMvCustomListView ----

TMvCustomListView::TMvCustomListView(TComponent* owner) : TListView(owner) {
    // The header's owner-draw state is set to match the starting display mode.
    UpdateHeaderFormats();
}

TMvCustomListView::~TMvCustomListView() {
    BeginDestruction();
    FCustomDraw.reset();
}

void TMvCustomListView::SetPopupMenu(TPopupMenu* value) {
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = value;
    if (FPopupMenu) FPopupMenu->FreeNotification(this);
}

void TMvCustomListView::Notification(TComponent* component, TOperation operation) {
    TListView::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

void TMvCustomListView::SetSortColumn(int value) {
    if (value == FSortColumnShown) return;
    const int old = FSortColumnShown;
    FSortColumnShown = value;
    // Only the two header items concerned are drawn again.
    if (old >= 0 && old < Columns().Count()) InvalidateHeaderRect(HeaderItemRect(old));
    if (value >= 0 && value < Columns().Count()) InvalidateHeaderRect(HeaderItemRect(value));
}

void TMvCustomListView::SetSortArrowDown(uint8_t value) {
    if (value == FSortArrowDown) return;
    FSortArrowDown = value;
    // Only the sort column's header item shows the arrow, so only that item is redrawn.
    if (FSortColumnShown >= 0 && FSortColumnShown < Columns().Count())
        InvalidateHeaderRect(HeaderItemRect(FSortColumnShown));
}

void TMvCustomListView::SetHeaderSortDisplayMode(TMvLvHeaderSortDisplayMode value) {
    FHeaderSortDisplayMode = value;
    UpdateHeaderFormats();
}

void TMvCustomListView::UpdateHeaderFormats() {
    // With mode None the control draws its own headers; every other mode owner-draws all header
    // items.
    SetHeaderOwnerDraw(FHeaderSortDisplayMode != TMvLvHeaderSortDisplayMode::ptlvNone);
    for (int i = 0; i < Columns().Count(); ++i) InvalidateHeaderRect(HeaderItemRect(i));
}

void TMvCustomListView::DrawHeaderItem(TCanvas& canvas, int column, const TRect& rect, bool pressed) {
    if (column < 0 || column >= Columns().Count()) return;
    TRect frame = rect;
    canvas.SetBrushStyle(TBrushStyle::bsSolid);
    canvas.SetBrushColor(clBtnFace);
    canvas.FillRect(frame);
    DrawEdge(canvas, frame, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // The caption and arrow are laid out 2 pixels inside the edge.
    TRect inner = rect;
    inner.Left += 2;
    inner.Top += 2;
    inner.Right -= 2;
    inner.Bottom -= 2;
    canvas.SetBrushColor(clBtnFace);
    canvas.FillRect(inner);
    canvas.Font().Assign(Font());
    canvas.Font().SetColor(clBtnText);
    const TListColumn* c = Columns()[column];
    // Only an FSortArrowDown of exactly 1 draws the arrow as down.
    DrawSortHeaderItem(canvas, inner, c->Caption(), c->Alignment(), FHeaderSortDisplayMode,
                       column == FSortColumnShown, FSortArrowDown == 1, c->Width());
}

uint32_t TMvCustomListView::CustomDraw(TCustomDrawInfo& info) {
    FCustomDraw.reset();
    uint32_t result = CDRF_DODEFAULT;
    TMvCustomDraw* kept = HandleCustomDraw(info, &result);
    if (kept != FCustomDraw.get()) FCustomDraw.reset(kept);
    return result;
}

std::unique_ptr<TMvCustomDraw> TMvCustomListView::CreateCustomDraw(TCustomDrawInfo& info, uint32_t* result) {
    return std::make_unique<TMvLvCustomDraw>(Font(), info, result);
}

TMvCustomDraw* TMvCustomListView::HandleCustomDraw(TCustomDrawInfo& info, uint32_t* result) {
    // For a list, ItemSpec is an index into Items.
    TListItem* item = (info.DrawStage & CDDS_ITEM) ? Items().Item(static_cast<int>(info.ItemSpec)) : nullptr;
    std::unique_ptr<TMvCustomDraw> cd;
    if (OnCustomDraw) {
        cd = CreateCustomDraw(info, result);
        OnCustomDraw(this, cd.get(), item);
    }
    if (OnCustomDrawItem && info.DrawStage == CDDS_ITEMPREPAINT) {
        if (!cd) cd = CreateCustomDraw(info, result);
        OnCustomDrawItem(this, cd.get(), item);
    }
    if (cd) cd->Apply();
    // The list always wants to hear of its items.
    if (info.DrawStage & 1) *result |= CDRF_NOTIFYITEMDRAW;
    return cd.release();
}

void TMvCustomListView::PopupAt(TPopupMenu* menu, TPoint point) {
    if (!menu) return;
    menu->SetPopupComponent(this);
    const TPoint origin = RowsOrigin();
    // Points here are relative to the rows area, so the rows origin is added before converting to
    // screen coordinates.
    const TPoint screen = ClientToScreen(*this, Point(point.X + origin.X, point.Y + origin.Y));
    menu->Popup(screen.X, screen.Y);
}

void TMvCustomListView::RightClick(TPoint at) {
    DoRightClick(at);
}

void TMvCustomListView::DoRightClick(TPoint point) {
    const int focused = ItemFocused();
    if (focused < 0) {
        PopupAt(FPopupMenu, point);
        return;
    }
    int at = -1;
    // The focused item is used if it is selected, otherwise the first selected item. With neither,
    // the control's own menu opens at the click point.
    if (ItemState(focused, LVIS_SELECTED)) at = focused;
    else if (SelCount() > 0) at = GetNextItem(-1, LVNI_SELECTED);
    if (at < 0) {
        PopupAt(FPopupMenu, point);
        return;
    }
    // The centre of the item's icon.
    const TRect r = ItemRect(at);
    const int icon = SmallImages() ? SmallImages()->Width() : 16;
    // The menu moves to the icon's centre: an item at Left 0 with 16-pixel icons gives x = 2 + 8 =
    // 10.
    point = Point(r.Left + 2 + icon / 2, (r.Top + r.Bottom) / 2);
    ShowPopupMenu(point);
}

void TMvCustomListView::ShowPopupMenu(TPoint point) {
    TPopupMenu* menu = FPopupMenu;
    // The handler is given the focused item, even when the menu is placed at another selected
    // item.
    DoItemContextMenu(Items().Item(ItemFocused()), point, menu);
    // The flag stays set until RightButtonUp clears it, and ContextMenu ignores requests
    // meanwhile.
    FRightClickMenuShown = true;
    PopupAt(menu, point);
}

void TMvCustomListView::DoItemContextMenu(TListItem* item, TPoint& point, TPopupMenu*& menu) {
    if (OnItemContextMenu) OnItemContextMenu(this, item, point, menu);
}

void TMvCustomListView::RightButtonUp(TPoint /*at*/) {
    FRightClickMenuShown = false;
}

void TMvCustomListView::ContextMenu(TPoint at, bool fromKeyboard) {
    // The request is ignored while a menu is shown, when nothing is selected, or when no item has
    // focus.
    if (FRightClickMenuShown || SelCount() == 0 || ItemFocused() < 0) return;
    if (fromKeyboard) DoRightClick(Point(0, 0));
    else ShowPopupMenu(at);
}

void TMvCustomListView::KeyDown(uint16_t& key, TShiftState shift) {
    const TShiftState mods = shift & (ssShift | ssAlt | ssCtrl);
    if ((key == VK_APPS && mods == 0) || (key == VK_F10 && mods == ssShift)) {
        // Zeroing key keeps the base class from also acting on Apps or Shift+F10.
        key = 0;
        DoRightClick(Point(0, 0));
    }
    TListView::KeyDown(key, shift);
}

} // namespace mv
