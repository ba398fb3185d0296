/*
 * Lets the user resize a neighbouring control by dragging a thin bar. On a left-button press the
 * bar finds the control it sizes, remembers the pointer's position in the parent's coordinates and
 * that control's size, and captures the mouse. Each move then clamps the new size and realigns the
 * parent, so the bar follows the control's new edge. Release ends the drag and fires OnMoved.
 */
#include "platform/ui/Splitter.h"

#include "platform/ui/Graphics.h"

#include <algorithm>

namespace mv {

// Starts as a 3-pixel bar aligned left, so the cursor is the horizontal-split one.
TSplitter::TSplitter(TComponent* owner) : TCustomControl(owner) {
    SetVertScroll(0, 0, 0);
    SetColor(clBtnFace);
    SetAlign(TAlign::alLeft);
    SetBounds(0, 0, 3, 100);
    ApplyCursor();
}

bool TSplitter::Horizontal() const {
    return Align() == TAlign::alLeft || Align() == TAlign::alRight;
}

void TSplitter::ApplyCursor() {
    SetCursor(Horizontal() ? TCursor::crHSplit : TCursor::crVSplit);
}

// Among visible controls with the bar's alignment, picks the one whose far edge is nearest before
// the bar. With the bar at Left 120, a control spanning 0..120 has gap 0 and beats one spanning
// 0..50 (gap 70). Controls past the bar give a negative gap and are skipped. For other alignments
// every gap stays -1, so nothing is found.
TControl* TSplitter::SizedControl() const {
    TWinControl* parent = Parent();
    if (!parent) return nullptr;
    // The control whose edge touches the bar on the side it is aligned from.
    TControl* best = nullptr;
    int bestGap = 0;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align()) continue;
        int gap = -1;
        switch (Align()) {
        case TAlign::alLeft: gap = Left() - (c->Left() + c->Width()); break;
        case TAlign::alRight: gap = c->Left() - (Left() + Width()); break;
        case TAlign::alTop: gap = Top() - (c->Top() + c->Height()); break;
        case TAlign::alBottom: gap = c->Top() - (Top() + Height()); break;
        default: break;
        }
        if (gap < 0) continue;
        if (!best || gap < bestGap) {
            best = c;
            bestGap = gap;
        }
    }
    return best;
}

// The pointer's coordinate along the drag axis, taken in the parent's terms, so it stays
// comparable while the bar itself moves.
int TSplitter::ParentCoord(int x, int y) const {
    return Horizontal() ? Left() + x : Top() + y;
}

// The sized control keeps MinSize, and so does the control filling the rest (or the
// parent's remaining space when none fills it).
int TSplitter::ClampSize(int size) const {
    const int current = FSized ? (Horizontal() ? FSized->Width() : FSized->Height()) : 0;
    int room = 0;
    TWinControl* parent = Parent();
    TControl* client = nullptr;
    if (parent)
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (TControl* c = parent->Controls(i); c->Visible() && c->Align() == TAlign::alClient) client = c;
    if (client)
        room = Horizontal() ? client->Width() : client->Height();
    else if (parent) {
        const int extent = Horizontal() ? parent->ClientWidth() : parent->ClientHeight();
        const int edge = Horizontal() ? Left() + Width() : Top() + Height();
        room = Align() == TAlign::alLeft || Align() == TAlign::alTop ? extent - edge
                                                                     : (Horizontal() ? Left() : Top());
    }
    // With MinSize 30, a sized width of 100 and a client 200 wide, most is 270. A request of 300
    // gives 270 and one of 10 gives 30. The floor at FMinSize keeps the upper bound no lower than
    // the lower one.
    const int most = std::max(FMinSize, current + room - FMinSize);
    return std::clamp(size, FMinSize, most);
}

void TSplitter::Paint() {
    Canvas().SetBrushColor(Color());
    Canvas().FillRect(Bounds(0, 0, Width(), Height()));
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    // Refreshes the cursor in case the alignment changed after construction.
    ApplyCursor();
    FSized = SizedControl();
    if (!FSized) return;
    FDragging = true;
    FStartCoord = ParentCoord(x, y);
    FStartSize = Horizontal() ? FSized->Width() : FSized->Height();
    // Capture keeps moves coming once the pointer leaves the thin bar.
    SetCaptureControl(this);
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    if (!FDragging || !FSized) return;
    int delta = ParentCoord(x, y) - FStartCoord;
    // A right- or bottom-aligned control lies past the bar, so moving toward it shrinks it. Start
    // 400, now 380: delta -20 becomes +20.
    if (Align() == TAlign::alRight || Align() == TAlign::alBottom) delta = -delta;
    const int size = ClampSize(FStartSize + delta);
    const int now = Horizontal() ? FSized->Width() : FSized->Height();
    if (size == now) return;
    // The drag is live: the control takes its new size at once and the bar follows
    // it; a point of the parent stays where it was, so the start needs no change.
    if (Horizontal())
        FSized->SetWidth(size);
    else
        FSized->SetHeight(size);
    if (Parent()) Parent()->Realign();
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    // OnMoved fires at the end of every left drag that found a control, whether or not its size
    // changed.
    if (button != TMouseButton::mbLeft || !FDragging) return;
    FDragging = false;
    if (GetCaptureControl() == this) ReleaseCapture();
    if (OnMoved) OnMoved(this);
}

} // namespace mv
