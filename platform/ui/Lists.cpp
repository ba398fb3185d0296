/*
 * Wraps a QListWidget as a list box and an editable QComboBox as a combo box, keeping each in step
 * with its item strings and reporting user changes through the control's Click or Change. Both
 * rebuild their Qt widget whenever FItems changes. Each marks its refills, and the list box also
 * marks its own selection changes, so the widget's signals don't raise events for them. The list
 * box maps its columns, auto-scroll and owner-draw styles onto the view's flow, wrapping, scroll
 * bars and per-item size hints, and paints owner-drawn items through OnDrawItem on its canvas. The
 * combo box converts edit positions between characters and UTF-16 units.
 */
#include "platform/ui/Lists.h"

#include "platform/ui/QtBridge.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <algorithm>

namespace mv {

// ---- TCustomListBox ----

namespace {

// Tells the list box that a mouse button went down on its items, before the view
// acts on the press.
class PressWatch : public QObject {
public:
    // The callback runs for single and double presses. The event still goes on to the view,
    // because the base filter's answer is returned.
    PressWatch(QObject* parent, std::function<void()> onPress) : QObject(parent), FOnPress(std::move(onPress)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) FOnPress();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FOnPress;
};

// Paints the items of an owner-drawn list box through its OnDrawItem.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    OwnerDrawDelegate(QObject* parent, TCustomListBox* box) : QStyledItemDelegate(parent), FBox(box) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The standard style, or a box with no OnDrawItem handler, falls back to Qt's own
        // painting.
        if (FBox->Style() == TListBoxStyle::lbStandard || !FBox->OnDrawItem) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        TCanvas& canvas = FBox->Canvas();
        canvas.Data().Painter = painter;
        canvas.Font().Assign(FBox->Font());
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        // Brush and font colour are preset to the highlight or the box's own colours, so a handler
        // that only writes text still gets the usual selected look.
        canvas.SetBrushColor(selected ? clHighlight : FBox->Color());
        canvas.Font().SetColor(selected ? clHighlightText : FBox->Font().Color());
        TOwnerDrawState state = 0;
        if (selected) state |= odSelected;
        if (option.state & QStyle::State_HasFocus) state |= odFocused;
        const QRect q = option.rect;
        const TRect rect = Rect(q.left(), q.top(), q.right() + 1, q.bottom() + 1);
        // The painter's state is saved around the handler so that pens, brushes or clipping it
        // sets don't carry over to the next item.
        painter->save();
        Guarded([&] { FBox->OnDrawItem(FBox, index.row(), rect, state); });
        painter->restore();
        canvas.Data().Painter = nullptr;
    }

private:
    TCustomListBox* FBox;
};

// The cast relies on the widget attached in the TCustomListBox constructor being a QListWidget.
QListWidget* ListOf(const TWinControl* control) {
    return static_cast<QListWidget*>(control->Widget());
}

} // namespace

TCustomListBox::TCustomListBox(TComponent* owner) : TWinControl(owner) {
    auto* list = new QListWidget();
    AttachWidget(list);
    SetTabStop(true);
    SetBounds(0, 0, 121, 97);
    FItems.OnChange = [this] { Refill(); };
    FCanvas = std::make_unique<TCanvas>();
    list->setItemDelegate(new OwnerDrawDelegate(list, this));
    ApplyLayout();
    // The flags are set before the view acts on the press, so a selection change caused by that
    // press knows it came from the mouse.
    list->viewport()->installEventFilter(new PressWatch(list, [this] {
        FMousePress = true;
        FToldSincePress = false;
    }));
    // A selection changed by the user is told at once, by the mouse or the keys; a
    // click that leaves the selection as it was is told when the button goes up.
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this] {
        if (FByProgram) return;
        if (FMousePress) FToldSincePress = true;
        Guarded([this] { TControl::Click(); });
    });
    // Example: clicking the item already selected changes nothing, so Click fires here once.
    // Clicking another item fires Click from itemSelectionChanged, and told then stops it from
    // firing again here.
    QObject::connect(list, &QListWidget::itemClicked, list, [this] {
        const bool told = FToldSincePress;
        FMousePress = false;
        FToldSincePress = false;
        if (!told) Guarded([this] { TControl::Click(); });
    });
}

// FByProgram stays set across the clear and the adds, so the selection signals they raise don't
// call Click. Sizes are reapplied because new items carry default size hints.
void TCustomListBox::Refill() {
    auto* list = ListOf(this);
    FByProgram = true;
    list->clear();
    for (const auto& line : FItems.Lines()) list->addItem(ToQ(line));
    ApplyItemSizes();
    FByProgram = false;
}

int TCustomListBox::ItemIndex() const {
    return ListOf(this)->currentRow();
}
// setCurrentRow also moves the selection; FByProgram keeps that from raising Click.
void TCustomListBox::SetItemIndex(int value) {
    FByProgram = true;
    ListOf(this)->setCurrentRow(value);
    FByProgram = false;
}

void TCustomListBox::SetMultiSelect(bool value) {
    FMultiSelect = value;
    ApplyLayout();
}

void TCustomListBox::SetExtendedSelect(bool value) {
    FExtendedSelect = value;
    ApplyLayout();
}

// An index with no item reads as not selected.
bool TCustomListBox::Selected(int index) const {
    auto* item = ListOf(this)->item(index);
    return item && item->isSelected();
}

// An index with no item is ignored.
void TCustomListBox::SetSelected(int index, bool value) {
    FByProgram = true;
    if (auto* item = ListOf(this)->item(index)) item->setSelected(value);
    FByProgram = false;
}

int TCustomListBox::SelCount() const {
    return static_cast<int>(ListOf(this)->selectedItems().size());
}

void TCustomListBox::SetAutoScroll(bool value) {
    FAutoScroll = value;
    ApplyLayout();
}

// The width of the text plus one "x", in the list's font. An index out of range gives 0.
int TCustomListBox::GetItemWidth(int index) const {
    if (index < 0 || index >= FItems.Count()) return 0;
    return QFontMetrics(ListOf(this)->font()).horizontalAdvance(ToQ(FItems[index] + "x"));
}

// Zero when auto-scroll is off or the box has columns; otherwise the widest item's width.
int TCustomListBox::HorizontalExtent() const {
    if (!FAutoScroll || FColumns > 0) return 0;
    int widest = 0;
    for (int i = 0; i < FItems.Count(); ++i) widest = std::max(widest, GetItemWidth(i));
    return widest;
}

void TCustomListBox::SetColumns(int value) {
    // A negative count is clamped to 0, the single non-wrapping column.
    FColumns = std::max(0, value);
    ApplyLayout();
}

// Example: a width of 121 with 2 columns gives (121 + 2 − 3) / 2 = 60.
int TCustomListBox::ColumnWidth() const {
    return FColumns > 0 ? (Width() + FColumns - 3) / FColumns : 0;
}

void TCustomListBox::SetStyle(TListBoxStyle value) {
    FStyle = value;
    ApplyLayout();
}

// A height of zero or less is ignored.
void TCustomListBox::SetItemHeight(int value) {
    if (value <= 0) return;
    FItemHeight = value;
    ApplyLayout();
}

// Only lbOwnerDrawVariable asks OnMeasureItem. The handler starts from FItemHeight and may change
// it.
int TCustomListBox::MeasureItem(int index) {
    int height = FItemHeight;
    if (FStyle == TListBoxStyle::lbOwnerDrawVariable && OnMeasureItem) OnMeasureItem(this, index, height);
    return height;
}

void TCustomListBox::ApplyLayout() {
    auto* list = ListOf(this);
    // Without MultiSelect only one item is selectable. ExtendedSelect picks shift/ctrl ranges,
    // else each click toggles an item.
    list->setSelectionMode(!FMultiSelect    ? QAbstractItemView::SingleSelection
                           : FExtendedSelect ? QAbstractItemView::ExtendedSelection
                                             : QAbstractItemView::MultiSelection);
    if (FColumns > 0) {
        // Items run down the first column and on into the next; the columns scroll
        // sideways.
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(true);
        list->setResizeMode(QListView::Adjust);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        // A single column that scrolls vertically, with a horizontal bar only when auto-scroll is
        // on.
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(false);
        list->setHorizontalScrollBarPolicy(FAutoScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    // Long items are elided only with auto-scroll on and no columns.
    list->setTextElideMode(FColumns > 0 || !FAutoScroll ? Qt::ElideNone : Qt::ElideRight);
    ApplyItemSizes();
}

// Standard items in one column get an empty hint, so Qt sizes them itself. Otherwise the width is
// the column width or the item's own width, and the height is MeasureItem's answer when
// owner-drawn or the font height plus 2.
void TCustomListBox::ApplyItemSizes() {
    auto* list = ListOf(this);
    const bool ownerDrawn = FStyle != TListBoxStyle::lbStandard;
    const int textHeight = QFontMetrics(list->font()).height() + 2;
    for (int i = 0; i < list->count(); ++i) {
        if (!ownerDrawn && FColumns == 0) {
            list->item(i)->setSizeHint(QSize());
            continue;
        }
        const int width = FColumns > 0 ? ColumnWidth() : GetItemWidth(i);
        list->item(i)->setSizeHint(QSize(width, ownerDrawn ? MeasureItem(i) : textHeight));
    }
    // Lays the items out again so the new hints take effect.
    list->doItemsLayout();
}

// The column width follows the box's width, so the hints are recomputed on every resize when there
// are columns.
void TCustomListBox::Resized() {
    TWinControl::Resized();
    if (FColumns > 0) ApplyItemSizes();
}

// An index with no item gives an empty rectangle. Right and bottom become exclusive edges.
TRect TCustomListBox::ItemRect(int index) const {
    auto* list = ListOf(this);
    auto* item = list->item(index);
    if (!item) return {};
    const QRect r = list->visualItemRect(item);
    return Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

// Off the items, the result is −1 when existing is asked, else Count, one past the last item.
int TCustomListBox::ItemAtPos(TPoint pos, bool existing) const {
    const QModelIndex index = ListOf(this)->indexAt(QPoint(pos.X, pos.Y));
    if (index.isValid()) return index.row();
    return existing ? -1 : FItems.Count();
}

// The item under point (1, 1) of the viewport, or 0 when there is none.
int TCustomListBox::TopIndex() const {
    const QModelIndex index = ListOf(this)->indexAt(QPoint(1, 1));
    return index.isValid() ? index.row() : 0;
}

// An index with no item leaves the scroll position as it is.
void TCustomListBox::SetTopIndex(int value) {
    auto* list = ListOf(this);
    if (auto* item = list->item(value)) list->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

// ---- TComboBox ----

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner) {
    // NoInsert stops Enter from adding the typed text as a new item.
    auto* combo = new QComboBox();
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    AttachWidget(combo);
    SetTabStop(true);
    SetBounds(0, 0, 145, 21);
    FItems.OnChange = [this] { Refill(); };
    // Skipped during Refill, so rebuilding the items raises no Change.
    auto changed = [this] {
        if (FFilling) return;
        Guarded([this] { Change(); });
    };
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, changed);
}

// The edit text is saved before the clear and put back after, so an editable combo keeps what was
// typed. A drop-down list is left with no item chosen.
void TComboBox::Refill() {
    auto* combo = static_cast<QComboBox*>(Widget());
    const QString text = combo->currentText();
    FFilling = true;
    combo->clear();
    for (const auto& line : FItems.Lines()) combo->addItem(ToQ(line));
    if (FStyle == TComboBoxStyle::csDropDownList)
        combo->setCurrentIndex(-1);
    else
        combo->setEditText(text);
    FFilling = false;
}

int TComboBox::ItemIndex() const {
    auto* combo = static_cast<QComboBox*>(Widget());
    // An edited text that is no item selects nothing.
    const int index = combo->currentIndex();
    // Example: item 2 is "Apple" and the user types "Appl". currentIndex stays 2, but the text
    // differs, so the result is −1.
    if (index >= 0 && combo->isEditable() && combo->currentText() != combo->itemText(index)) return -1;
    return index;
}

// An index out of range selects no item, and an editable box then also clears its text.
void TComboBox::SetItemIndex(int value) {
    auto* combo = static_cast<QComboBox*>(Widget());
    combo->setCurrentIndex(value >= 0 && value < FItems.Count() ? value : -1);
    if (value < 0 && combo->isEditable()) combo->setEditText(QString());
}

std::string TComboBox::GetText() const {
    return FromQ(static_cast<QComboBox*>(Widget())->currentText());
}

void TComboBox::SetText(const std::string& value) {
    auto* combo = static_cast<QComboBox*>(Widget());
    // A box that is not editable chooses the matching item; findText gives −1 when none matches,
    // which leaves no item chosen.
    if (combo->isEditable())
        combo->setEditText(ToQ(value));
    else
        combo->setCurrentIndex(combo->findText(ToQ(value)));
}

void TComboBox::SetStyle(TComboBoxStyle value) {
    FStyle = value;
    // Only csDropDownList takes away the edit part. The insert policy is set again after
    // setEditable.
    static_cast<QComboBox*>(Widget())->setEditable(value != TComboBoxStyle::csDropDownList);
    static_cast<QComboBox*>(Widget())->setInsertPolicy(QComboBox::NoInsert);
    ApplyCompletion();
}

void TComboBox::Change() {
    if (OnChange) OnChange(this);
}

void TComboBox::SetBuiltInCompletion(bool value) {
    FBuiltInCompletion = value;
    ApplyCompletion();
}

void TComboBox::ApplyCompletion() {
    auto* combo = static_cast<QComboBox*>(Widget());
    // Removes the completer only when built-in completion is off and there is an edit part.
    if (!FBuiltInCompletion && combo->isEditable()) combo->setCompleter(nullptr);
}

namespace {

// Positions in the edit part count characters; Qt counts UTF-16 units.
int UnitsToChars(const QString& text, int units) {
    // Example: "a😀b" is 4 units; the first 3 units cover "a😀", which is 2 characters.
    return static_cast<int>(text.left(units).toUcs4().size());
}
int CharsToUnits(const QString& text, int chars) {
    // Walks characters from the start, taking two units for a high surrogate that has a unit after
    // it. It stops at the text's end, so a count past the end gives the length.
    int units = 0;
    for (int c = 0; c < chars && units < text.size(); ++c)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return units;
}

} // namespace

int TComboBox::SelStart() const {
    auto* edit = static_cast<QComboBox*>(Widget())->lineEdit();
    if (!edit) return 0;
    // With nothing selected, the cursor position is the start. A drop-down list has no edit part
    // and gives 0.
    const int units = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    return UnitsToChars(edit->text(), units);
}

int TComboBox::SelLength() const {
    auto* edit = static_cast<QComboBox*>(Widget())->lineEdit();
    if (!edit || !edit->hasSelectedText()) return 0;
    // The length is the character count between the selection's two ends, so a surrogate pair
    // counts once.
    const int start = edit->selectionStart();
    return UnitsToChars(edit->text(), start + static_cast<int>(edit->selectedText().size())) -
           UnitsToChars(edit->text(), start);
}

void TComboBox::SetEditSel(int start, int end) {
    auto* edit = static_cast<QComboBox*>(Widget())->lineEdit();
    if (!edit) return;
    const QString text = edit->text();
    // A negative start counts as 0 and a negative end means the text's end. An end before the
    // start gives an empty selection at the start.
    const int from = CharsToUnits(text, std::max(0, start));
    const int to = end < 0 ? static_cast<int>(text.size()) : CharsToUnits(text, end);
    edit->setSelection(from, std::max(0, to - from));
    // setSelection leaves the cursor at the end of the selection, as the edit control does.
}

void TComboBox::SetSelText(const std::string& value) {
    // QLineEdit::insert replaces any selected text, or inserts at the cursor when there is none.
    if (auto* edit = static_cast<QComboBox*>(Widget())->lineEdit()) edit->insert(ToQ(value));
}

void TComboBox::FocusNextControl() {
    // Sends a Tab key press to the combo itself, leaving it to Qt's handling of Tab to move the
    // focus on.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(Widget(), &tab);
}

void TComboBox::SetDropDownCount(int value) {
    FDropDownCount = value;
    // The stored count is kept as given, but the popup shows at least one item.
    static_cast<QComboBox*>(Widget())->setMaxVisibleItems(std::max(1, value));
}

} // namespace mv
