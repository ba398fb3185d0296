/*
 * Wires the colour button to its model and paints it. The constructor hooks the model's callbacks
 * (repaint, click, hover sound, group notice, repeat start and stop) to this control. Mouse events
 * manage capture and then go to the model. Paint reads the model's pressed, hot and state values
 * and draws the face, an optional dither, the hot fill, the glyph and the caption. Auto-repeat
 * uses one timer shared by all buttons in the process: its Target is the button that started
 * repeating most recently, and the destructor clears it when that button goes.
 */
#include "controls/toolkit/colour/ColorButton.h"

#include "controls/toolkit/colour/ColorMan.h"
#include "controls/toolkit/colour/Gradient.h"
#include "platform/Sound.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Labels.h"
#include "platform/ui/Timer.h"

namespace mv {
namespace {

// One repeat timer for every button of the process, made with the first button and
// dropped with the last; it works for the button pressed last.
struct RepeatShared {
    // Created lazily by the first OnStartRepeat, not by the constructor, and reset when the button
    // count falls to zero.
    std::unique_ptr<TTimer> Timer;
    // The button whose model receives the ticks; the destructor clears it so the timer callback
    // never reaches a destroyed button.
    TColorButton* Target = nullptr;
    // The number of live buttons, raised in the constructor and lowered in the destructor.
    int Buttons = 0;
};
// A function-local static, built on first use, so every button reaches the same instance.
RepeatShared& Repeat() {
    static RepeatShared shared;
    return shared;
}

// w one-pixel rings: top and left edges in `top`, bottom and right in `bottom`; the
// rectangle shrinks by w.
void Frame3D(TCanvas& c, TRect& r, TColor top, TColor bottom, int w) {
    c.SetPenWidth(1);
    for (int i = 0; i < w; ++i) {
        c.SetPenColor(top);
        // Top colour: from the bottom-left corner up the left column, then across the top row to
        // just before the right edge.
        c.Polyline({{r.Left, r.Bottom - 1}, {r.Left, r.Top}, {r.Right - 1, r.Top}});
        c.SetPenColor(bottom);
        // Bottom colour: along the bottom row, then up the right column to one row above Top.
        c.Polyline({{r.Left, r.Bottom - 1}, {r.Right - 1, r.Bottom - 1}, {r.Right - 1, r.Top - 1}});
        // Each ring shrinks the rectangle by one on every side, so w = 2 on {0, 0, 25, 25} leaves
        // {2, 2, 23, 23}.
        r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
}

void Line(TCanvas& c, TColor color, std::vector<TPoint> points) {
    c.SetPenColor(color);
    c.Polyline(points);
}

void ColourFill(TCanvas& c, const TRect& r, TColor color) {
    c.SetBrushStyle(TBrushStyle::bsSolid);
    c.SetBrushColor(color);
    c.FillRect(r);
}

} // namespace

TColorButton::TColorButton(TComponent* owner) : TGraphicControl(owner), FGlyph(std::make_unique<TBitmap>()) {
    // Default 25 x 25; counting itself in Buttons lets the destructor drop the shared timer with
    // the last button.
    SetBounds(0, 0, 25, 25);
    ++Repeat().Buttons;
    FModel.OnRepaint = [this] { Invalidate(); };
    // Calls this class's Click explicitly, so the click sound plays before the base class handles
    // the click.
    FModel.OnClick = [this] { TColorButton::Click(); };
    FModel.OnMouseOverSound = [this] {
        if (!FSoundMouseOver.empty() && SoundPlayer()) SoundPlayer()(FSoundMouseOver);
    };
    // Passes this button's group index and model to GroupPressed on every sibling that is a
    // TColorButton, this button included.
    FModel.OnTellGroup = [this] {
        TWinControl* parent = Parent();
        // A button without a parent has no siblings to tell.
        if (!parent) return;
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* other = dynamic_cast<TColorButton*>(parent->Controls(i)))
                other->FModel.GroupPressed(FModel.GroupIndex(), FModel);
    };
    FModel.OnStartRepeat = [this](int interval) {
        RepeatShared& r = Repeat();
        // The timer is created on the first start and kept disabled until its interval and target
        // are set below.
        if (!r.Timer) {
            r.Timer = std::make_unique<TTimer>(nullptr);
            r.Timer->SetEnabled(false);
            r.Timer->OnTimer = [](TObject*) {
                // Ticks go to whichever button is the current Target; the flag tells its model
                // whether that button still holds the mouse capture.
                if (TColorButton* target = Repeat().Target)
                    target->FModel.RepeatTick(GetCaptureControl() == target);
            };
        }
        // Starting a repeat takes the shared timer over from any button that held it.
        r.Target = this;
        r.Timer->SetInterval(interval);
        r.Timer->SetEnabled(true);
    };
    FModel.OnStopRepeat = [this] {
        RepeatShared& r = Repeat();
        // Only the current target may stop the timer, so a button that lost the timer to another
        // does not stop that other button's repeat.
        if (r.Timer && r.Target == this) r.Timer->SetEnabled(false);
    };
    // Starts with the owner's colour when the owner is a control.
    if (auto* form = dynamic_cast<TControl*>(owner)) SetColor(form->Color());
    SetHandlesAccelerator(true);
}

TColorButton::~TColorButton() {
    // The shared timer must never tick for a button that is gone.
    RepeatShared& r = Repeat();
    if (r.Target == this) {
        if (r.Timer) r.Timer->SetEnabled(false);
        r.Target = nullptr;
    }
    // With the last button gone the shared timer is destroyed; the next button that repeats
    // creates a new one.
    if (--r.Buttons == 0) r.Timer.reset();
}

TColorButton* TColorButton::RepeatTarget() { return Repeat().Target; }
bool TColorButton::RepeatRunning() { return Repeat().Timer && Repeat().Timer->Enabled(); }

std::function<void(const std::string&)>& TColorButton::SoundPlayer() {
    // A static player that callers can replace through the returned reference; the default
    // forwards the name to PlayButtonSound.
    static std::function<void(const std::string&)> player = [](const std::string& name) {
        PlayButtonSound(name);
    };
    return player;
}

void TColorButton::SetStyle(TClrButtonStyle value) { FStyle = value; Invalidate(); }
void TColorButton::SetOptions(TButtonOptions value) { FModel.SetOptions(value); Invalidate(); }
void TColorButton::SetLayout(TButtonLayout value) { FLayout = value; Invalidate(); }
void TColorButton::SetMargin(int value) {
    // Values below -1 are ignored; -1 itself is accepted and is the default.
    if (value < -1) return;
    FMargin = value;
    Invalidate();
}
void TColorButton::SetSpacing(int value) { FSpacing = value; Invalidate(); }
void TColorButton::SetEstaEmTab(bool value) { FEstaEmTab = value; Invalidate(); }
void TColorButton::SetNumGlyphs(int value) {
    FNumGlyphs = NormalizeNumGlyphs(value, FNumGlyphs);
    Invalidate();
}
void TColorButton::SetGlyph(const TBitmap& value) {
    FGlyph->Assign(value);
    // After a new strip is assigned, the image count is recomputed from the bitmap's width and
    // height, with the previous count passed along.
    FNumGlyphs = NumGlyphsForStrip(FGlyph->Width(), FGlyph->Height(), FNumGlyphs);
    Invalidate();
}

void TColorButton::Click() {
    // The sound plays only when a name is set and a player exists, and it plays before the base
    // class's click handling.
    if (!FSoundClick.empty() && SoundPlayer()) SoundPlayer()(FSoundClick);
    TGraphicControl::Click();
}

void TColorButton::LeftDoubleClick() {
    if (Down()) DblClick();
}

bool TColorButton::DialogChar(char key) {
    // The accelerator counts only while the button is enabled; otherwise the key goes on to the
    // base class.
    if (IsAccel(key, Caption()) && Enabled()) {
        Click();
        return true;
    }
    return TGraphicControl::DialogChar(key);
}

void TColorButton::SetText(const std::string& value) {
    TGraphicControl::SetText(value);
    Invalidate();
}

void TColorButton::FontChanged() {
    TGraphicControl::FontChanged();
    Invalidate();
}

void TColorButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    // The model's enabled flag is refreshed from the control before the model sees the press.
    FModel.SyncEnabled(Enabled());
    // A left press on an enabled button captures the mouse, so MouseUp arrives even when the
    // release is outside; the repeat tick checks this capture.
    if (button == TMouseButton::mbLeft && Enabled()) SetCaptureControl(this);
    FModel.MouseDown(button);
    // Repaints at once when the press put the model down, instead of waiting for a later paint.
    if (FModel.State() == TClrButtonState::bsDown) Repaint();
}

void TColorButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    FModel.MouseMove(x, y, Width(), Height());
}

void TColorButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    // Capture is released first; the model then gets the position and size to judge whether the
    // release is over the button.
    if (GetCaptureControl() == this) ReleaseCapture();
    FModel.MouseUp(button, x, y, Width(), Height());
}

// System colour constants are resolved to an RGB value before any brightening or darkening.
TColor TColorButton::BaseColor() const { return ColorToRGB(Color()); }

// Paints the face for the style and sets content to ContentRect's area for the glyph and caption;
// r is only a working rectangle.
void TColorButton::DrawFace(TCanvas& c, TRect& content, TColor C, bool hot, bool pressed) {
    const TRect client{0, 0, Width(), Height()};
    const int L = client.Left, T = client.Top, R = client.Right, B = client.Bottom;
    // Hi, Lt, Sh and Dk come from FaceColors for this colour and press state; each style picks
    // among them.
    const TFaceColors f = FaceColors(C, pressed);
    auto Bn = [&](int n) { return Brighten(C, n); };
    auto Dn = [&](int n) { return Darken(C, n); };
    c.SetPenWidth(1);
    c.SetPenStyle(TPenStyle::psSolid);
    TRect r = client;
    // Owner draw without a handler falls back to the default style, both for the face and for
    // ContentRect.
    TClrButtonStyle style = FStyle == TClrButtonStyle::bsOwnerDraw ? TClrButtonStyle::bsNew : FStyle;
    switch (style) {
    case TClrButtonStyle::bsNew:
        ColourFill(c, r, C);
        // Two rings: the outer one in Lt and Dk, the inner one in Hi and Sh, each shrinking r by
        // one.
        Frame3D(c, r, f.Lt, f.Dk, 1);
        Frame3D(c, r, f.Hi, f.Sh, 1);
        break;
    case TClrButtonStyle::bsWin31:
        c.SetPenColor(Dn(126));
        c.SetBrushStyle(TBrushStyle::bsSolid);
        c.SetBrushColor(C);
        c.Rectangle(r);
        // The four corner pixels are repainted in the face colour, which rounds off the dark
        // border.
        for (TPoint p : {TPoint{L, T}, TPoint{L, B - 1}, TPoint{R - 1, T}, TPoint{R - 1, B - 1}}) c.SetPixel(p.X, p.Y, C);
        r = {L + 1, T + 1, R - 1, B - 1};
        // Up: a two-pixel bevel, light on the top and left. Down: only a single dark line along
        // the left and top.
        if (!pressed) Frame3D(c, r, Bn(48), Dn(48), 2);
        else Line(c, Dn(48), {{r.Left, r.Bottom - 1}, {r.Left, r.Top}, {r.Right, r.Top}});
        break;
    case TClrButtonStyle::bsEllipse: {
        c.SetBrushStyle(TBrushStyle::bsSolid);
        c.SetBrushColor(C);
        c.SetPenColor(C);
        const TRect e{L + 2, T + 2, R - 2, B - 2};
        c.Ellipse(e);
        c.SetBrushStyle(TBrushStyle::bsClear);
        // The arc split points lie four-fifths across at one-fifth down and the mirror of that;
        // for 25 x 25 this gives a = (20, 5) and b = (5, 20), and each pair of Arc calls colours
        // the two halves differently.
        const TPoint a{4 * (R / 5), B / 5}, b{R / 5, 4 * (B / 5)};
        c.SetPenWidth(2);
        c.SetPenColor(f.Hi);
        // Two-pixel arcs first, then one-pixel arcs over them; pressed swaps which dark colour
        // goes to which pass.
        c.Arc(e, a, b);
        c.SetPenColor(pressed ? f.Dk : f.Sh);
        c.Arc(e, b, a);
        c.SetPenWidth(1);
        c.SetPenColor(f.Lt);
        c.Arc(e, a, b);
        c.SetPenColor(pressed ? f.Sh : f.Dk);
        c.Arc(e, b, a);
        break;
    }
    case TClrButtonStyle::bsTab:
        ColourFill(c, r, C);
        // Light lines on the left and top with cut corners, dark lines on the right; the bottom
        // stays open until an up button closes it with a light line at B - 2.
        Line(c, Bn(24), {{L, B - 2}, {L, T + 2}, {L + 2, T}, {R - 2, T}, {R, T + 2}});
        Line(c, Bn(64), {{L + 1, B - 3}, {L + 1, T + 3}, {L + 3, T + 1}, {R - 3, T + 1}, {R - 1, T + 3}});
        Line(c, Dn(48), {{R - 2, B - 4}, {R - 2, T + 4}});
        Line(c, Dn(128), {{R - 1, B - 3}, {R - 1, T + 3}});
        if (!pressed) Line(c, Bn(64), {{L, B - 2}, {R, B - 2}});
        break;
    case TClrButtonStyle::bsSideDownTab:
        ColourFill(c, r, C);
        // The mirror of the tab: open at the top, light on the left, dark along the bottom and
        // right with cut corners, and a dark closing line at T + 2 while up.
        Line(c, Bn(24), {{L, T + 2}, {L, B - 2}, {L + 2, B}});
        Line(c, Bn(64), {{L + 1, T + 3}, {L + 1, B - 3}, {L + 3, B - 1}});
        Line(c, Dn(48), {{L + 2, B - 4}, {L + 4, B - 2}, {R - 4, B - 2}, {R - 2, B - 4}, {R - 2, T + 3}});
        Line(c, Dn(128), {{L + 1, B - 3}, {L + 3, B - 1}, {R - 3, B - 1}, {R - 1, B - 3}, {R - 1, T + 2}});
        if (!pressed) Line(c, Dn(64), {{L, T + 2}, {R, T + 2}});
        break;
    case TClrButtonStyle::bsIE4:
        // This style draws nothing until it is hot or pressed; then it draws a single ring.
        if (hot || pressed) {
            Frame3D(c, r, f.Hi, f.Dk, 1);
        }
        break;
    case TClrButtonStyle::bsGlass:
        // Starts from a white field whatever the base colour; dark and base-coloured rectangles
        // are drawn over it.
        ColourFill(c, r, clWhite);
        c.SetBrushStyle(TBrushStyle::bsClear);
        if (pressed) {
            c.SetPenColor(Dn(64));
            c.Rectangle({L + 1, T + 1, R - 1, B - 1});
            c.SetPenColor(C);
            c.Rectangle({L, T, R, B});
            Line(c, Dn(128), {{R - 2, T + 2}, {L + 2, T + 2}, {L + 2, B - 2}});
        } else {
            Line(c, Dn(128), {{L, B - 1}, {R - 1, B - 1}, {R - 1, T - 1}});
            c.SetPenColor(Dn(64));
            c.Rectangle({L, T, R - 1, B - 1});
            c.SetPenColor(C);
            c.Rectangle({L + 1, T + 1, R - 2, B - 2});
        }
        break;
    case TClrButtonStyle::bsFlat:
        // The ring comes first, so the fill covers only the area inside it.
        Frame3D(c, r, f.Hi, f.Sh, 1);
        ColourFill(c, r, C);
        break;
    case TClrButtonStyle::bsMicroposeGame: {
        c.SetBrushStyle(TBrushStyle::bsSolid);
        c.SetBrushColor(C);
        c.SetPenStyle(TPenStyle::psClear);
        // A rounded fill with no outline; the eight bevel segments below follow its cut-corner
        // shape.
        c.RoundRect({L + 1, T + 1, R - 2, B - 2}, 3, 3);
        c.SetPenStyle(TPenStyle::psSolid);
        const int L1 = L + 1, T1 = T + 1, B1 = B - 2;
        // Nine points with the first repeated at the end make eight segments: the top-right
        // corner, the top, the top-left corner, the left, the bottom-left corner, the bottom, the
        // bottom-right corner and the right.
        const std::vector<TPoint> pts = {{R - 2, T1 + 3}, {R - 5, T1},     {L1 + 3, T1}, {L1, T1 + 3}, {L1, B1 - 3},
                                         {L1 + 3, B1},    {R - 5, B1},     {R - 2, B1 - 3}, {R - 2, T1 + 3}};
        // Up lights the top and left segments and darkens the others; down swaps every brighten
        // for a darken of the same amount and back.
        const TColor up[8] = {Dn(24), Bn(48), Bn(64), Bn(48), Dn(24), Dn(48), Dn(64), Dn(48)};
        const TColor down[8] = {Bn(24), Dn(48), Dn(64), Dn(48), Bn(24), Bn(48), Bn(64), Bn(48)};
        c.SetPenWidth(2);
        for (int i = 0; i < 8; ++i) Line(c, pressed ? down[i] : up[i], {pts[i], pts[i + 1]});
        c.SetPenWidth(1);
        break;
    }
    case TClrButtonStyle::bsGradient: {
        // The frame and gradient use a rectangle one pixel short on the right and bottom; the
        // frame colours swap when pressed.
        r = {L, T, R - 1, B - 1};
        if (!pressed) Frame3D(c, r, Bn(24), Dn(96), 1);
        else Frame3D(c, r, Dn(96), Bn(24), 1);
        r = {r.Left, r.Top, r.Right - 1, r.Bottom - 1};
        c.SetBrushStyle(TBrushStyle::bsSolid);
        // Up: four colours from light to dark; pressed: three darker ones starting at the base
        // colour.
        if (!pressed) Gradient(c, r, {Bn(24), C, Dn(24), Dn(48)}, 3, 0, 2);
        else Gradient(c, r, {C, Dn(24), Dn(64)}, 2, 0, 2);
        break;
    }
    case TClrButtonStyle::bsOwnerDraw: break;
    }
    // The content area comes from ContentRect for the mapped style and press state, not from the
    // shrunken r.
    content = ContentRect(style, client, pressed);
}

void TColorButton::Paint() {
    TCanvas& c = Canvas();
    // The canvas font is reassigned on every paint, so the caption colour changes below never
    // carry over to the next paint.
    c.Font().Assign(Font());
    // Re-synced on every paint so the state read below matches whether the control is enabled.
    FModel.SyncEnabled(Enabled());
    const TColor C = BaseColor();
    const bool pressed = FModel.Pressed();
    const bool hot = FModel.MouseInControl();
    const TClrButtonState state = FModel.State();
    TRect content;
    // Owner draw with a handler paints everything and receives the whole client as content.
    if (FStyle == TClrButtonStyle::bsOwnerDraw && OnOwnerDraw) {
        content = {0, 0, Width(), Height()};
        OnOwnerDraw(this, c, content);
    } else {
        DrawFace(c, content, C, hot, pressed);
    }
    const TButtonOptions options = FModel.Options();
    // In the exclusive state with the dither option, and not owner draw, the content is covered
    // with an 8 x 8 checkerboard of the base colour and a much brighter one.
    if (state == TClrButtonState::bsExclusive && FStyle != TClrButtonStyle::bsOwnerDraw && (options & boDitherPattern)) {
        TBitmap pattern;
        pattern.SetSize(8, 8);
        const TColor light = Brighten(C, 128);
        // Cells where x and y share parity are light: (0,0) and (1,1) are light, (1,0) is the base
        // colour.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) pattern.SetPixel(x, y, (x % 2) == (y % 2) ? light : C);
        c.SetBrushBitmap(&pattern);
        const TRect was = content;
        if (FStyle == TClrButtonStyle::bsEllipse) {
            c.SetPenStyle(TPenStyle::psClear);
            c.Ellipse({was.Left + 1, was.Top + 1, was.Right - 2, was.Bottom - 2});
            c.SetPenStyle(TPenStyle::psSolid);
        } else {
            c.FillRect({content.Left, content.Top, content.Right - 1, content.Bottom - 1});
        }
        // Content then loses a pixel on the right and bottom, matching the area the pattern
        // filled, for the hot fill and the layout below.
        content = {content.Left, content.Top, content.Right - 1, content.Bottom - 1};
        c.SetBrushBitmap(nullptr);
    }
    // Hot fill: always when EstaEmTab is set, otherwise when hovered, enabled and not down, except
    // in the style that only frames when hot. Up and exclusive get a slightly brighter fill; other
    // states get the base colour.
    if (FEstaEmTab || (hot && Enabled() && state != TClrButtonState::bsDown && FStyle != TClrButtonStyle::bsIE4)) {
        c.SetBrushStyle(TBrushStyle::bsSolid);
        c.SetBrushColor(state == TClrButtonState::bsUp || state == TClrButtonState::bsExclusive ? Brighten(C, 24) : C);
        c.SetPenStyle(TPenStyle::psClear);
        if (FStyle == TClrButtonStyle::bsEllipse)
            c.Ellipse({content.Left + 1, content.Top + 1, content.Right - 1, content.Bottom - 1});
        else
            c.FillRect(content);
        c.SetPenStyle(TPenStyle::psSolid);
    }
    // Glyph and caption.
    const std::string caption = Caption();
    int glyphW = 0, glyphH = 0;
    if (!FGlyph->Empty()) {
        // Each image is an equal slice of the strip; a 64-pixel strip with 4 images gives 16-pixel
        // glyphs.
        glyphW = FGlyph->Width() / FNumGlyphs;
        glyphH = FGlyph->Height();
    }
    int textW = 0, textH = 0;
    if (!caption.empty()) {
        // Measured as a single line within the content's width; the result is clamped so a long
        // caption cannot widen the layout.
        TRect measure{0, 0, content.Width(), 0};
        DrawText(c, caption, measure, DT_CALCRECT | DT_SINGLELINE);
        textW = std::min(measure.Width(), content.Width());
        textH = measure.Height();
    }
    // CalcButtonLayout places the glyph and text inside content by layout, margin and spacing.
    const TButtonLayoutResult lay =
        CalcButtonLayout(content, glyphW, glyphH, textW, textH, FLayout, FMargin, FSpacing);
    if (glyphW > 0) {
        // The state's numeric value picks the slice. A down button with fewer than three images,
        // or any index beyond the strip, uses the first slice.
        int index = static_cast<int>(state);
        if (state == TClrButtonState::bsDown && FNumGlyphs < 3) index = 0;
        if (index >= FNumGlyphs) index = 0;
        // The key colour is the bitmap's own transparent colour when it has one, else the fixed
        // fallback.
        const TColor key = FGlyph->Transparent() ? FGlyph->TransparentColor() : static_cast<TColor>(0x808000);
        const int gx = lay.GlyphPos.X, gy = lay.GlyphPos.Y;
        // With one image, a disabled button stamps the shape twice: a light copy offset by one
        // pixel first, then a dark copy on top at the exact place.
        if (state == TClrButtonState::bsDisabled && FNumGlyphs == 1) {
            // The up image reduced to its shape, stamped embossed in the button's colours.
            for (const auto& [dx, colour] : {std::pair{1, Brighten(C, 96)}, std::pair{0, Darken(C, 48)}})
                for (int y = 0; y < glyphH; ++y)
                    for (int x = 0; x < glyphW; ++x)
                        if (FGlyph->Pixel(x, y) != ColorToRGB(key)) c.SetPixel(gx + x + dx, gy + y + dx, colour);
        } else if (state == TClrButtonState::bsDisabled) {
            // The second image with white, grey and see-through recoloured from the base colour.
            for (int y = 0; y < glyphH; ++y)
                for (int x = 0; x < glyphW; ++x) {
                    // The second slice starts glyphW pixels into the strip.
                    TColor p = FGlyph->Pixel(glyphW + x, y);
                    if (p == ColorToRGB(key)) continue;
                    if (p == clWhite) p = Brighten(C, 96);
                    else if (p == clGray) p = Darken(C, 48);
                    c.SetPixel(gx + x, gy + y, p);
                }
        } else {
            // Other states copy their slice without the key colour; with 16-pixel glyphs, index 2
            // reads x 32 to 48 of the strip.
            c.BrushCopy(Bounds(gx, gy, glyphW, glyphH), *FGlyph, Bounds(index * glyphW, 0, glyphW, glyphH), key);
        }
    }
    if (!caption.empty()) {
        c.SetBrushStyle(TBrushStyle::bsClear);
        TRect tr = lay.TextRect;
        // Disabled caption: a light copy one pixel down and right, then a dark copy on top,
        // left-aligned in the text rectangle.
        if (state == TClrButtonState::bsDisabled) {
            TRect shifted{tr.Left + 1, tr.Top + 1, tr.Right + 1, tr.Bottom + 1};
            c.Font().SetColor(Brighten(C, 96));
            DrawText(c, caption, shifted, DT_LEFT);
            c.Font().SetColor(Darken(C, 96));
            DrawText(c, caption, tr, DT_LEFT);
        } else {
            // With auto text colour the caption is black on light colours and white on dark ones.
            if (options & boAutoBlackWhiteText) c.Font().SetColor(IsLightColor(C) ? clBlack : clWhite);
            DrawText(c, caption, tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
}

} // namespace mv
