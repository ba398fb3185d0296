/*
 * Saves and restores a form's window placement and shown state through an ini or registry storage,
 * and adds limits on the form's size. TFormPlacement takes over the form's OnShow, OnCloseQuery
 * and OnDestroy, and keeps the handlers it replaced so it can call them afterwards. Showing the
 * form restores the placement, and closing or destroying it saves the placement. Each save and
 * each restore opens a storage and drops it when done. TIniLink objects register with a placement
 * and get their load and save calls in the same pass. TWinMinMaxInfo holds size limits; a window
 * hook answers WM_GETMINMAXINFO only while resizing is prevented or a limit is set.
 */
#include "controls/toolkit/placement/FormPlacement.h"

#include "platform/ui/SysMetrics.h"

#include <algorithm>
#include <exception>

namespace mv {

// ---- TWinMinMaxInfo ----

bool TWinMinMaxInfo::DefaultMinMaxInfo() const {
    // All eight fields at zero means no limits are set; UpdateHook and WndMessage use this to
    // decide whether the hook is needed at all.
    const TMinMaxInfo& i = FInfo;
    return i.ptMaxPosition.X == 0 && i.ptMaxPosition.Y == 0 && i.ptMaxSize.X == 0 && i.ptMaxSize.Y == 0 &&
           i.ptMaxTrackSize.X == 0 && i.ptMaxTrackSize.Y == 0 && i.ptMinTrackSize.X == 0 &&
           i.ptMinTrackSize.Y == 0;
}

// Unlike Set, this notifies the owner even when the copied values equal the current ones.
void TWinMinMaxInfo::Assign(const TWinMinMaxInfo& other) {
    FInfo = other.FInfo;
    if (FOwner) FOwner->MinMaxInfoChanged();
}

// Writing an equal value is a no-op, so the owner rebuilds its hook and placement only on real
// changes.
void TWinMinMaxInfo::Set(int& field, int value) {
    if (field == value) return;
    field = value;
    if (FOwner) FOwner->MinMaxInfoChanged();
}

// ---- TIniLink ----

TIniLink::~TIniLink() {
    // Unregistering here keeps the placement's link list free of pointers to destroyed links.
    SetIniObject(nullptr);
}

// Leaves the old placement's list before joining the new one; passing the current placement
// returns early, so a link is never listed twice.
void TIniLink::SetIniObject(TFormPlacement* value) {
    if (value == FIniObject) return;
    if (FIniObject) {
        auto& links = FIniObject->FLinks;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    FIniObject = value;
    if (value) value->FLinks.push_back(this);
}

// For example, section "MainForm" gives "MainForm\"; an empty section gives an empty root rather
// than a lone backslash.
std::string TIniLink::RootSection() const {
    if (!FIniObject) return {};
    const std::string section = FIniObject->EffectiveSection();
    return section.empty() ? std::string() : section + "\\";
}

TPlacementStorage* TIniLink::Storage() const {
    return FIniObject ? FIniObject->Storage() : nullptr;
}

void TIniLink::SaveToIni() {
    if (OnSave) OnSave();
}

void TIniLink::LoadFromIni() {
    if (OnLoad) OnLoad();
}

// ---- TFormPlacement ----

struct TFormPlacement::FormShowHandler {
    // Each handler is its own type, so std::function::target can tell whether a form event already
    // holds this placement's handler.
    TFormPlacement* Placement;
    void operator()(TObject* sender) const { Placement->FormShow(sender); }
};
struct TFormPlacement::FormCloseQueryHandler {
    TFormPlacement* Placement;
    void operator()(TComponent* sender, bool& canClose) const { Placement->FormCloseQuery(sender, canClose); }
};
struct TFormPlacement::FormDestroyHandler {
    TFormPlacement* Placement;
    void operator()(TObject* sender) const { Placement->FormDestroy(sender); }
};

// The hook starts detached and inactive; Loaded attaches it only if limits call for it.
// FHadMaximize keeps the form's original maximize icon, which UpdatePreventResize restores later.
TFormPlacement::TFormPlacement(TComponent* owner)
    : TComponent(owner), FHook(std::make_unique<TMvWindowHook>(nullptr)) {
    FHook->SetActive(false);
    FHook->AfterMessage = [this](TComponent*, TMessage& msg, bool&) { WndMessage(msg); };
    if (TForm* form = Form()) {
        FOptions = fpState | fpPosition;
        FHadMaximize = form->BorderIcons() & biMaximize;
    }
    Loaded();
}

TFormPlacement::~TFormPlacement() {
    // Each SetIniObject call erases the back element from FLinks, so the loop ends when the list
    // is empty.
    BeginDestruction();
    while (!FLinks.empty()) FLinks.back()->SetIniObject(nullptr);
    FHook->SetWinControl(nullptr);
    // The form gets its own handlers back, unless it is going away itself.
    if (TForm* form = Form(); form && !form->Destroying()) {
        // A handler is put back only while the form still holds this placement's handler, so one
        // assigned later by other code is left alone.
        if (form->OnShow.target<FormShowHandler>()) form->OnShow = FSavedShow;
        if (form->OnCloseQuery.target<FormCloseQueryHandler>()) form->OnCloseQuery = FSavedCloseQuery;
        if (form->OnDestroy.target<FormDestroyHandler>()) form->OnDestroy = FSavedDestroy;
    }
}

TForm* TFormPlacement::Form() const {
    return dynamic_cast<TForm*>(Owner());
}

void TFormPlacement::Loaded() {
    TForm* form = Form();
    if (form && !form->Destroying()) {
        // The target check makes Loaded safe to call again: without it the placement's own handler
        // would be saved as the previous one and call itself.
        if (!form->OnShow.target<FormShowHandler>()) {
            FSavedShow = form->OnShow;
            form->OnShow = FormShowHandler{this};
        }
        if (!form->OnCloseQuery.target<FormCloseQueryHandler>()) {
            FSavedCloseQuery = form->OnCloseQuery;
            form->OnCloseQuery = FormCloseQueryHandler{this};
        }
        if (!form->OnDestroy.target<FormDestroyHandler>()) {
            FSavedDestroy = form->OnDestroy;
            form->OnDestroy = FormDestroyHandler{this};
        }
    }
    UpdateHook();
}

// An explicit name wins. Otherwise the registry key is built from the application title and
// executable, or the ini name is built from the executable.
std::string TFormPlacement::EffectiveIniFileName() const {
    if (!FIniFileName.empty()) return FIniFileName;
    if (FUseRegistry) {
        const std::string title = Application ? Application->Title() : std::string();
        return DefaultRegistryKey(title, true, ProgramFileName(), "");
    }
    return DefaultIniFileName(ProgramFileName());
}

std::string TFormPlacement::EffectiveSection() const {
    return FIniSection.empty() ? DefaultSectionOf(Owner()) : FIniSection;
}

std::unique_ptr<TPlacementStorage> TFormPlacement::OpenStorage() const {
    if (FUseRegistry)
        return std::make_unique<TRegistryPlacementStorage>(EffectiveIniFileName(), FRegistryFileName);
    return std::make_unique<TIniPlacementStorage>(EffectiveIniFileName());
}

// Errors go to the application's exception handler and come back as false, so the form event that
// called this can still go on to its own handler.
bool TFormPlacement::ReportErrors(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        EnsureApplication().HandleException(e);
    } catch (...) {
        EnsureApplication().HandleException(std::string("Unknown error"));
    }
    return false;
}

std::string TFormPlacement::ReadString(const std::string& section, const std::string& ident,
                                       const std::string& defaultValue) {
    // During a save or restore the open storage is reused; otherwise each call opens and drops a
    // storage of its own.
    if (FStorage) return FStorage->ReadString(section, ident, defaultValue);
    return OpenStorage()->ReadString(section, ident, defaultValue);
}

void TFormPlacement::WriteString(const std::string& section, const std::string& ident,
                                 const std::string& value) {
    if (FStorage) {
        FStorage->WriteString(section, ident, value);
        return;
    }
    OpenStorage()->WriteString(section, ident, value);
}

// Needs FStorage open, which only SavePlacement provides.
void TFormPlacement::SaveFormPlacement() {
    const std::string section = EffectiveSection();
    if (TForm* form = Form()) {
        WriteFormPlacement(*form, *FStorage, section);
        if ((FOptions & fpActiveControl) && form->ActiveControl())
            FStorage->WriteString(section, "ActiveControl", form->ActiveControl()->Name());
    }
    // FDestroying is true only while FormDestroy saves, so "Visible" records whether the save
    // happened as the form was destroyed.
    FStorage->WriteBool(section, "Visible", FDestroying);
    // Iterates over a copy because a link's handler may register or unregister links.
    for (TIniLink* link : std::vector<TIniLink*>(FLinks)) link->SaveToIni();
}

void TFormPlacement::RestoreFormPlacement() {
    const std::string section = EffectiveSection();
    if (TForm* form = Form())
        ReadFormPlacement(*form, *FStorage, section, FOptions & fpPosition, FOptions & fpState);
    for (TIniLink* link : std::vector<TIniLink*>(FLinks)) link->LoadFromIni();
}

void TFormPlacement::SavePlacement() {
    // Nothing is saved before anything was restored, so a form that never showed does
    // not overwrite what it would have shown.
    if (FActive && !FRestored) return;
    // The storage lives only for this save and is released on both paths; an exception is rethrown
    // after the release.
    FStorage = OpenStorage();
    try {
        SaveFormPlacement();
        DoSavePlacement();
        FSaved = true;
    } catch (...) {
        FStorage.reset();
        throw;
    }
    FStorage.reset();
}

void TFormPlacement::RestorePlacement() {
    // Clearing FSaved makes a later FormDestroy save again even if a save already happened before
    // this restore.
    FSaved = false;
    FStorage = OpenStorage();
    try {
        RestoreFormPlacement();
        // Set before the user handler runs, so a throwing OnRestorePlacement still leaves saving
        // allowed.
        FRestored = true;
        DoRestorePlacement();
        TForm* form = Form();
        if (form && (FOptions & fpActiveControl)) {
            const std::string name = FStorage->ReadString(EffectiveSection(), "ActiveControl", "");
            auto* control = name.empty() ? nullptr : dynamic_cast<TWinControl*>(form->FindComponent(name));
            // The control must be a TWinControl that is visible and enabled, otherwise the form's
            // active control stays as it is.
            if (control && control->Visible() && control->Enabled()) form->SetActiveControl(control);
        }
    } catch (...) {
        FStorage.reset();
        throw;
    }
    FStorage.reset();
    // Runs after the storage is released, once the restored placement has been applied.
    UpdatePlacement();
}

void TFormPlacement::DoSavePlacement() {
    if (OnSavePlacement) OnSavePlacement(this);
}

void TFormPlacement::DoRestorePlacement() {
    if (OnRestorePlacement) OnRestorePlacement(this);
}

void TFormPlacement::FormShow(TObject* sender) {
    // Restoring comes before the form's own OnShow handler, so that handler sees the restored
    // bounds.
    if (FActive) ReportErrors([this] { RestorePlacement(); });
    if (FSavedShow) FSavedShow(sender);
}

void TFormPlacement::FormCloseQuery(TComponent* sender, bool& canClose) {
    // The form's own handler runs first and may veto; saving happens only if closing is still
    // allowed and the form has a widget.
    if (FSavedCloseQuery) FSavedCloseQuery(sender, canClose);
    TForm* form = Form();
    if (canClose && FActive && form && form->Widget()) ReportErrors([this] { SavePlacement(); });
}

void TFormPlacement::FormDestroy(TObject* sender) {
    // Saves only if nothing was saved since the last restore, such as by a close query.
    if (FActive && !FSaved) {
        FDestroying = true;
        ReportErrors([this] { SavePlacement(); });
        FDestroying = false;
    }
    if (FSavedDestroy) FSavedDestroy(sender);
}

void TFormPlacement::SetPreventResize(bool value) {
    if (FPreventResize == value) return;
    FPreventResize = value;
    if (Form()) UpdatePreventResize();
    UpdateHook();
}

void TFormPlacement::UpdatePreventResize() {
    TForm* form = Form();
    if (!form) return;
    UpdatePlacement();
    // FActive stays false while the border icons change, so FormShow, FormCloseQuery and
    // FormDestroy skip restoring and saving in that span.
    const bool active = FActive;
    FActive = false;
    const bool dialog = form->BorderStyle() == TFormBorderStyle::bsDialog;
    // The maximize icon goes when resizing is prevented, the form had none at first, or it is a
    // dialog; otherwise it comes back.
    if (FPreventResize || !FHadMaximize || dialog)
        form->SetBorderIcons(form->BorderIcons() & ~biMaximize);
    else
        form->SetBorderIcons(form->BorderIcons() | biMaximize);
    FActive = active;
}

void TFormPlacement::MinMaxInfoChanged() {
    UpdateHook();
    UpdatePlacement();
}

void TFormPlacement::UpdateHook() {
    TForm* form = Form();
    if (!FHook) return;
    // The hook is attached only while it has something to answer; the form's size limits are
    // refreshed in both cases.
    if (form && !form->Destroying() && (FPreventResize || !FMinMaxInfo.DefaultMinMaxInfo())) {
        FHook->SetWinControl(form);
        FHook->SetActive(true);
    } else {
        FHook->SetActive(false);
        FHook->SetWinControl(nullptr);
    }
    if (form && !form->Destroying()) form->UpdateSizeLimits();
}

void TFormPlacement::UpdatePlacement() {
    TForm* form = Form();
    // Applies only when no limits are set and resizing is allowed.
    if (!form || form->Destroying() || FPreventResize || !FMinMaxInfo.DefaultMinMaxInfo()) return;
    int metric = 0;
    switch (form->BorderStyle()) {
    case TFormBorderStyle::bsSingle:
    case TFormBorderStyle::bsToolWindow:
        metric = GetSystemMetrics(SM_CXBORDER);
        break;
    case TFormBorderStyle::bsSizeable:
    case TFormBorderStyle::bsSizeToolWin:
        metric = GetSystemMetrics(SM_CXFRAME);
        break;
    case TFormBorderStyle::bsDialog:
        metric = GetSystemMetrics(SM_CXDLGFRAME);
        break;
    default:
        break;
    }
    TWindowPlacement placement = form->GetWindowPlacement();
    // With a frame metric of 4 the maximized position becomes (-4,-4), putting the frame just
    // beyond the screen edges.
    placement.ptMaxPosition = {-metric, -metric};
    // Applied again as it stands; a hidden form stays hidden.
    form->SetWindowPlacement(placement);
}

void TFormPlacement::WndMessage(TMessage& msg) {
    // Installed as AfterMessage, so this adjusts the structure after the form has handled the
    // message.
    if (msg.Msg != WM_GETMINMAXINFO) return;
    auto* info = reinterpret_cast<TMinMaxInfo*>(msg.LParam);
    TForm* form = Form();
    if (!info) return;
    if (FPreventResize && form) {
        // Minimum and maximum track size both equal the current size, so dragging cannot resize
        // the form; a hidden form keeps the default limits.
        if (form->Visible()) {
            info->ptMinTrackSize = {form->Width(), form->Height()};
            info->ptMaxTrackSize = {form->Width(), form->Height()};
        }
    } else if (!FMinMaxInfo.DefaultMinMaxInfo()) {
        const TMinMaxInfo& mine = FMinMaxInfo.Info();
        // Zero keeps the system's value. For example, with ptMinTrackSize 200 by 0 only the
        // minimum width becomes 200.
        auto take = [](int& field, int value) {
            if (value != 0) field = value;
        };
        take(info->ptMaxSize.X, mine.ptMaxSize.X);
        take(info->ptMaxSize.Y, mine.ptMaxSize.Y);
        take(info->ptMaxPosition.X, mine.ptMaxPosition.X);
        take(info->ptMaxPosition.Y, mine.ptMaxPosition.Y);
        take(info->ptMinTrackSize.X, mine.ptMinTrackSize.X);
        take(info->ptMinTrackSize.Y, mine.ptMinTrackSize.Y);
        take(info->ptMaxTrackSize.X, mine.ptMaxTrackSize.X);
        take(info->ptMaxTrackSize.Y, mine.ptMaxTrackSize.Y);
    }
    msg.Result = 1;
}

// ---- Shared routines ----

void WriteFormPlacement(TForm& form, TPlacementStorage& storage, const std::string& section) {
    const TWindowPlacement placement = form.GetWindowPlacement();
    TPlacementRecord record;
    record.Flags = placement.flags;
    record.ShowCmd = placement.showCmd;
    // The screen's pixels per inch, width and height are written with the record, so a reading can
    // be compared with the screen it was saved on.
    record.PixelsPerInch = ScreenPixelsPerInch;
    record.MinPosition = placement.ptMinPosition;
    record.MaxPosition = placement.ptMaxPosition;
    record.Normal = placement.rcNormalPosition;
    WritePlacementRecord(storage, section, record, ScreenWidth(), ScreenHeight());
}

void ReadFormPlacement(TForm& form, TPlacementStorage& storage, const std::string& section, bool position,
                       bool state) {
    // With neither position nor state requested, nothing is read and the form is not invalidated.
    if (!position && !state) return;
    TWindowPlacement placement = form.GetWindowPlacement();
    // A hidden form gets SW_HIDE, so applying the placement does not show it.
    if (!form.Visible()) placement.showCmd = SW_HIDE;
    if (position) {
        TPlacementRecord current;
        current.Flags = placement.flags;
        current.MinPosition = placement.ptMinPosition;
        current.MaxPosition = placement.ptMaxPosition;
        // The form's present bounds serve as the current values when ReadPlacementRecord reads the
        // stored record.
        current.Normal = Bounds(form.Left(), form.Top(), form.Width(), form.Height());
        const TPlacementReading reading = ReadPlacementRecord(storage, section, current, ScreenWidth(),
                                                              ScreenHeight(), ScreenPixelsPerInch);
        if (reading.HasData) {
            TRect normal = reading.Record.Normal;
            const bool sizeable = form.BorderStyle() == TFormBorderStyle::bsSizeable ||
                                  form.BorderStyle() == TFormBorderStyle::bsSizeToolWin;
            // A form that cannot be resized keeps its width and height; only the stored top-left
            // corner is used.
            if (!sizeable) {
                normal.Right = normal.Left + form.Width();
                normal.Bottom = normal.Top + form.Height();
            }
            // A rectangle on no screen any more would leave the window out of reach.
            if (normal.Left < normal.Right && RectOnAnyScreen(normal, ScreenWorkAreas())) {
                // Switching from poScreenCenter to poDesigned stops the form's centring from
                // overriding the restored position.
                if (form.Position() == TPosition::poScreenCenter) form.SetPosition(TPosition::poDesigned);
                placement.flags = reading.Record.Flags;
                placement.ptMinPosition = reading.Record.MinPosition;
                placement.ptMaxPosition = reading.Record.MaxPosition;
                placement.rcNormalPosition = normal;
                form.SetWindowPlacement(placement);
            }
        }
    }
    if (state) {
        const bool mainForm = Application && Application->MainForm() == &form;
        // The fallback given to ShownStateOfShowCmd is maximized only for the application's main
        // form when it uses poDefault.
        const TShownState fallback = mainForm && form.Position() == TPosition::poDefault
                                         ? TShownState::ssMaximized
                                         : TShownState::ssNormal;
        const TShownState shown = ShownStateOfShowCmd(storage.ReadInteger(section, "ShowCmd", 0), fallback);
        switch (shown) {
        case TShownState::ssNormal:
            form.SetWindowState(TWindowState::wsNormal);
            break;
        case TShownState::ssMinimized:
            // A minimized form is first set to normal and then minimized.
            form.SetWindowState(TWindowState::wsNormal);
            form.SetWindowState(TWindowState::wsMinimized);
            break;
        case TShownState::ssMaximized:
            form.SetWindowState(TWindowState::wsMaximized);
            break;
        }
    }
    form.Invalidate();
}

// Forms are keyed by class name. Controls are keyed by their parent form's class, or else by their
// parent's name, and other components by their owning form's class.
std::string DefaultSectionOf(const TComponent* component) {
    TSectionSubject subject;
    if (!component) return DefaultSection(subject);
    subject.Name = component->Name();
    if (auto* form = dynamic_cast<const TForm*>(component)) {
        subject.Kind = TSectionSubject::skForm;
        subject.ClassName = form->ClassName();
    } else if (auto* control = dynamic_cast<const TControl*>(component)) {
        subject.Kind = TSectionSubject::skControl;
        if (TForm* parentForm = control->Parent() ? control->Parent()->ParentForm() : nullptr)
            subject.ParentFormClassName = parentForm->ClassName();
        else if (control->Parent())
            subject.ParentName = control->Parent()->Name();
    } else {
        subject.Kind = TSectionSubject::skOther;
        if (auto* owner = dynamic_cast<const TForm*>(component->Owner()))
            subject.OwnerFormClassName = owner->ClassName();
    }
    return DefaultSection(subject);
}

std::string ProgramFileName() {
    return EnsureApplication().ExeName();
}

} // namespace mv
