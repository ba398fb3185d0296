/*
 * Popup menus go to the screen through Qt unless a tracker set by SetMenuTracker takes them.
 * TPopupMenu::Popup fires OnPopup and then either hands the menu to the tracker's Popup or shows a
 * self-deleting QMenu of its items' actions without waiting. TrackPopupMenu either asks the
 * tracker's Track for an identifier or builds a QMenu tree with AddEntries. That tree shares one
 * TrackedItemStyle, which sizes and paints the entries the program draws, and each pop-up with an
 * OnMenuChar gets a MenuCharFilter; the chosen action is mapped back to its Id through a map
 * filled while building.
 */
#include "platform/ui/PopupMenu.h"

#include "platform/ui/Form.h"
#include "platform/ui/QtBridge.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QWidget>
#include <map>

namespace mv {

namespace {
// A function-local static: one tracker for the whole program, built on first use.
TMenuTracker& Tracker() {
    static TMenuTracker tracker;
    return tracker;
}
} // namespace

// The current tracker is moved out before the new one goes in, so the caller gets the old one back
// whole; an empty tracker sends menus to the screen, since Popup and Track are each tested before
// use.
TMenuTracker SetMenuTracker(TMenuTracker tracker) {
    TMenuTracker old = std::move(Tracker());
    Tracker() = std::move(tracker);
    return old;
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(this)) {}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Popup(int x, int y) {
    if (OnPopup) OnPopup(this);
    // OnPopup has already run here, so a tracker sees the menu as its handler left it.
    if (Tracker().Popup) {
        Tracker().Popup(this, Point(x, y));
        return;
    }
    // Popup returns at once, so the menu lives on the heap and WA_DeleteOnClose frees it when it
    // closes.
    auto* menu = new QMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < FItems->Count(); ++i) menu->addAction(FItems->Items(i)->Action());
    menu->popup(QPoint(x, y));
}

namespace {

// The style of a tracked menu's pop-ups: entries the program draws are sized and
// painted through their handlers; everything else is the usual style's.
class TrackedItemStyle : public QProxyStyle {
public:
    // Each action the program draws, with its entry; the pointers reach into the entries vector
    // TrackPopupMenu was given, which outlives the modal menu.
    std::map<const QAction*, const TTrackMenuEntry*> Drawn;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_MenuItem)
            if (const TTrackMenuEntry* entry = EntryOf(option, widget)) {
                int width = 0, height = 0;
                // Both start at 0, which is the item's size when the handler sets neither.
                Guarded([&] { entry->OnMeasure(width, height); });
                return {width, height};
            }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuItem)
            if (auto* menu = qobject_cast<const QMenu*>(widget)) {
                // The option carries no action, so the item is found by the action under the
                // centre of its rect.
                auto found = Drawn.find(menu->actionAt(option->rect.center()));
                if (found != Drawn.end()) {
                    TOwnerDrawState state = 0;
                    if (option->state & State_Selected) state |= odSelected;
                    if (!(option->state & State_Enabled)) state |= odDisabled | odGrayed;
                    const QRect r = option->rect;
                    TCanvas canvas;
                    canvas.Data().Painter = painter;
                    // The clip and save/restore keep the handler's painting inside its item and
                    // leave the painter as Qt gave it.
                    painter->save();
                    painter->setClipRect(r);
                    Guarded([&] {
                        found->second->OnDraw(canvas, Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1), state);
                    });
                    painter->restore();
                    canvas.Data().Painter = nullptr;
                    return;
                }
            }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    // The entry an item's size is asked for: found by its text among the widget's actions
    // (Qt asks with the item's options only).
    const TTrackMenuEntry* EntryOf(const QStyleOption* option, const QWidget* widget) const {
        auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Separators never match a drawn entry.
        if (!item || !widget || item->menuItemType == QStyleOptionMenuItem::Separator) return nullptr;
        for (const QAction* a : widget->actions()) {
            auto found = Drawn.find(a);
            if (found != Drawn.end() && a->text() == item->text) return found->second;
        }
        return nullptr;
    }
};

// Answers the characters typed in a pop-up through its entry's OnMenuChar.
class MenuCharFilter : public QObject {
public:
    MenuCharFilter(QMenu* menu, const TTrackMenuEntry& entry) : QObject(menu), FMenu(menu), FEntry(entry) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != FMenu || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Empty or unprintable text, or Ctrl or Alt held, falls through to the menu's usual key
        // handling.
        if (text.isEmpty() || !text.at(0).isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        const QList<QAction*> actions = FMenu->actions();
        const int highlighted = static_cast<int>(actions.indexOf(FMenu->activeAction()));
        // Left at 1 (close) when the handler does not answer. For example, 0x00020003 gives code 2
        // and position 3: the fourth action, separators counted, is made active and executed.
        uint32_t answer = 1;
        Guarded([&] { answer = FEntry.OnMenuChar(static_cast<char32_t>(text.toUcs4().value(0)), highlighted); });
        const uint32_t code = answer >> 16, position = answer & 0xFFFF;
        if ((code == 2 || code == 3) && position < static_cast<uint32_t>(actions.size())) {
            FMenu->setActiveAction(actions[static_cast<int>(position)]);
            if (code == 2) {
                // Executed as a press of Enter on it would be.
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(FMenu, &enter);
            }
        } else {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(FMenu, &escape);
        }
        return true;
    }

private:
    QMenu* FMenu;
    const TTrackMenuEntry& FEntry;
};

void AddEntries(QMenu* menu, const std::vector<TTrackMenuEntry>& entries, std::map<QAction*, int>& ids,
                TrackedItemStyle* style) {
    for (const TTrackMenuEntry& entry : entries) {
        // Items are tested before Id, so an entry with items is a submenu whatever its Id; the
        // filter is parented to the submenu and goes with it.
        if (!entry.Items.empty()) {
            QMenu* sub = menu->addMenu(ToQ(entry.Caption));
            sub->setStyle(style);
            if (entry.OnMenuChar) sub->installEventFilter(new MenuCharFilter(sub, entry));
            AddEntries(sub, entry.Items, ids, style);
            continue;
        }
        if (entry.Id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(ToQ(entry.Caption));
        action->setEnabled(!entry.Grayed);
        if (entry.Default) {
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
        }
        // Only an entry with both OnMeasure and OnDraw is drawn by the program.
        if (entry.OnMeasure && entry.OnDraw) style->Drawn[action] = &entry;
        // Submenus get no Id here, so hovering them reports nothing and they are never returned.
        ids[action] = entry.Id;
    }
}
} // namespace

int TrackPopupMenu(const std::vector<TTrackMenuEntry>& entries, TPoint screen, TControl* owner,
                   const std::function<void(int id)>& highlighted) {
    if (Tracker().Track) return Tracker().Track(entries, screen, highlighted);
    // The style outlives the menu and its pop-ups, which use it until they go.
    TrackedItemStyle style;
    QMenu menu(owner ? owner->Widget() : nullptr);
    menu.setStyle(&style);
    std::map<QAction*, int> ids;
    AddEntries(&menu, entries, ids, &style);
    QObject::connect(&menu, &QMenu::hovered, &menu, [&](QAction* action) {
        auto it = ids.find(action);
        if (it != ids.end() && highlighted) Guarded([&] { highlighted(it->second); });
    });
    QAction* chosen = menu.exec(QPoint(screen.X, screen.Y));
    auto it = ids.find(chosen);
    // A null result (menu closed) is not in the map and yields 0.
    return it == ids.end() ? 0 : it->second;
}

TPoint ClientToScreen(const TControl& control, TPoint point) {
    // A control without a widget leaves the point unchanged, in both directions.
    if (!control.Widget()) return point;
    const QPoint p = control.Widget()->mapToGlobal(QPoint(point.X, point.Y));
    return Point(p.x(), p.y());
}

TPoint ScreenToClient(const TControl& control, TPoint point) {
    if (!control.Widget()) return point;
    const QPoint p = control.Widget()->mapFromGlobal(QPoint(point.X, point.Y));
    return Point(p.x(), p.y());
}

} // namespace mv
