/*
 * Shows one frame of a horizontal strip bitmap, with each frame as wide as the control, and steps
 * through the frames on a timer while playing. The frame, count, interval and play flag setters
 * keep the frame within range and start or stop the owned timer. Each tick moves one frame forward
 * or backward and stops playback at the end of a cycle unless looping.
 */
#include "controls/toolkit/small/AnimatedStrip.h"

namespace mv {

TAnimatedStrip::TAnimatedStrip(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 30, 30);
}

TAnimatedStrip::~TAnimatedStrip() {
    FreeTimer();
}

void TAnimatedStrip::SetBitMap(const TBitmap& value) {
    FBitMap.Assign(value);
    SetHeight(FBitMap.Height() == 0 ? 30 : FBitMap.Height());
    Invalidate();
}

void TAnimatedStrip::SetFrameCount(int value) {
    // At least one frame: the frame arithmetic divides by the count.
    FFrameCount = value < 1 ? 1 : value;
    if (FFrame >= FFrameCount) SetFrame(FFrame);
}

void TAnimatedStrip::SetFrame(int value) {
    // With a count of 4, a value of 5 gives frame 1. Any negative value gives the last frame, 3.
    const int frame = value < 0 ? FFrameCount - 1 : value % FFrameCount;
    if (frame == FFrame) return;
    FFrame = frame;
    DoChangeFrame();
    Invalidate();
}

void TAnimatedStrip::DoChangeFrame() {
    if (OnChangeFrame) OnChangeFrame(this);
}

void TAnimatedStrip::FreeTimer() {
    FTimer.reset();
}

void TAnimatedStrip::CreateTimer() {
    FreeTimer();
    FTimer = std::make_unique<TTimer>(nullptr);
    FTimer->SetInterval(FInterval);
    FTimer->OnTimer = [this](TObject*) { TimerTick(); };
}

void TAnimatedStrip::SetInterval(int value) {
    if (value == FInterval) return;
    FreeTimer();
    FInterval = value;
    // The timer exists only while playing with a positive interval, so zero or a negative value
    // stops stepping.
    if (FPlay && value > 0) CreateTimer();
}

void TAnimatedStrip::SetPlay(bool value) {
    if (value == FPlay) return;
    FPlay = value;
    if (value) {
        if (FInterval > 0) CreateTimer();
    } else {
        FreeTimer();
    }
}

void TAnimatedStrip::SetTransparentColor(TColor value) {
    if (value == FTransparentColor) return;
    FTransparentColor = value;
    Invalidate();
}

void TAnimatedStrip::TimerTick() {
    bool cycleEnded;
    if (!FReverse) {
        SetFrame(FFrame + 1);
        // The cycle end is checked after the step, so a forward run stops once it shows the last
        // frame.
        cycleEnded = FFrame == FFrameCount - 1;
    } else {
        SetFrame(FFrame - 1);
        cycleEnded = FFrame == 0;
    }
    if (cycleEnded && !FLoop) SetPlay(false);
}

void TAnimatedStrip::Paint() {
    TCanvas& canvas = Canvas();
    const TRect dest = Rect(0, 0, Width(), Height());
    if (FBitMap.Height() == 0) {
        canvas.SetBrushStyle(TBrushStyle::bsSolid);
        canvas.SetBrushColor(clWhite);
        canvas.FillRect(dest);
        return;
    }
    // Frame 2 of a 30-pixel-wide control reads source columns 60 to 89.
    const TRect source = Bounds(Width() * FFrame, 0, Width(), FBitMap.Height());
    // A transparent color of -1 copies the frame as it is. Otherwise pixels of that color are
    // painted with the control's color.
    if (FTransparentColor == -1) {
        canvas.CopyRect(dest, FBitMap, source);
    } else {
        canvas.SetBrushColor(Color());
        canvas.BrushCopy(dest, FBitMap, source, FTransparentColor);
    }
}

} // namespace mv
