/*
 * Backs TCustomControl with a Qt widget that takes strong focus, paints through the control's
 * canvas, and carries a vertical and a horizontal scroll bar that stay hidden until they are given
 * a positive maximum. Painting lends the canvas a QPainter only for the length of Paint, clipped
 * to PaintWidth by PaintHeight, both on screen and in PaintTo. SetVertScroll and SetHorzScroll
 * change a bar with Updating raised, so only the user's moves reach Scrolled or HorzScrolled.
 * PlaceScrollBar lays the bars along the right and bottom edges after every scroll change and
 * resize.
 */
#include "platform/ui/CustomControl.h"

#include "platform/ui/QtBridge.h"
#include "platform/ui/SysMetrics.h"

#include <QPaintEvent>
#include <QScrollBar>
#include <QWidget>

namespace mv {

class CustomControlWidget : public QWidget {
public:
    explicit CustomControlWidget(TCustomControl* control) : FControl(control) {
        setFocusPolicy(Qt::StrongFocus);
        Bar = new QScrollBar(Qt::Vertical, this);
        Bar->hide();
        // A new scroll bar ranges over 0..99; nothing to scroll until the
        // control says so, so it takes no room from the painted area.
        Bar->setRange(0, 0);
        Bar->setFocusPolicy(Qt::NoFocus);
        QObject::connect(Bar, &QScrollBar::valueChanged, this, [this](int value) {
            // Updating is raised while SetVertScroll or SetHorzScroll changes the bar, so setting
            // a position from code does not call back into the control.
            if (Updating) return;
            Guarded([&] { FControl->Scrolled(value); });
            // Repaints after the control has taken in the new position.
            update();
        });
        HBar = new QScrollBar(Qt::Horizontal, this);
        HBar->hide();
        HBar->setRange(0, 0);
        HBar->setFocusPolicy(Qt::NoFocus);
        QObject::connect(HBar, &QScrollBar::valueChanged, this, [this](int value) {
            if (Updating) return;
            Guarded([&] { FControl->HorzScrolled(value); });
            update();
        });
    }
    QScrollBar* Bar;
    QScrollBar* HBar;
    bool Updating = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The clip keeps Paint out of the strips the visible scroll bars cover.
        painter.setClipRect(0, 0, FControl->PaintWidth(), FControl->PaintHeight());
        auto& canvas = FControl->Canvas().Data();
        // The canvas draws through this painter only during Paint; it is cleared afterwards
        // because the painter dies with this function.
        canvas.Painter = &painter;
        Guarded([&] { FControl->Paint(); });
        canvas.Painter = nullptr;
    }
    void wheelEvent(QWheelEvent* event) override {
        // A standard wheel notch reports 120, so one notch moves 3 positions, and turning the
        // wheel away from the user lowers the value. Without a visible vertical bar the wheel does
        // nothing.
        if (Bar->isVisible()) Bar->setValue(Bar->value() - event->angleDelta().y() / 40);
    }

private:
    TCustomControl* FControl;
};

namespace {
// The constructor always attaches a CustomControlWidget, which is what makes this cast hold.
CustomControlWidget* WidgetOf(const TCustomControl* control) {
    return static_cast<CustomControlWidget*>(control->Widget());
}
} // namespace

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), FCanvas(std::make_unique<TCanvas>()) {
    AttachWidget(new CustomControlWidget(this));
    SetTabStop(true);
}

TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintTo(TBitmap& bitmap) {
    bitmap.SetSize(0, 0);
    bitmap.SetSize(Width(), Height());
    QPainter painter(&bitmap.Data().Image);
    // Same clip as on screen, so the bitmap matches what the control shows.
    painter.setClipRect(0, 0, PaintWidth(), PaintHeight());
    auto& canvas = FCanvas->Data();
    canvas.Painter = &painter;
    Guarded([&] { Paint(); });
    canvas.Painter = nullptr;
}

void TCustomControl::SetVertScroll(int max, int page, int position) {
    auto* w = WidgetOf(this);
    w->Updating = true;
    // A negative max counts as 0 (bar hidden) and a page below 1 as 1; QScrollBar clamps the
    // position into the range, so max 50 with position 60 ends at 50.
    w->Bar->setRange(0, std::max(0, max));
    w->Bar->setPageStep(std::max(1, page));
    w->Bar->setValue(position);
    w->Bar->setVisible(max > 0);
    w->Updating = false;
    // Placed after the change because each bar's length depends on whether the other one is shown.
    PlaceScrollBar();
    Invalidate();
}

void TCustomControl::SetHorzScroll(int max, int page, int position) {
    auto* w = WidgetOf(this);
    w->Updating = true;
    w->HBar->setRange(0, std::max(0, max));
    w->HBar->setPageStep(std::max(1, page));
    w->HBar->setValue(position);
    w->HBar->setVisible(max > 0);
    w->Updating = false;
    PlaceScrollBar();
    Invalidate();
}

int TCustomControl::HorzScrollPosition() const {
    return WidgetOf(this)->HBar->value();
}

bool TCustomControl::HorzScrollVisible() const {
    // Read from the maximum rather than from isVisible, so the answer holds while the control's
    // window is not showing.
    return WidgetOf(this)->HBar->maximum() > 0;
}

int TCustomControl::PaintHeight() const {
    // With Height 200, the horizontal bar shown and SM_CYHSCROLL at 17, this gives 183; a control
    // smaller than the bar gives 0.
    return std::max(0, Height() - (HorzScrollVisible() ? GetSystemMetrics(SM_CYHSCROLL) : 0));
}

void TCustomControl::PlaceScrollBar() {
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // The vertical bar stops above the horizontal one, and the horizontal one stops left of it,
    // leaving the corner square uncovered.
    WidgetOf(this)->Bar->setGeometry(Width() - bar, 0, bar, PaintHeight());
    WidgetOf(this)->HBar->setGeometry(0, Height() - GetSystemMetrics(SM_CYHSCROLL), PaintWidth(),
                                      GetSystemMetrics(SM_CYHSCROLL));
}

int TCustomControl::VertScrollPosition() const {
    return WidgetOf(this)->Bar->value();
}

bool TCustomControl::VertScrollVisible() const {
    return WidgetOf(this)->Bar->maximum() > 0;
}

int TCustomControl::PaintWidth() const {
    return std::max(0, Width() - (VertScrollVisible() ? GetSystemMetrics(SM_CXVSCROLL) : 0));
}

// The bars follow the new size and the whole area is repainted.
void TCustomControl::Resized() {
    TWinControl::Resized();
    PlaceScrollBar();
    Invalidate();
}

} // namespace mv
