/*
 * Maps Qt widgets onto the class library's controls. AttachWidget installs an event filter that
 * turns the widget's mouse, key and posted-message events into the control's virtual handlers and
 * window procedure, while the widget's own handling mostly still runs. TControl keeps bounds,
 * visibility, font, text and hint in its own fields and pushes them onto the widget. TWinControl
 * holds child controls, their tab order, and the edge alignment done by Realign. All controls
 * share the module's state: the one control holding mouse capture, the registered cursor table and
 * the screen cursor.
 */
#include "platform/ui/Control.h"

#include "platform/ui/Accelerators.h"
#include "platform/ui/QtBridge.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QPointer>
#include <QShortcut>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <utility>

namespace mv {
namespace {

// The event type that carries the program's own posted messages.
const QEvent::Type ControlMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// Carries a copy of the message, so the poster's TMessage need not outlive the post; Qt deletes
// the event after delivering it.
class ControlMessageEvent : public QEvent {
public:
    explicit ControlMessageEvent(const TMessage& message)
        : QEvent(ControlMessageEventType), Message(message) {}
    TMessage Message;
};

// The single control holding mouse capture, or null. The capture functions and TControl's
// destructor share it, and the destructor clears it so it never points at a destroyed control.
TControl* captureControl = nullptr;

// Keyboard modifiers and the mouse buttons held at the time go into one set, because mouse events
// report both.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton) {
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= ssShift;
    if (modifiers & Qt::AltModifier) shift |= ssAlt;
    if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
    if (buttons & Qt::LeftButton) shift |= ssLeft;
    if (buttons & Qt::RightButton) shift |= ssRight;
    if (buttons & Qt::MiddleButton) shift |= ssMiddle;
    return shift;
}

// Other buttons (back, forward, and so on) return false, and the filter then leaves the event to
// the widget alone.
bool ToMouseButton(Qt::MouseButton button, TMouseButton& out) {
    switch (button) {
    case Qt::LeftButton:
        out = TMouseButton::mbLeft;
        return true;
    case Qt::RightButton:
        out = TMouseButton::mbRight;
        return true;
    case Qt::MiddleButton:
        out = TMouseButton::mbMiddle;
        return true;
    default:
        return false;
    }
}

// Key codes as the controls know them (the classic virtual-key numbers) for the keys
// they handle by code.
uint16_t VirtualKeyOf(int qtKey) {
    // Letters give upper-case codes whatever the Shift state, and F1 to F12 run from 0x70, so F5
    // becomes 0x74. A key not listed gives 0 and reaches the control only as a KeyPress character.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<uint16_t>('A' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint16_t>('0' + (qtKey - Qt::Key_0));
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return static_cast<uint16_t>(0x70 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Tab:
        return 0x09;
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Menu:
        return 0x5D;
    default:
        return 0;
    }
}

// Forwards the events of a control's widget that the class library handles itself:
// posted messages go through the window procedure; mouse and key input reaches the
// typed handlers before the widget's own handling, which still runs.
class ControlEventFilter : public QObject {
public:
    explicit ControlEventFilter(TControl* control) : FControl(control) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Any other watched object is a scroll-area viewport registered by AttachWidget.
        if (watched != FControl->Widget()) {
            // The inner viewport of a list or tree gets the clicks on its rows: a left
            // double click there is the control's double click.
            if (event->type() != QEvent::MouseButtonDblClick) return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            // The event is recorded for the widget's own double-click branch below, and false is
            // returned so the viewport still handles it.
            FViewportDouble = {mouse->timestamp(), mouse->globalPosition()};
            Guarded([&] { FControl->LeftDoubleClick(); });
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            TMouseButton button;
            if (!ToMouseButton(mouse->button(), button)) return false;
            const QPoint at = mouse->position().toPoint();
            TShiftState shift = ShiftOf(mouse->modifiers(), mouse->buttons());
            if (event->type() == QEvent::MouseButtonRelease)
                Guarded([&] { FControl->MouseUp(button, shift, at.x(), at.y()); });
            else if (event->type() == QEvent::MouseButtonDblClick) {
                // A double click reaches MouseDown as a press with ssDouble added, and then fires
                // LeftDoubleClick for the left button.
                Guarded([&] { FControl->MouseDown(button, shift | ssDouble, at.x(), at.y()); });
                // One the viewport has had and passed on to its scroll area (same time
                // and place) was the control's double click already.
                const std::pair<quint64, QPointF> seen{mouse->timestamp(), mouse->globalPosition()};
                const bool passedOn = FViewportDouble && *FViewportDouble == seen;
                // The record is cleared on every double click the widget sees, so an old record
                // cannot match a later event.
                FViewportDouble.reset();
                if (button == TMouseButton::mbLeft && !passedOn) Guarded([&] { FControl->LeftDoubleClick(); });
            } else
                Guarded([&] { FControl->MouseDown(button, shift, at.x(), at.y()); });
            // Returning false lets the widget handle the mouse event as usual after the control's
            // handlers.
            return false;
        }
        case QEvent::Enter:
            Guarded([&] { FControl->MouseEnter(); });
            return false;
        case QEvent::Leave:
            Guarded([&] { FControl->MouseLeave(); });
            return false;
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            Guarded(
                [&] { FControl->MouseMove(ShiftOf(mouse->modifiers(), mouse->buttons()), at.x(), at.y()); });
            return false;
        }
        case QEvent::KeyPress: {
            auto* keyEvent = static_cast<QKeyEvent*>(event);
            uint16_t key = VirtualKeyOf(keyEvent->key());
            bool swallowed = false;
            if (key != 0) {
                // A KeyDown handler that sets the code to 0 consumes the key: the widget never
                // sees it, and no KeyPress follows.
                Guarded([&] { FControl->KeyDown(key, ShiftOf(keyEvent->modifiers())); });
                swallowed = key == 0;
            }
            const QString text = keyEvent->text();
            // Only single printable ASCII characters (0x20 to 0x7F) become KeyPress calls; a
            // handler that sets the character to 0 swallows the event.
            if (!swallowed && text.size() == 1 && text[0].unicode() < 0x80 && text[0].unicode() >= 0x20) {
                char c = static_cast<char>(text[0].unicode());
                Guarded([&] { FControl->KeyPress(c); });
                swallowed = c == 0;
            }
            return swallowed;
        }
        default:
            break;
        }
        // Posted messages arrive as this registered type, which none of the cases above match.
        // They are consumed here, so the widget never handles them itself.
        if (event->type() == ControlMessageEventType) {
            auto* message = static_cast<ControlMessageEvent*>(event);
            Guarded([&] { FControl->WindowProc()(message->Message); });
            return true;
        }
        return false;
    }

private:
    TControl* FControl;
    // The last left double click the viewport had: when and where (global).
    std::optional<std::pair<quint64, QPointF>> FViewportDouble;
};

// The widget of a graphic control: everything is painted through the control's canvas.
class GraphicWidget : public QWidget {
public:
    explicit GraphicWidget(TGraphicControl* control) : FControl(control) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        auto& canvas = FControl->Canvas().Data();
        // The canvas holds this painter only while Paint runs; outside a paint event its painter
        // pointer is null again.
        canvas.Painter = &painter;
        Guarded([&] { FControl->Paint(); });
        canvas.Painter = nullptr;
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Accepting the press keeps it from going on to the parent widget when the control handles
        // presses itself.
        if (FControl->HandlesOwnPress()) event->accept();
        else QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (FControl->HandlesOwnPress()) return;
        // A click needs the left button released inside the widget, so releasing outside cancels
        // it. A control that handles its own press gets no Click from here.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            Guarded([&] { FControl->Click(); });
    }

private:
    TGraphicControl* FControl;
};

std::map<int, QCursor>& CursorTable() {
    // Built on first use. It holds the cursors registered by number, which are looked up before
    // the built-in shapes.
    static std::map<int, QCursor> table;
    return table;
}

Qt::CursorShape ToQtCursor(TCursor cursor) {
    switch (cursor) {
    case TCursor::crHandPoint:
        return Qt::PointingHandCursor;
    case TCursor::crHourGlass:
        return Qt::WaitCursor;
    case TCursor::crIBeam:
        return Qt::IBeamCursor;
    case TCursor::crHSplit:
        return Qt::SplitHCursor;
    case TCursor::crVSplit:
        return Qt::SplitVCursor;
    default:
        // A cursor value with no built-in shape shows as the arrow.
        return Qt::ArrowCursor;
    }
}

} // namespace

// ---- TControl ----

TControl::TControl(TComponent* owner) : TComponent(owner) {
    // By default the window procedure is WndProc, which hands the message to the virtual Dispatch.
    FWindowProc = [this](TMessage& message) { WndProc(message); };
    FFont.OnChange = [this] {
        // A change to the control's own font ends its following of the parent's font.
        FParentFont = false;
        ApplyFont();
        FontChanged();
    };
}

TControl::~TControl() {
    BeginDestruction();
    if (captureControl == this) ReleaseCapture();
    // Whatever watches this control's window procedure hears of its end, always.
    Guarded([this] { Perform(WM_DESTROY, 0, 0); });
    // From here on the procedure does nothing, so any message that still reaches this control is
    // ignored.
    FWindowProc = [](TMessage&) {};
    // Leaves the parent's control and tab lists, and the parent realigns if this control was
    // aligned.
    SetParent(nullptr);
    // Deleting the filter takes it off the widget and its viewports, so input and posted messages
    // no longer reach this control.
    FEventFilter.reset();
    // The shortcuts call back into this control: they go before the widget outlives it.
    for (QObject* shortcut : FAcceleratorShortcuts) delete shortcut;
    FAcceleratorShortcuts.clear();
    if (FWidget) {
        // A control may be destroyed by a handler that its own widget is running (a
        // button's click freeing its form): the widget is cut off from this control now
        // and deleted once Qt has finished with it.
        QObject::disconnect(FWidget, nullptr, nullptr, nullptr);
        FWidget->hide();
        FWidget->setParent(nullptr);
        FWidget->deleteLater();
        FWidget = nullptr;
    }
}

void TControl::AttachWidget(QWidget* widget) {
    FWidget = widget;
    FEventFilter = std::make_unique<ControlEventFilter>(this);
    widget->installEventFilter(FEventFilter.get());
    // The viewports of the widget's scroll areas (a list's rows, a tree's nodes, and
    // the other views a list keeps over its table) are watched for double clicks.
    QList<QAbstractScrollArea*> areas = widget->findChildren<QAbstractScrollArea*>(Qt::FindDirectChildrenOnly);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) areas.prepend(area);
    // A column header's double clicks are its own (a divider's double click).
    for (QAbstractScrollArea* area : areas)
        if (area->viewport() && !qobject_cast<QHeaderView*>(area))
            area->viewport()->installEventFilter(FEventFilter.get());
    // Closing the widget must not delete it, because the control deletes it in its destructor.
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    // Font and bounds set before the widget existed are pushed onto it now.
    ApplyFont();
    ApplyBounds();
}

TForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c) {
        // The walk starts at this control, so a form returns itself; a control with no form above
        // it returns null.
        if (TForm* form = const_cast<TControl*>(c)->AsForm()) return form;
        c = c->FParent;
    }
    return nullptr;
}

void TControl::SetParent(TWinControl* value) {
    // Setting the same parent again, or the control as its own parent, changes nothing.
    if (FParent == value) return;
    if (value == this) return;
    if (FParent) FParent->RemoveControl(this);
    FParent = nullptr;
    if (FWidget) {
        FWidget->hide();
        // The widget moves into the new parent's client widget, or becomes parentless, and stays
        // hidden until it is shown below.
        FWidget->setParent(value ? value->ClientWidget() : nullptr);
    }
    if (value) {
        FParent = value;
        value->InsertControl(this);
        if (FParentFont) {
            FFont.Assign(value->Font());
            // The OnChange handler set in the constructor clears this flag on any change it hears
            // of, so the flag is set again to keep the control following its parent.
            FParentFont = true;
        }
        ApplyBounds();
        // The widget is shown again only if the control itself is visible.
        if (FWidget && FVisible) FWidget->show();
        if (FAlign != TAlign::alNone) value->Realign();
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Negative sizes become 0. An unchanged rectangle returns at once, with no Resized call and no
    // realign.
    width = std::max(0, width);
    height = std::max(0, height);
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    ApplyBounds();
    Resized();
    // Realign calls SetBounds on aligned children; the parent's FAligning guard then stops this
    // call from starting another pass.
    if (FParent && FAlign != TAlign::alNone) FParent->Realign();
}

void TControl::ApplyBounds() {
    if (FWidget) FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
}

void TControl::SetAlign(TAlign value) {
    if (FAlign == value) return;
    FAlign = value;
    if (FParent) FParent->Realign();
}

void TControl::SetVisible(bool value) {
    if (FVisible == value) return;
    FVisible = value;
    ApplyVisible(value);
    if (FParent && FAlign != TAlign::alNone) FParent->Realign();
}

void TControl::ApplyVisible(bool value) {
    // A control without a parent is never shown as a window of its own here, but hiding is always
    // passed on.
    if (FWidget && (FParent || !value)) FWidget->setVisible(value);
}

void TControl::SetEnabled(bool value) {
    FEnabled = value;
    if (FWidget) FWidget->setEnabled(value);
}

void TControl::SetText(const std::string& value) {
    FText = value;
    // The accelerator comes from the caption, so a new text rebuilds the shortcuts.
    UpdateAccelerator();
}

void TControl::SetHandlesAccelerator(bool value) {
    FHandlesAccelerator = value;
    UpdateAccelerator();
}

std::vector<std::string> TControl::AcceleratorCaptions() const {
    return {FText};
}

void TControl::UpdateAccelerator() {
    // Old shortcuts are deleted on every call, so a control that stops handling accelerators, or
    // has no widget, is left with none.
    for (QObject* shortcut : FAcceleratorShortcuts) delete shortcut;
    FAcceleratorShortcuts.clear();
    if (!FHandlesAccelerator || !FWidget) return;
    std::string keys;
    for (const std::string& caption : AcceleratorCaptions()) {
        const char key = AccelCharOf(caption);
        // Each letter gets one shortcut even when several captions share it: "&Yes" and "&Yellow"
        // both give 'y', and only one Alt+Y is made.
        if (key == 0 || keys.find(key) != std::string::npos) continue;
        keys += key;
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+") + QChar(key)), FWidget);
        // WindowShortcut makes Alt+letter act anywhere in the widget's top-level window while that
        // window is active.
        shortcut->setContext(Qt::WindowShortcut);
        // The lower-case letter goes to DialogChar; the shortcut ignores its result.
        QObject::connect(shortcut, &QShortcut::activated, [this, key] { Guarded([&] { DialogChar(key); }); });
        FAcceleratorShortcuts.push_back(shortcut);
    }
}

// By default a control answers no accelerator.
bool TControl::DialogChar(char) {
    return false;
}

// Returns the text before the first '|', or all of it when there is none: "Open|Opens a file"
// gives "Open".
std::string ShortHintOf(const std::string& hint) {
    return hint.substr(0, hint.find('|'));
}

// Returns the text after the first '|', or the whole hint when there is none: "Open|Opens a file"
// gives "Opens a file".
std::string LongHintOf(const std::string& hint) {
    const size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::SetHint(const std::string& value) {
    FHint = value;
    if (FWidget) {
        FWidget->setToolTip(ToQ(ShortHintOf(value)));
        FWidget->setStatusTip(ToQ(LongHintOf(value)));
    }
}

void TControl::SetCursor(TCursor value) {
    FCursor = value;
    if (FWidget) {
        // crDefault drops the widget's own cursor so that it shows its parent's. A registered
        // number wins over a built-in shape with the same value.
        if (value == TCursor::crDefault)
            FWidget->unsetCursor();
        else if (auto it = CursorTable().find(static_cast<int>(value)); it != CursorTable().end())
            FWidget->setCursor(it->second);
        else
            FWidget->setCursor(QCursor(ToQtCursor(value)));
    }
}

void TControl::SetColor(TColor value) {
    // The colour is only stored; the repaint lets painting code read it.
    FColor = value;
    Invalidate();
}

void TControl::ApplyFont() {
    if (!FWidget) return;
    FWidget->setFont(ToQFont(FFont));
    // The font's colour is the text colour of an enabled control; a disabled one
    // keeps the grey text that tells the user it does not act now.
    QPalette palette = FWidget->palette();
    const QColor text = ToQColor(FFont.Color());
    // The default window-text colour becomes the button-text colour for the ButtonText role, so
    // buttons with an unchanged font keep their usual caption colour.
    const QColor buttonText = ToQColor(FFont.Color() == clWindowText ? clBtnText : FFont.Color());
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, buttonText);
    }
    // The disabled group always uses the grey text colour, whatever the font's colour is.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, ToQColor(clGrayText));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, ToQColor(clGrayText));
    FWidget->setPalette(palette);
}

void TControl::FontChanged() {}

void TControl::Invalidate() {
    if (FWidget) FWidget->update();
}

void TControl::Repaint() {
    if (FWidget) FWidget->repaint();
}

void TControl::Click() {
    DoClick();
}

void TControl::DoClick() {
    if (OnClick) OnClick(this);
}

void TControl::Dispatch(TMessage&) {}

void TControl::WndProc(TMessage& message) {
    Dispatch(message);
}

void TControl::SetWindowProc(TWndMethod proc, const void* installer) {
    // A null procedure restores the default one and forgets who installed the previous one.
    if (!proc) {
        proc = [this](TMessage& message) { WndProc(message); };
        installer = nullptr;
    }
    FWindowProc = std::move(proc);
    FWindowProcInstaller = installer;
}

intptr_t TControl::Perform(uint32_t msg, intptr_t wParam, intptr_t lParam) {
    TMessage message;
    message.Msg = msg;
    message.WParam = wParam;
    message.LParam = lParam;
    // A copy: the procedure may replace itself while it runs.
    TWndMethod proc = FWindowProc;
    proc(message);
    // The return value is whatever the procedure stored in Result.
    return message.Result;
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::KeyDown(uint16_t& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TControl::KeyPress(char& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

// ---- The cursor table ----

void RegisterCursor(int number, const TBitmap& image, const TBitmap* mask, int hotX, int hotY) {
    // The picture is converted to ARGB32 so pixels can be made transparent: each white mask pixel
    // becomes 0, fully transparent. Registering a number again replaces its cursor.
    QImage picture = image.Data().Image.convertToFormat(QImage::Format_ARGB32);
    if (mask)
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (mask->Pixel(x, y) == clWhite) picture.setPixel(x, y, 0);
    CursorTable()[number] = QCursor(QPixmap::fromImage(picture), hotX, hotY);
}

bool CursorRegistered(int number) {
    return CursorTable().count(number) != 0;
}

namespace {
std::atomic<int> screenCursor{static_cast<int>(TCursor::crDefault)};
}

TCursor ScreenCursor() {
    return static_cast<TCursor>(screenCursor.load());
}

void SetScreenCursor(TCursor value) {
    const TCursor old = ScreenCursor();
    if (old == value) return;
    screenCursor = static_cast<int>(value);
    // Without an application object only the stored value changes.
    if (!qApp) return;
    // Qt keeps override cursors on a stack. The previous override comes off before a new one goes
    // on, so these calls leave at most one entry; returning to crDefault only removes it.
    if (old != TCursor::crDefault) QGuiApplication::restoreOverrideCursor();
    if (value == TCursor::crDefault) return;
    if (auto it = CursorTable().find(static_cast<int>(value)); it != CursorTable().end())
        QGuiApplication::setOverrideCursor(it->second);
    else
        QGuiApplication::setOverrideCursor(QCursor(ToQtCursor(value)));
}

// ---- Mouse capture ----

void SetCaptureControl(TControl* control) {
    if (captureControl == control) return;
    TControl* previous = captureControl;
    // Capture is cleared before CaptureLost runs, so that handler sees no control holding the
    // mouse. Setting the same control again does nothing and fires no CaptureLost.
    captureControl = nullptr;
    if (previous) {
        if (previous->Widget()) previous->Widget()->releaseMouse();
        Guarded([previous] { previous->CaptureLost(); });
    }
    captureControl = control;
    // The mouse is grabbed only when the widget is visible; otherwise the control is still
    // recorded as holding capture.
    if (control && control->Widget() && control->Widget()->isVisible()) control->Widget()->grabMouse();
}

TControl* GetCaptureControl() {
    return captureControl;
}

void ReleaseCapture() {
    // Unlike SetCaptureControl, this fires no CaptureLost.
    TControl* previous = captureControl;
    captureControl = nullptr;
    if (previous && previous->Widget()) previous->Widget()->releaseMouse();
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

// Each child's destructor calls SetParent(nullptr), which removes the child from FControls through
// RemoveControl, so the loop ends once all children are gone.
TWinControl::~TWinControl() {
    // The controls this one holds go first, while their widgets still have a parent.
    while (!FControls.empty()) delete FControls.back();
}

void TWinControl::InsertControl(TControl* control) {
    FControls.push_back(control);
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        // Windowed children join the end of the tab list. SetTabOrder then rebuilds Qt's focus
        // chain; it needs the parent, which SetParent has already set before this call.
        FTabList.push_back(win);
        win->SetTabOrder(static_cast<int>(FTabList.size()) - 1);
    }
}

void TWinControl::RemoveControl(TControl* control) {
    FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), control), FTabList.end());
    // When an aligned child leaves, its edge space is freed, so the remaining children are laid
    // out again.
    if (control->FAlign != TAlign::alNone) Realign();
}

int TWinControl::TabOrder() const {
    // Returns -1 when the control has no parent or is not in the parent's tab list.
    if (!Parent()) return -1;
    const auto& list = Parent()->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int value) {
    if (!Parent()) return;
    auto& list = Parent()->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    // The position is clamped to the list without this control: with two others, 10 puts it last
    // at 2, and -1 puts it first at 0.
    value = std::clamp(value, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + value, this);
    // Qt's focus chain follows the tab list.
    QWidget* previous = nullptr;
    for (TWinControl* c : list) {
        // Controls without a widget are left out of the focus chain.
        if (!c->Widget()) continue;
        if (previous) QWidget::setTabOrder(previous, c->Widget());
        previous = c->Widget();
    }
}

void TWinControl::SetTabStop(bool value) {
    FTabStop = value;
    // StrongFocus takes focus both by Tab and by click.
    if (Widget()) Widget()->setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus);
}

void TWinControl::SetFocus() {
    if (Widget()) Widget()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const {
    return Widget() && Widget()->hasFocus();
}

void TWinControl::Resized() {
    // A windowed control that changes size lays out its aligned children again.
    Realign();
}

void TWinControl::Realign() {
    if (FAligning) return;
    FAligning = true;
    // Each pass takes its controls from the remaining area, in the order top, bottom, left, right,
    // client. In a 200x100 area, a top control 20 high and a left control 50 wide give top
    // (0,0,200,20), left (0,20,50,80) and client (50,20,150,80).
    TRect area = Rect(0, 0, ClientWidth(), ClientHeight());
    auto place = [&](TAlign align) {
        // Hidden controls take no space and keep their bounds.
        std::vector<TControl*> list;
        for (TControl* c : FControls)
            if (c->FAlign == align && c->FVisible) list.push_back(c);
        // Controls of one edge keep their order by position (stable for equal ones).
        std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) {
            switch (align) {
            case TAlign::alTop:
                return a->FTop < b->FTop;
            case TAlign::alBottom:
                // Bottom and right controls sort by their far edge, largest first, so the one
                // nearest that edge is placed against it.
                return a->FTop + a->FHeight > b->FTop + b->FHeight;
            case TAlign::alLeft:
                return a->FLeft < b->FLeft;
            case TAlign::alRight:
                return a->FLeft + a->FWidth > b->FLeft + b->FWidth;
            default:
                return false;
            }
        });
        for (TControl* c : list) {
            switch (align) {
            case TAlign::alTop:
                c->SetBounds(area.Left, area.Top, area.Width(), c->FHeight);
                area.Top += c->FHeight;
                break;
            case TAlign::alBottom:
                c->SetBounds(area.Left, area.Bottom - c->FHeight, area.Width(), c->FHeight);
                area.Bottom -= c->FHeight;
                break;
            case TAlign::alLeft:
                c->SetBounds(area.Left, area.Top, c->FWidth, area.Height());
                area.Left += c->FWidth;
                break;
            case TAlign::alRight:
                c->SetBounds(area.Right - c->FWidth, area.Top, c->FWidth, area.Height());
                area.Right -= c->FWidth;
                break;
            case TAlign::alClient:
                // Every visible alClient control gets the same remaining area; a negative
                // remainder ends up as size 0 through SetBounds.
                c->SetBounds(area.Left, area.Top, area.Width(), area.Height());
                break;
            default:
                break;
            }
        }
    };
    place(TAlign::alTop);
    place(TAlign::alBottom);
    place(TAlign::alLeft);
    place(TAlign::alRight);
    place(TAlign::alClient);
    FAligning = false;
}

// ---- TGraphicControl ----

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), FCanvas(std::make_unique<TCanvas>()) {
    // The canvas is created in the initializer, so it exists before the widget can paint.
    AttachWidget(new GraphicWidget(this));
}

TGraphicControl::~TGraphicControl() = default;

// ---- TMessageWindow ----

TMessageWindow::TMessageWindow(TWndMethod handler) : TControl(nullptr), FHandler(std::move(handler)) {
    // A hidden widget with no parent and no owner; it lets posted and performed messages reach the
    // handler through Dispatch.
    AttachWidget(new QWidget());
    SetVisible(false);
}

TMessageWindow::~TMessageWindow() {
    // Dispatch calls the handler only while it is set.
    FHandler = nullptr;
}

void TMessageWindow::Dispatch(TMessage& message) {
    if (FHandler) FHandler(message);
}

// ---- Posted messages ----

void PostMessage(TControl* control, uint32_t msg, intptr_t wParam, intptr_t lParam) {
    // A null control, or one without a widget, drops the message silently.
    if (!control || !control->Widget()) return;
    TMessage message;
    message.Msg = msg;
    message.WParam = wParam;
    message.LParam = lParam;
    // The event runs later on the event loop, through the control's filter into its window
    // procedure; Qt owns and deletes it.
    QCoreApplication::postEvent(control->Widget(), new ControlMessageEvent(message));
}

} // namespace mv
