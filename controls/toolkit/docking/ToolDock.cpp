/*
 * Docks and the tool windows that sit in them or float over a form. A TToolDock keeps two lists:
 * members (bars docked in it or kept as their last dock) and shown bars (its visible children).
 * LayoutBars passes their records to DockArrange, writes the rows and positions back and sizes the
 * dock to the result. A TCustomToolWindow changes place through SetParent, which wraps a floating
 * window in a borderless TFloatingWindowParent it owns, holds arranging on both docks and locks
 * content layout while re-parenting. Drags run in FDrag with docks gathered from the owner form;
 * ApplyDrag turns the drop into a dock row or a float position.
 */
#include "controls/toolkit/docking/ToolDock.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SysMetrics.h"

#include <algorithm>

namespace mv {

namespace {
// Virtual key codes compared in KeyDown.
constexpr uint16_t VK_CONTROL = 17, VK_ESCAPE = 27;

// Removes every occurrence of item; does nothing when it is absent.
template <typename T> void Erase(std::vector<T*>& list, const T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

int CaptionHeightMetric() {
    return GetSystemMetrics(SM_CYSMCAPTION);
}

// The floating windows of the program: they show and hide as the application
// becomes active or inactive.
std::vector<TCustomToolWindow*>& FloatingWindows() {
    static std::vector<TCustomToolWindow*> list;
    return list;
}
int activationListener = 0;

// Keeps FloatingWindows in step with whether w floats; the activation listener is added with the
// first window and removed with the last.
void SetFloatingRegistered(TCustomToolWindow* w, bool floating) {
    auto& list = FloatingWindows();
    const bool present = std::find(list.begin(), list.end(), w) != list.end();
    if (floating && !present) {
        list.push_back(w);
        if (list.size() == 1)
            activationListener = AddActivationListener([] {
                // Loops over a copy, so changes to the list during the calls do not disturb the
                // loop.
                for (auto* window : std::vector<TCustomToolWindow*>(FloatingWindows())) window->RefreshVisibility();
            });
    } else if (!floating && present) {
        Erase(list, w);
        if (list.empty()) RemoveActivationListener(activationListener);
    }
}
} // namespace

// ---- TToolDock ----

TToolDock::TToolDock(TComponent* owner) : TCustomControl(owner) {
    // Docks take no focus, use the button face colour and start aligned to the top.
    SetTabStop(false);
    SetColor(clBtnFace);
    SetAlign(TAlign::alTop);
}

TToolDock::~TToolDock() {
    // Marks destruction first, so LayoutBars and Resized do nothing while the children go.
    BeginDestruction();
    // The bars hear of it now: the ones inside go down with the dock's children.
    for (auto* bar : std::vector<TCustomToolWindow*>(FMemberList)) {
        RemoveFreeNotification(bar);
        bar->DockDestroyed(this);
    }
    FMemberList.clear();
    FShownList.clear();
}

void TToolDock::SetParent(TWinControl* value) {
    // Nesting is refused before the base class changes anything.
    if (dynamic_cast<TToolDock*>(value) || dynamic_cast<TCustomToolWindow*>(value))
        throw EInvalidOperation("A TToolDock control cannot be placed inside a tool window or another TToolDock");
    TCustomControl::SetParent(value);
}

void TToolDock::SetAllowDrag(bool value) {
    // Whether dragging is allowed changes each shown bar's frame (drag handle and docked close
    // button), so each bar re-lays its contents and repaints.
    FAllowDrag = value;
    for (auto* bar : FShownList) bar->Rearrange(), bar->Invalidate();
}

void TToolDock::SetBoundLines(TDockBoundLines value) {
    FBoundLines = value;
    LayoutBars(false);
    Invalidate();
}

void TToolDock::SetFixAlign(bool value) {
    FFixAlign = value;
    LayoutBars(false);
}

void TToolDock::SetPosition(TDockPosition value) {
    if (value == FPosition) return;
    // The position can change only while the dock is empty.
    if (ControlCount() > 0)
        throw EInvalidOperation("Cannot change Position of a TToolDock if it already contains controls");
    FPosition = value;
    // Indexed by TDockPosition's numeric value, so this order maps each position to its alignment.
    static const TAlign aligns[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight};
    SetAlign(aligns[static_cast<int>(value)]);
}

// One pixel comes off for each bound line. On a dock 1 pixel high with top and bottom lines,
// Bottom is clamped up to Top, giving a height of 0 instead of -1.
TRect TToolDock::ClientRect() const {
    TRect r = Rect(0, 0, Width(), Height());
    if (FBoundLines & blTop) ++r.Top;
    if (FBoundLines & blBottom) --r.Bottom;
    if (FBoundLines & blLeft) ++r.Left;
    if (FBoundLines & blRight) --r.Right;
    r.Right = std::max(r.Left, r.Right);
    r.Bottom = std::max(r.Top, r.Bottom);
    return r;
}

void TToolDock::EnableArrange() {
    // Lays out only when FLock.Enable reports so, passing on FLock's commit flag.
    if (FLock.Enable()) LayoutBars(FLock.CommitPositions());
}

// Records follow member order, and Id is the member index, so results can be mapped back to bars
// after DockArrange reorders the vector.
std::vector<TDockBarRecord> TToolDock::Records() const {
    std::vector<TDockBarRecord> records;
    for (size_t i = 0; i < FMemberList.size(); ++i) {
        const auto* bar = FMemberList[i];
        TDockBarRecord r;
        r.Id = static_cast<int>(i);
        r.DockRow = bar->DockRow();
        r.DockPos = bar->DockPos();
        r.Width = bar->Width();
        r.Height = bar->Height();
        r.FullSize = bar->FullSize();
        // A member that is not a visible child, such as a floating bar kept as its last dock's
        // member, is passed as not shown.
        r.Shown = bar->TControl::Parent() == this && bar->Visible();
        r.SizeForOrientation = bar->GetSizeForOrientation(DockKind());
        records.push_back(r);
    }
    return records;
}

void TToolDock::LayoutBars(bool commit) {
    // Skipped during destruction or when FLock.Request declines.
    if (Destroying() || !FLock.Request(commit, false)) return;
    // FLock.End runs on both exits, the normal one and the rethrow.
    FLock.Begin();
    try {
        auto records = Records();
        TDockArrangeInput in;
        in.Position = FPosition;
        in.ClientWidth = ClientWidth();
        in.ClientHeight = ClientHeight();
        in.FixAlign = FFixAlign;
        in.LimitToOneRow = FLimitToOneRow;
        in.Commit = FLock.CommitPositions();
        // DockArrange may reorder the records and change their rows and positions; the new order
        // becomes the member order.
        const auto result = DockArrange(records, in);
        std::vector<TCustomToolWindow*> sorted;
        for (const auto& r : records) {
            auto* bar = FMemberList[static_cast<size_t>(r.Id)];
            bar->StoreDockPlace(r.DockRow, r.DockPos);
            sorted.push_back(bar);
        }
        FMemberList = sorted;
        // Shown bars take the members' relative order; the stable sort keeps ties as they were.
        std::stable_sort(FShownList.begin(), FShownList.end(), [&](TCustomToolWindow* a, TCustomToolWindow* b) {
            return std::find(sorted.begin(), sorted.end(), a) < std::find(sorted.begin(), sorted.end(), b);
        });
        FRowThickness = result.RowThickness;
        const TRect client = ClientRect();
        for (const auto& placed : result.Placed) {
            // Finds the placed Id in records; after the reassignment above, that index is also the
            // bar's index in FMemberList.
            auto* bar = FMemberList[static_cast<size_t>(std::find_if(records.begin(), records.end(), [&](const TDockBarRecord& r) {
                                                          return r.Id == placed.Id;
                                                      }) - records.begin())];
            // BeginPlacing and EndPlacing bracket each move, and EndPlacing also runs when
            // SetBounds throws.
            bar->BeginPlacing();
            try {
                bar->SetBounds(client.Left + placed.Bounds.Left, client.Top + placed.Bounds.Top,
                               placed.Bounds.Width(), placed.Bounds.Height());
            } catch (...) {
                bar->EndPlacing();
                throw;
            }
            bar->EndPlacing();
        }
        SizeDock(result.Thickness);
        // Counts completed layouts.
        ++FArrangeCount;
    } catch (...) {
        FLock.End();
        throw;
    }
    FLock.End();
}

// The dock's thickness becomes the rows' thickness plus its own non-client part; rows of 26 with a
// 2-pixel border make 28.
void TToolDock::SizeDock(int thickness) {
    const bool horizontal = DockKind() == dkHorizontal;
    const int nonClient = horizontal ? Height() - ClientHeight() : Width() - ClientWidth();
    const int size = thickness + nonClient;
    if ((horizontal ? Height() : Width()) == size) return;
    // FSizing makes Resized ignore this change, so the layout is not re-entered.
    FSizing = true;
    switch (Align()) {
    case TAlign::alTop: SetBounds(Left(), Top(), Width(), size); break;
    case TAlign::alLeft: SetBounds(Left(), Top(), size, Height()); break;
    // Bottom and right docks keep their outer edge and grow inward: a bottom dock at Top 400 and
    // height 30, sized to 50, moves to Top 380.
    case TAlign::alBottom: SetBounds(Left(), Top() + Height() - size, Width(), size); break;
    case TAlign::alRight: SetBounds(Left() + Width() - size, Top(), size, Height()); break;
    default: break;
    }
    FSizing = false;
    // The parent re-aligns so neighbouring aligned controls make room.
    if (Parent()) Parent()->Realign();
}

void TToolDock::Resized() {
    TCustomControl::Resized();
    // Moved, the tiles it shows start elsewhere: the dock and its bars paint again.
    if (HasBackground() && !Destroying()) RepaintWithBars();
    if (FSizing || Destroying()) return;
    // Only a change of size re-arranges (a parent re-aligning its children may set
    // the same bounds again).
    if (Width() == FArrangedWidth && Height() == FArrangedHeight) return;
    // Stored before laying out, so a same-size call arriving during the layout returns early.
    FArrangedWidth = Width(), FArrangedHeight = Height();
    LayoutBars(false);
    if (OnResize) OnResize(this);
}

void TToolDock::SetMember(bool add, TCustomToolWindow* bar) {
    // Adding twice or removing an absent bar leaves the member list as it is, but the shown state
    // is synced either way.
    const bool present = std::find(FMemberList.begin(), FMemberList.end(), bar) != FMemberList.end();
    if (add && !present) {
        FMemberList.push_back(bar);
        // With a free notification, Notification drops the bar if it is destroyed elsewhere.
        FreeNotification(bar);
    } else if (!add && present) {
        Erase(FMemberList, bar);
    }
    SyncShown(bar, false);
}

void TToolDock::SyncShown(TCustomToolWindow* bar, bool forceRemove) {
    // Shown means a visible child of this dock; forceRemove counts the bar out regardless, as
    // SetParent does before taking it away.
    const bool shown = !forceRemove && bar->TControl::Parent() == this && bar->Visible();
    const bool was = std::find(FShownList.begin(), FShownList.end(), bar) != FShownList.end();
    // When the shown list already agrees there is no layout and no event.
    if (shown == was) return;
    if (shown)
        FShownList.push_back(bar);
    else
        Erase(FShownList, bar);
    LayoutBars(false);
    // Fires with true on insertion and false on removal.
    if (OnInsertRemoveBar) OnInsertRemoveBar(this, shown, bar);
}

int TToolDock::LastRow() const {
    return DockLastRow(Records());
}

// Counts the members in row other than except; ApplyDrag uses it to decide whether a full-size bar
// needs a row of its own.
int TToolDock::BarsInRow(int row, TCustomToolWindow* except) const {
    int n = 0;
    for (auto* bar : FMemberList)
        if (bar != except && bar->DockRow() == row) ++n;
    return n;
}

// Moves every bar in row or below down one row, leaving row empty for the bar being dropped;
// positions along the rows are kept.
void TToolDock::OpenRow(int row) {
    for (auto* bar : FMemberList)
        if (bar->DockRow() >= row) bar->StoreDockPlace(bar->DockRow() + 1, bar->DockPos());
}

void TToolDock::MeasureRows() {
    // Caches the row thicknesses read by RowThicknessOf and RowUnderDrop; callers refresh it
    // before reading.
    FRowThickness = DockMeasureRows(Records());
}

int TToolDock::RowThicknessOf(int row, TCustomToolWindow* bar) const {
    int size = DockRowThicknessOf(FRowThickness, row);
    // A row with no measured thickness takes the bar's own size across the dock.
    if (size == 0 && bar) size = bar->GetSizeForOrientation(DockKind());
    return size;
}

int TToolDock::RowUnderDrop(int coordinate, bool& insertBefore) const {
    // insertBefore is set by DockRowUnderDrop; ApplyDrag opens a new row when it is set.
    return DockRowUnderDrop(FRowThickness, LastRow(), coordinate, insertBefore);
}

void TToolDock::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    // A destroyed bar leaves both lists; no layout runs here.
    if (operation == TOperation::opRemove) {
        auto* bar = dynamic_cast<TCustomToolWindow*>(component);
        if (!bar) return;
        Erase(FMemberList, bar);
        Erase(FShownList, bar);
    }
}

void TToolDock::SetBackground(const TBitmap& value) {
    FBackground.Assign(value);
    // The cached transparent tile was built from the old bitmap, so it is dropped.
    FTransparentCache.reset();
    RepaintWithBars();
}

void TToolDock::SetBackgroundOnToolbars(bool value) {
    if (FBackgroundOnToolbars == value) return;
    FBackgroundOnToolbars = value;
    RepaintWithBars();
}

void TToolDock::SetBackgroundTransparent(bool value) {
    if (FBackgroundTransparent == value) return;
    FBackgroundTransparent = value;
    FTransparentCache.reset();
    RepaintWithBars();
}

// The bars repaint too because they may tile the dock's background.
void TToolDock::RepaintWithBars() {
    Invalidate();
    for (auto* bar : FShownList) bar->Invalidate();
}

// Tiles the background over clip in control's coordinates, leaving out exclude when it is
// non-empty; tiles line up across the dock and its bars.
void TToolDock::TileBackground(TCanvas& canvas, const TControl& control, const TRect& clip, const TRect& exclude) {
    if (!HasBackground()) return;
    const TBitmap* tile = &FBackground;
    if (FBackgroundTransparent) {
        // Made again when the dock's colour changed since.
        const TColor color = ColorToRGB(Color());
        // The transparent tile is the bitmap drawn transparently over a fill of the dock's colour;
        // it is rebuilt only when missing or when the colour changed.
        if (!FTransparentCache || FCacheColor != color) {
            auto cache = std::make_unique<TBitmap>();
            cache->SetSize(FBackground.Width(), FBackground.Height());
            cache->Canvas().SetBrushStyle(TBrushStyle::bsSolid);
            cache->Canvas().SetBrushColor(color);
            cache->Canvas().FillRect(Rect(0, 0, FBackground.Width(), FBackground.Height()));
            TBitmap see;
            see.Assign(FBackground);
            // Automatic mode takes the transparent colour from the bitmap itself.
            see.SetTransparentMode(TTransparentMode::tmAuto);
            see.SetTransparent(true);
            cache->Canvas().Draw(0, 0, see);
            FTransparentCache = std::move(cache);
            FCacheColor = color;
        }
        tile = FTransparentCache.get();
    }
    // Tiles start at the top-left of the parent's client area.
    TPoint origin{0, 0};
    if (Parent()) {
        const TPoint parent = ClientToScreen(*Parent(), Point(0, 0));
        const TPoint here = ClientToScreen(control, Point(0, 0));
        // The offset from this control's client origin to the parent's, so tile (0,0) sits at the
        // parent's corner for the dock and every bar alike.
        origin = Point(parent.X - here.X, parent.Y - here.Y);
    }
    const int w = tile->Width(), h = tile->Height();
    const auto firstAt = [](int from, int start, int step) {
        // Finds the last tile start at or before from: start 0, step 32, from 70 gives 64. The
        // decrement corrects truncation of negative differences: start 5, from 3 gives -27.
        int n = (from - start) / step;
        if (start + n * step > from) --n;
        return start + n * step;
    };
    const TRegion area = TRegion::FromRect(clip);
    canvas.SetClipRegion(&area);
    // The default empty rectangle means nothing is excluded.
    if (exclude.Right > exclude.Left && exclude.Bottom > exclude.Top) canvas.ExcludeClipRect(exclude);
    for (int y = firstAt(clip.Top, origin.Y, h); y < clip.Bottom; y += h)
        for (int x = firstAt(clip.Left, origin.X, w); x < clip.Right; x += w) canvas.Draw(x, y, *tile);
    // The clip is reset so later painting on this canvas is not confined.
    canvas.SetClipRegion(nullptr);
}

void TToolDock::Paint() {
    auto& c = Canvas();
    // A plain fill first; the tiles then cover only the client area inside the bound lines.
    c.SetBrushColor(Color());
    c.FillRect(Rect(0, 0, Width(), Height()));
    TileBackground(c, *this, ClientRect(), TRect{});
    // An empty dock shows no bound lines.
    if (FBoundLines == 0 || FShownList.empty()) return;
    const int w = Width(), h = Height();
    // Top and left lines in shadow, bottom and right in highlight.
    c.SetPenColor(clBtnShadow);
    if (FBoundLines & blTop) c.MoveTo(0, 0), c.LineTo(w, 0);
    if (FBoundLines & blLeft) c.MoveTo(0, 0), c.LineTo(0, h);
    c.SetPenColor(clBtnHighlight);
    if (FBoundLines & blBottom) c.MoveTo(0, h - 1), c.LineTo(w, h - 1);
    if (FBoundLines & blRight) c.MoveTo(w - 1, 0), c.LineTo(w - 1, h);
}

// ---- TFloatingWindowParent ----

TFloatingWindowParent::TFloatingWindowParent(TComponent* owner) : TForm(owner) {
    // A borderless form of zero size; MoveHost later gives it the window's size and float
    // position.
    SetBorderStyle(TFormBorderStyle::bsNone);
    SetShowHint(true);
    SetBounds(0, 0, 0, 0);
}

// ---- TCustomToolWindow ----

TCustomToolWindow::TCustomToolWindow(TComponent* owner) : TCustomControl(owner) {
    SetTabStop(false);
    SetColor(clBtnFace);
}

TCustomToolWindow::~TCustomToolWindow() {
    // Marks destruction first, so the layout and SetParent paths below see it.
    BeginDestruction();
    SetFloatingRegistered(this, false);
    if (GetCaptureControl() == this) ReleaseCapture();
    // Leaves the last dock and the current dock once each; the check avoids removing twice when
    // they are the same.
    if (FLastDock && FLastDock != FDockedTo) FLastDock->SetMember(false, this);
    if (FDockedTo) FDockedTo->SetMember(false, this);
    // Drops the free notifications so no Notification reaches this window afterwards.
    for (TToolDock* d : {FLastDock, FDockedTo, FDefaultDock})
        if (d) RemoveFreeNotification(d);
    if (FFloatingHost) {
        // The host was created without an owner, so this window takes itself out of it and deletes
        // it.
        TControl::SetParent(nullptr);
        if (FFloatingHost->OwnerForm) RemoveFreeNotification(FFloatingHost->OwnerForm);
        delete FFloatingHost;
        FFloatingHost = nullptr;
    }
}

TForm* TCustomToolWindow::OwnerForm() const {
    // A floating window belongs to the form its host was made for; otherwise it belongs to the
    // form it is on.
    if (FFloatingHost && TControl::Parent() == FFloatingHost) return FFloatingHost->OwnerForm;
    return ParentForm();
}

TNonClient TCustomToolWindow::NonClientFor(TToolDock* dock) const {
    if (dock)
        return DockedNonClient(dock->DockKind(), dock->AllowDrag(), FDragHandleStyle, FCloseButtonWhenDocked);
    // Floating frames use the sizing-frame metrics when resizable and the dialog-frame metrics
    // otherwise.
    const int fx = GetSystemMetrics(FResizable ? SM_CXFRAME : SM_CXDLGFRAME);
    const int fy = GetSystemMetrics(FResizable ? SM_CYFRAME : SM_CYDLGFRAME);
    return FloatingNonClient(fx, fy, CaptionHeightMetric(), FShowCaption);
}

TNonClient TCustomToolWindow::NonClient() const {
    if (FDockedTo) return NonClientFor(FDockedTo);
    if (Floating()) return NonClientFor(nullptr);
    // Neither docked nor floating: no frame.
    return {};
}

TRect TCustomToolWindow::ClientRect() const {
    const TNonClient n = NonClient();
    // Clamped so the client is never negative: a 10-pixel-wide window with 6-pixel frames on each
    // side gets a client running from 6 to 6.
    return Rect(n.Left, n.Top, std::max(n.Left, Width() - n.Right), std::max(n.Top, Height() - n.Bottom));
}

TFloatingFrame TCustomToolWindow::FloatingFrame() const {
    TFloatingFrame f;
    f.Width = Width(), f.Height = Height();
    f.Fx = GetSystemMetrics(FResizable ? SM_CXFRAME : SM_CXDLGFRAME);
    f.Fy = GetSystemMetrics(FResizable ? SM_CYFRAME : SM_CYDLGFRAME);
    f.CaptionHeight = CaptionHeightMetric();
    f.ShowCaption = FShowCaption, f.CloseButton = FCloseButton, f.Resizable = FResizable;
    f.CornerSizing = CornerSizing();
    return f;
}

int TCustomToolWindow::HitTest(int x, int y) const {
    if (Floating()) return FloatingHitTest(FloatingFrame(), x, y);
    // Docked, the close button exists only when dragging is allowed, as in PaintDocked.
    if (FDockedTo && FCloseButtonWhenDocked && FDockedTo->AllowDrag()) {
        const TRect r = DockedCloseButtonRect(FDockedTo->DockKind(), ClientWidth());
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return HTCLOSE;
    }
    return HTCLIENT;
}

void TCustomToolWindow::SetParent(TWinControl* value) {
    auto* newDock = dynamic_cast<TToolDock*>(value);
    auto* form = dynamic_cast<TForm*>(value);
    // Only a dock, a form or nothing (detaching) is accepted.
    if (value && !newDock && !form)
        throw EInvalidOperation("A tool window can only be placed on a TToolDock or directly on the form");
    TWinControl* target = value;
    TFloatingWindowParent* replacedHost = nullptr;
    // A plain form, not a host, means floating: a host is made for that form unless the current
    // host already belongs to it.
    if (form && !dynamic_cast<TFloatingWindowParent*>(form)) {
        if (!FFloatingHost || FFloatingHost->OwnerForm != form) {
            auto host = std::make_unique<TFloatingWindowParent>(nullptr);
            host->OwnerForm = form;
            MakeFloatingToolForm(*host, form, FFloatingMode == TToolWindowFloatingMode::fmOnTopOfAllForms);
            // The previous host, made for another form, is deleted after the re-parenting below.
            replacedHost = FFloatingHost;
            FFloatingHost = host.release();
            // Watches the form so Notification can take the host down when the form goes.
            FreeNotification(form);
        }
        target = FFloatingHost;
    }
    TWinControl* oldParent = TControl::Parent();
    auto* oldDock = dynamic_cast<TToolDock*>(oldParent);
    // Same parent: only the docked pointer and the floating registration are updated; no events
    // fire.
    if (target == oldParent) {
        FDockedTo = newDock;
        UpdateFloatingRegistration();
        return;
    }
    // Events are skipped during destruction and when detaching (value null).
    const bool destroying = Destroying();
    if (!destroying && value) {
        if (OnDockChanging) OnDockChanging(this);
        if (OnDockChangingEx) OnDockChangingEx(this, newDock);
        if (OnRecreating) OnRecreating(this);
    }
    // The hide and move-event counts are raised for the whole switch and lowered at the end, with
    // RefreshVisibility run after each change.
    ++FHideCount, ++FMoveEventLock;
    RefreshVisibility();
    // Both docks hold their arranging until the end, so each lays out once with its final members.
    if (oldDock) oldDock->DisableArrange();
    if (newDock) newDock->DisableArrange();
    // The placing count keeps SetBounds from reporting these moves to SizeChanged.
    ++FPlacingCount;
    try {
        if (value) {
            if (!destroying && OnDockChangingHidden) OnDockChangingHidden(this, newDock);
            // Once a previous kind of place is known, the controls are laid out for the new place
            // without resizing the frame yet.
            if (FHasPrevDockKind) ResizeToContents(FPrevDockKind, newDock, false);
        }
        // Content layout is held until UnlockContents, which runs one Rearrange if one was
        // requested meanwhile.
        LockContents();
        if (oldDock) {
            // With use-last-dock on, the bar stays a member of the old dock and only stops being
            // shown there.
            if (!FUseLastDock) oldDock->SetMember(false, this);
            oldDock->SyncShown(this, true);
        }
        // Detached first, so the docked pointer changes while the window has no parent.
        TControl::SetParent(nullptr);
        FDockedTo = newDock;
        TControl::SetParent(target);
        // The new place asks for its own layout of the contents (run at the unlock).
        FContentsPending = true;
        // A host left behind is deleted; the matching pointers are cleared first so nothing is
        // deleted twice.
        if (auto* oldHost = dynamic_cast<TFloatingWindowParent*>(oldParent)) {
            if (oldHost == FFloatingHost) FFloatingHost = nullptr;
            if (oldHost == replacedHost) replacedHost = nullptr;
            delete oldHost;
        }
        // A replaced host that was not the old parent is deleted now; when there is none this
        // deletes null.
        delete replacedHost;
        if (newDock) {
            // With use-last-dock on, the new dock becomes the last dock, which makes the bar a
            // member, and the bar is shown there.
            if (FUseLastDock) {
                SetLastDock(newDock);
                newDock->SyncShown(this, false);
            } else
                newDock->SetMember(true, this);
        }
        UpdateFloatingRegistration();
        UnlockContents();
    } catch (...) {
        // On failure the docked pointer follows the actual parent, the counters are undone, the
        // content lock is forced to zero and both docks resume arranging before the rethrow.
        FDockedTo = dynamic_cast<TToolDock*>(TControl::Parent());
        --FPlacingCount, --FHideCount, --FMoveEventLock;
        FContentsLock = 0;
        if (newDock) newDock->EnableArrange();
        if (oldDock) oldDock->EnableArrange();
        throw;
    }
    --FPlacingCount;
    if (newDock) newDock->EnableArrange();
    if (oldDock) oldDock->EnableArrange();
    // Remembers the kind of place for the next move's ResizeToContents.
    if (value) {
        FPrevDockKind = newDock ? newDock->DockKind() : dkNone;
        FHasPrevDockKind = true;
    }
    --FHideCount, --FMoveEventLock;
    RefreshVisibility();
    // OnMove fires only after the move-event count is back down.
    if (value) DoMove();
    if (!destroying && value) {
        if (OnRecreated) OnRecreated(this);
        if (OnDockChanged) OnDockChanged(this);
    }
}

void TCustomToolWindow::SetDockedTo(TToolDock* value) {
    if (value) {
        SetParent(value);
        return;
    }
    TForm* form = OwnerForm();
    // Undocking needs an owner form to float over.
    if (!form) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
    SetParent(form);
}

void TCustomToolWindow::UpdateFloatingRegistration() {
    SetFloatingRegistered(this, Floating());
    if (!Floating()) return;
    // Floating, the window sits at 0,0 in its host, and the host carries the screen position.
    TCustomControl::SetBounds(0, 0, Width(), Height());
    MoveHost();
}

void TCustomToolWindow::MoveHost() {
    // The host takes the window's size at the stored float position.
    if (FFloatingHost && Floating()) FFloatingHost->SetBounds(FFloatLeft, FFloatTop, Width(), Height());
}

void TCustomToolWindow::DoMove() {
    if (FMoveEventLock == 0 && OnMove) OnMove(this);
}

void TCustomToolWindow::SetDockRow(int value) {
    FDockRow = value;
    if (FDockedTo) FDockedTo->LayoutBars(false);
}

void TCustomToolWindow::SetDockPos(int value) {
    FDockPos = value;
    if (FDockedTo) FDockedTo->LayoutBars(false);
}

void TCustomToolWindow::SetFullSize(bool value) {
    FFullSize = value;
    // The window resizes to its contents first, then the dock re-arranges for the new size.
    Rearrange();
    if (FDockedTo) FDockedTo->LayoutBars(false);
}

void TCustomToolWindow::SetLastDock(TToolDock* value) {
    // While docked with use-last-dock on, the last dock is the current dock whatever is passed.
    if (FUseLastDock && FDockedTo) value = FDockedTo;
    if (value == FLastDock) return;
    // The previous last dock loses the membership unless the window is its child.
    if (FLastDock && FLastDock != TControl::Parent()) FLastDock->SetMember(false, this);
    FLastDock = value;
    if (value) {
        // Setting a last dock turns use-last-dock on.
        FUseLastDock = true;
        FreeNotification(value);
        value->SetMember(true, this);
    }
}

void TCustomToolWindow::SetUseLastDock(bool value) {
    FUseLastDock = value;
    // On: the current dock, if any, becomes the last dock. Off: the last dock is cleared.
    SetLastDock(value ? FDockedTo : nullptr);
}

void TCustomToolWindow::SetDefaultDock(TToolDock* value) {
    FDefaultDock = value;
    if (value) FreeNotification(value);
}

void TCustomToolWindow::SetFloatingMode(TToolWindowFloatingMode value) {
    FFloatingMode = value;
    // An existing host is remade for the new stacking mode.
    if (FFloatingHost)
        MakeFloatingToolForm(*FFloatingHost, FFloatingHost->OwnerForm, value == TToolWindowFloatingMode::fmOnTopOfAllForms);
}

void TCustomToolWindow::SetDragHandleStyle(TDragHandleStyle value) {
    FDragHandleStyle = value;
    Rearrange();
    Invalidate();
}

void TCustomToolWindow::SetCloseButton(bool value) {
    FCloseButton = value;
    Invalidate();
}

void TCustomToolWindow::SetCloseButtonWhenDocked(bool value) {
    FCloseButtonWhenDocked = value;
    Rearrange();
    Invalidate();
}

void TCustomToolWindow::SetShowCaption(bool value) {
    FShowCaption = value;
    Rearrange();
    Invalidate();
}

void TCustomToolWindow::SetResizable(bool value) {
    FResizable = value;
    Rearrange();
    Invalidate();
}

void TCustomToolWindow::SetBorderSingle(bool value) {
    FBorderSingle = value;
    Invalidate();
}

// Called by a dock being destroyed: every reference to it is cleared without going back into the
// dock's lists.
void TCustomToolWindow::DockDestroyed(TToolDock* dock) {
    if (FDefaultDock == dock) FDefaultDock = nullptr;
    if (FLastDock == dock) FLastDock = nullptr;
    if (FDockedTo == dock) FDockedTo = nullptr;
}

void TCustomToolWindow::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == FDefaultDock) FDefaultDock = nullptr;
    if (component == FLastDock) FLastDock = nullptr;
    if (component == FDockedTo) FDockedTo = nullptr;
    // The owner form is going: the window leaves the host and the host is deleted.
    if (FFloatingHost && component == FFloatingHost->OwnerForm) {
        // The form goes: the window goes with it off the screen.
        TControl::SetParent(nullptr);
        delete FFloatingHost;
        FFloatingHost = nullptr;
    }
}

void TCustomToolWindow::SetBounds(int left, int top, int width, int height) {
    // Outside placing, a new size is reported to SizeChanged before the bounds change; TToolWindow
    // records its client size there.
    if (FPlacingCount == 0 && (width != Width() || height != Height())) SizeChanged(width, height);
    if (Floating()) {
        // Floating, the window stays at 0,0 in its host and the host moves; left and top are not
        // used here.
        TCustomControl::SetBounds(0, 0, width, height);
        MoveHost();
        return;
    }
    TCustomControl::SetBounds(left, top, width, height);
}

void TCustomToolWindow::Resized() {
    TCustomControl::Resized();
    Invalidate();
    // OnResize fires only after loading.
    if (OnResize && FLoaded) OnResize(this);
}

void TCustomToolWindow::ResizeToContents(int dockKind, TToolDock* dock, bool resize) {
    // While locked, before loading or during destruction, the request is only recorded;
    // UnlockContents and Loaded run it later.
    if (FContentsLock >= 1 || !FLoaded || Destroying()) {
        FContentsPending = true;
        return;
    }
    FContentsPending = false;
    ++FContentsLock;
    // LayoutControls returns the client size the contents need.
    TPoint size = LayoutControls(true, dockKind, dock);
    if (resize) {
        const TNonClient nc = NonClientFor(dock);
        // Docked, the size across the dock grows to the row's thickness, so content 20 high in a
        // row 26 thick becomes 26; full size takes the dock's whole client length minus the frame.
        if (FDockedTo) {
            FDockedTo->MeasureRows();
            const int r = FDockedTo->RowThicknessOf(FDockRow, this);
            if (FDockedTo->DockKind() == dkVertical) {
                size.X = std::max(size.X, r);
                if (FFullSize) size.Y = FDockedTo->ClientHeight() - nc.Height();
            } else {
                size.Y = std::max(size.Y, r);
                if (FFullSize) size.X = FDockedTo->ClientWidth() - nc.Width();
            }
        }
        // Bounds are set only on a real change, as placing so SizeChanged is not called, and the
        // dock then re-arranges.
        if (size.X + nc.Width() != Width() || size.Y + nc.Height() != Height()) {
            ++FPlacingCount;
            SetBounds(Left(), Top(), size.X + nc.Width(), size.Y + nc.Height());
            --FPlacingCount;
            if (FDockedTo) FDockedTo->LayoutBars(false);
        }
    }
    --FContentsLock;
}

void TCustomToolWindow::Rearrange() {
    ResizeToContents(FDockedTo ? FDockedTo->DockKind() : dkNone, FDockedTo, true);
}

void TCustomToolWindow::UnlockContents() {
    // Clamped at zero so an extra unlock cannot leave the count negative; a request recorded while
    // locked runs now.
    if (--FContentsLock <= 0) {
        FContentsLock = 0;
        if (FContentsPending) Rearrange();
    }
}

void TCustomToolWindow::Loaded() {
    FLoaded = true;
    Rearrange();
}

void TCustomToolWindow::KeepOnScreen(bool onlyIfFullyOff) {
    if (!Floating()) return;
    const TRect r = Bounds(FFloatLeft, FFloatTop, Width(), Height());
    // The work area is the one at the window's centre.
    const TRect moved = KeepRectOnScreen(r, WorkAreaAt({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}), onlyIfFullyOff);
    if (moved.Left == r.Left && moved.Top == r.Top) return;
    FFloatLeft = moved.Left, FFloatTop = moved.Top;
    MoveHost();
}

bool TCustomToolWindow::VisibleNow() const {
    TVisibleNowInput in;
    in.Showing = Visible() && TControl::Parent() != nullptr;
    in.HideCount = FHideCount;
    in.Floating = Floating();
    in.FloatingMode = FFloatingMode;
    TForm* form = OwnerForm();
    in.FormExists = form && form->Widget();
    in.FormVisible = form && form->Visible() && ControlShowing(*form);
    in.FormMinimised = form && form->WindowState() == TWindowState::wsMinimized;
    in.HideWhenInactive = FHideWhenInactive;
    in.ApplicationActive = ApplicationActive();
    return mv::VisibleNow(in);
}

void TCustomToolWindow::RefreshVisibility() {
    // A floating window that stays up while the application is inactive paints its caption as
    // inactive.
    const bool inactive = Floating() && !FHideWhenInactive && !ApplicationActive();
    if (inactive != FInactiveCaption) {
        FInactiveCaption = inactive;
        Invalidate();
    }
    const bool shown = VisibleNow();
    ApplyVisible(shown);
    // Floating, the host is shown or hidden together with the window.
    if (Floating()) FFloatingHost->SetVisible(shown);
}

void TCustomToolWindow::SetVisible(bool value) {
    if (value == Visible()) return;
    TControl::SetVisible(value);
    // The dock's shown list, and its layout, follow the visibility.
    if (FDockedTo) FDockedTo->SyncShown(this, false);
    RefreshVisibility();
    if (OnVisibleChanged) OnVisibleChanged(this);
}

TPoint TCustomToolWindow::ScreenPoint(int x, int y) const {
    return ControlToScreen(*this, {x, y});
}

// -- Mouse: drag, resize, close button --

void TCustomToolWindow::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    // A left press while a drag runs ends it as lost capture; during a resize it cancels the
    // resize; during close tracking it cancels that.
    if (DragRunning()) {
        FDrag.LeftDown();
        CaptureLost();
        return;
    }
    if (FSizing) {
        EndResize(false);
        return;
    }
    if (FCloseTracker.Tracking()) {
        FCloseTracker.Cancel();
        ReleaseCapture();
        Invalidate();
        return;
    }
    // A double click goes to DoubleClick and starts nothing else.
    if (shift & ssDouble) {
        DoubleClick();
        return;
    }
    if (Floating()) {
        // A press brings the window up, and its form with it; the window itself does
        // not take the activation.
        if (TForm* form = FFloatingHost->OwnerForm;
            form && ClickActivatesForm(FFloatingMode, FActivateParent, FormActive(*FFloatingHost)))
            ActivateForm(*form);
    }
    const int hit = HitTest(x, y);
    if (hit == HTCLOSE) {
        FCloseTracker.Press();
        SetCaptureControl(this);
        Invalidate();
        return;
    }
    // Resizing starts only from the floating frame's edge and corner hit codes, HTLEFT through
    // HTBOTTOMRIGHT.
    if (Floating() && hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
        StartResize(hit, ScreenPoint(x, y));
        return;
    }
    if (hit != HTCLIENT) return;
    // Docked bars are dragged only when the dock allows it.
    if (FDockedTo && !FDockedTo->AllowDrag()) return;
    StartDrag(x, y, shift);
}

void TCustomToolWindow::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    if (DragRunning()) {
        // Ctrl may be pressed or released mid-drag; the drag hears of it before each move.
        FDrag.CtrlChanged((shift & ssCtrl) != 0);
        FDrag.Move(ScreenPoint(x, y));
        SetForbiddenCursor(FDrag.ForbiddenCursor());
    } else if (FSizing)
        TrackResize(ScreenPoint(x, y));
    else if (FCloseTracker.Tracking()) {
        // Close tracking shows the pressed look while over the button and the released look once
        // the pointer leaves, repainting only on a change.
        const bool was = FCloseTracker.Down();
        FCloseTracker.Move(HitTest(x, y) == HTCLOSE);
        if (was != FCloseTracker.Down()) Invalidate();
    }
}

void TCustomToolWindow::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    if (DragRunning()) {
        FDrag.LeftUp();
        // Capture and keyboard are given back before the result is applied, since applying may
        // re-parent the window.
        ReleaseCapture();
        ReleaseKeyboard(*this);
        SetForbiddenCursor(false);
        ApplyDrag();
    } else if (FSizing)
        EndResize(true);
    else if (FCloseTracker.Tracking()) {
        // The close button counts only if released over it; closing hides the window and then
        // fires OnClose.
        const bool close = FCloseTracker.Release();
        ReleaseCapture();
        Invalidate();
        if (close) {
            SetVisible(false);
            if (OnClose) OnClose(this);
        }
    }
}

void TCustomToolWindow::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    if (DragRunning()) {
        // Escape without modifiers cancels a drag; every key is swallowed while dragging or
        // resizing.
        if (key == VK_ESCAPE && (shift & (ssShift | ssCtrl | ssAlt)) == 0) {
            FDrag.Escape();
            CaptureLost();
        } else if (key == VK_CONTROL)
            FDrag.CtrlChanged(true);
        key = 0;
    } else if (FSizing) {
        if (key == VK_ESCAPE) EndResize(false);
        key = 0;
    } else if (key == VK_ESCAPE && Floating() && FFloatingHost->OwnerForm) {
        if (auto* form = FFloatingHost->OwnerForm) form->SetFocus();
    }
}

// Ends any drag, resize or close tracking that is running, then gives back capture, keyboard,
// cursor and outline.
void TCustomToolWindow::CaptureLost() {
    if (DragRunning()) FDrag.CaptureLost();
    if (FSizing) EndResize(false);
    if (FCloseTracker.Tracking()) FCloseTracker.Cancel(), Invalidate();
    if (GetCaptureControl() == this) ReleaseCapture();
    ReleaseKeyboard(*this);
    SetForbiddenCursor(false);
    if (FOutline) FOutline->Hide();
}

void TCustomToolWindow::StartDrag(int x, int y, TShiftState shift) {
    std::vector<TToolDock*> docks;
    // A window that may neither float nor change docks gets only its current dock as a candidate.
    if (FDockMode == TToolWindowDockMode::dmCannotFloatOrChangeDocks) {
        if (FDockedTo) docks.push_back(FDockedTo);
    } else if (TForm* form = OwnerForm()) {
        std::function<void(TWinControl*)> walk = [&](TWinControl* c) {
            // Visits positions 0 to 3 in turn, so candidates are grouped by position and then by
            // child order; each must be showing, allow dragging and have its position in
            // FDockableTo.
            for (int pos = 0; pos < 4; ++pos)
                for (int i = 0; i < c->ControlCount(); ++i) {
                    auto* d = dynamic_cast<TToolDock*>(c->Controls(i));
                    if (d && static_cast<int>(d->Position()) == pos && ControlShowing(*d) && d->AllowDrag() &&
                        (FDockableTo & DockableBit(d->Position())))
                        docks.push_back(d);
                }
            // Descends into showing windowed children, but not into docks or tool windows.
            for (int i = 0; i < c->ControlCount(); ++i) {
                auto* w = dynamic_cast<TWinControl*>(c->Controls(i));
                if (!w || dynamic_cast<TToolDock*>(w) || dynamic_cast<TCustomToolWindow*>(w) || !ControlShowing(*w))
                    continue;
                walk(w);
            }
        };
        walk(form);
    }
    const int kind = FDockedTo ? FDockedTo->DockKind() : dkNone;
    std::vector<TDragCandidate> candidates;
    for (size_t i = 0; i < docks.size(); ++i) {
        TToolDock* d = docks[i];
        const TNonClient nc = NonClientFor(d);
        // The size the window would take on each dock: its current client on the dock it is on,
        // else a layout computed without moving controls.
        const TPoint client = d == FDockedTo ? TPoint{ClientWidth(), ClientHeight()} : LayoutControls(false, kind, d);
        TRect screen = ScreenRectOf(*d);
        // Each candidate's id is its index in docks, which OnRequestDock and ApplyDrag use to find
        // the dock again.
        candidates.push_back({screen, d->DockKind() == dkVertical, {client.X + nc.Width(), client.Y + nc.Height()},
                              static_cast<int>(i)});
    }
    const TNonClient floatNc = NonClientFor(nullptr);
    const TPoint floatClient = LayoutControls(false, kind, nullptr);
    FDrag.WorkAreaAt = [](TPoint p) { return WorkAreaAt(p); };
    // docks is copied into the callback, so the ids stay valid for the whole drag.
    FDrag.OnRequestDock = [this, docks](int id, bool& accept) {
        TToolDock* d = docks[static_cast<size_t>(id)];
        if (d->OnRequestDock) d->OnRequestDock(d, this, accept);
    };
    if (!FOutline) FOutline = std::make_unique<TOutlineOverlay>();
    FDrag.OnOutline = [this](const TRect&, const TRect& now, int thickness) { FOutline->Show(now, thickness); };
    // Kept for ApplyDrag, which indexes it by the drag's target.
    FDragDocks = docks;
    SetCaptureControl(this);
    GrabKeyboard(*this);
    FDrag.Start({x, y}, {Width(), Height()}, (shift & ssCtrl) != 0, FDockMode != TToolWindowDockMode::dmCanFloat,
                std::move(candidates), {floatClient.X + floatNc.Width(), floatClient.Y + floatNc.Height()}, floatNc,
                ScreenPoint(x, y));
    SetForbiddenCursor(FDrag.ForbiddenCursor());
}

void TCustomToolWindow::ApplyDrag() {
    if (!FDrag.ShouldApply()) return;
    const TRect outline = FDrag.Outline();
    // Dropped on a dock: the outline is converted to the dock's client coordinates, and its middle
    // across the rows picks the row.
    if (FDrag.Target() >= 0) {
        TToolDock* d = FDragDocks[static_cast<size_t>(FDrag.Target())];
        const TPoint origin = ControlToScreen(*d, {d->ClientRect().Left, d->ClientRect().Top});
        const TRect local = Rect(outline.Left - origin.X, outline.Top - origin.Y, outline.Right - origin.X,
                                 outline.Bottom - origin.Y);
        d->MeasureRows();
        const bool vertical = d->DockKind() == dkVertical;
        // For a horizontal dock with the outline running from y 30 to 56, mid is 43.
        const int mid = vertical ? (local.Left + local.Right) / 2 : (local.Top + local.Bottom) / 2;
        bool insertBefore = false;
        int row = d->RowUnderDrop(mid, insertBefore);
        // Between rows, a new row is opened at row; a full-size bar dropped on a row holding other
        // bars goes into a new row after it.
        if (insertBefore)
            d->OpenRow(row);
        else if (FFullSize && d->BarsInRow(row, this) > 0)
            d->OpenRow(++row);
        // The place along the row is the outline's leading edge.
        StoreDockPlace(row, vertical ? local.Top : local.Left);
        SetParent(d);
        // This layout commits the positions.
        d->LayoutBars(true);
    } else {
        // Floating: the outline's corner becomes the float position; a window already floating
        // only moves its host.
        FFloatLeft = outline.Left, FFloatTop = outline.Top;
        if (!Floating())
            SetParent(OwnerForm());
        else
            MoveHost();
    }
    // Moved back only if it ended entirely off the work area.
    KeepOnScreen(true);
}

void TCustomToolWindow::DoubleClick() {
    if (FDockedTo) {
        // A docked bar floats on a double click only in the can-float mode.
        if (FDockMode != TToolWindowDockMode::dmCanFloat) return;
        SetParent(OwnerForm());
        KeepOnScreen(true);
    } else if (Floating()) {
        if (FLastDock)
            SetParent(FLastDock);
        else if (FDefaultDock) {
            // With no last dock, the default dock takes the window in row 0 at position -8.
            StoreDockPlace(0, -8);
            SetParent(FDefaultDock);
        }
    }
}

void TCustomToolWindow::StartResize(int hitTest, TPoint at) {
    FSizing = true;
    FSizingHit = hitTest;
    FSizingFrom = at;
    // The start and current rectangles are the window's floating screen bounds.
    FSizingStart = FSizingNew = Bounds(FFloatLeft, FFloatTop, Width(), Height());
    ResizeBegin(hitTest);
    SetCaptureControl(this);
    GrabKeyboard(*this);
    if (!FOutline) FOutline = std::make_unique<TOutlineOverlay>();
    // The outline's thickness is the frame's horizontal thickness.
    FOutline->Show(FSizingNew, FloatingFrame().Fx);
}

void TCustomToolWindow::TrackResize(TPoint at) {
    const TNonClient nc = NonClient();
    const TPoint min = GetMinimumSize();
    // The grabbed edge follows the pointer's move since the press; the result never gets smaller
    // than the minimum client plus the frame.
    FSizingNew = ResizeTrackRect(FSizingStart, FSizingHit, at.X - FSizingFrom.X, at.Y - FSizingFrom.Y,
                                 min.X + nc.Width(), min.Y + nc.Height());
    // The hook may adjust the rectangle; the toolbar snaps it to a size it can lay out.
    ResizeTrack(FSizingNew, FSizingStart);
    FOutline->Show(FSizingNew, FloatingFrame().Fx);
}

void TCustomToolWindow::EndResize(bool accepted) {
    // Capture, keyboard and outline are released for both outcomes, and the hook hears whether the
    // resize was accepted.
    FSizing = false;
    if (GetCaptureControl() == this) ReleaseCapture();
    ReleaseKeyboard(*this);
    if (FOutline) FOutline->Hide();
    ResizeEnd(accepted);
    if (!accepted) return;
    FFloatLeft = FSizingNew.Left, FFloatTop = FSizingNew.Top;
    // The new size is applied with content layout held, so the contents are laid out once after
    // it.
    LockContents();
    SetBounds(0, 0, FSizingNew.Width(), FSizingNew.Height());
    UnlockContents();
    KeepOnScreen(true);
}

// -- Painting --

void TCustomToolWindow::Paint() {
    auto& c = Canvas();
    c.SetBrushColor(Color());
    c.FillRect(Rect(0, 0, Width(), Height()));
    if (Floating())
        PaintFloating();
    else if (FDockedTo)
        PaintDocked();
}

void TCustomToolWindow::PaintDocked() {
    auto& c = Canvas();
    TRect r = Rect(0, 0, Width(), Height());
    // The dock's background runs on inside the outer ring: frame, handle and client.
    if (FDockedTo->HasBackground() && FDockedTo->BackgroundOnToolbars())
        FDockedTo->TileBackground(c, *this, Rect(1, 1, Width() - 1, Height() - 1), TRect{});
    if (FBorderSingle)
        DrawEdge(c, r, BDR_RAISEDINNER, BF_RECT);
    else {
        c.SetBrushColor(Color());
        c.FrameRect(r);
    }
    // Without dragging there is no handle and no docked close button.
    if (!FDockedTo->AllowDrag()) return;
    const bool vertical = FDockedTo->DockKind() == dkVertical;
    const int a = vertical ? ClientWidth() : ClientHeight();
    const auto handle = DragHandleMetrics(FDragHandleStyle, FCloseButtonWhenDocked);
    // Grip bars span 2 to a + 2 across the window; with the close button the vertical bars end at
    // a - 10 and the horizontal ones start at 14, leaving room for it.
    int from = 2, to = a + 2;
    if (FCloseButtonWhenDocked) (vertical ? to : from) = vertical ? a - 10 : 14;
    for (int k = 0; k < handle.Bars; ++k) {
        // Grip bars are 3 pixels apart starting at FirstGrip; each gets a highlight pixel just
        // past its far end.
        const int d = handle.FirstGrip + 3 * k;
        TRect bar = vertical ? Rect(from, d, to, d + 3) : Rect(d, from, d + 3, to);
        DrawEdge(c, bar, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
        if (vertical)
            c.SetPixel(a + 1, d, clBtnHighlight);
        else
            c.SetPixel(d, a + 1, clBtnHighlight);
    }
    if (FCloseButtonWhenDocked) {
        TRect b = DockedCloseButtonRect(FDockedTo->DockKind(), ClientWidth());
        DrawFrameControl(c, b, DFC_CAPTION, DFCS_CAPTIONCLOSE | (FCloseTracker.Down() ? DFCS_PUSHED : 0));
    }
}

void TCustomToolWindow::PaintFloating() {
    auto& c = Canvas();
    const TFloatingFrame f = FloatingFrame();
    TRect r = Rect(0, 0, Width(), Height());
    c.SetBrushColor(clBtnFace);
    c.FillRect(r);
    DrawEdge(c, r, EDGE_RAISED, BF_RECT);
    const TColor caption = FInactiveCaption ? clInactiveCaption : clActiveCaption;
    if (FShowCaption) {
        TRect cr = f.CaptionRect();
        // The caption fill stops where the close button begins.
        if (FCloseButton) cr.Right = f.CloseButtonRect().Left;
        c.SetBrushColor(caption);
        c.FillRect(cr);
        c.Font().SetColor(FInactiveCaption ? clInactiveCaptionText : clCaptionText);
        const TRect textArea = Rect(cr.Left + 1, cr.Top, cr.Right - 1, cr.Bottom);
        // The caption is shortened to fit the text area, measured with this canvas's font.
        const std::string shown =
            ShortenCaption(Caption(), textArea.Width(), [&](const std::string& s) { return c.TextWidth(s); });
        c.SetBrushStyle(TBrushStyle::bsClear);
        c.TextRect(textArea, textArea.Left, textArea.Top + (textArea.Height() - c.TextHeight(shown)) / 2, shown);
        c.SetBrushStyle(TBrushStyle::bsSolid);
        c.SetPenColor(clBtnFace);
        // A face-coloured line along the caption's last row separates it from the client.
        const int y = f.Fy + f.CaptionHeight - 1;
        c.MoveTo(f.Fx, y);
        c.LineTo(Width() - f.Fx, y);
    }
    if (FCloseButton && FShowCaption) {
        TRect b = f.CloseButtonRect();
        c.SetBrushColor(caption);
        c.FrameRect(b);
        TRect inner = Rect(b.Left + 1, b.Top + 1, b.Right - 1, b.Bottom - 1);
        DrawFrameControl(c, inner, DFC_CAPTION, DFCS_CAPTIONCLOSE | (FCloseTracker.Down() ? DFCS_PUSHED : 0));
    }
}

// ---- TDockToolbarSep ----

TDockToolbarSep::TDockToolbarSep(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 6, 6);
}

TCustomDockToolbar* TDockToolbarSep::Toolbar() const {
    return dynamic_cast<TCustomDockToolbar*>(Parent());
}

void TDockToolbarSep::SetParent(TWinControl* value) {
    // A separator may only go on a dock toolbar, or be removed with null.
    if (value && !dynamic_cast<TCustomDockToolbar*>(value))
        throw EInvalidOperation("TDockToolbarSep can only be placed on a TDockToolbar");
    TControl::SetParent(value);
    // The toolbar re-lays itself out around the separator.
    if (auto* bar = Toolbar()) bar->Rearrange();
}

void TDockToolbarSep::SetBlank(bool value) {
    FBlank = value;
    Invalidate();
    if (auto* bar = Toolbar()) bar->Invalidate();
}

void TDockToolbarSep::SetSizeHorz(int value) {
    // Sizes are at least 1.
    FSizeHorz = std::max(1, value);
    if (auto* bar = Toolbar()) bar->Rearrange();
}

void TDockToolbarSep::SetSizeVert(int value) {
    FSizeVert = std::max(1, value);
    if (auto* bar = Toolbar()) bar->Rearrange();
}

void TDockToolbarSep::Paint() {
    if (FBlank) return;
    auto& c = Canvas();
    auto* bar = Toolbar();
    // On a vertical dock the line runs across; otherwise, floating included, it runs down.
    const bool vertical = bar && bar->DockedTo() && bar->DockedTo()->DockKind() == dkVertical;
    if (vertical) {
        c.SetPenColor(clBtnShadow), c.MoveTo(0, Height() / 2 - 1), c.LineTo(Width(), Height() / 2 - 1);
        c.SetPenColor(clBtnHighlight), c.MoveTo(0, Height() / 2), c.LineTo(Width(), Height() / 2);
    } else {
        c.SetPenColor(clBtnShadow), c.MoveTo(Width() / 2 - 1, 0), c.LineTo(Width() / 2 - 1, Height());
        c.SetPenColor(clBtnHighlight), c.MoveTo(Width() / 2, 0), c.LineTo(Width() / 2, Height());
    }
}

void TDockToolbarSep::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    // Presses on a separator go to the toolbar in the toolbar's coordinates, so the bar can be
    // dragged by them.
    if (auto* bar = Toolbar()) bar->MouseDown(button, shift, Left() + x, Top() + y);
}

// ---- TCustomDockToolbar ----

TCustomDockToolbar::TCustomDockToolbar(TComponent* owner) : TCustomToolWindow(owner) {}
TCustomDockToolbar::~TCustomDockToolbar() = default;

void TCustomDockToolbar::SetFloatRightX(int value) {
    if (value == FFloatRightX) return;
    FFloatRightX = value;
    if (Floating()) Rearrange();
}

// Separators go through their own SetParent check.
void TCustomDockToolbar::InsertControl(TControl* control) {
    if (auto* sep = dynamic_cast<TDockToolbarSep*>(control))
        sep->SetParent(this);
    else
        control->SetParent(this);
    Rearrange();
}

bool TCustomDockToolbar::IsSeparatorControl(const TControl* control) const {
    return dynamic_cast<const TDockToolbarSep*>(control) != nullptr;
}

std::vector<TControl*> TCustomDockToolbar::LaidOut() const {
    // The layout order follows insertions: a new child goes last, a removed one leaves.
    auto& order = const_cast<std::vector<TControl*>&>(FControlOrder);
    std::vector<TControl*> children;
    for (int i = 0; i < ControlCount(); ++i) children.push_back(Controls(i));
    order.erase(std::remove_if(order.begin(), order.end(),
                               [&](TControl* c) { return std::find(children.begin(), children.end(), c) == children.end(); }),
                order.end());
    for (auto* c : children)
        if (std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);
    std::vector<TControl*> shown;
    // Only visible controls are laid out, in that order.
    for (auto* c : order)
        if (c->Visible()) shown.push_back(c);
    return shown;
}

std::vector<TToolbarItem> TCustomDockToolbar::Items(int) const {
    std::vector<TToolbarItem> items;
    for (auto* c : LaidOut()) {
        TToolbarItem item;
        item.Width = c->Width(), item.Height = c->Height();
        if (auto* sep = dynamic_cast<TDockToolbarSep*>(c)) {
            item.Separator = true;
            item.Blank = sep->Blank();
            item.SizeHorz = sep->SizeHorz(), item.SizeVert = sep->SizeVert();
        }
        items.push_back(item);
    }
    return items;
}

int TCustomDockToolbar::GetSizeForOrientation(int dockKind) const {
    return ToolbarSizeForOrientation(Items(dockKind), dockKind);
}

TPoint TCustomDockToolbar::LayoutControls(bool canMoveControls, int, TToolDock* dockingTo) {
    const int kind = dockingTo ? dockingTo->DockKind() : dkNone;
    const auto items = Items(kind);
    // The slot across the row is the toolbar's own size for the orientation, or, on the dock it
    // already sits in, that row's measured thickness.
    int slot = ToolbarSizeForOrientation(items, kind);
    if (dockingTo && dockingTo == DockedTo()) {
        dockingTo->MeasureRows();
        slot = dockingTo->RowThicknessOf(DockRow(), this);
    }
    const auto layout = LayoutToolbar(items, kind, FFloatRightX, slot);
    // Measuring for a drag or for the size table uses only the returned size and moves nothing.
    if (canMoveControls) {
        const TNonClient nc = NonClientFor(dockingTo);
        const auto controls = LaidOut();
        for (size_t i = 0; i < controls.size(); ++i) {
            const TRect& b = layout.Bounds[i];
            // layout.Bounds follows LaidOut's order; each control goes inside the frame of the new
            // place.
            controls[i]->SetBounds(nc.Left + b.Left, nc.Top + b.Top, b.Width(), b.Height());
        }
        // Kept for Paint's separator lines when floating.
        FWrapLines = layout.WrapLines;
    }
    return {layout.Width, layout.Height};
}

void TCustomDockToolbar::ResizeBegin(int hitTest) {
    // The size table is built by laying out at trial right edges, which changes FFloatRightX.
    FSavedFloatRightX = FFloatRightX;
    const TNonClient nc = NonClientFor(nullptr);
    FSizeTable = std::make_unique<TToolbarSizeTable>();
    FSizeTable->Build(
        [this](int rightX) {
            FFloatRightX = rightX;
            return LayoutControls(false, dkNone, nullptr);
        },
        nc.Width(), nc.Height(), GetSizeForOrientation(dkNone) + 8, nc.Left, hitTest);
    // The trial layouts moved FFloatRightX, so it is restored before tracking begins.
    FFloatRightX = FSavedFloatRightX;
    FSizeTable->Begin(Width(), Height());
}

void TCustomDockToolbar::ResizeTrack(TRect& newRect, const TRect& origRect) {
    if (!FSizeTable) return;
    // The edge being dragged stands for the pointer.
    newRect = FSizeTable->Track(origRect, {newRect.Left == origRect.Left ? newRect.Right : newRect.Left,
                                           newRect.Top == origRect.Top ? newRect.Bottom : newRect.Top});
}

void TCustomDockToolbar::ResizeEnd(bool accepted) {
    // An accepted resize keeps the right edge of the size the table chose last; a cancelled one
    // leaves it as it was.
    if (accepted && FSizeTable) SetFloatRightX(FSizeTable->CandidateFloatRightX());
    FSizeTable.reset();
}

void TCustomDockToolbar::ReadPositionData(const TIntRead& read) {
    // A missing value reads as 0.
    SetFloatRightX(read("FloatRightX", 0));
}

void TCustomDockToolbar::WritePositionData(const TIntWrite& write) {
    write("FloatRightX", FFloatRightX);
}

void TCustomDockToolbar::Loaded() {
    // The designed order of the controls is the order of their places.
    const bool vertical = DockedTo() && DockedTo()->DockKind() == dkVertical;
    // Called for its side effect: it brings FControlOrder up to date with the children before the
    // sort.
    LaidOut();
    // Sorted by Top on vertical docks and by Left otherwise; the stable sort keeps the insertion
    // order for equal coordinates.
    std::stable_sort(FControlOrder.begin(), FControlOrder.end(), [vertical](TControl* a, TControl* b) {
        return vertical ? a->Top() < b->Top() : a->Left() < b->Left();
    });
    TCustomToolWindow::Loaded();
}

void TCustomDockToolbar::Paint() {
    TCustomToolWindow::Paint();
    // Wrap lines are drawn only when floating.
    if (!Floating()) return;
    auto& c = Canvas();
    const TRect client = ClientRect();
    for (const auto& line : FWrapLines) {
        // A wrap at y gets a shadow line at y - 4 and a highlight at y - 3; blank wraps get none.
        if (line.Blank) continue;
        const int y = client.Top + line.Y;
        c.SetPenColor(clBtnShadow), c.MoveTo(client.Left + 1, y - 4), c.LineTo(client.Right - 1, y - 4);
        c.SetPenColor(clBtnHighlight), c.MoveTo(client.Left + 1, y - 3), c.LineTo(client.Right - 1, y - 3);
    }
}

// ---- TToolWindow ----

TToolWindow::TToolWindow(TComponent* owner) : TCustomToolWindow(owner) {
    // The starting 32 x 32 is set inside BeginPlacing and EndPlacing, the same bracket LayoutBars
    // uses for its moves.
    BeginPlacing();
    SetBounds(0, 0, 32, 32);
    EndPlacing();
}

int TToolWindow::ClientAreaWidth() const {
    // With no parent there is no frame, so the whole size is the client.
    return Parent() ? ClientWidth() : Width();
}

int TToolWindow::ClientAreaHeight() const {
    return Parent() ? ClientHeight() : Height();
}

void TToolWindow::SetClientAreaSize(int width, int height) {
    if (Parent()) {
        const TNonClient nc = NonClient();
        SetBounds(Left(), Top(), width + nc.Width(), height + nc.Height());
    } else
        SetBounds(Left(), Top(), width, height);
    // The stored size is what LayoutControls returns and what GetSizeForOrientation reports.
    FStoredClientWidth = width, FStoredClientHeight = height;
    if (DockedTo()) DockedTo()->LayoutBars(false);
}

int TToolWindow::GetSizeForOrientation(int dockKind) const {
    // Across a vertical dock the width counts; in every other case the height does.
    return dockKind == dkVertical ? FStoredClientWidth : FStoredClientHeight;
}

TPoint TToolWindow::LayoutControls(bool canMoveControls, int, TToolDock* dockingTo) {
    // The children keep their places in the client area, wherever its corner is in
    // the frame of the new place.
    if (canMoveControls) {
        const TNonClient nc = Parent() ? NonClientFor(dockingTo) : TNonClient{};
        // Children shift by the change in the frame's top-left: going from a frame with left 10 to
        // one with left 2 moves each child 8 to the left.
        const int dx = nc.Left - FClientOrigin.X, dy = nc.Top - FClientOrigin.Y;
        if (dx != 0 || dy != 0)
            for (int i = 0; i < ControlCount(); ++i) {
                TControl* c = Controls(i);
                c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
            }
        FClientOrigin = {nc.Left, nc.Top};
    }
    return {FStoredClientWidth, FStoredClientHeight};
}

void TToolWindow::SizeChanged(int newWidth, int newHeight) {
    if (!Parent()) {
        // Without a parent the whole new size is the client; otherwise the frame of the current
        // place is subtracted.
        FStoredClientWidth = newWidth, FStoredClientHeight = newHeight;
        return;
    }
    const TNonClient nc = NonClient();
    FStoredClientWidth = newWidth - nc.Width();
    FStoredClientHeight = newHeight - nc.Height();
}

void TToolWindow::ReadPositionData(const TIntRead& read) {
    // Only resizable windows restore a saved client size, with the current size as the default.
    if (!Resizable()) return;
    SetClientAreaSize(read("ClientWidth", ClientAreaWidth()), read("ClientHeight", ClientAreaHeight()));
}

void TToolWindow::WritePositionData(const TIntWrite& write) {
    write("ClientWidth", ClientAreaWidth());
    write("ClientHeight", ClientAreaHeight());
}

} // namespace mv
