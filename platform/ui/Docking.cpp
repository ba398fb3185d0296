/*
 * Helpers for docking that sit directly on Qt: turning a form into a frameless tool window,
 * mapping control coordinates to the screen, asking about activation, showing a forbidden cursor,
 * grabbing the keyboard, and finding the work area of the screen under a point. A program-wide
 * list of callbacks is told whenever the application's activation state changes or any top-level
 * window is shown, hidden, minimised or restored. The signal connection and event filter behind it
 * exist only while the list is non-empty. TOutlineOverlay draws a halftone frame in a separate
 * top-level window that lets all input through.
 */
#include "platform/ui/Docking.h"

#include "platform/ui/QtBridge.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

namespace mv {

void MakeFloatingToolForm(TForm& host, TForm* owner, bool onTopOfAll) {
    QWidget* w = host.Widget();
    // Qt hides a widget whose parent changes, so its visibility is recorded here and restored at
    // the end.
    const bool wasVisible = w->isVisible();
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
    if (onTopOfAll) flags |= Qt::WindowStaysOnTopHint;
    // A window that stays on top of everything gets no parent; otherwise it is parented to the
    // owner's window, so it stays above that window and goes with it.
    if (owner && owner->Widget() && !onTopOfAll)
        w->setParent(owner->Widget(), flags);
    else
        w->setParent(nullptr, flags);
    // Showing the floating form does not take activation away from the window the user works in.
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    // Re-applies the form's position, which now counts as screen coordinates for the new top-level
    // window.
    w->move(host.Left(), host.Top());
    if (wasVisible) w->show();
}

TPoint ControlToScreen(const TControl& control, TPoint point) {
    const QPoint p = control.Widget()->mapToGlobal(QPoint(point.X, point.Y));
    return {p.x(), p.y()};
}

TRect ScreenRectOf(const TControl& control) {
    const TPoint p = ControlToScreen(control, {0, 0});
    // The size comes from the widget, not from the control's stored Width and Height.
    return Bounds(p.X, p.Y, control.Widget()->width(), control.Widget()->height());
}

bool ControlShowing(const TControl& control) {
    return control.Widget() && control.Widget()->isVisible();
}

TPoint CursorScreenPos() {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

void ActivateForm(TForm& form) {
    if (!form.Widget()) return;
    form.Widget()->raise();
    form.Widget()->activateWindow();
}

bool FormActive(const TForm& form) {
    return form.Widget() && form.Widget()->isActiveWindow();
}

bool ApplicationActive() {
    // True while any window of the program is the active one.
    return QApplication::activeWindow() != nullptr;
}

namespace {
struct ActivationListeners {
    // Each entry pairs an id with its callback; ids start at 1 and are never handed out twice,
    // because Next only grows.
    std::vector<std::pair<int, std::function<void()>>> List;
    int Next = 1;
    QMetaObject::Connection Connection;
    std::unique_ptr<QObject> Watcher;
    bool Telling = false;
};
ActivationListeners& Listeners() {
    static ActivationListeners listeners;
    return listeners;
}

void TellListeners() {
    auto& l = Listeners();
    // What a listener shows or hides tells no one again.
    if (l.Telling) return;
    l.Telling = true;
    // Iterates over a copy, so a listener that adds or removes listeners does not disturb the
    // loop; one removed during this round is still called in it.
    const auto copy = l.List;
    for (const auto& [id, f] : copy) Guarded(f);
    l.Telling = false;
}

// Top-level windows shown, hidden, minimised or restored, whoever did it.
class TopLevelWatcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange) &&
            watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            TellListeners();
        // Returning false lets every event go on to the window it was meant for.
        return false;
    }
};
} // namespace

int AddActivationListener(std::function<void()> fn) {
    auto& l = Listeners();
    // The hooks are installed only when the first listener arrives and an application object
    // exists.
    if (l.List.empty() && qApp) {
        l.Connection = QObject::connect(qApp, &QGuiApplication::applicationStateChanged,
                                        [](Qt::ApplicationState) { TellListeners(); });
        l.Watcher = std::make_unique<TopLevelWatcher>();
        qApp->installEventFilter(l.Watcher.get());
    }
    l.List.emplace_back(l.Next, std::move(fn));
    // The id returned is what RemoveActivationListener takes.
    return l.Next++;
}

void RemoveActivationListener(int id) {
    auto& l = Listeners();
    // An unknown id removes nothing; once the list is empty the connection and filter are removed
    // again.
    std::erase_if(l.List, [id](const auto& e) { return e.first == id; });
    if (l.List.empty()) {
        QObject::disconnect(l.Connection);
        if (l.Watcher && qApp) qApp->removeEventFilter(l.Watcher.get());
        l.Watcher.reset();
    }
}

void GrabKeyboard(TControl& control) {
    // The grab is skipped for a widget that is not showing.
    if (control.Widget() && control.Widget()->isVisible()) control.Widget()->grabKeyboard();
}

void ReleaseKeyboard(TControl& control) {
    if (control.Widget()) control.Widget()->releaseKeyboard();
}

void SetForbiddenCursor(bool on) {
    static bool active = false;
    // Repeating the current state does nothing, so each override cursor pushed is matched by
    // exactly one restore.
    if (on == active) return;
    active = on;
    if (on)
        QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

TRect WorkAreaAt(TPoint point) {
    // screenAt returns null for a point on no screen, such as one in a gap between monitors.
    QScreen* screen = QGuiApplication::screenAt(QPoint(point.X, point.Y));
    if (!screen) {
        // The nearest screen: the one whose work area is closest to the point.
        long long best = -1;
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect r = s->availableGeometry();
            // Distance outside the work area along each axis, 0 inside; with a work area ending at
            // right() 1919, X 2000 gives dx 81.
            const long long dx = point.X < r.left() ? r.left() - point.X : point.X > r.right() ? point.X - r.right() : 0;
            const long long dy = point.Y < r.top() ? r.top() - point.Y : point.Y > r.bottom() ? point.Y - r.bottom() : 0;
            // Squared distances in long long keep the products from overflowing and order screens
            // the same as true distances.
            const long long d = dx * dx + dy * dy;
            if (best < 0 || d < best) best = d, screen = s;
        }
    }
    // Only reached when the system reports no screens at all.
    if (!screen) return Bounds(0, 0, ScreenWidth(), ScreenHeight());
    const QRect r = screen->availableGeometry();
    return Bounds(r.x(), r.y(), r.width(), r.height());
}

// A top-level that lets every input through and paints a frame in the 50 % halftone
// pattern over whatever lies below.
class OutlineWidget : public QWidget {
public:
    OutlineWidget()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    int Thickness = 1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QImage pattern(8, 8, QImage::Format_ARGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) pattern.setPixel(x, y, (x + y) % 2 ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 255));
        const QBrush brush(pattern);
        const int t = Thickness;
        p.fillRect(0, 0, width(), t, brush);
        p.fillRect(0, height() - t, width(), t, brush);
        // The side strips run between the top and bottom strips, so the corners are not filled
        // twice.
        p.fillRect(0, t, t, height() - 2 * t, brush);
        p.fillRect(width() - t, t, t, height() - 2 * t, brush);
    }
};

struct TOutlineOverlay::Impl {
    OutlineWidget Widget;
};

TOutlineOverlay::TOutlineOverlay() : FImpl(std::make_unique<Impl>()) {}
TOutlineOverlay::~TOutlineOverlay() = default;

void TOutlineOverlay::Show(const TRect& rect, int thickness) {
    FRect = rect;
    // An empty or inverted rectangle hides the overlay, and Hide then clears the stored rectangle.
    if (rect.Width() <= 0 || rect.Height() <= 0) {
        Hide();
        return;
    }
    auto& w = FImpl->Widget;
    // A thickness below 1 is drawn as 1.
    w.Thickness = std::max(1, thickness);
    QRegion frame(0, 0, rect.Width(), rect.Height());
    // The mask keeps only the frame as part of the window: for 100 by 50 with thickness 2, the 96
    // by 46 hole at (2, 2) is cut out.
    frame -= QRegion(w.Thickness, w.Thickness, rect.Width() - 2 * w.Thickness, rect.Height() - 2 * w.Thickness);
    w.setGeometry(rect.Left, rect.Top, rect.Width(), rect.Height());
    w.setMask(frame);
    w.show();
    w.update();
}

void TOutlineOverlay::Hide() {
    FRect = TRect{};
    FImpl->Widget.hide();
}

bool TOutlineOverlay::Visible() const {
    return FImpl->Widget.isVisible();
}

} // namespace mv
