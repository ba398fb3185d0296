/*
 * Draws a main menu's items itself when a non-standard style or a non-empty image list asks for
 * it. A window hook on the owning TWinControl hands the window's menu messages to Router, which
 * measures and paints items of this menu, tracks the selection for the cursor and answers typed
 * characters through MenuCharAnswer. RefreshMenu keeps FOwnerDrawn, the flat list of owner-drawn
 * items, in step with style and images; UpdateHook attaches the hook only while owner drawing is
 * on and the component is not being destroyed. Event handlers can supply per-item font, colour,
 * glyph strip, image index or icon, adjust sizes, or replace the painting.
 */
#include "controls/toolkit/menus/MvMenus.h"

#include "controls/toolkit/checklist/BitmapDrawing.h"
#include "controls/toolkit/files/SmallUtils.h"
#include "controls/toolkit/menus/ClipIcon.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/SysMetrics.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace mv {

namespace {

// The unsigned char cast keeps std::tolower defined for characters above 127.
char MenuLower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The menu font: the class library's sans-serif font at 8 points.
void SetMenuFont(TFont& font) {
    // Assigning a fresh font drops any bold or colour left over from the previous item before the
    // menu text colour is set.
    font.Assign(TFont());
    font.SetColor(clMenuText);
}

int MenuCheckWidth() {
    return GetSystemMetrics(SM_CXMENUCHECK);
}

} // namespace

// "Save &&Exit &As" skips the doubled ampersand and returns 'A'; a trailing single '&' is never
// examined, since the loop needs a following character.
char AcceleratorOf(const std::string& caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i; // "&&" is an "&"
            continue;
        }
        return caption[i + 1];
    }
    return 0;
}

// Pass 0 matches accelerators and pass 1 the first shown letter; the answer puts the action in the
// high word and the item index in the low word, or MNC_IGNORE when neither pass matches.
uint32_t MenuCharAnswer(char typed, const std::vector<TMenuCharItem>& items) {
    const char want = MenuLower(typed);
    for (int pass = 0; pass < 2; ++pass) {
        int first = -1, hilite = -1, target = -1;
        bool select = false, disabledMatch = false;
        for (size_t i = 0; i < items.size(); ++i) {
            const TMenuCharItem& item = items[i];
            char c;
            if (pass == 0) {
                c = AcceleratorOf(item.Caption);
            } else {
                const std::string shown = StripChar(item.Caption, '&');
                c = shown.empty() ? 0 : shown[0];
            }
            if (c == 0 || MenuLower(c) != want) continue;
            if (item.Disabled) {
                // By first letter, a disabled item closes the menu at once.
                if (pass == 1) return MNC_CLOSE << 16;
                // A disabled accelerator match closes the menu only when no enabled item in the
                // list shares the letter, because any enabled match returns below first.
                if (first < 0) disabledMatch = true;
                continue;
            }
            // A second enabled match turns the answer from executing the first into selecting one.
            if (first < 0)
                first = static_cast<int>(i);
            else
                select = true;
            // target ends as the last enabled match after the highlighted one: matches at 1
            // (highlighted), 3 and 5 select 5; with none after it the first match is selected.
            if (item.Highlighted)
                hilite = static_cast<int>(i);
            else if (hilite >= 0)
                target = static_cast<int>(i);
        }
        if (first >= 0) {
            if (!select) return (MNC_EXECUTE << 16) | static_cast<uint32_t>(first);
            return (MNC_SELECT << 16) | static_cast<uint32_t>(target >= 0 ? target : first);
        }
        if (disabledMatch) return MNC_CLOSE << 16;
    }
    return MNC_IGNORE;
}

// FItems is the invisible root whose children form the bar; the hook starts without a window and
// forwards every message it sees to Router.
TMvMainMenu::TMvMainMenu(TComponent* owner)
    : TComponent(owner), FItems(std::make_unique<TMenuItem>(nullptr)),
      FHook(std::make_unique<TMvWindowHook>(nullptr)) {
    FHook->BeforeMessage = [this](TComponent*, TMessage& msg, bool& handled) { Router(msg, handled); };
}

TMvMainMenu::~TMvMainMenu() {
    BeginDestruction();
    // BeginDestruction comes first so that UpdateHook, reached through SetStyle, detaches the hook
    // from the window.
    SetStyle(TMvMenuStyle::msStandard);
    if (FImages) RemoveFreeNotification(FImages);
    FImages = nullptr;
    FHook.reset();
}

bool TMvMainMenu::OwnerDraw() const {
    // An image list with no images does not switch owner drawing on by itself.
    return FStyle != TMvMenuStyle::msStandard || (FImages && FImages->Count() > 0);
}

bool TMvMainMenu::Hooked() const {
    return FHook && FHook->WinControl() != nullptr;
}

void TMvMainMenu::UpdateHook() {
    if (!FHook) return;
    auto* window = dynamic_cast<TWinControl*>(Owner());
    // The hook is attached only when the owner is a window control; any other owner leaves the
    // menu drawn normally.
    FHook->SetWinControl(OwnerDraw() && !Destroying() ? window : nullptr);
}

void TMvMainMenu::SetStyle(TMvMenuStyle value) {
    FStyle = value;
    UpdateHook();
    RefreshMenu(OwnerDraw());
}

void TMvMainMenu::SetImages(TImageList* value) {
    if (value == FImages) return;
    const bool was = OwnerDraw();
    if (FImages) RemoveFreeNotification(FImages);
    FImages = value;
    if (value) FreeNotification(value);
    UpdateHook();
    // The item list is rebuilt only when owner drawing actually switched on or off.
    if (OwnerDraw() != was) RefreshMenu(OwnerDraw());
}

void TMvMainMenu::ImagesChanged() {
    UpdateHook();
    RefreshMenu(OwnerDraw());
}

void TMvMainMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FImages) {
        // The list is being destroyed: nothing of it is asked any more.
        FImages = nullptr;
        UpdateHook();
        RefreshMenu(OwnerDraw());
    }
}

void TMvMainMenu::RefreshMenu(bool ownerDraw) {
    // Switching on needs a window that routes the drawing to the menu.
    if (ownerDraw && !Hooked()) return;
    FOwnerDrawn.clear();
    if (!ownerDraw) return;
    // A depth-first walk with an explicit stack collects every item under the root, the root
    // itself excluded; the order matters only for lookups.
    std::vector<const TMenuItem*> todo = {FItems.get()};
    while (!todo.empty()) {
        const TMenuItem* item = todo.back();
        todo.pop_back();
        for (int i = item->Count() - 1; i >= 0; --i) {
            FOwnerDrawn.push_back(item->Items(i));
            todo.push_back(item->Items(i));
        }
    }
}

bool TMvMainMenu::ItemOwnerDrawn(const TMenuItem* item) const {
    return std::find(FOwnerDrawn.begin(), FOwnerDrawn.end(), item) != FOwnerDrawn.end();
}

bool TMvMainMenu::HasItem(const TMenuItem* item) const {
    for (const TMenuItem* p = item; p; p = p->ParentItem())
        if (p == FItems.get()) return item != FItems.get();
    return false;
}

bool TMvMainMenu::IsPopup(const TMenuItem* item) const {
    // Only the bar's own items are direct children of the root; every item inside a drop-down
    // counts as a pop-up item.
    return item->ParentItem() != FItems.get();
}

int TMvMainMenu::Gap() {
    // With a check width of 13 the gap is round(3.9) = 4 pixels.
    return static_cast<int>(std::lround(0.3 * MenuCheckWidth()));
}

void TMvMainMenu::DoGetImageIndex(TMenuItem* item, TMenuOwnerDrawState state, int& imageIndex) {
    if (FImages && item->Caption() != "-" && OnGetImageIndex) OnGetImageIndex(this, item, state, imageIndex);
}

void TMvMainMenu::DoGetItemParams(TMenuItem* item, TMenuOwnerDrawState state, TFont& font, TColor& color,
                                  const TBitmap*& graphic, int& numGlyphs) {
    if (OnGetItemParams) OnGetItemParams(this, item, state, font, color, graphic, numGlyphs);
    // Separators never get a glyph strip, whatever the handler returned.
    if (item->Caption() == "-") graphic = nullptr;
}

const TIcon* TMvMainMenu::ItemIcon(TMenuItem* item, TMenuOwnerDrawState state, const TBitmap* graphic) {
    // An icon is asked for only when no non-empty glyph strip was supplied, so an icon never
    // competes with a graphic; an empty icon counts as none.
    if ((graphic && !graphic->Empty()) || item->Caption() == "-" || !OnGetItemIcon) return nullptr;
    const TIcon* icon = nullptr;
    OnGetItemIcon(this, item, state, icon);
    return icon && !icon->Empty() ? icon : nullptr;
}

void TMvMainMenu::DoMeasureItem(TMenuItem* item, int& width, int& height) {
    if (OnMeasureItem) OnMeasureItem(this, item, width, height);
}

void TMvMainMenu::Router(TMessage& msg, bool& handled) {
    if (!OwnerDraw()) return;
    switch (msg.Msg) {
    case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<TMeasureItemStruct*>(msg.LParam);
        // LParam carries the struct; messages for other controls or other menus are left for the
        // window.
        if (!m || m->CtlType != ODT_MENU || !HasItem(m->Item)) return;
        MeasureItem(m->Item, m->ItemWidth, m->ItemHeight);
        msg.Result = 1;
        handled = true;
        return;
    }
    case WM_DRAWITEM: {
        auto* d = reinterpret_cast<TDrawItemStruct*>(msg.LParam);
        if (!d || d->CtlType != ODT_MENU || !d->Canvas || !HasItem(d->Item)) return;
        DrawItem(*d->Canvas, d->Item, d->RcItem, d->ItemState);
        msg.Result = 1;
        handled = true;
        return;
    }
    case WM_MENUSELECT: {
        auto* s = reinterpret_cast<TMenuSelectStruct*>(msg.LParam);
        if (s) MenuSelect(s->Item, s->ByMouse);
        // Not marked handled, so the form still hears the selection.
        return; // the form still hears it
    }
    case WM_MENUCHAR: {
        auto* c = reinterpret_cast<TMenuCharStruct*>(msg.LParam);
        // The answer goes into Result, but the message is not marked handled.
        if (c) msg.Result = static_cast<intptr_t>(MenuChar(c->Char, c->Items));
        return;
    }
    default:
        return;
    }
}

void TMvMainMenu::MeasureItem(TMenuItem* item, int& width, int& height) {
    // A throwaway canvas with the menu font measures text as DrawItem will draw it; the state is 0
    // because no selection applies while measuring.
    TCanvas canvas;
    SetMenuFont(canvas.Font());
    TColor color = clMenu;
    const TBitmap* graphic = nullptr;
    int numGlyphs = 1;
    DoGetItemParams(item, 0, canvas.Font(), color, graphic, numGlyphs);
    int imageIndex = -1;
    DoGetImageIndex(item, 0, imageIndex);
    const int g = Gap();
    const bool popup = IsPopup(item);
    const std::string text = StripChar(item->Caption(), '&');
    height = GetSystemMetrics(SM_CYMENU) - 2;
    int m = 0;
    // The default item is drawn bold, so it is measured bold too.
    if (item->Default()) canvas.Font().SetStyle(canvas.Font().Style() | fsBold);
    if (popup) {
        // Pop-up width: two gaps, the caption plus two tabs, the shortcut text, two more tabs for
        // a submenu arrow, and the check column when check marks are shown.
        width = 2 * g;
        m = FImages ? MaxOfTwo(FMinTextOffset, FImages->Width() + 2) : FMinTextOffset;
        width += canvas.TextWidth(text + "\t\t");
        if (!item->ShortCut().empty()) width += canvas.TextWidth(item->ShortCut());
        if (item->Count() > 0) width += canvas.TextWidth("\t\t");
        if (FShowCheckMarks) width += MenuCheckWidth();
    } else {
        width = canvas.TextWidth(text);
    }
    if (item->Caption() == "-") {
        // Separators return early at a height of at least 9 pixels, before OnMeasureItem is asked.
        height = MaxOfTwo(canvas.TextHeight("-") / 2, 9);
        return;
    }
    height = MaxOfTwo(height, canvas.TextHeight(text));
    const bool validImage = FImages && imageIndex >= 0 && imageIndex < FImages->Count();
    // With an image list every pop-up item reserves the image column, even without a valid index,
    // so captions line up; a bar item reserves it only for a valid image.
    if (FImages && (popup || validImage)) {
        // For a pop-up item with 16-pixel images and FMinTextOffset 10, m is max(10, 18) = 18 and
        // the width grows by 18.
        width += MaxOfTwo(FImages->Width() + 2, m) + (popup ? 0 : g);
        if (validImage) height = MaxOfTwo(height, FImages->Height() + 4);
    } else if (graphic && !graphic->Empty()) {
        // A strip holds 2 to 5 glyphs side by side; any other count means the whole bitmap is one
        // glyph.
        const int cells = numGlyphs >= 2 && numGlyphs <= 5 ? numGlyphs : 1;
        width += MaxOfTwo(graphic->Width() / cells + 2, m) + (popup ? 0 : g);
        height = MaxOfTwo(height, graphic->Height() + 4);
    } else if (const TIcon* icon = ItemIcon(item, 0, graphic)) {
        // An icon by its real size.
        const TPoint size = IconSizeOf(*icon);
        width += MaxOfTwo(size.X + 2, m) + (popup ? 0 : g);
        height = MaxOfTwo(height, size.Y + 4);
    } else if (m > 0) {
        width += m + (popup ? 0 : g);
    }
    DoMeasureItem(item, width, height);
}

void TMvMainMenu::DrawItem(TCanvas& canvas, TMenuItem* item, const TRect& rect, TMenuOwnerDrawState state) {
    SetMenuFont(canvas.Font());
    canvas.SetBrushStyle(TBrushStyle::bsSolid);
    canvas.SetBrushColor(clMenu);
    const bool buttonStyle = FStyle == TMvMenuStyle::msBtnLowered || FStyle == TMvMenuStyle::msBtnRaised;
    // Button styles keep the menu colour when selected and mark the selection with a frame in
    // PaintItem.
    if ((state & odSelected) && !buttonStyle) {
        canvas.SetBrushColor(clHighlight);
        canvas.Font().SetColor(clHighlightText);
    }
    const TRegion clip = TRegion::FromRect(rect);
    canvas.SetClipRegion(&clip);
    // FCanvas is set only for the DrawMenuItem call, which does nothing without it, so painting
    // happens only from inside DrawItem.
    FCanvas = &canvas;
    DrawMenuItem(item, rect, state);
    FCanvas = nullptr;
    canvas.SetClipRegion(nullptr);
}

void TMvMainMenu::DrawMenuItem(TMenuItem* item, const TRect& rect, TMenuOwnerDrawState state) {
    if (!FCanvas) return;
    const TBitmap* graphic = nullptr;
    TColor color = FCanvas->BrushColor();
    int numGlyphs = 1;
    DoGetItemParams(item, state, FCanvas->Font(), color, graphic, numGlyphs);
    // clNone leaves the background unfilled.
    if (color != clNone) {
        FCanvas->SetBrushColor(color);
        FCanvas->FillRect(rect);
    }
    if (OnDrawItem) {
        // The handler replaces the default painting but runs after the background fill.
        OnDrawItem(this, item, rect, state);
        return;
    }
    int imageIndex = -1;
    DoGetImageIndex(item, state, imageIndex);
    const int buttonStyle = FStyle == TMvMenuStyle::msBtnLowered  ? 1
                            : FStyle == TMvMenuStyle::msBtnRaised ? 2
                                                                  : 0;
    PaintItem(item, rect, state, imageIndex, graphic, numGlyphs, buttonStyle);
}

void TMvMainMenu::PaintItem(TMenuItem* item, const TRect& rect, TMenuOwnerDrawState state, int imageIndex,
                            const TBitmap* graphic, int numGlyphs, int buttonStyle) {
    TCanvas& c = *FCanvas;
    const int g = Gap();
    const bool popup = IsPopup(item);
    const bool selected = state & odSelected;
    const bool disabled = state & (odDisabled | odGrayed);
    const bool separator = item->Caption() == "-";
    // Checked pop-up items show a sunken box around their image column instead of a check mark
    // when check marks are off and the style is not a button style.
    const bool checkBox = (state & odChecked) && popup && !FShowCheckMarks && buttonStyle == 0;
    const TColor grayText = selected && buttonStyle == 0 ? clGrayText : clBtnShadow;
    const int m = popup ? (FImages ? MaxOfTwo(FMinTextOffset, FImages->Width() + 2) : FMinTextOffset) : 0;
    int cw = 0, x;
    if (popup) {
        cw = FShowCheckMarks ? MenuCheckWidth() : 2;
        // On a pop-up the text starts after two gaps and the check column, which is 2 pixels when
        // check marks are hidden.
        x = 2 * g + cw;
    } else {
        x = g + 2;
    }
    if (selected && buttonStyle != 0) {
        // Lowered draws shadow at top and left and highlight at bottom and right; raised swaps
        // them.
        const TColor topLeft = buttonStyle == 1 ? clBtnShadow : clBtnHighlight;
        const TColor bottomRight = buttonStyle == 1 ? clBtnHighlight : clBtnShadow;
        c.SetPenWidth(1);
        c.SetPenColor(topLeft);
        c.MoveTo(rect.Left, rect.Bottom - 1);
        c.LineTo(rect.Left, rect.Top);
        c.LineTo(rect.Right - 1, rect.Top);
        c.SetPenColor(bottomRight);
        c.LineTo(rect.Right - 1, rect.Bottom - 1);
        c.LineTo(rect.Left - 1, rect.Bottom - 1);
    }
    // A checked radio item shows a bullet where the others show a check mark.
    const uint32_t mark = item->RadioItem() ? DFCS_MENUBULLET : DFCS_MENUCHECK;
    auto drawCheck = [&](const TRect& box) {
        TRect r = box;
        const TColor brush = c.BrushColor();
        const uint8_t style = c.Font().Style();
        DrawFrameControl(c, r, DFC_MENU, mark | DFCS_TRANSPARENT);
        // Brush colour and font style are restored after the frame control, so the caption drawing
        // starts from the same state.
        c.SetBrushColor(brush);
        c.Font().SetStyle(style);
    };
    if ((state & odChecked) && popup && FShowCheckMarks) {
        const int size = MenuCheckWidth();
        // Since x is 2g + cw, (x - cw) / 2 is g: the mark sits one gap in, centred vertically.
        const int left = rect.Left + (x - cw) / 2;
        const int top = rect.Top + (rect.Height() - size) / 2;
        drawCheck(Bounds(left, top, size, size));
    }
    const bool validImage = FImages && imageIndex >= 0 && imageIndex < FImages->Count();
    const bool hasGraphic = graphic && !graphic->Empty() && !separator;
    const TIcon* icon = separator ? nullptr : ItemIcon(item, state, graphic);
    // Without check marks, a column for an image, glyph, icon or text offset starts one gap from
    // the left edge.
    if (!FShowCheckMarks && (validImage || hasGraphic || icon || m > 0)) x = g;
    auto drawBox = [&](const TRect& box) {
        if (!checkBox) return;
        const TColor brush = c.BrushColor();
        if (selected) {
            c.SetBrushColor(clMenu);
            c.FillRect(box);
        } else {
            // Unselected checked items get a checkered fill of menu and highlight colours;
            // selected ones a flat menu fill.
            const auto dither = MakeCheckerPattern(clMenu, clBtnHighlight);
            c.SetBrushBitmap(dither.get());
            c.FillRect(box);
            c.SetBrushBitmap(nullptr);
        }
        c.SetPenWidth(1);
        c.SetPenColor(grayText);
        c.MoveTo(box.Left, box.Bottom - 1);
        c.LineTo(box.Left, box.Top);
        c.LineTo(box.Right - 1, box.Top);
        c.SetPenColor(clBtnHighlight);
        c.LineTo(box.Right - 1, box.Bottom - 1);
        c.LineTo(box.Left - 1, box.Bottom - 1);
        c.SetBrushColor(brush);
    };
    if (validImage) {
        const int w = MaxOfTwo(FImages->Width() + 2, m);
        drawBox(Bounds(rect.Left + x - 1, rect.Top, w + 2, rect.Height()));
        FImages->Draw(c, rect.Left + x + (w - FImages->Width()) / 2,
                      rect.Top + (rect.Height() - FImages->Height()) / 2, imageIndex, !disabled);
        x += g + w;
    } else if (hasGraphic) {
        const int cells = numGlyphs >= 2 && numGlyphs <= 5 ? numGlyphs : 1;
        // Glyph cells: 0 normal, 1 disabled, 2 selected, 3 checked; a strip of 2 asked for cell 3
        // falls back to cell 0.
        int cell = disabled ? 1 : (state & odChecked) ? 3 : selected ? 2 : 0;
        if (cell >= cells) cell = 0;
        TBitmap piece;
        CopyBitmapCell(graphic, &piece, cells, 1, cell);
        const int w = MaxOfTwo(piece.Width() + 2, m);
        drawBox(Bounds(rect.Left + x - 1, rect.Top, w + 2, rect.Height()));
        PaintBitmapTransparent(c, rect.Left + x + (w - piece.Width()) / 2,
                               rect.Top + (rect.Height() - piece.Height()) / 2, piece,
                               BottomLeftTransparentColor);
        x += g + w;
    } else if (icon) {
        // Icons at their real size, centred in the column.
        const TPoint size = IconSizeOf(*icon);
        const int w = MaxOfTwo(size.X + 2, m);
        drawBox(Bounds(rect.Left + x - 1, rect.Top, w + 2, rect.Height()));
        DrawIcon(c, rect.Left + x + (w - size.X) / 2, rect.Top + (rect.Height() - size.Y) / 2, *icon);
        x += g + w;
    } else if (m > 0) {
        const TRect box = Bounds(rect.Left + x - 1, rect.Top, m + 2, rect.Height());
        drawBox(box);
        // With no image at all, a checked item still shows its mark, centred in the box of the
        // text offset.
        if (checkBox) {
            const int size = MenuCheckWidth();
            drawCheck(
                Bounds(box.Left + (box.Width() - size) / 2, box.Top + (box.Height() - size) / 2, size, size));
        }
        x += g + m;
    }
    if (!separator) {
        const std::string caption = item->Caption();
        const int y = rect.Top + (rect.Height() - c.TextHeight("Ay")) / 2;
        const TColor textColor = c.Font().Color();
        c.SetBrushStyle(TBrushStyle::bsClear);
        if (disabled) {
            const bool sameColour = ColorToRGB(clGrayText) == ColorToRGB(clHighlight);
            // The raised highlight copy is skipped on a normal-style selection unless gray text
            // and highlight share a colour, where the gray text alone would not show.
            if (!(selected && buttonStyle == 0) || sameColour) {
                c.Font().SetColor(clBtnHighlight);
                TRect shadow = Rect(rect.Left + x + 1, y + 1, rect.Right + 1, rect.Bottom + 1);
                DrawText(c, caption, shadow, DT_SINGLELINE | DT_EXPANDTABS);
            }
            c.Font().SetColor(grayText);
        }
        // The default item in bold; the shortcut's text at the right of a pop-up's item.
        const uint8_t fontStyle = c.Font().Style();
        if (item->Default()) c.Font().SetStyle(fontStyle | fsBold);
        TRect r = Rect(rect.Left + x, y, rect.Right, rect.Bottom);
        DrawText(c, caption, r, DT_SINGLELINE | DT_EXPANDTABS);
        if (popup && !item->ShortCut().empty()) {
            // The shortcut is right-aligned, stopping two gaps plus a check width short of the
            // right edge.
            TRect keys = Rect(rect.Left + x, y, rect.Right - 2 * g - MenuCheckWidth(), rect.Bottom);
            DrawText(c, item->ShortCut(), keys, DT_SINGLELINE | DT_RIGHT);
        }
        // Style, colour and brush style go back to what they were, so later drawing on this canvas
        // is not left bold, gray or transparent.
        c.Font().SetStyle(fontStyle);
        c.Font().SetColor(textColor);
        c.SetBrushStyle(TBrushStyle::bsSolid);
    } else {
        // A separator is a shadow line over a highlight line through the item's middle.
        const int y = (rect.Top + rect.Bottom) / 2 - 1;
        c.SetPenWidth(1);
        c.SetPenColor(clBtnShadow);
        c.MoveTo(rect.Left, y);
        c.LineTo(rect.Right, y);
        c.SetPenColor(clBtnHighlight);
        c.MoveTo(rect.Left, y + 1);
        c.LineTo(rect.Right, y + 1);
    }
}

void TMvMainMenu::MenuSelect(TMenuItem* item, bool byMouse) {
    // With the default cursor set, selections leave the current cursor alone.
    if (FCursor == TCursor::crDefault) return;
    const bool topWithChildren = item && !IsPopup(item) && item->Count() > 0;
    // The custom cursor applies only to a mouse selection of this menu's items, excluding bar
    // items that open a drop-down; anything else resets it to the default.
    FCurrentCursor = byMouse && item && HasItem(item) && !topWithChildren ? FCursor : TCursor::crDefault;
}

uint32_t TMvMainMenu::MenuChar(char typed, const std::vector<TMenuCharItem>& items) {
    return MenuCharAnswer(typed, items);
}

} // namespace mv
