/*
 * Implements forms as top-level Qt dialog windows and the application object around QApplication.
 * A TForm keeps its outer bounds, including a frame and caption whose sizes are fixed numbers per
 * border style, and ApplyBounds turns them into the client geometry and size limits of its
 * FormWindow; sizes set from the window side come back through WindowResized, while
 * FApplyingBounds keeps the form's own placing from echoing back. ShowModal runs a nested
 * QEventLoop that SetModalResult quits, and Close, the close box and Esc all route through the
 * form's own close and cancel logic. The global Application and the modal-form hook with its
 * generation counter are shared by every form.
 */
#include "platform/ui/Form.h"

#include "platform/ui/QtBridge.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace mv {

// Set by CreateApplication; forms and the exception sink reach the application through it.
TApplication* Application = nullptr;

namespace {

// Called for each modal form when its run has shown it and again when it closes; an empty hook
// disables both calls.
TModalFormHook modalFormHook;
// Counts the hooks installed, so that a call queued for one hook never reaches the next.
unsigned modalFormHookGeneration = 0;

// The window of a form. A dialog window gives Enter to the default (or focused)
// button; Esc clicks the form's cancel button; the close box closes the form.
class FormWindow : public QDialog {
public:
    explicit FormWindow(TForm* form) : FForm(form) {}

protected:
    // QDialog calls reject for Esc; instead of closing the dialog it clicks the form's cancel
    // button, and nothing happens when the form has none.
    void reject() override {
        Guarded([this] { FForm->ClickCancelButton(); });
    }
    void closeEvent(QCloseEvent* event) override {
        // The window never closes by itself: the event is refused and the form decides through
        // Close, which may hide the window or leave it open.
        event->ignore();
        Guarded([this] { FForm->CloseFromWindow(); });
    }
    void keyPressEvent(QKeyEvent* event) override {
        // F1 that no control took: the form's help.
        if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier && Application && Application->OnHelp) {
            event->accept();
            Guarded([this] { Application->OnHelp(FForm->HelpContext()); });
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        // The base handler runs first. Without the ApplyingBounds test below, a geometry set by
        // ApplyBounds would come back through WindowResized into SetBounds and ApplyBounds again.
        QDialog::resizeEvent(event);
        // The window system's sizes and those made by code on the window itself (a
        // size grip) reach the form; the form's own placing of the window does not.
        if (event->spontaneous() || (isVisible() && !FForm->ApplyingBounds()))
            Guarded([&] { FForm->WindowResized(event->size().width(), event->size().height()); });
    }

private:
    TForm* FForm;
};

// Depth-first search in control order for the first button that matches pred and is itself visible
// and enabled; a button's own children are searched only when it does not match.
template <typename Fn> TButtonControl* FindButton(const TWinControl* parent, Fn pred) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (auto* b = dynamic_cast<TButtonControl*>(c); b && pred(b) && b->Visible() && b->Enabled())
            return b;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TButtonControl* found = FindButton(w, pred)) return found;
    }
    return nullptr;
}

} // namespace

// Every call bumps the generation, even with the same or an empty hook, so a shown call queued by
// ShowModal under the previous hook is dropped.
void SetModalFormHook(TModalFormHook hook) {
    modalFormHook = std::move(hook);
    ++modalFormHookGeneration;
}

// ---- TForm ----

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    // The application, and with it the QApplication, must exist before the first widget is
    // created.
    EnsureApplication();
    auto* window = new FormWindow(this);
    window->setSizeGripEnabled(false);
    AttachWidget(window);
    SetColor(clBtnFace);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, ToQColor(clBtnFace));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    // A new form starts hidden, with a 320 x 240 outer size at 0, 0.
    SetVisible(false);
    window->hide();
    SetBounds(0, 0, 320, 240);
    ApplyWindowFlags();
}

TForm::~TForm() {
    // Marking destruction first makes AskSizeLimits and SetBounds skip the form's handlers while
    // it is torn down; OnDestroy still runs.
    BeginDestruction();
    Guarded([this] {
        if (OnDestroy) OnDestroy(this);
    });
    // A destroyed main form is unset so that Application never points at it.
    if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
    if (Widget()) Widget()->hide();
}

bool TForm::Sizeable() const {
    return FBorderStyle == TFormBorderStyle::bsSizeable || FBorderStyle == TFormBorderStyle::bsSizeToolWin;
}

// Builds default limits from the screen and the frame width, then lets the form's WM_GETMINMAXINFO
// handling change them through the pointer passed as the message argument. A 1920 x 1080 screen
// and a 4-pixel frame give a maximised size of 1928 x 1088 at -4, -4 and a largest track size of
// 1940 x 1100.
TMinMaxInfo TForm::AskSizeLimits() {
    // The system's answer first (the whole screen, the frame hanging off its edges
    // when maximised); the window procedure may change any of it.
    TMinMaxInfo info;
    const int frame = FrameWidth();
    info.ptMaxSize = {ScreenWidth() + 2 * frame, ScreenHeight() + 2 * frame};
    info.ptMaxPosition = {-frame, -frame};
    info.ptMinTrackSize = {112, 27};
    info.ptMaxTrackSize = {ScreenWidth() + 2 * frame + 12, ScreenHeight() + 2 * frame + 12};
    // Re-entered from a handler that sizes the form, or during destruction, the defaults come back
    // without asking again, which ends the recursion.
    if (FAskingLimits || Destroying()) return info;
    FAskingLimits = true;
    Guarded([&] { Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info)); });
    FAskingLimits = false;
    return info;
}

void TForm::UpdateSizeLimits() {
    FSizeLimits = AskSizeLimits();
    // The new limits reach the window first, then the current outer size is clamped into them; the
    // max keeps a maximum below the minimum from inverting the range, the minimum winning, e.g.
    // min 112 and max 100 give exactly 112.
    ApplyBounds();
    if (Sizeable()) {
        const int w = std::clamp(Width(), FSizeLimits.ptMinTrackSize.X,
                                 std::max(FSizeLimits.ptMinTrackSize.X, FSizeLimits.ptMaxTrackSize.X));
        const int h = std::clamp(Height(), FSizeLimits.ptMinTrackSize.Y,
                                 std::max(FSizeLimits.ptMinTrackSize.Y, FSizeLimits.ptMaxTrackSize.Y));
        // The base SetBounds is used so that the limits are not asked for a second time.
        if (w != Width() || h != Height()) TWinControl::SetBounds(Left(), Top(), w, h);
    }
}

void TForm::SetBounds(int left, int top, int width, int height) {
    // Only sizeable styles are clamped, and they ask the limits on every call, so a handler sees
    // each size change.
    if (Sizeable() && !Destroying()) {
        FSizeLimits = AskSizeLimits();
        const TMinMaxInfo& l = FSizeLimits;
        width = std::clamp(width, l.ptMinTrackSize.X, std::max(l.ptMinTrackSize.X, l.ptMaxTrackSize.X));
        height = std::clamp(height, l.ptMinTrackSize.Y, std::max(l.ptMinTrackSize.Y, l.ptMaxTrackSize.Y));
    }
    TWinControl::SetBounds(left, top, width, height);
    // The restore rectangle follows the bounds only in the normal state, so maximising or
    // minimising keeps the last normal placement.
    if (FWindowState == TWindowState::wsNormal) FNormalBounds = BoundsRect();
}

void TForm::SetWindowState(TWindowState value) {
    if (FWindowState == value) return;
    // The normal bounds are saved before the state leaves normal.
    if (FWindowState == TWindowState::wsNormal) FNormalBounds = BoundsRect();
    FWindowState = value;
    ApplyWindowState();
}

void TForm::ApplyWindowState() {
    QWidget* window = Widget();
    // A hidden form only records the state; ApplyVisible applies it when the form is shown.
    if (!window || !window->isVisible()) return;
    switch (FWindowState) {
    case TWindowState::wsNormal:
        window->showNormal();
        break;
    case TWindowState::wsMinimized:
        window->showMinimized();
        break;
    case TWindowState::wsMaximized:
        window->showMaximized();
        break;
    }
}

TWindowPlacement TForm::GetWindowPlacement() const {
    TWindowPlacement placement;
    placement.flags = FPlacementFlags;
    placement.ptMinPosition = FMinPosition;
    placement.ptMaxPosition = FMaxPosition;
    placement.rcNormalPosition = FWindowState == TWindowState::wsNormal ? BoundsRect() : FNormalBounds;
    if (!Visible())
        placement.showCmd = SW_HIDE;
    else if (FWindowState == TWindowState::wsMinimized)
        placement.showCmd = SW_SHOWMINIMIZED;
    else if (FWindowState == TWindowState::wsMaximized)
        placement.showCmd = SW_SHOWMAXIMIZED;
    else
        placement.showCmd = SW_SHOWNORMAL;
    return placement;
}

void TForm::SetWindowPlacement(const TWindowPlacement& placement) {
    FPlacementFlags = placement.flags;
    FMinPosition = placement.ptMinPosition;
    FMaxPosition = placement.ptMaxPosition;
    const TRect& r = placement.rcNormalPosition;
    FNormalBounds = r;
    // Bounds are set before the state change for a form already normal and again after it for one
    // the placement turns back to normal; a form in another state only keeps r as its restore
    // rectangle.
    if (FWindowState == TWindowState::wsNormal) SetBounds(r.Left, r.Top, r.Width(), r.Height());
    switch (placement.showCmd) {
    // SW_HIDE keeps the placement but neither shows nor hides the form; show commands not listed
    // leave the state as it is and still show the form.
    case SW_HIDE:
        return;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        SetWindowState(TWindowState::wsMinimized);
        break;
    case SW_SHOWMAXIMIZED:
        SetWindowState(TWindowState::wsMaximized);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        SetWindowState(TWindowState::wsNormal);
        break;
    default:
        break;
    }
    if (FWindowState == TWindowState::wsNormal) SetBounds(r.Left, r.Top, r.Width(), r.Height());
    SetVisible(true);
}

// Fixed frame thicknesses per style, not asked of the window system: 4 for sizeable styles, 0
// without a border, 3 otherwise.
int TForm::FrameWidth() const {
    switch (FBorderStyle) {
    case TFormBorderStyle::bsNone:
        return 0;
    case TFormBorderStyle::bsSizeable:
    case TFormBorderStyle::bsSizeToolWin:
        return 4;
    default:
        return 3;
    }
}

// Tool windows have a 16-pixel caption, others 19, so a sizeable 320 x 240 form has a 312 x 213
// client area.
int TForm::CaptionHeight() const {
    switch (FBorderStyle) {
    case TFormBorderStyle::bsNone:
        return 0;
    case TFormBorderStyle::bsToolWindow:
    case TFormBorderStyle::bsSizeToolWin:
        return 16;
    default:
        return 19;
    }
}

int TForm::ClientWidth() const {
    return std::max(0, Width() - 2 * FrameWidth());
}
int TForm::ClientHeight() const {
    return std::max(0, Height() - 2 * FrameWidth() - CaptionHeight());
}
// The setters add the frame back: SetClientHeight(213) on a sizeable form gives an outer height of
// 240.
void TForm::SetClientWidth(int value) {
    SetWidth(value + 2 * FrameWidth());
}
void TForm::SetClientHeight(int value) {
    SetHeight(value + 2 * FrameWidth() + CaptionHeight());
}

void TForm::ApplyBounds() {
    if (!Widget()) return;
    // The previous flag value is restored on every exit, exceptions included, so a nested
    // ApplyBounds does not clear the flag of an outer one.
    const bool wasApplying = FApplyingBounds;
    FApplyingBounds = true;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{FApplyingBounds, wasApplying};
    // Qt places a top-level window by its client area, so the client's corner is offset from the
    // form's outer corner by the frame and the caption.
    Widget()->setGeometry(Left() + FrameWidth(), Top() + FrameWidth() + CaptionHeight(), ClientWidth(),
                          ClientHeight());
    // A fixed-size style pins the window to its client size so the user cannot resize it.
    if (!Sizeable())
        Widget()->setFixedSize(ClientWidth(), ClientHeight());
    else {
        // The user sizes the window within the limits last answered (outer sizes,
        // turned into client sizes for the window).
        const int frameX = 2 * FrameWidth(), frameY = 2 * FrameWidth() + CaptionHeight();
        const TMinMaxInfo& l = FSizeLimits;
        // Maximum track sizes of 0 in both directions lift every limit.
        if (l.ptMaxTrackSize.X == 0 && l.ptMaxTrackSize.Y == 0) {
            Widget()->setMinimumSize(0, 0);
            Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else {
            // A minimum track size of 112 x 27 with a 4-pixel frame and a 19-pixel caption becomes
            // a client minimum of 104 x 0; negative results are raised to 0 and the maximum is
            // capped at Qt's largest widget size.
            Widget()->setMinimumSize(std::max(0, l.ptMinTrackSize.X - frameX),
                                     std::max(0, l.ptMinTrackSize.Y - frameY));
            Widget()->setMaximumSize(std::min(QWIDGETSIZE_MAX, std::max(0, l.ptMaxTrackSize.X - frameX)),
                                     std::min(QWIDGETSIZE_MAX, std::max(0, l.ptMaxTrackSize.Y - frameY)));
        }
    }
}

void TForm::WindowResized(int clientWidth, int clientHeight) {
    // A size equal to the current client size is ignored, so the same size reported again sets
    // nothing.
    if (clientWidth == ClientWidth() && clientHeight == ClientHeight()) return;
    SetBounds(Left(), Top(), clientWidth + 2 * FrameWidth(),
              clientHeight + 2 * FrameWidth() + CaptionHeight());
}

void TForm::SetText(const std::string& value) {
    TControl::SetText(value);
    Widget()->setWindowTitle(ToQ(value));
}

void TForm::SetBorderStyle(TFormBorderStyle value) {
    FBorderStyle = value;
    ApplyWindowFlags();
    // Frame and caption sizes depend on the style, so the window geometry is recomputed after the
    // flags.
    ApplyBounds();
}

void TForm::SetBorderIcons(uint8_t value) {
    FBorderIcons = value;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags() {
    // CustomizeWindowHint makes only the hints added below appear in the title bar.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if (FBorderStyle == TFormBorderStyle::bsNone)
        flags |= Qt::FramelessWindowHint;
    else {
        flags |= Qt::WindowTitleHint;
        const bool dialog = FBorderStyle == TFormBorderStyle::bsDialog;
        if (FBorderIcons & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        // A dialog border gets only the close box; minimise and maximise buttons also need the
        // system menu icon.
        if (!dialog && (FBorderIcons & biSystemMenu) && (FBorderIcons & biMinimize))
            flags |= Qt::WindowMinimizeButtonHint;
        if (!dialog && (FBorderIcons & biSystemMenu) && (FBorderIcons & biMaximize))
            flags |= Qt::WindowMaximizeButtonHint;
        if (FBorderStyle == TFormBorderStyle::bsToolWindow || FBorderStyle == TFormBorderStyle::bsSizeToolWin)
            flags |= Qt::Tool;
    }
    // setWindowFlags hides a visible window, so it is shown again when it was shown before.
    const bool wasVisible = Widget()->isVisible();
    Widget()->setWindowFlags(flags);
    if (wasVisible) Widget()->show();
}

void TForm::SetPosition(TPosition value) {
    FPosition = value;
}

void TForm::SetActiveControl(TWinControl* value) {
    FActiveControl = value;
    // A hidden form focuses the control later, when ApplyVisible shows it.
    if (value && Widget()->isVisible()) value->SetFocus();
}

void TForm::PlaceOnScreen() {
    // Both centring positions centre the outer size on the screen; other positions keep the bounds
    // as given.
    if (FPosition == TPosition::poScreenCenter || (FPosition == TPosition::poMainFormCenter)) {
        SetBounds((ScreenWidth() - Width()) / 2, (ScreenHeight() - Height()) / 2, Width(), Height());
    }
}

void TForm::SetModalResult(int value) {
    FModalResult = value;
    // mrNone, or a form not running modally, ends nothing; otherwise the nested loop is quit and
    // ShowModal decides whether the form may close.
    if (FModal && value != mrNone && FModalLoop) static_cast<QEventLoop*>(FModalLoop)->quit();
}

void TForm::DoShow() {
    if (OnShow) OnShow(this);
}

void TForm::DoHide() {
    if (OnHide) OnHide(this);
}

void TForm::ApplyVisible(bool value) {
    QWidget* window = Widget();
    if (!window) return;
    if (!value) {
        // OnHide fires only when a shown window is actually hidden, so hiding twice calls it once.
        if (window->isVisible()) {
            window->hide();
            Guarded([this] { DoHide(); });
        }
        return;
    }
    // Placing and size limits come before show so the window appears at its final geometry; the
    // state is applied once it is visible, then it is raised, activated and focused, and OnShow
    // runs last.
    PlaceOnScreen();
    UpdateSizeLimits();
    window->show();
    ApplyWindowState();
    window->raise();
    window->activateWindow();
    if (FActiveControl)
        FActiveControl->SetFocus();
    else {
        // The first control in tab order that takes the focus gets it.
        QWidget* w = window->nextInFocusChain();
        // Walks the focus chain from the window and stops on the first child that takes Tab focus
        // and is visible and enabled; arriving back at the window means there is none.
        while (w && w != window &&
               !((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && w->isEnabled()))
            w = w->nextInFocusChain();
        if (w && w != window) w->setFocus(Qt::TabFocusReason);
    }
    Guarded([this] { DoShow(); });
}

int TForm::ShowModal() {
    // A second ShowModal during a run returns mrNone at once.
    if (FModal) return mrNone;
    FModalResult = mrNone;
    FModal = true;
    // Cleared before the form shows, so that a Close() from OnShow counts as asked.
    FCloseAsked = false;
    QWidget* window = Widget();
    // Modality is set while hidden, and a shown form is hidden first, because Qt applies a
    // window's modality when it is shown.
    window->setWindowModality(Qt::ApplicationModal);
    if (Visible()) SetVisible(false);
    SetVisible(true);

    QEventLoop loop;
    // The loop lives on this stack frame; SetModalResult quits it through FModalLoop, which is
    // cleared before the return.
    FModalLoop = &loop;
    // The hook hears of the shown form from the modal loop's first turn. The timer
    // belongs to this run: a run that ends before its first turn (a form closed from
    // OnShow) takes the pending call with it, so it never reaches a hook, nor a modal
    // driver, that has gone since.
    QTimer shownCall;
    if (modalFormHook) {
        TModalFormHook hook = modalFormHook;
        shownCall.setSingleShot(true);
        const unsigned generation = modalFormHookGeneration;
        // The hook is copied so the run calls the one installed when it began, and the generation
        // test drops the call if another hook was installed meanwhile.
        QObject::connect(&shownCall, &QTimer::timeout, window, [this, hook, generation] {
            // Only while this run lasts and the same hook is installed.
            if (FModalLoop && generation == modalFormHookGeneration)
                Guarded([&] { hook(*this, TModalPhase::mpShown); });
        });
        // A zero-interval timer fires on the first turn of the loop below.
        shownCall.start(0);
    }
    // A modal result set by a button ends the run only when the form agrees to
    // close: OnCloseQuery may refuse and OnClose may keep the form open (caNone),
    // and both run once, as when the user closes the window.
    for (;;) {
        while (FModalResult == mrNone) loop.exec();
        // Close already ran OnCloseQuery and OnClose before asking, so the run ends without
        // running them again.
        if (FCloseAsked) break;
        bool canClose = true;
        TCloseAction action = TCloseAction::caHide;
        Guarded([&] {
            if (OnCloseQuery) OnCloseQuery(this, canClose);
            if (canClose && OnClose) OnClose(this, action);
        });
        if (canClose && action != TCloseAction::caNone) break;
        // Refused: the result is reset and the loop waits for the next one.
        FModalResult = mrNone;
    }
    FCloseAsked = false;
    // FModalLoop is cleared before hiding, so a late SetModalResult or a queued shown call finds
    // no run.
    FModalLoop = nullptr;
    FModal = false;
    SetVisible(false);
    window->setWindowModality(Qt::NonModal);
    if (modalFormHook) {
        TModalFormHook hook = modalFormHook;
        // The closed notice goes to whatever hook is installed now, with no generation test.
        Guarded([&] { hook(*this, TModalPhase::mpClosed); });
    }
    // The result that ended the run, e.g. mrCancel after Close.
    return FModalResult;
}

void TForm::Close() {
    // FClosing stops a second Close reached while the form hides itself, for example from OnHide.
    if (FClosing) return;
    bool canClose = true;
    // Either handler can veto: canClose false or action caNone leaves the form as it is; every
    // other action hides it.
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) return;
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) OnClose(this, action);
    if (action == TCloseAction::caNone) return;
    // A modal form is not hidden here: FCloseAsked and mrCancel end ShowModal's loop, which hides
    // the form and skips a second round of handlers.
    if (FModal) {
        FCloseAsked = true;
        SetModalResult(mrCancel);
        return;
    }
    FClosing = true;
    SetVisible(false);
    FClosing = false;
}

void TForm::CloseFromWindow() {
    Close();
}

TButtonControl* TForm::DefaultButton() const {
    return FindButton(this, [](TButtonControl* b) { return b->Default(); });
}

TButtonControl* TForm::CancelButton() const {
    return FindButton(this, [](TButtonControl* b) { return b->Cancel(); });
}

bool TForm::ClickDefaultButton() {
    // The focused button takes Enter, as on a dialog; otherwise the default button.
    if (QWidget* w = QApplication::focusWidget()) {
        // Any focused button that is visible and enabled takes Enter, default or not; the search
        // compares each button's widget with Qt's focus widget.
        if (TButtonControl* focused = FindButton(this, [w](TButtonControl* b) { return b->Widget() == w; })) {
            focused->Click();
            return true;
        }
    }
    // False when no button was clicked.
    if (TButtonControl* b = DefaultButton()) {
        b->Click();
        return true;
    }
    return false;
}

bool TForm::ClickCancelButton() {
    if (TButtonControl* b = CancelButton()) {
        b->Click();
        return true;
    }
    return false;
}

// ---- TApplication ----

TApplication::TApplication() = default;
TApplication::~TApplication() = default;

std::string TApplication::ExeName() const {
    return FromQ(QCoreApplication::applicationFilePath());
}

void TApplication::SetTitle(const std::string& value) {
    // Kept here only: as Qt's display name it would be appended to every window's
    // title ("Morvelan 3.0.016 - file — Morvelan"), whose captions name the program already.
    FTitle = value;
}

void TApplication::ProcessMessages() {
    // Handles the pending events once, without waiting for more.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int TApplication::Run() {
    return QApplication::exec();
}

void TApplication::Terminate(int exitCode) {
    // Ends the event loop started by Run, which then returns exitCode.
    QCoreApplication::exit(exitCode);
}

void TApplication::HandleException(const std::exception& error) {
    HandleException(std::string(error.what()));
}

void TApplication::HandleException(const std::string& message) {
    // With no handler, or one that throws, the message goes to standard error instead.
    if (OnException) {
        // A failing handler must not throw back into the event dispatch.
        try {
            OnException(message);
            return;
        } catch (...) {
        }
    }
    std::fprintf(stderr, "Morvelan: %s\n", message.c_str());
}

TApplication& CreateApplication(int& argc, char** argv) {
    // The QApplication is made once per process; later calls reuse it and only set the name and
    // default font again.
    if (!QApplication::instance()) new QApplication(argc, argv);
    if (!Application) {
        Application = new TApplication();
        // Errors that reach the exception sink go to this application's HandleException.
        SetExceptionSink([](const std::string& message) { Application->HandleException(message); });
    }
    QApplication::setApplicationName(QStringLiteral("morvelan"));
    QApplication::setFont(ToQFont(TFont()));
    return *Application;
}

TApplication& EnsureApplication() {
    if (Application && QApplication::instance()) return *Application;
    // Static because QApplication keeps references to argc and argv for its whole life, which
    // locals would not outlive.
    static int argc = 1;
    static char name[] = "morvelan";
    static char* argv[] = {name, nullptr};
    return CreateApplication(argc, argv);
}

bool ToolkitHasPlatform(const std::string& name) {
    std::vector<std::string> folders;
    // Appends each non-empty colon-separated entry of an environment variable, with below added,
    // to folders; an unset variable adds nothing.
    const auto split = [&](const char* variable, const char* below) {
        const char* value = std::getenv(variable);
        std::string list = value ? value : "";
        for (size_t at = 0; at < list.size();) {
            size_t end = list.find(':', at);
            if (end == std::string::npos) end = list.size();
            if (end > at) folders.push_back(list.substr(at, end - at) + below);
            at = end + 1;
        }
    };
    split("QT_QPA_PLATFORM_PLUGIN_PATH", "");
    split("QT_PLUGIN_PATH", "/platforms");
    // Qt's built-in plugin folder is searched last.
    folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
    // A plugin file matches when its name starts with libq plus the name and ends in .so, e.g.
    // "xcb" matches libqxcb.so; a folder that cannot be read is skipped through the error code
    // rather than an exception.
    const std::string prefix = "libq" + name;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string file = it->path().filename().string();
            if (file.rfind(prefix, 0) == 0 && file.ends_with(".so")) return true;
        }
    }
    return false;
}

std::vector<TRect> ScreenWorkAreas() {
    std::vector<TRect> out;
    // The primary screen's work area comes first, then the other screens in Qt's order; with no
    // screens at all a single area of the screen size is returned.
    QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&](QScreen* screen) {
        const QRect r = screen->availableGeometry();
        out.push_back(Bounds(r.x(), r.y(), r.width(), r.height()));
    };
    if (primary) add(primary);
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary) add(screen);
    if (out.empty()) out.push_back(Bounds(0, 0, ScreenWidth(), ScreenHeight()));
    return out;
}

} // namespace mv

#if defined(__SANITIZE_ADDRESS__)
// Under the leak checker: the font library keeps its caches for the life of the process
// and frees none of them at exit; those are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif
