/*
 * Shows hints: a frameless tool-tip window that paints its caption through its own canvas, and one
 * application-wide hint controller. An event filter on the application swallows Qt's own tool-tip
 * events and tracks the widget under the mouse on every move. When that widget changes, a
 * single-shot show timer starts; its timeout sizes the window and places it below the pointer,
 * then starts a hide timer. Clicks, keys, the wheel and leaving the target cancel the hint. The
 * window is made lazily, from the factory when one is set, and is dropped when the factory
 * changes.
 */
#include "platform/ui/WindowShape.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/Form.h"
#include "platform/ui/MouseWatch.h"
#include "platform/ui/QtBridge.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace mv {

// The window of a hint: a frameless tool tip that never takes the focus.
class HintWidget : public QWidget {
public:
    explicit HintWidget(THintWindow* window)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus),
          FWindow(window) {
        // With the attribute and the NoFocus policy, the window that has the focus stays active
        // while the hint shows.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        auto& canvas = FWindow->Canvas().Data();
        // The canvas draws only while its painter is set, so the pointer to this stack painter is
        // cleared once Paint returns.
        canvas.Painter = &painter;
        Guarded([&] { FWindow->Paint(); });
        canvas.Painter = nullptr;
    }

private:
    THintWindow* FWindow;
};

THintWindow::THintWindow(TComponent* owner) : TWinControl(owner), FCanvas(std::make_unique<TCanvas>()) {
    AttachWidget(new HintWidget(this));
    SetColor(clInfoBk);
    SetVisible(false);
}

THintWindow::~THintWindow() = default;

void THintWindow::ApplyVisible(bool value) {
    if (Widget()) Widget()->setVisible(value);
}

TRect THintWindow::CalcHintRect(int maxWidth, const std::string& hint) {
    FCanvas->Font().Assign(Font());
    TRect r{0, 0, maxWidth, 0};
    DrawText(*FCanvas, hint, r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    // Measures the text word-wrapped to maxWidth, then adds the insets Paint uses: 3 px left and
    // right, 1 px top and bottom. Example: text measuring 120x30 gives a 126x32 rect, and Paint
    // draws the text in (3,1)-(123,31).
    return Rect(0, 0, r.Right + 6, r.Bottom + 2);
}

void THintWindow::ActivateHint(const TRect& rect, const std::string& hint) {
    SetCaption(hint);
    SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
    ShowNoActivate();
}

void THintWindow::ReleaseHandle() {
    // Only hides the window; the widget stays and is reused by the next ActivateHint.
    SetVisible(false);
}

void THintWindow::Paint() {
    TCanvas& c = *FCanvas;
    c.Font().Assign(Font());
    c.Font().SetColor(clInfoText);
    c.SetBrushColor(Color());
    c.FillRect(Rect(0, 0, Width(), Height()));
    if (FBorder) {
        c.SetBrushColor(clBlack);
        c.FrameRect(Rect(0, 0, Width(), Height()));
    }
    c.SetBrushStyle(TBrushStyle::bsClear);
    TRect r = Rect(3, 1, Width() - 3, Height() - 1);
    DrawText(c, Caption(), r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    c.SetBrushStyle(TBrushStyle::bsSolid);
}

void THintWindow::PaintTo(TBitmap& bitmap) {
    bitmap.SetSize(0, 0);
    bitmap.SetSize(Width(), Height());
    QPainter painter(&bitmap.Data().Image);
    auto& canvas = FCanvas->Data();
    canvas.Painter = &painter;
    Guarded([&] { Paint(); });
    canvas.Painter = nullptr;
}

void THintWindow::SetWindowRgn(const TRegion* region) {
    if (region) {
        // The region is copied and used as the widget's mask; a null region removes the mask. The
        // update then repaints the new shape.
        FRegion = *region;
        Widget()->setMask(region->Data().Region);
    } else {
        FRegion.reset();
        Widget()->clearMask();
    }
    Widget()->update();
}

void THintWindow::ShowNoActivate() {
    // The bounds from SetBounds are applied before showing, so the window appears in its new
    // place.
    ApplyBounds();
    SetVisible(true);
    Widget()->raise();
    Widget()->update();
}

bool THintWindow::Showing() const {
    return Widget()->isVisible();
}

// The application's hints: a timer started by mouse moves over a widget with a hint,
// and the one hint window of the current class.
namespace {

struct HintState {
    THintSettings Settings;
    THintWindowFactory Factory;
    std::unique_ptr<THintWindow> Window;
    QPointer<QWidget> Target; // the widget whose hint is waiting or shown
    QTimer* ShowTimer = nullptr;
    QTimer* HideTimer = nullptr;
    QObject* Filter = nullptr;
};

// Lives as long as the application object (which is never destroyed), so that its
// window never outlives the widgets' world at exit.
HintState& Hints() {
    static HintState* state = new HintState();
    return *state;
}

void ShowHintText(const std::string& hint) {
    HintState& h = Hints();
    // A factory that returns null leaves no window; the function then returns and ShowControlHint
    // reports false.
    if (!h.Window) h.Window = h.Factory ? h.Factory() : std::make_unique<THintWindow>(nullptr);
    if (!h.Window) return;
    const TPoint mouse = LastMousePosition();
    TRect r = h.Window->CalcHintRect(300, hint);
    // Below the mouse pointer, as hints have always opened.
    const int left = mouse.X, top = mouse.Y + 20;
    h.Window->ActivateHint(Bounds(left, top, r.Width(), r.Height()), hint);
    // A hide pause of zero or less is clamped to 1 ms, which hides the hint almost at once.
    if (h.HideTimer) h.HideTimer->start(std::max(1, h.Settings.HintHidePause));
}

// The widget under the mouse that has a hint: the widget or the nearest parent with one.
QWidget* HintTarget(QObject* watched) {
    if (!watched->isWidgetType()) return nullptr;
    // Walks up the parents but stops at the top-level window, so a hint never comes from a widget
    // in another window.
    for (auto* w = static_cast<QWidget*>(watched); w; w = w->parentWidget()) {
        if (!w->toolTip().isEmpty()) return w;
        if (w->isWindow()) break;
    }
    return nullptr;
}

class HintFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        HintState& h = Hints();
        switch (event->type()) {
        case QEvent::ToolTip:
            return true; // hints are shown by the hint window class, never by Qt
        case QEvent::MouseMove: {
            // Moves over the hint window itself are ignored, so the hint cannot cancel itself.
            if (h.Window && watched == h.Window->Widget()) return false;
            if (!watched->isWidgetType() && !watched->isWindowType()) return false;
            // The widget under the mouse, whoever hears the move (its window does always).
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            QWidget* under = QApplication::widgetAt(at);
            if (under && h.Window && under->window() == h.Window->Widget()) return false;
            QWidget* target = under ? HintTarget(under) : nullptr;
            // Only a change of target restarts the timer. Moving within one widget neither delays
            // nor repeats its hint.
            if (target != h.Target) {
                CancelHint();
                h.Target = target;
                if (target && h.Settings.ShowHint) h.ShowTimer->start(std::max(1, h.Settings.HintPause));
            }
            return false;
        }
        case QEvent::Leave:
            if (watched == h.Target) CancelHint();
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            if (h.Window && h.Window->Showing()) CancelHint();
            return false;
        default:
            return false;
        }
    }
};

void EnsureHintFilter() {
    HintState& h = Hints();
    // Runs its setup only once. The filter is parented to the application and the timers to the
    // filter, so they share its lifetime.
    if (h.Filter) return;
    EnsureApplication();
    h.Filter = new HintFilter();
    h.Filter->setParent(qApp);
    h.ShowTimer = new QTimer(h.Filter);
    h.ShowTimer->setSingleShot(true);
    QObject::connect(h.ShowTimer, &QTimer::timeout, h.Filter, [] {
        HintState& s = Hints();
        // Target is a QPointer, so it reads as null if the widget was destroyed while the timer
        // ran.
        if (s.Target && s.Settings.ShowHint) Guarded([&] { ShowHintText(FromQ(s.Target->toolTip())); });
    });
    h.HideTimer = new QTimer(h.Filter);
    h.HideTimer->setSingleShot(true);
    QObject::connect(h.HideTimer, &QTimer::timeout, h.Filter, [] {
        if (Hints().Window) Hints().Window->ReleaseHandle();
    });
    qApp->installEventFilter(h.Filter);
}

} // namespace

THintSettings& ApplicationHints() {
    return Hints().Settings;
}

void SetHintWindowClass(THintWindowFactory factory) {
    HintState& h = Hints();
    // The current window is dropped so the next hint is built by the new factory.
    h.Window.reset();
    h.Factory = std::move(factory);
    EnsureHintFilter();
}

bool HintWindowClassSet() {
    return static_cast<bool>(Hints().Factory);
}

THintWindow* CurrentHintWindow() {
    return Hints().Window.get();
}

bool ShowControlHint(TControl& control) {
    HintState& h = Hints();
    if (control.Hint().empty() || !h.Settings.ShowHint) return false;
    EnsureHintFilter();
    // Shows at once with the short form of the hint, skipping the show timer; the hide timer still
    // applies.
    h.Target = control.Widget();
    ShowHintText(ShortHintOf(control.Hint()));
    return h.Window != nullptr;
}

void CancelHint() {
    HintState& h = Hints();
    if (h.ShowTimer) h.ShowTimer->stop();
    if (h.HideTimer) h.HideTimer->stop();
    // Clearing the target makes the next move over the same widget count as a change, which starts
    // the show timer again.
    h.Target = nullptr;
    if (h.Window) h.Window->ReleaseHandle();
}

} // namespace mv
