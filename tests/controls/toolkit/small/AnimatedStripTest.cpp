// The animated bitmap strip: frame arithmetic, timer life, playing once and in loops,
// and painting the frame as wide as the control.
#include "controls/toolkit/small/AnimatedStrip.h"
#include "platform/ui/Form.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/QtBridge.h"

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace mv {
namespace {

// A strip of `frames` frames of 10 pixels, frame n filled with colour n * 0x20 in red.
void MakeStrip(TBitmap& bitmap, int frames) {
    // Each frame is 10 pixels wide and the strip is 6 high, so 4 frames give a 40 by 6 bitmap with
    // frame f at x = 10 * f.
    bitmap.SetSize(10 * frames, 6);
    for (int f = 0; f < frames; ++f) {
        // The code fills with 0x20 * (f + 1), so frame 0 is 0x20 and frame 2 is 0x60, which the
        // painting test reads back.
        bitmap.Canvas().SetBrushColor(0x20 * (f + 1));
        bitmap.Canvas().FillRect(Bounds(10 * f, 0, 10, 6));
    }
}

TEST(AnimatedStrip, StartsAsThirtyByThirtyAndTakesTheStripsHeight) {
    EnsureApplication();
    TAnimatedStrip strip(nullptr);
    EXPECT_EQ(strip.Width(), 30);
    EXPECT_EQ(strip.Height(), 30);
    EXPECT_EQ(strip.FrameCount(), 1);
    EXPECT_TRUE(strip.Loop());
    EXPECT_EQ(strip.TransparentColor(), -1);
    TBitmap bitmap;
    MakeStrip(bitmap, 4);
    strip.SetBitMap(bitmap);
    // Setting a bitmap gives the control the strip's height of 6; setting an empty bitmap on the
    // next line gives back the height of 30.
    EXPECT_EQ(strip.Height(), 6);
    strip.SetBitMap(TBitmap());
    EXPECT_EQ(strip.Height(), 30);
}

TEST(AnimatedStrip, FrameSetterWrapsAndTakesNegativeAsLast) {
    EnsureApplication();
    TAnimatedStrip strip(nullptr);
    strip.SetFrameCount(4);
    int changes = 0;
    strip.OnChangeFrame = [&](TObject*) { ++changes; };
    // With 4 frames, 9 wraps to 9 mod 4 = 1.
    strip.SetFrame(9);
    EXPECT_EQ(strip.Frame(), 1);
    // A negative frame goes to the last one: with 4 frames, -5 gives 3.
    strip.SetFrame(-5);
    EXPECT_EQ(strip.Frame(), 3);
    strip.SetFrame(3); // unchanged: no event
    // Only the two real changes count, so setting the frame it already shows fires no
    // OnChangeFrame.
    EXPECT_EQ(changes, 2);
}

TEST(AnimatedStrip, PlaysOnceForwardAndStopsOnTheLastFrame) {
    EnsureApplication();
    TAnimatedStrip strip(nullptr);
    strip.SetFrameCount(4);
    strip.SetLoop(false);
    strip.SetInterval(10);
    strip.SetPlay(true);
    ASSERT_NE(strip.Timer(), nullptr);
    std::vector<int> shown;
    strip.OnChangeFrame = [&](TObject*) { shown.push_back(strip.Frame()); };
    // The ticks are driven by hand. The bound of 5 and the Play check end the loop once the strip
    // stops itself: from frame 0 it shows 1, 2 and 3, then clears Play and frees its timer.
    for (int i = 0; i < 5 && strip.Play(); ++i) strip.TimerTick();
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(strip.Play());
    EXPECT_EQ(strip.Timer(), nullptr);
    EXPECT_EQ(strip.Frame(), 3);
}

TEST(AnimatedStrip, PlaysBackwardAndLoops) {
    EnsureApplication();
    TAnimatedStrip strip(nullptr);
    strip.SetFrameCount(3);
    strip.SetReverse(true);
    std::vector<int> shown;
    strip.OnChangeFrame = [&](TObject*) { shown.push_back(strip.Frame()); };
    // Loop stays at its default of true. Going backward from frame 0 wraps to the last frame, 2,
    // so five ticks give 2, 1, 0, 2, 1.
    for (int i = 0; i < 5; ++i) strip.TimerTick();
    EXPECT_EQ(shown, (std::vector<int>{2, 1, 0, 2, 1}));
}

TEST(AnimatedStrip, TimerExistsOnlyWhilePlayingWithAnInterval) {
    EnsureApplication();
    TAnimatedStrip strip(nullptr);
    strip.SetPlay(true);
    // While the interval is 0 there is no timer, even with Play set; setting an interval then
    // creates one.
    EXPECT_EQ(strip.Timer(), nullptr); // interval 0
    strip.SetInterval(5);
    ASSERT_NE(strip.Timer(), nullptr);
    EXPECT_EQ(strip.Timer()->Interval(), 5);
    // Five frames give the real timer somewhere to step to. The loop pumps Qt events for up to 2
    // seconds until the frame leaves 0.
    strip.SetFrameCount(5);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (strip.Frame() == 0 && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_NE(strip.Frame(), 0); // the real timer stepped it
    strip.SetPlay(false);
    EXPECT_EQ(strip.Timer(), nullptr);
}

TEST(AnimatedStrip, StopsItselfFromARealTimerTick) {
    EnsureApplication();
    TAnimatedStrip strip(nullptr);
    strip.SetFrameCount(3);
    strip.SetLoop(false);
    strip.SetInterval(2);
    strip.SetPlay(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // With a 2 ms interval and no looping, real timer ticks carry the strip from 0 to 2 and then
    // clear Play. The 3 second limit keeps a stuck timer from hanging the test.
    while (strip.Play() && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(strip.Play());
    EXPECT_EQ(strip.Frame(), 2);
    QApplication::processEvents(); // the stopped timer goes away
}

TEST(AnimatedStrip, PaintsTheCurrentFrameAndReplacesTheTransparentColour) {
    EnsureApplication();
    TForm form(nullptr);
    form.SetBorderStyle(TFormBorderStyle::bsNone);
    form.SetBounds(0, 0, 40, 20);
    auto* strip = new TAnimatedStrip(&form);
    strip->SetParent(&form);
    TBitmap bitmap;
    MakeStrip(bitmap, 4);
    strip->SetBitMap(bitmap);
    // The control is exactly one frame wide, so the sampled pixel (5, 3) lies inside the frame
    // shown.
    strip->SetBounds(0, 0, 10, 6);
    strip->SetFrameCount(4);
    // Frame 2 was filled with 0x60, the colour expected at the first pixel check.
    strip->SetFrame(2);
    form.Show();
    auto pixel = [&] {
        const QImage image = strip->Widget()->grab().toImage();
        return FromQColor(image.pixelColor(5, 3));
    };
    EXPECT_EQ(pixel(), 0x60);
    strip->SetColor(clWhite);
    // The transparent colour equals frame 2's fill, so that pixel is painted in the control's
    // Color, white, instead.
    strip->SetTransparentColor(0x60);
    EXPECT_EQ(pixel(), clWhite);
    form.Hide();
}

} // namespace
} // namespace mv
