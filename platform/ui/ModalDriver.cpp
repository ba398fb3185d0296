/*
 * Drives modal forms in tests from a queue of answers. The constructor installs a hook: when a
 * modal form is shown, Answer records its caption and every control's caption, takes the oldest
 * queued answer, runs its inspect callback, fills the first edit, and performs its action. When
 * the form closes, Closed stores its modal result in that record. A form with no queued answer, or
 * still without a result after the action, is closed and counted in FUnanswered. Helpers also list
 * a form's controls recursively and save or grab a control's picture.
 */
#include "platform/ui/ModalDriver.h"

#include "platform/ui/QtBridge.h"
#include "platform/ui/StdControls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace mv {
namespace {

// Depth-first, parent before children, so each control precedes the controls it contains in the
// list.
void CollectControls(const TWinControl& parent, std::vector<TControl*>& out) {
    for (int i = 0; i < parent.ControlCount(); ++i) {
        TControl* c = parent.Controls(i);
        out.push_back(c);
        if (auto* w = dynamic_cast<TWinControl*>(c)) CollectControls(*w, out);
    }
}

void SendKey(TForm& form, int key) {
    // The key goes to the focused widget only when it lies in this form's window; otherwise to the
    // form itself, so a stray focus elsewhere cannot swallow it.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != form.Widget()) target = form.Widget();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

} // namespace

std::vector<TControl*> AllControls(const TWinControl& parent) {
    std::vector<TControl*> out;
    CollectControls(parent, out);
    return out;
}

void PerformModalAction(TForm& form, TModalAction action, int modalResult) {
    switch (action) {
    case TModalAction::maEnter:
        SendKey(form, Qt::Key_Return);
        break;
    case TModalAction::maEscape:
        SendKey(form, Qt::Key_Escape);
        break;
    case TModalAction::maCloseBox:
        form.Widget()->close();
        break;
    case TModalAction::maClickResult:
        // Only the first button whose ModalResult matches is clicked; with none, nothing happens
        // and Answer then closes the form as unanswered.
        for (TControl* c : AllControls(form))
            if (auto* b = dynamic_cast<TButton*>(c); b && b->ModalResult() == modalResult) {
                b->Click();
                break;
            }
        break;
    }
}

namespace {

// A window's picture with a title bar drawn above it, as a window manager frames it:
// the caption in bold, cut with "..." where the buttons begin, so that a title too
// long for its window shows as the user would see it.
QImage WithTitleBar(const QPixmap& client, const QString& title) {
    constexpr int BarHeight = ScreenshotTitleBarHeight, ButtonSize = 16, ButtonGap = 4;
    QImage out(client.width(), client.height() + BarHeight, QImage::Format_RGB32);
    QPainter p(&out);
    QLinearGradient shade(0, 0, 0, BarHeight);
    shade.setColorAt(0, QColor(0x4A, 0x6E, 0xA8));
    shade.setColorAt(1, QColor(0x2E, 0x4C, 0x80));
    p.fillRect(0, 0, out.width(), BarHeight, shade);
    // Three boxes of 16 with gaps of 4 sit at the right: for a width of 400, buttonsLeft is 400 -
    // 60 - 4 = 336 and the boxes start at 340, 360 and 380, the last ending 4 pixels from the
    // edge.
    const int buttonsLeft = out.width() - 3 * (ButtonSize + ButtonGap) - ButtonGap;
    for (int i = 0; i < 3; ++i) {
        const QRect box(buttonsLeft + ButtonGap + i * (ButtonSize + ButtonGap), (BarHeight - ButtonSize) / 2,
                        ButtonSize, ButtonSize);
        p.fillRect(box, QColor(0xD8, 0xDC, 0xE4));
        p.setPen(QColor(0x20, 0x20, 0x20));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        // Only the rightmost box gets the cross of a close button.
        if (i == 2) {
            p.drawLine(box.left() + 4, box.top() + 4, box.right() - 4, box.bottom() - 4);
            p.drawLine(box.right() - 4, box.top() + 4, box.left() + 4, box.bottom() - 4);
        }
    }
    QFont font = QApplication::font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // max keeps the text width from going negative on a window narrower than the buttons; the
    // caption then elides to nothing.
    const QRect text(8, 0, std::max(0, buttonsLeft - 12), BarHeight);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font).elidedText(title, Qt::ElideRight, text.width()));
    p.drawPixmap(0, BarHeight, client);
    return out;
}

} // namespace

bool SaveControlImage(TControl& control, const std::string& pngPath) {
    QWidget* widget = control.Widget();
    if (!widget) return false;
    // Pending layout and paint events run first, so the grab shows the control's current state.
    QApplication::processEvents();
    const QPixmap picture = widget->grab();
    // A window is shown with its caption, in the frame the desktop gives it.
    if (widget->isWindow() && !widget->windowTitle().isEmpty())
        return WithTitleBar(picture, widget->windowTitle()).save(ToQ(pngPath), "PNG");
    return picture.save(ToQ(pngPath), "PNG");
}

bool GrabControlImage(TControl& control, TBitmap& image) {
    QWidget* widget = control.Widget();
    if (!widget) return false;
    QApplication::processEvents();
    image.Data().Image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return true;
}

TModalDriver::TModalDriver() {
    EnsureApplication();
    // Any phase other than mpShown is treated as the form closing.
    SetModalFormHook([this](TForm& form, TModalPhase phase) {
        if (phase == TModalPhase::mpShown)
            Answer(form);
        else
            Closed(form);
    });
}

TModalDriver::~TModalDriver() {
    // The hook captures this object, so it is removed before the driver goes away.
    SetModalFormHook(nullptr);
}

void TModalDriver::Queue(TModalAnswer answer) {
    FAnswers.push_back(std::move(answer));
}

// These shortcuts queue an answer with mrNone and no edit text; answers are used in the order
// queued.
void TModalDriver::PressEnter(std::function<void(TForm&)> inspect) {
    Queue({TModalAction::maEnter, mrNone, std::nullopt, std::move(inspect)});
}

void TModalDriver::PressEscape(std::function<void(TForm&)> inspect) {
    Queue({TModalAction::maEscape, mrNone, std::nullopt, std::move(inspect)});
}

void TModalDriver::CloseBox(std::function<void(TForm&)> inspect) {
    Queue({TModalAction::maCloseBox, mrNone, std::nullopt, std::move(inspect)});
}

void TModalDriver::Click(int modalResult, std::function<void(TForm&)> inspect) {
    Queue({TModalAction::maClickResult, modalResult, std::nullopt, std::move(inspect)});
}

void TModalDriver::Closed(TForm& form) {
    // Searches newest first, so with nested modal forms the innermost matching one is found;
    // FOpenRecord maps each open entry to its index in FShown, which keeps every form ever shown.
    for (size_t i = FOpen.size(); i-- > 0;)
        if (FOpen[i] == &form) {
            FShown[FOpenRecord[i]].ModalResult = form.ModalResult();
            FOpen.erase(FOpen.begin() + static_cast<std::ptrdiff_t>(i));
            FOpenRecord.erase(FOpenRecord.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void TModalDriver::Answer(TForm& form) {
    TShownForm shown;
    shown.Caption = form.Caption();
    for (TControl* c : AllControls(form)) shown.Texts.push_back(c->Caption());
    FShown.push_back(shown);
    FOpen.push_back(&form);
    FOpenRecord.push_back(FShown.size() - 1);
    // The QPointer turns null if the action deletes the window, which the check below relies on.
    QPointer<QWidget> window(form.Widget());

    // The form is recorded before this check, so an unanswered form still appears in FShown.
    if (FAnswers.empty()) {
        ++FUnanswered;
        form.Close();
        return;
    }
    TModalAnswer answer = std::move(FAnswers.front());
    FAnswers.erase(FAnswers.begin());
    QApplication::processEvents();
    if (answer.Inspect) answer.Inspect(form);
    // Only the first TEdit in AllControls order receives the text.
    if (answer.EditText) {
        for (TControl* c : AllControls(form))
            if (auto* edit = dynamic_cast<TEdit*>(c)) {
                edit->SetTextValue(*answer.EditText);
                break;
            }
    }
    PerformModalAction(form, answer.Action, answer.ModalResult);
    // An answer that did not close the form (no default or cancel button) must not
    // leave a test waiting: the form is closed and counted as unanswered.
    if (window && form.Modal() && form.ModalResult() == mrNone) {
        ++FUnanswered;
        form.Close();
    }
}

} // namespace mv
