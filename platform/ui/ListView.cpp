/*
 * Implements a list view on Qt. A QTableView with its own header, model and delegate shows the
 * details style, and a ListViewIcons view laid over the table shows the icon and list styles,
 * sharing the table's model and selection model. Items are either stored in TListItems or, with
 * owner data, counted only: each shown row's texts are then asked of the owner through GetDispInfo
 * and cached until the next paint. Selection and focus live in Qt's selection model, while check,
 * cut and drop-highlight bits are kept per row in a map. Mouse and key events from either view
 * pass through Impl's shared steps for check boxes, refused marquees, drags and click activation.
 * Every call out to the owner is wrapped in Guarded.
 */
#include "platform/ui/ListView.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListViewIcons.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/SysMetrics.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QCollator>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <map>
#include <unordered_map>

namespace mv {

class ListViewModel;
class ListViewHeader;

// An item's check box is ticked (kept with the item's other extra states).
constexpr uint32_t StateChecked = 0x1000;

// One row of an owner-data list as its owner answered for it.
struct CachedRow {
    // One text per column, indexed by the column number, column 0 included.
    std::vector<std::string> Texts;
    // The first column's image, or -1 when the owner gave none.
    int Image = -1;
    // Each sub-item's image (asked for with LVS_EX_SUBITEMIMAGES).
    std::vector<int> Images;
};

// Items are activated by one click, or by a click on a selected item.
constexpr uint32_t ClickActivate = LVS_EX_ONECLICKACTIVATE | LVS_EX_TWOCLICKACTIVATE;

// A scroll bar drawn flat (LVS_EX_FLATSB): the track in the button face, the arrows as
// plain triangles, the thumb a flat block in the shadow colour, no raised edges.
class FlatScrollBar : public QScrollBar {
public:
    explicit FlatScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOptionSlider option;
        initStyleOption(&option);
        p.fillRect(rect(), ToQColor(clBtnFace));
        const QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        // The thumb is drawn only while the bar is enabled and has a range to scroll. Otherwise
        // the whole track stays the button face.
        if (isEnabled() && maximum() > minimum()) p.fillRect(thumb, ToQColor(clBtnShadow));
        const QColor ink = ToQColor(isEnabled() ? clBtnText : clGrayText);
        for (const auto control : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
            const QRect r = style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
            if (r.isEmpty()) continue;
            const bool back = control == QStyle::SC_ScrollBarSubLine;
            // The arrow size is a quarter of the arrow box's shorter side, at least 2. For a 16 by
            // 16 box, k is 4, and the up arrow's points are (cx-4, cy+2), (cx+4, cy+2) and (cx,
            // cy-3): a triangle 8 wide and 5 tall.
            const int k = std::max(2, std::min(r.width(), r.height()) / 4);
            const QPoint c = r.center();
            QPolygon arrow;
            // The "back" arrow is the up arrow on a vertical bar and the left arrow on a
            // horizontal one. Its tip sits k/2+1 beyond the centre, and its base sits k/2 behind
            // it.
            if (orientation() == Qt::Vertical)
                arrow << QPoint(c.x() - k, c.y() + (back ? k / 2 : -k / 2)) << QPoint(c.x() + k, c.y() + (back ? k / 2 : -k / 2))
                      << QPoint(c.x(), c.y() + (back ? -k / 2 - 1 : k / 2 + 1));
            else
                arrow << QPoint(c.x() + (back ? k / 2 : -k / 2), c.y() - k) << QPoint(c.x() + (back ? k / 2 : -k / 2), c.y() + k)
                      << QPoint(c.x() + (back ? -k / 2 - 1 : k / 2 + 1), c.y());
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawPolygon(arrow);
        }
    }
};

// The state behind the control, and what its icon view asks of it: the steps the
// details table and the icon view share (paint, press, move, release, keys) and the
// rows as the icon view draws them.
struct TListView::Impl : ListIconsHost {
    explicit Impl(TListView* view) : View(view) {}
    TListView* View;
    QTableView* Table = nullptr;
    // The items in a wrapping grid (icon styles) or in columns (list), over the table.
    ListViewIcons* Icons = nullptr;
    ListViewModel* Model = nullptr;
    ListViewHeader* Header = nullptr;
    // One canvas serves the delegate, the owner-drawn paint and the icon view. Its Painter is set
    // only for the length of a paint and is reset to null afterwards.
    TCanvas PaintCanvas;
    // Owner-data answers of the rows being shown; emptied before every paint.
    std::unordered_map<int, CachedRow> Cache;
    // Cut and drop-highlighted states by row.
    std::map<int, uint32_t> ExtraStates;
    // The pixmap loaded by SetBackgroundImage. It is null when there is no file or the load
    // failed, and then BeginPaint draws nothing under the rows.
    QPixmap Background;
    // True while SetColumnOrder moves header sections, so that the sectionMoved handler does not
    // report those moves as ColumnMoved.
    bool MovingSections = false;
    // The row height set by RemeasureItems, at least 1. It is also given to the table as its
    // default section size.
    int RowHeight = 0;
    // Custom drawing: the pre-paint answer asked for rows, and the row drawn last with
    // what its control answered.
    bool NotifyItems = false;
    // Reset to -1 by BeginPaint, so the first cell painted of each row asks CustomDraw again;
    // later cells of that row reuse DrawnAnswer and DrawnInfo.
    int DrawnRow = -1;
    uint32_t DrawnAnswer = 0;
    TCustomDrawInfo DrawnInfo;
    // A press that may start a drag.
    QPoint PressAt;
    // The button, modifiers and row of the last press. Released reads them to decide on
    // activation, and MovedForDrag reads them to start a drag.
    Qt::MouseButton PressButton = Qt::NoButton;
    Qt::KeyboardModifiers PressModifiers;
    int PressRow = -1;
    // The pressed item was selected before the press (a second click on it).
    bool PressWasSelected = false;
    bool DragStarted = false;
    // The item under the pointer while items activate by clicks.
    int HotRow = -1;

    // The view that shows the rows now: the table in the details style, else the icons.
    QAbstractItemView* Shown() const;
    // A press at a point of the rows' area on an item's check box turns it over; true
    // when it did. The space bar turns the focused item's box.
    bool PressOnCheckBox(int row, QPoint at);
    bool SpaceTurnsCheckBox(QKeyEvent* event);
    // A left press outside every item: true when the owner refuses the marquee it
    // would start (the selection is then cleared and the press goes no further).
    bool MarqueeRefused(QMouseEvent* event, int row);
    // Notes a press that may start a drag.
    void Pressed(QMouseEvent* event, int row);

    // ListIconsHost
    IconLayout Layout() const override;
    TImageList* StyleImages() const override;
    const TFont& ItemFont() const override { return View->Font(); }
    TColor BackColor() const override { return View->Color(); }
    bool HasCheckBoxes() const override { return (View->FExtendedStyle & LVS_EX_CHECKBOXES) != 0; }
    bool HidesSelection() const override { return View->FHideSelection; }
    int Rows() const override { return View->RowCount(); }
    std::string Caption(int row) override { return View->CellText(row, 0); }
    bool Checked(int row) const override { return View->Checked(row); }
    // Also sets overlay: -1 for owner-data rows and missing items, else the item's own overlay
    // index.
    int RowImage(int row, int& overlay) override;
    TCanvas& ItemCanvas() override { return PaintCanvas; }
    bool NotifiesItems() const override { return NotifyItems; }
    uint32_t ItemPrePaint(TCustomDrawInfo& info) override;
    void BeginPaint(QWidget* viewport) override;
    bool PressTaken(QMouseEvent* event, int row) override;
    bool MovedForDrag(QMouseEvent* event) override;
    void Released() override;
    bool KeyTaken(QKeyEvent* event) override { return SpaceTurnsCheckBox(event); }
    void RightClick(QPoint at) override;
    void RightButtonUp(QPoint at) override;
    void ContextMenu(QPoint at, bool fromKeyboard) override;
    void EditingEnded(int row, bool canceled) override;
};

// ---- The Qt pieces behind the control ----

// Rows of a list view as Qt's item views see them: the items, or the owner-data
// count with each row asked for when shown.
class ListViewModel : public QAbstractTableModel {
public:
    // View is set to null by the TListView destructor, and every method checks it first, because
    // the model can outlive the control until Qt deletes it.
    explicit ListViewModel(TListView* view) : View(view) {}
    TListView* View;

    int rowCount(const QModelIndex& parent) const override {
        return View && !parent.isValid() ? View->RowCount() : 0;
    }
    int columnCount(const QModelIndex& parent) const override {
        return View && !parent.isValid() ? View->Columns().Count() : 0;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!View || !index.isValid()) return {};
        // Display and edit roles both return the cell text, so an editor opens holding the current
        // caption.
        if (role == Qt::DisplayRole || role == Qt::EditRole) return ToQ(View->CellText(index.row(), index.column()));
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Only column 0 can be edited, and only for stored items: owner-data rows have no item whose
    // caption could take the text.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (index.isValid() && index.column() == 0 && View && !View->OwnerData()) f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!View || role != Qt::EditRole || !index.isValid()) return false;
        // The new text goes to View->Edited, which sets the caption of the stored item at that
        // row. Once past the checks, the edit is reported as accepted.
        Guarded([&] { View->Edited(index.row(), FromQ(value.toString())); });
        return true;
    }
    // An empty reset pair tells both views that every row changed. It is used after the rows were
    // replaced, cleared or reordered as a whole.
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    // Rows first to last, inclusive, announced to the views. TListItems calls this after the item
    // is already in its vector.
    void InsertRows(int first, int last) {
        beginInsertRows({}, first, last);
        endInsertRows();
    }
    void RemoveRows(int first, int last) {
        beginRemoveRows({}, first, last);
        endRemoveRows();
    }
    // Brings the views' column count from oldCount to newCount. For example, 2 to 3 inserts column
    // 2, and 3 to 0 removes columns 0 to 2. The remaining captions are then refreshed.
    void Columns(int oldCount, int newCount) {
        if (newCount > oldCount) {
            beginInsertColumns({}, oldCount, newCount - 1);
            endInsertColumns();
        } else if (newCount < oldCount) {
            beginRemoveColumns({}, newCount, oldCount - 1);
            endRemoveColumns();
        }
        if (newCount > 0) emit headerDataChanged(Qt::Horizontal, 0, newCount - 1);
    }
    void RowChanged(int row) {
        const int columns = View ? View->Columns().Count() : 0;
        // The whole row is refreshed, from column 0 to the last column.
        if (columns > 0) emit dataChanged(index(row, 0), index(row, columns - 1));
    }
};

class ListViewHeader : public QHeaderView {
public:
    explicit ListViewHeader(TListView* view) : QHeaderView(Qt::Horizontal), View(view) {
        setSectionsClickable(true);
        setHighlightSections(false);
        setSortIndicatorShown(false);
        setStretchLastSection(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // A minimum of 0 lets SetWidth and the user shrink a column to nothing.
        setMinimumSectionSize(0);
    }
    TListView* View;
    TCanvas Canvas;
    // The logical section under a left press, or -1. DrawHeaderItem is told to draw that section
    // pushed.
    int Pressed = -1;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (!View || !View->HeaderOwnerDraw()) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        // paintSection is const, but the shared canvas must take the painter. The canvas borrows
        // Qt's painter only for the owner's call, and save/restore keeps the owner's pen and brush
        // changes out of the next section.
        auto* self = const_cast<ListViewHeader*>(this);
        painter->save();
        self->Canvas.Font().Assign(View->Font());
        self->Canvas.Data().Painter = painter;
        // QRect's right and bottom are inclusive, while TRect's are exclusive. For example,
        // QRect(0, 0, 100, 20) has right 99 and becomes a TRect with Right 100.
        const TRect r = Rect(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1);
        Guarded([&] { View->DrawHeaderItem(self->Canvas, logicalIndex, r, Pressed == logicalIndex); });
        self->Canvas.Data().Painter = nullptr;
        painter->restore();
    }
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (View && logicalIndex < View->Columns().Count() &&
            (View->Columns()[logicalIndex]->Format() & LVCFMT_BITMAP_ON_RIGHT))
            option->iconAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
    void mousePressEvent(QMouseEvent* event) override {
        const int at = logicalIndexAt(event->position().toPoint());
        // A press while the cursor shows the split shape is a divider drag, so no section is drawn
        // pushed for it.
        Pressed = event->button() == Qt::LeftButton && cursor().shape() != Qt::SplitHCursor ? at : -1;
        QHeaderView::mousePressEvent(event);
        // The header repaints so that the pushed look appears on press and disappears on release.
        viewport()->update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QHeaderView::mouseReleaseEvent(event);
        Pressed = -1;
        viewport()->update();
    }
};

QVariant ListViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!View || orientation != Qt::Horizontal || section < 0 || section >= View->Columns().Count()) return {};
    const TListColumn* column = View->Columns()[section];
    switch (role) {
    case Qt::DisplayRole:
        return ToQ(column->Caption());
    case Qt::TextAlignmentRole:
        switch (column->Alignment()) {
        case TAlignment::taRightJustify:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        case TAlignment::taCenter:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        default:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        }
    case Qt::DecorationRole: {
        // A column image is shown only with LVCFMT_IMAGE and an index inside the small image list.
        TImageList* images = View->SmallImages();
        if (!images || !(column->Format() & LVCFMT_IMAGE) || column->ImageIndex() < 0 ||
            column->ImageIndex() >= images->Count())
            return {};
        TBitmap picture;
        picture.SetSize(images->Width(), images->Height());
        // The image is drawn over a button-face fill the size of one image, so its see-through
        // pixels match the header's face in the pixmap Qt shows.
        picture.Canvas().SetBrushColor(clBtnFace);
        picture.Canvas().FillRect(Rect(0, 0, images->Width(), images->Height()));
        images->Draw(picture.Canvas(), 0, 0, column->ImageIndex());
        return QPixmap::fromImage(picture.Data().Image);
    }
    default:
        return {};
    }
}

class ListViewTable : public QTableView {
public:
    explicit ListViewTable(TListView* view) : View(view) {
        Hover.setSingleShot(true);
        Hover.setObjectName("hoverTimer");
        QObject::connect(&Hover, &QTimer::timeout, this, [this] { HoverElapsed(); });
    }
    TListView* View;
    // Track selection: the mouse resting over an item for the hover time selects it.
    static constexpr int DefaultHoverTime = 400;
    QTimer Hover{this};
    QPoint HoverAt;
    // Qt's size hint for the widest cell of the column, used by TListColumn::SetWidth when it fits
    // a column to its contents.
    int ContentsWidth(int column) const { return sizeHintForColumn(column); }
    bool Editing() const { return state() == QAbstractItemView::EditingState; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTableView::resizeEvent(event);
        // The icon view lies over the table and is kept at the same geometry.
        if (View && View->FImpl->Icons) View->FImpl->Icons->setGeometry(rect());
    }
    void paintEvent(QPaintEvent* event) override {
        if (!View) return;
        auto& impl = *View->FImpl;
        // BeginPaint runs first on every paint, owner-drawn or not. It draws the background, asks
        // the pre-paint custom draw, and for owner data empties the cache and sends the cache hint
        // before any row is drawn.
        impl.BeginPaint(viewport());
        int from = -1, to = -1;
        View->VisibleRange(from, to);
        if (!View->OwnerDraw()) {
            QTableView::paintEvent(event);
            return;
        }
        QPainter painter(viewport());
        TCanvas& canvas = impl.PaintCanvas;
        canvas.Font().Assign(View->Font());
        canvas.Data().Painter = &painter;
        // An empty list gives from = -1, so the loop draws nothing. Each visible row is handed to
        // DrawItem with its selected, focused and disabled flags.
        for (int row = from; row >= 0 && row <= to; ++row) {
            const TRect r = View->ItemRect(row);
            TOwnerDrawState state = 0;
            const uint32_t s = View->ItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
            if (s & LVIS_SELECTED) state |= odSelected;
            // The focused flag is given only while the table itself has the keyboard focus.
            if ((s & LVIS_FOCUSED) && hasFocus()) state |= odFocused;
            if (!isEnabled()) state |= odDisabled;
            Guarded([&] { View->DrawItem(canvas, row, r, state); });
        }
        canvas.Data().Painter = nullptr;
    }
    // For owner data, the table cannot search texts it has never asked for, so the owner's
    // FindItem is asked instead: a partial match that wraps past the end, starting at the focused
    // row, or at row 0 when none is focused.
    void keyboardSearch(const QString& search) override {
        if (!View || !View->OwnerData()) {
            QTableView::keyboardSearch(search);
            return;
        }
        TLVFindInfo info;
        info.Start = std::max(0, View->ItemFocused());
        info.Flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
        info.Text = FromQ(search);
        int found = -1;
        Guarded([&] { found = View->FindItem(info); });
        // The owner's answer is checked against the row count before it is selected.
        if (found >= 0 && found < View->RowCount()) {
            const QModelIndex index = model()->index(found, 0);
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
            scrollTo(index);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (!View) return;
        const QPoint at = event->position().toPoint();
        auto& impl = *View->FImpl;
        // The order matters. A press on a check box is consumed whole, so the selection does not
        // move. Next, a refused marquee ends the press. Then the press is recorded for drag and
        // activation before the table changes the selection.
        if (event->button() == Qt::LeftButton && impl.PressOnCheckBox(rowAt(at.y()), at)) return;
        // rowAt looks only at y, so a point right of the last column still has a row. indexAt
        // tells whether the point is really on a cell.
        if (impl.MarqueeRefused(event, indexAt(at).isValid() ? rowAt(at.y()) : -1)) return;
        impl.Pressed(event, rowAt(at.y()));
        const int row = indexAt(at).isValid() ? rowAt(at.y()) : -1;
        if (event->button() == Qt::LeftButton && row >= 0 && (event->modifiers() & Qt::ShiftModifier) &&
            SelectFromMark(row, event->modifiers()))
            return;
        QTableView::mousePressEvent(event);
        // A left press without Shift on a row makes that row the selection mark, the anchor for
        // later Shift ranges.
        if (event->button() == Qt::LeftButton && row >= 0 && !(event->modifiers() & Qt::ShiftModifier))
            View->FSelectionMark = row;
        // RightClick runs after the table has handled the press, so the selection has already
        // moved to the clicked row.
        if (event->button() == Qt::RightButton) impl.RightClick(at);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!View) return;
        // Released decides on activation from the stored press and then clears it. The right
        // button's release is reported after the table's own handling.
        View->FImpl->Released();
        QTableView::mouseReleaseEvent(event);
        if (event->button() == Qt::RightButton) View->FImpl->RightButtonUp(event->position().toPoint());
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (!View) return;
        const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
        // The menu point is given in viewport coordinates. For the keyboard, Impl::ContextMenu
        // replaces it with (-1, -1).
        View->FImpl->ContextMenu(viewport()->mapFromGlobal(event->globalPos()), keyboard);
    }
    // A marquee may start or end outside the rows: it selects the rows it covers.
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override {
        // Because rows are selected whole, the marquee is clamped into the rows' vertical extent
        // and into column 0. For example, with ten 20-pixel rows starting at 0, a marquee from y
        // 150 down to 400 has its bottom cut to 199 and selects rows 7 to 9.
        QRect r = rect.normalized();
        const int rows = model() ? model()->rowCount() : 0;
        if (rows > 0 && model()->columnCount() > 0) {
            const int last = rowViewportPosition(rows - 1) + rowHeight(rows - 1) - 1;
            const int first = rowViewportPosition(0);
            r.setTop(std::clamp(r.top(), first, last));
            r.setBottom(std::clamp(r.bottom(), first, last));
            r.setLeft(std::max(r.left(), columnViewportPosition(0)));
            r.setRight(std::min(r.right(), columnViewportPosition(0) + columnWidth(0) - 1));
        }
        QTableView::setSelection(r, command);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (View && View->FImpl->SpaceTurnsCheckBox(event)) return;
        // Only these cursor keys take part in mark-based Shift selection. Other keys go straight
        // to the table.
        const std::map<int, CursorAction> moves = {{Qt::Key_Up, MoveUp},         {Qt::Key_Down, MoveDown},
                                                   {Qt::Key_Home, MoveHome},     {Qt::Key_End, MoveEnd},
                                                   {Qt::Key_PageUp, MovePageUp}, {Qt::Key_PageDown, MovePageDown}};
        const auto move = moves.find(event->key());
        if (View && move != moves.end() && (event->modifiers() & Qt::ShiftModifier)) {
            // With Shift, moveCursor gives the row the key would reach, and the range from the
            // mark is selected up to it.
            const QModelIndex to = moveCursor(move->second, event->modifiers());
            if (to.isValid() && SelectFromMark(to.row(), event->modifiers())) return;
        }
        QTableView::keyPressEvent(event);
        // A move without Shift makes the new current row the mark, as a plain click does.
        if (View && move != moves.end() && !(event->modifiers() & Qt::ShiftModifier) && currentIndex().isValid())
            View->FSelectionMark = currentIndex().row();
    }
    // Shift with a click or a key: the rows from the selection mark to `row` are
    // selected (added to the others with Ctrl) and `row` becomes current. False when
    // there is no mark to start from: the table's own range selection runs then.
    bool SelectFromMark(int row, Qt::KeyboardModifiers modifiers) {
        const int mark = View->FSelectionMark;
        if (!View->MultiSelect() || mark < 0 || mark >= View->RowCount() || !model()) return false;
        const int last = model()->columnCount() - 1;
        // For example, with the mark at 3, a Shift click on row 7 selects rows 3 to 7 across every
        // column. Any other selection is cleared unless Ctrl is also held.
        const QItemSelection range(model()->index(std::min(mark, row), 0), model()->index(std::max(mark, row), last));
        selectionModel()->select(range, (modifiers & Qt::ControlModifier) ? QItemSelectionModel::Select
                                                                          : QItemSelectionModel::ClearAndSelect);
        // NoUpdate moves the current row without touching the range just selected.
        selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
        scrollTo(model()->index(row, 0));
        return true;
    }
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        // The row is read before the base class closes the editor. RevertModelCache is the hint a
        // Qt delegate gives when the edit is dropped, for example with Escape.
        const int row = currentIndex().row();
        QTableView::closeEditor(editor, hint);
        if (View) View->FImpl->EditingEnded(row, hint == QAbstractItemDelegate::RevertModelCache);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Once a drag has started, or a refused marquee holds the button, the table does not see
        // the move, so it neither extends the selection nor draws a rubber band.
        if (View && View->FImpl->MovedForDrag(event)) return;
        QTableView::mouseMoveEvent(event);
        if (View) TrackHot(event->position().toPoint());
        if (!View || !(View->ExtendedStyle() & LVS_EX_TRACKSELECT)) return;
        // Every move starts the hover time again; a button held down ends it.
        if (event->buttons() != Qt::NoButton) {
            Hover.stop();
            return;
        }
        HoverAt = event->position().toPoint();
        Hover.start(View->HoverTime() >= 0 ? View->HoverTime() : DefaultHoverTime);
    }
    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::Leave) {
            Hover.stop();
            // (-1, -1) is read by TrackHot as "no index", which clears the hot item when the
            // pointer leaves.
            if (View) TrackHot(QPoint(-1, -1));
        }
        return QTableView::viewportEvent(event);
    }
    // With activation by clicks, the item under the pointer is the hot item: drawn
    // underlined as the styles say, and with one click a hand over it.
    void TrackHot(QPoint at) {
        auto& impl = *View->FImpl;
        const uint32_t style = View->ExtendedStyle();
        const QModelIndex index = at.x() >= 0 ? indexAt(at) : QModelIndex();
        const int row = (style & ClickActivate) && index.isValid() ? index.row() : -1;
        // The rows are repainted only when the hot row changes, so the underline moves with the
        // pointer.
        if (row != impl.HotRow) {
            impl.HotRow = row;
            viewport()->update();
        }
        if (style & LVS_EX_ONECLICKACTIVATE)
            viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    void HoverElapsed() {
        if (!View || !(View->ExtendedStyle() & LVS_EX_TRACKSELECT)) return;
        const QPoint at = HoverAt;
        // The position stored at the last move is used. A point below the rows gives -1 and does
        // nothing.
        int item = rowAt(at.y());
        if (item < 0) return;
        bool allow = true;
        // The owner may veto the selection by clearing allow. A point right of the columns counts
        // as column 0. The row is checked again afterwards, since the owner may have changed the
        // list in its handler.
        Guarded([&] { View->HotTrack(item, std::max(0, columnAt(at.x())), Point(at.x(), at.y()), allow); });
        if (allow && item >= 0 && item < View->RowCount())
            selectionModel()->setCurrentIndex(model()->index(item, 0), QItemSelectionModel::ClearAndSelect |
                                                                           QItemSelectionModel::Rows);
    }
};

// Draws the cells of a list view that is not owner-drawn: the selection, the small
// image of the first column and the text with its column's alignment.
class ListViewDelegate : public CaptionEditorDelegate {
public:
    explicit ListViewDelegate(TListView* view) : View(view) {}
    TListView* View;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!View) return;
        auto& impl = *View->FImpl;
        const int row = index.row(), column = index.column();
        TCanvas& canvas = impl.PaintCanvas;
        canvas.Font().Assign(View->Font());
        canvas.Data().Painter = painter;
        const QRect q = option.rect;
        TRect cell = Rect(q.left(), q.top(), q.right() + 1, q.bottom() + 1);
        // "First" means the leftmost column on screen, not logical column 0. After the columns are
        // reordered, the leftmost one carries the check box, the image and the highlight.
        const bool first = impl.Header->visualIndex(column) == 0;
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const bool focused = impl.Table->hasFocus();
        const bool fullRow = (View->ExtendedStyle() & LVS_EX_FULLROWSELECT) != 0;
        // Without full-row select, only the leftmost cell is highlighted. An unfocused list that
        // hides its selection shows none, and one that shows it draws clBtnText on clBtnFace.
        bool highlight = selected && (first || fullRow) && (focused || !View->HideSelection());
        TColor textColor = highlight ? (focused ? clHighlightText : clBtnText) : clWindowText;
        TColor textBack = highlight ? (focused ? clHighlight : clBtnFace) : View->Color();
        canvas.Font().Assign(View->Font());
        if (impl.NotifyItems) {
            // CustomDraw is asked once per row, at its first painted cell. The row's other cells
            // reuse the answer and any font or colour changes the owner made to DrawnInfo.
            if (impl.DrawnRow != row) {
                // Once per row, before its first cell.
                TCustomDrawInfo& info = impl.DrawnInfo;
                info = TCustomDrawInfo();
                info.DrawStage = CDDS_ITEMPREPAINT;
                info.Canvas = &canvas;
                info.Rect = View->ItemRect(row);
                info.ItemSpec = row;
                info.ItemState = (selected ? CDIS_SELECTED : 0) | (selected && focused ? CDIS_FOCUS : 0);
                info.CurrentFont.Assign(View->Font());
                info.TextColor = textColor;
                info.TextBkColor = textBack;
                impl.DrawnRow = row;
                impl.DrawnAnswer = CDRF_DODEFAULT;
                Guarded([&] { impl.DrawnAnswer = View->CustomDraw(info); });
            }
            // The owner drew the row itself, so none of its cells are drawn here.
            if (impl.DrawnAnswer & CDRF_SKIPDEFAULT) {
                canvas.Data().Painter = nullptr;
                return;
            }
            canvas.Font().Assign(impl.DrawnInfo.CurrentFont);
            textColor = impl.DrawnInfo.TextColor;
            textBack = impl.DrawnInfo.TextBkColor;
            // An owner-chosen background is filled under the whole cell, unless the highlight will
            // cover it.
            if (textBack != View->Color() && !highlight) {
                canvas.SetBrushColor(textBack);
                canvas.SetBrushStyle(TBrushStyle::bsSolid);
                canvas.FillRect(cell);
            }
        }
        if (first && (View->ExtendedStyle() & LVS_EX_CHECKBOXES)) {
            TRect box = CheckBoxIn(q, View->ViewStyle() == TViewStyle::vsIcon);
            DrawFrameControl(canvas, box, DFC_BUTTON, DFCS_BUTTONCHECK | (View->Checked(row) ? DFCS_CHECKED : 0));
            cell.Left += CheckBoxRoom;
        }
        TRect text = cell;
        TImageList* images = View->SmallImages();
        if (View->ViewStyle() == TViewStyle::vsIcon && View->LargeImages()) images = View->LargeImages();
        if (first && images) {
            int image = -1;
            // CellText fills the row's cache entry, which is what makes the owner's image
            // available here.
            if (View->OwnerData()) {
                View->CellText(row, column);
                auto it = impl.Cache.find(row);
                if (it != impl.Cache.end()) image = it->second.Image;
            } else if (TListItem* item = View->Items().Item(row))
                image = View->StandardItemImage(item, row);
            const int overlay = View->OwnerData() || !View->Items().Item(row) ? -1
                                                                               : View->Items().Item(row)->OverlayIndex();
            // The image is centred in the cell's height. For example, a 20-pixel cell with
            // 16-pixel images draws at cell.Top + 2.
            const int imageY = cell.Top + (cell.Height() - images->Height()) / 2;
            if (overlay >= 0)
                images->DrawOverlay(canvas, cell.Left + 2, imageY, image, overlay + 1);
            else
                images->Draw(canvas, cell.Left + 2, imageY, image);
            text.Left += images->Width() + 2;
        } else if (!first && images && column > 0 && (View->ExtendedStyle() & LVS_EX_SUBITEMIMAGES) &&
                   View->ViewStyle() == TViewStyle::vsReport) {
            // A sub-item's own image, left of its text.
            int image = -1;
            if (View->OwnerData()) {
                View->CellText(row, column);
                auto it = impl.Cache.find(row);
                // Owner-data images are indexed by the column number, column 0 included. A stored
                // item's SubItemImages start at column 1, hence column - 1 below.
                if (it != impl.Cache.end() && static_cast<size_t>(column) < it->second.Images.size())
                    image = it->second.Images[static_cast<size_t>(column)];
            } else if (TListItem* item = View->Items().Item(row)) {
                const auto& subImages = item->SubItemImages();
                if (static_cast<size_t>(column - 1) < subImages.size()) image = subImages[static_cast<size_t>(column - 1)];
            }
            // An image index outside the list draws nothing and takes no room from the text.
            if (image >= 0 && image < images->Count()) {
                images->Draw(canvas, cell.Left + 2, cell.Top + (cell.Height() - images->Height()) / 2, image);
                text.Left += images->Width() + 2;
            }
        }
        // Only the text part is filled, so the check box and image keep the normal background.
        if (highlight) {
            canvas.SetBrushColor(textBack);
            canvas.SetBrushStyle(TBrushStyle::bsSolid);
            canvas.FillRect(text);
        }
        canvas.Font().SetColor(textColor);
        canvas.SetBrushStyle(TBrushStyle::bsClear);
        // Items activated by clicks: the hot item's label underlined (underline hot),
        // or every other one's (underline cold).
        if (first && (View->ExtendedStyle() & ClickActivate)) {
            const bool hot = row == impl.HotRow;
            if ((hot && (View->ExtendedStyle() & LVS_EX_UNDERLINEHOT)) ||
                (!hot && (View->ExtendedStyle() & LVS_EX_UNDERLINECOLD)))
                canvas.Font().SetStyle(canvas.Font().Style() | fsUnderline);
        }
        // 4 pixels of padding on each side of the text.
        text.Left += 4;
        text.Right -= 4;
        // Single line, cut with an ellipsis. DT_NOPREFIX draws "&" as it is, with no accelerator.
        uint32_t format = DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
        if (column < View->Columns().Count()) {
            const TAlignment a = View->Columns()[column]->Alignment();
            if (a == TAlignment::taRightJustify) format |= DT_RIGHT;
            if (a == TAlignment::taCenter) format |= DT_CENTER;
        }
        DrawText(canvas, View->CellText(row, column), text, format);
        // The focus rectangle goes around the whole leftmost cell, check box and image included,
        // and only while the table has focus.
        if ((option.state & QStyle::State_HasFocus) && first && focused) canvas.DrawFocusRect(cell);
        canvas.Data().Painter = nullptr;
    }
};

// ---- The steps the table and the icon view share ----

QAbstractItemView* TListView::Impl::Shown() const {
    if (View->FViewStyle == TViewStyle::vsReport) return Table;
    return Icons;
}

IconLayout TListView::Impl::Layout() const {
    switch (View->FViewStyle) {
    case TViewStyle::vsIcon:
        return IconLayout::LargeIcons;
    case TViewStyle::vsSmallIcon:
        return IconLayout::SmallIcons;
    case TViewStyle::vsList:
        return IconLayout::List;
    default:
        // The details style is Hidden for the icon view, which the table shows instead.
        return IconLayout::Hidden;
    }
}

TImageList* TListView::Impl::StyleImages() const {
    // Large images are used only in the icon style, and only when set; every other case uses the
    // small list.
    if (View->FViewStyle == TViewStyle::vsIcon && View->FLargeImages) return View->FLargeImages;
    return View->FSmallImages;
}

bool TListView::Impl::PressOnCheckBox(int row, QPoint at) {
    TListView& view = *View;
    if (!(view.ExtendedStyle() & LVS_EX_CHECKBOXES) || row < 0 || row >= view.RowCount()) return false;
    const TRect box = view.CheckBoxRect(row);
    // The box is tested as a half-open rectangle: Left and Top are inside, Right and Bottom are
    // not. The tick is turned first, and then the owner is told through CheckChanged.
    if (at.x() < box.Left || at.x() >= box.Right || at.y() < box.Top || at.y() >= box.Bottom) return false;
    view.SetChecked(row, !view.Checked(row));
    Guarded([&] { view.CheckChanged(row); });
    return true;
}

bool TListView::Impl::SpaceTurnsCheckBox(QKeyEvent* event) {
    TListView& view = *View;
    // Only a bare space counts. Without a focused item the key is not taken, and the view handles
    // it.
    if (!(view.ExtendedStyle() & LVS_EX_CHECKBOXES) || event->key() != Qt::Key_Space ||
        event->modifiers() != Qt::NoModifier)
        return false;
    const int row = view.ItemFocused();
    if (row < 0) return false;
    view.SetChecked(row, !view.Checked(row));
    Guarded([&] { view.CheckChanged(row); });
    return true;
}

int TListView::Impl::RowImage(int row, int& overlay) {
    TListView& view = *View;
    overlay = -1;
    if (view.OwnerData()) {
        // CellText fills the cache for owner data. A row the owner has not answered gives -1.
        view.CellText(row, 0);
        auto it = Cache.find(row);
        return it != Cache.end() ? it->second.Image : -1;
    }
    TListItem* item = view.Items().Item(row);
    if (!item) return -1;
    overlay = item->OverlayIndex();
    return view.StandardItemImage(item, row);
}

uint32_t TListView::Impl::ItemPrePaint(TCustomDrawInfo& info) {
    uint32_t answer = CDRF_DODEFAULT;
    Guarded([&] { answer = View->CustomDraw(info); });
    return answer;
}

void TListView::Impl::BeginPaint(QWidget* viewport) {
    TListView& view = *View;
    if (!Background.isNull()) {
        QPainter p(viewport);
        if (view.FBackgroundTile)
            p.drawTiledPixmap(viewport->rect(), Background);
        else {
            // The percentages place the picture within the free space. For example, a 400-pixel
            // viewport and a 100-pixel picture at 50% give x = 150, centred, and at 100% give x =
            // 300, against the right edge.
            const int x = (viewport->width() - Background.width()) * view.FBackgroundX / 100;
            const int y = (viewport->height() - Background.height()) * view.FBackgroundY / 100;
            p.drawPixmap(x, y, Background);
        }
    }
    int from = -1, to = -1;
    view.VisibleRange(from, to);
    TCustomDrawInfo info;
    info.DrawStage = CDDS_PREPAINT;
    info.CurrentFont.Assign(view.Font());
    info.TextColor = view.Font().Color();
    info.TextBkColor = view.Color();
    info.Rect = Rect(0, 0, viewport->width(), viewport->height());
    uint32_t answer = CDRF_DODEFAULT;
    Guarded([&] { answer = view.CustomDraw(info); });
    // Per-row custom draw happens only when the pre-paint answer asks for item notifications.
    NotifyItems = (answer & CDRF_NOTIFYITEMDRAW) != 0;
    DrawnRow = -1;
    if (view.OwnerData()) {
        // Every paint asks the owner afresh, after telling it which rows come.
        Cache.clear();
        if (from >= 0) {
            // The hint covers the rows about to be drawn, from the first to the last visible one,
            // inclusive.
            TLVCacheHint hint{from, to};
            Guarded([&] { view.CacheHint(hint); });
        }
    }
}

void TListView::Impl::Pressed(QMouseEvent* event, int row) {
    PressAt = event->position().toPoint();
    PressButton = event->button();
    PressModifiers = event->modifiers();
    PressRow = row;
    // Read before the view changes the selection, so a second click on an already selected item
    // can be told apart for two-click activation.
    PressWasSelected = row >= 0 && (View->ItemState(row, LVIS_SELECTED) & LVIS_SELECTED);
    DragStarted = false;
}

bool TListView::Impl::MarqueeRefused(QMouseEvent* event, int row) {
    TListView& view = *View;
    // Only a left press off every item, with MultiSelect on, would start a marquee.
    if (event->button() != Qt::LeftButton || row >= 0 || !view.MultiSelect()) return false;
    bool allowed = true;
    Guarded([&] { allowed = view.MarqueeBegin(); });
    if (allowed) return false;
    view.ClearSelection();
    // The moves until the button goes up belong to no marquee.
    PressRow = -1;
    // DragStarted makes MovedForDrag take every move until release, so no marquee is drawn.
    // PressRow -1 also keeps Released from activating anything.
    DragStarted = true;
    return true;
}

// The same order the table's press handler follows, offered to the icon view: check box, then
// refused marquee, then recording the press.
bool TListView::Impl::PressTaken(QMouseEvent* event, int row) {
    if (event->button() == Qt::LeftButton && PressOnCheckBox(row, event->position().toPoint())) return true;
    if (MarqueeRefused(event, row)) return true;
    Pressed(event, row);
    return false;
}

bool TListView::Impl::MovedForDrag(QMouseEvent* event) {
    // The distance is the Manhattan length. For example, with a drag distance of 10, a press at
    // (10, 10) and a move to (16, 15) give 6 + 5 = 11, which starts the drag.
    if (PressRow >= 0 && !DragStarted && event->buttons() != Qt::NoButton &&
        (event->position().toPoint() - PressAt).manhattanLength() >= QApplication::startDragDistance()) {
        DragStarted = true;
        const int row = PressRow;
        const TMouseButton button = PressButton == Qt::RightButton ? TMouseButton::mbRight : TMouseButton::mbLeft;
        Guarded([&] { View->BeginDrag(row, button); });
        return true;
    }
    // After the start, every move with the press held is taken, so the view does not also extend
    // the selection.
    return DragStarted;
}

void TListView::Impl::Released() {
    // A click (no drag, no Shift or Ctrl) activates the item with one-click activation,
    // and a click on an item already selected with two-click activation.
    const uint32_t style = View->FExtendedStyle;
    // PressRow is -1 after a press off the items or a refused marquee, so neither activates.
    const bool click = PressButton == Qt::LeftButton && PressRow >= 0 && !DragStarted &&
                       !(PressModifiers & (Qt::ShiftModifier | Qt::ControlModifier));
    const bool activate = click && ((style & LVS_EX_ONECLICKACTIVATE) ||
                                    ((style & LVS_EX_TWOCLICKACTIVATE) && PressWasSelected));
    PressRow = -1;
    DragStarted = false;
    if (activate) Guarded([&] { View->ItemActivate(); });
}

void TListView::Impl::RightClick(QPoint at) {
    Guarded([&] { View->RightClick(Point(at.x(), at.y())); });
}

void TListView::Impl::RightButtonUp(QPoint at) {
    Guarded([&] { View->RightButtonUp(Point(at.x(), at.y())); });
}

void TListView::Impl::ContextMenu(QPoint at, bool fromKeyboard) {
    // A menu opened from the keyboard gets (-1, -1) instead of a point.
    Guarded([&] { View->ContextMenu(fromKeyboard ? Point(-1, -1) : Point(at.x(), at.y()), fromKeyboard); });
}

void TListView::Impl::EditingEnded(int row, bool canceled) {
    // A cancellation is reported only for a row still in the list. EditingEnded is reported either
    // way.
    if (canceled && row >= 0 && row < View->RowCount()) Guarded([&] { View->EditCanceled(row); });
    Guarded([&] { View->EditingEnded(); });
}

// ---- TListColumn, TListColumns ----

void TListColumn::SetCaption(const std::string& value) {
    FCaption = value;
    FView->ColumnsChanged();
}

int TListColumn::Width() const {
    // The icon styles hide the other columns and stretch the first: each column keeps
    // the width it had in the details view.
    if (FView->FImpl && FView->FImpl->Header && FIndex < FView->FImpl->Header->count() &&
        FView->FViewStyle == TViewStyle::vsReport)
        return FView->FImpl->Header->sectionSize(FIndex);
    return FWidth;
}

void TListColumn::SetWidth(int value) {
    auto& impl = *FView->FImpl;
    if (value >= 0) {
        FWidth = value;
        // The section is resized only when it exists in the header.
        if (FIndex < impl.Header->count()) impl.Header->resizeSection(FIndex, value);
        return;
    }
    // Fit to the widest cell shown, and with -2 to the title too.
    int width = static_cast<ListViewTable*>(impl.Table)->ContentsWidth(FIndex);
    if (value == -2) {
        TCanvas& canvas = impl.PaintCanvas;
        canvas.Font().Assign(FView->Font());
        // A 1 by 1 bitmap gives a canvas to measure the caption outside of any paint.
        TBitmap probe;
        probe.SetSize(1, 1);
        probe.Canvas().Font().Assign(FView->Font());
        width = std::max(width, probe.Canvas().TextWidth(FCaption) + 12);
    }
    FWidth = std::max(width, 8);
    if (FIndex < impl.Header->count()) impl.Header->resizeSection(FIndex, FWidth);
}

void TListColumn::SetAlignment(TAlignment value) {
    FAlignment = value;
    FView->ColumnsChanged();
}

uint32_t TListColumn::Format() const {
    // The stored image bits, with the alignment bits added from the column's alignment.
    uint32_t format = FImageFormat;
    if (FAlignment == TAlignment::taRightJustify) format |= LVCFMT_RIGHT;
    if (FAlignment == TAlignment::taCenter) format |= LVCFMT_CENTER;
    return format;
}

void TListColumn::SetImage(uint32_t format, int imageIndex) {
    // Only the image bits are kept. The alignment bits come from SetAlignment.
    FImageFormat = format & (LVCFMT_IMAGE | LVCFMT_BITMAP_ON_RIGHT);
    FImageIndex = imageIndex;
    FView->ColumnsChanged();
}

TListColumn* TListColumns::Add() {
    const int old = Count();
    FItems.push_back(std::unique_ptr<TListColumn>(new TListColumn(FView)));
    FItems.back()->FIndex = old;
    auto& impl = *FView->FImpl;
    // The model announces the new column before its section is resized, since the header has no
    // section for it until then.
    impl.Model->Columns(old, Count());
    impl.Header->resizeSection(old, FItems.back()->FWidth);
    // Outside the details style, only column 0 stays shown, so a new later column is hidden at
    // once.
    if (FView->FViewStyle != TViewStyle::vsReport) impl.Table->setColumnHidden(old, old > 0);
    return FItems.back().get();
}

void TListColumns::Clear() {
    const int old = Count();
    FItems.clear();
    FView->FImpl->Model->Columns(old, 0);
}

// ---- TListItem, TListItems ----

int TListItem::Index() const {
    // A linear search through the list. An item not in the list gives -1.
    return FView->Items().IndexOf(this);
}

void TListItem::SetCaption(const std::string& value) {
    FCaption = value;
    Changed();
}

void TListItem::Changed() {
    // RowChanged ignores -1 and does nothing during BeginUpdate; EndUpdate then resets every row.
    FView->RowChanged(Index());
}

void TListItem::SetImageIndex(int value) {
    FImageIndex = value;
    Changed();
}

void TListItem::SetStateIndex(int value) {
    FStateIndex = value;
    Changed();
}

void TListItem::SetOverlayIndex(int value) {
    FOverlayIndex = value;
    Changed();
}

bool TListItem::Selected() const {
    // Read from the view's selection. An item not in the list has index -1 and reads as
    // unselected.
    return FView->ItemState(Index(), LVIS_SELECTED) != 0;
}

void TListItem::SetSelected(bool value) {
    FView->SetItemState(Index(), value ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

bool TListItem::Focused() const {
    return FView->ItemState(Index(), LVIS_FOCUSED) != 0;
}

void TListItem::SetFocused(bool value) {
    FView->SetItemState(Index(), value ? LVIS_FOCUSED : 0, LVIS_FOCUSED);
}

TListItem* TListItems::Add() {
    return Insert(Count());
}

TListItem* TListItems::Insert(int index) {
    // The index is clamped, so with 3 items, Insert(99) appends at 3 and Insert(-5) inserts at 0.
    index = std::clamp(index, 0, Count());
    auto* item = new TListItem(FView);
    FItems.insert(FItems.begin() + index, std::unique_ptr<TListItem>(item));
    // Inside BeginUpdate the change is only noted, and EndUpdate resets the model once.
    // ItemInserted is reported either way.
    if (FUpdateCount > 0)
        FChangedWhileUpdating = true;
    else
        FView->RowsInserted(index, index);
    Guarded([&] { FView->ItemInserted(item); });
    return item;
}

void TListItems::Delete(int index) {
    // Out-of-range indexes are ignored.
    if (index < 0 || index >= Count()) return;
    FItems.erase(FItems.begin() + index);
    if (FUpdateCount > 0)
        FChangedWhileUpdating = true;
    else
        FView->RowsRemoved(index, index);
}

void TListItems::Clear() {
    FItems.clear();
    if (FUpdateCount > 0)
        FChangedWhileUpdating = true;
    else
        FView->ItemsReset();
}

TListItem* TListItems::Item(int index) const {
    return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

int TListItems::IndexOf(const TListItem* item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item) return static_cast<int>(i);
    return -1;
}

// order[i] is the current index of the item that moves to position i. For example, {2, 0, 1} turns
// A, B, C into C, A, B. A wrong size, an index out of range or a repeated index returns false and
// changes nothing.
bool TListItems::Reorder(const std::vector<int>& order) {
    const int n = Count();
    if (static_cast<int>(order.size()) != n) return false;
    std::vector<bool> seen(static_cast<size_t>(n), false);
    for (int i : order) {
        if (i < 0 || i >= n || seen[static_cast<size_t>(i)]) return false;
        seen[static_cast<size_t>(i)] = true;
    }
    // Selection and focus go with the items.
    std::vector<TListItem*> selected;
    // Selection and focus are remembered as item pointers, because the model reset below clears
    // Qt's selection. They are then restored on the items at their new rows.
    TListItem* focused = Item(FView->ItemFocused());
    for (int i = FView->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = FView->GetNextItem(i, LVNI_SELECTED))
        selected.push_back(Item(i));
    std::vector<std::unique_ptr<TListItem>> sorted;
    sorted.reserve(static_cast<size_t>(n));
    for (int i : order) sorted.push_back(std::move(FItems[static_cast<size_t>(i)]));
    FItems = std::move(sorted);
    FView->ItemsReset();
    for (TListItem* item : selected) item->SetSelected(true);
    if (focused) focused->SetFocused(true);
    return true;
}

void TListItems::BeginUpdate() {
    // Calls nest. Only the outermost EndUpdate acts.
    ++FUpdateCount;
}

void TListItems::EndUpdate() {
    // An EndUpdate with no matching BeginUpdate is ignored. The model is reset only if items
    // changed meanwhile.
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0 && FChangedWhileUpdating) {
        FChangedWhileUpdating = false;
        FView->ItemsReset();
    }
}

// ---- Cell requests ----

void SetRequestText(TLVItemRequest& request, const std::string& text) {
    // A null buffer or a TextMax of 0 or less leaves the request's text as it is.
    if (!request.Text || request.TextMax <= 0) return;
    // Whole UTF-8 characters, at most TextMax - 1 of them.
    size_t bytes = 0;
    int characters = 0;
    while (bytes < text.size() && characters < request.TextMax - 1) {
        const auto lead = static_cast<unsigned char>(text[bytes]);
        // The lead byte gives the sequence length. For example, with TextMax 4, "héllo" copies
        // "h", the two bytes of "é" and "l": 3 characters in 4 bytes, then the terminator.
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A sequence cut short at the end of the text stops the copy before it, so no partial
        // character is copied.
        if (bytes + length > text.size()) break;
        bytes += length;
        ++characters;
    }
    // The buffer must hold up to 4 bytes per character plus the terminator; CellText allocates
    // LVCellTextMax * 4 + 1.
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bytes), request.Text);
    request.Text[bytes] = '\0';
}

// ---- TListView ----


TListView::TListView(TComponent* owner)
    : TWinControl(owner), FImpl(std::make_unique<Impl>(this)), FColumns(this), FItems(this) {
    auto* table = new ListViewTable(this);
    auto& impl = *FImpl;
    impl.Table = table;
    impl.Header = new ListViewHeader(this);
    table->setHorizontalHeader(impl.Header);
    impl.Model = new ListViewModel(this);
    impl.Model->setParent(table);
    table->setModel(impl.Model);
    // The table owns its delegate, so that it goes with the table (a view does not take
    // ownership of the delegate it is given).
    auto* delegate = new ListViewDelegate(this);
    delegate->setParent(table);
    table->setItemDelegate(delegate);
    table->verticalHeader()->hide();
    // Rows have a fixed height, and a minimum of 1 lets RemeasureItems set any height of at least
    // 1.
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the list for the next control, as in any dialog, instead of walking cells.
    table->setTabKeyNavigation(false);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Per-item scrolling makes the vertical scroll bar's value the first row shown, which
    // ScrollToRow relies on.
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Editing opens only through EditCaption, never by clicks or keys.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setMouseTracking(true);
    table->setCornerButtonEnabled(false);
    QPalette palette = ItemViewPalette(table->palette());
    palette.setColor(QPalette::Button, ToQColor(clBtnFace));
    palette.setColor(QPalette::Window, ToQColor(clBtnFace));
    // The delegate draws the selection itself, or none where the list is not focused
    // and hides it; the table would fill selected cells with the palette's highlight
    // first, and that would show through.
    palette.setColor(QPalette::Highlight, Qt::transparent);
    table->setPalette(palette);
    // The other styles' view, over the table and sharing its rows and selection.
    impl.Icons = new ListViewIcons(&impl, table);
    impl.Icons->setModel(impl.Model);
    // The icon view is given the table's selection model, so both views show one selection and one
    // current row. The icon view's own model is then no longer used and is deleted.
    QItemSelectionModel* own = impl.Icons->selectionModel();
    impl.Icons->setSelectionModel(table->selectionModel());
    delete own;
    impl.Icons->setPalette(palette);
    AttachWidget(table);
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 250, 150);
    RemeasureItems();

    QObject::connect(impl.Header, &QHeaderView::sectionClicked, table,
                     [this](int logical) { Guarded([&] { ColumnClick(logical); }); });
    QObject::connect(impl.Header, &QHeaderView::sectionMoved, table, [this](int, int, int) {
        // Moves made by SetColumnOrder are not reported.
        if (FImpl->MovingSections) return;
        Guarded([&] { ColumnMoved(); });
    });
    QObject::connect(impl.Header, &QHeaderView::sectionHandleDoubleClicked, table,
                     [this](int logical) { Guarded([&] { DividerDblClick(logical); }); });
    // Activation in either view is reported as ItemActivate.
    for (QAbstractItemView* rows : {static_cast<QAbstractItemView*>(table), static_cast<QAbstractItemView*>(impl.Icons)})
        QObject::connect(rows, &QAbstractItemView::activated, table,
                         [this](const QModelIndex&) { Guarded([&] { ItemActivate(); }); });
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table,
                     [this](const QItemSelection& selected, const QItemSelection& deselected) {
                         Guarded([&] { SelectionChanged(); });
                         // For owner data, the owner also hears each changed range of rows. For
                         // example, selecting rows 3 to 5 sends {3, 5, LVIS_SELECTED, 0}, and
                         // deselecting them sends the same rows with LVIS_SELECTED as the old
                         // state.
                         if (!FOwnerData) return;
                         for (const QItemSelectionRange& r : selected) {
                             const TLVStateChange change{r.top(), r.bottom(), LVIS_SELECTED, 0};
                             Guarded([&] { ODStateChanged(change); });
                         }
                         for (const QItemSelectionRange& r : deselected) {
                             const TLVStateChange change{r.top(), r.bottom(), 0, LVIS_SELECTED};
                             Guarded([&] { ODStateChanged(change); });
                         }
                     });
}

TListView::~TListView() {
    BeginDestruction();
    if (FSmallImages) FSmallImages->RemoveFreeNotification(this);
    if (FLargeImages) FLargeImages->RemoveFreeNotification(this);
    // The widget outlives this object until Qt deletes it: cut every way back here
    // before the model, header or delegate could be asked anything.
    auto& impl = *FImpl;
    auto* table = static_cast<ListViewTable*>(impl.Table);
    QObject::disconnect(impl.Header, nullptr, table, nullptr);
    QObject::disconnect(table->selectionModel(), nullptr, table, nullptr);
    table->View = nullptr;
    impl.Icons->Detach();
    impl.Header->View = nullptr;
    static_cast<ListViewDelegate*>(table->itemDelegate())->View = nullptr;
    table->setModel(nullptr);
    impl.Model->View = nullptr;
}

void TListView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // A freed image list must not be drawn from again, so its pointer is dropped and the rows are
    // repainted.
    if (operation == TOperation::opRemove && component == FSmallImages) {
        FSmallImages = nullptr;
        Invalidate();
    }
    if (operation == TOperation::opRemove && component == FLargeImages) {
        FLargeImages = nullptr;
        Invalidate();
    }
}

void TListView::SetSmallImages(TImageList* value) {
    // The free notification moves from the old list to the new one, so that freeing the new list
    // clears the pointer. The row height is measured again for the new images.
    if (FSmallImages == value) return;
    if (FSmallImages) FSmallImages->RemoveFreeNotification(this);
    FSmallImages = value;
    if (value) value->FreeNotification(this);
    RemeasureItems();
    if (FViewStyle != TViewStyle::vsReport) FImpl->Icons->ApplyStyle();
    ColumnsChanged();
}

void TListView::SetOwnerData(bool value) {
    if (FOwnerData == value) return;
    // Switching either way drops the stored items and the owner count, and resets the model.
    FItems.FItems.clear();
    FOwnerData = value;
    FItemCount = 0;
    ItemsReset();
}

void TListView::SetItemCount(int count, uint32_t flags) {
    // Negative counts become 0, and only owner-data lists take a count.
    count = std::max(0, count);
    if (!FOwnerData) return;
    auto& impl = *FImpl;
    const int old = FItemCount;
    const int top = TopIndex();
    FItemCount = count;
    impl.Cache.clear();
    // For example, going from 10 to 15 rows inserts rows 10 to 14, and going from 10 to 4 removes
    // rows 4 to 9. The cache is emptied first, since cached answers may belong to rows that moved.
    if (count > old)
        impl.Model->InsertRows(old, count - 1);
    else if (count < old)
        impl.Model->RemoveRows(count, old - 1);
    // NOSCROLL keeps the top row where it was, clamped to the new end. For example, a top of 8
    // with a new count of 4 scrolls to row 3.
    if (flags & LVSICF_NOSCROLL)
        ScrollToRow(std::min(top, std::max(0, count - 1)));
    if (!(flags & LVSICF_NOINVALIDATEALL)) UpdateItems();
}

int TListView::RowCount() const {
    return FOwnerData ? FItemCount : FItems.Count();
}

void TListView::SetOwnerDraw(bool value) {
    // An owner-drawn list may answer MeasureItem with another row height.
    FOwnerDraw = value;
    RemeasureItems();
    Invalidate();
    FImpl->Table->viewport()->update();
}

void TListView::SetHeaderOwnerDraw(bool value) {
    FHeaderOwnerDraw = value;
    FImpl->Header->viewport()->update();
}

void TListView::SetExtendedStyle(uint32_t value) {
    FExtendedStyle = value;
    ApplyExtendedStyle();
}

void TListView::ApplyExtendedStyle() {
    auto& impl = *FImpl;
    impl.Table->setShowGrid((FExtendedStyle & LVS_EX_GRIDLINES) != 0);
    impl.Header->setSectionsMovable((FExtendedStyle & LVS_EX_HEADERDRAGDROP) != 0);
    const bool flat = (FExtendedStyle & LVS_EX_FLATSB) != 0;
    for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(impl.Table),
                                      static_cast<QAbstractScrollArea*>(impl.Icons)}) {
        // The bars are swapped only when their kind, judged by the vertical bar, differs from the
        // flat flag. Both the table and the icon view follow it.
        if ((dynamic_cast<FlatScrollBar*>(area->verticalScrollBar()) != nullptr) == flat) continue;
        if (flat) {
            area->setVerticalScrollBar(new FlatScrollBar(Qt::Vertical));
            area->setHorizontalScrollBar(new FlatScrollBar(Qt::Horizontal));
        } else {
            area->setVerticalScrollBar(new QScrollBar(Qt::Vertical));
            area->setHorizontalScrollBar(new QScrollBar(Qt::Horizontal));
        }
    }
    // With neither activation style set, no item stays hot. The hand cursor goes when one-click
    // activation is off.
    if (!(FExtendedStyle & ClickActivate)) impl.HotRow = -1;
    if (!(FExtendedStyle & LVS_EX_ONECLICKACTIVATE)) impl.Table->viewport()->unsetCursor();
    impl.Table->viewport()->update();
}

int TListView::HotItem() const {
    return FImpl->HotRow;
}

void TListView::SetHideSelection(bool value) {
    FHideSelection = value;
    UpdateItems();
}

void TListView::SetMultiSelect(bool value) {
    FMultiSelect = value;
    // Both views share one selection model, and both follow the same mode.
    for (QAbstractItemView* rows : {static_cast<QAbstractItemView*>(FImpl->Table),
                                    static_cast<QAbstractItemView*>(FImpl->Icons)})
        rows->setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TListView::ApplyColor() {
    QPalette palette = FImpl->Table->palette();
    // Base is the colour the views fill the rows' area with, so both views take the control's
    // colour.
    palette.setColor(QPalette::Base, ToQColor(Color()));
    FImpl->Table->setPalette(palette);
    FImpl->Icons->setPalette(palette);
    Invalidate();
}

void TListView::SetBackgroundImage(const std::string& fileName, bool tile, int xPercent, int yPercent) {
    FBackgroundFile = fileName;
    FBackgroundTile = tile;
    FBackgroundX = xPercent;
    FBackgroundY = yPercent;
    FImpl->Background = fileName.empty() ? QPixmap() : QPixmap(ToQ(fileName));
    UpdateItems();
}

uint32_t TListView::ItemState(int index, uint32_t mask) const {
    if (index < 0 || index >= RowCount()) return 0;
    auto& impl = *FImpl;
    uint32_t state = 0;
    // Selection and focus are read from Qt's selection model, and cut and drop-highlight from
    // ExtraStates. Bits outside the mask are not reported, and StateChecked is never reported
    // here.
    if ((mask & LVIS_SELECTED) && impl.Table->selectionModel()->isRowSelected(index, {})) state |= LVIS_SELECTED;
    if ((mask & LVIS_FOCUSED) && impl.Table->selectionModel()->currentIndex().row() == index)
        state |= LVIS_FOCUSED;
    if (mask & (LVIS_CUT | LVIS_DROPHILITED)) {
        auto it = impl.ExtraStates.find(index);
        if (it != impl.ExtraStates.end()) state |= it->second & mask & (LVIS_CUT | LVIS_DROPHILITED);
    }
    return state;
}

void TListView::SetItemState(int index, uint32_t state, uint32_t mask) {
    auto& impl = *FImpl;
    // At least one column is needed, since the selection is set through a column 0 index.
    if (index < 0 || index >= RowCount() || Columns().Count() == 0) return;
    auto* selection = impl.Table->selectionModel();
    const QModelIndex cell = impl.Model->index(index, 0);
    if (mask & LVIS_SELECTED)
        selection->select(cell, ((state & LVIS_SELECTED) ? QItemSelectionModel::Select
                                                         : QItemSelectionModel::Deselect) |
                                    QItemSelectionModel::Rows);
    if (mask & LVIS_FOCUSED) {
        if (state & LVIS_FOCUSED)
            selection->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
        else if (selection->currentIndex().row() == index)
            selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    if (mask & (LVIS_CUT | LVIS_DROPHILITED)) {
        uint32_t& extra = impl.ExtraStates[index];
        // Only the cut and drop-highlight bits in the mask change. For example, clearing cut on a
        // row that is both cut and checked keeps it checked. A row left with no bits leaves the
        // map.
        extra = (extra & ~mask) | (state & mask & (LVIS_CUT | LVIS_DROPHILITED));
        if (extra == 0) impl.ExtraStates.erase(index);
    }
    RowChanged(index);
}

int TListView::SelCount() const {
    // Rows are selected whole; ranges may overlap, so their rows are merged first.
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& r : FImpl->Table->selectionModel()->selection())
        spans.emplace_back(r.top(), r.bottom());
    // For example, the spans (0,4), (2,6) and (10,10) count 5, then the 2 rows from 5 to 6, then
    // 1, for a total of 8.
    std::sort(spans.begin(), spans.end());
    int count = 0, end = -1;
    for (const auto& [top, bottom] : spans) {
        if (bottom <= end) continue;
        count += bottom - std::max(top, end + 1) + 1;
        end = bottom;
    }
    return count;
}

int TListView::ItemFocused() const {
    const QModelIndex current = FImpl->Table->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int TListView::GetNextItem(int start, uint32_t flags) const {
    const int count = RowCount();
    const uint32_t states = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
    auto matches = [&](int i) {
        uint32_t want = 0;
        if (states & LVNI_FOCUSED) want |= LVIS_FOCUSED;
        if (states & LVNI_SELECTED) want |= LVIS_SELECTED;
        if (states & LVNI_CUT) want |= LVIS_CUT;
        if (states & LVNI_DROPHILITED) want |= LVIS_DROPHILITED;
        return (ItemState(i, want) & want) == want;
    };
    // The rows form one column, so nothing lies beside an item.
    if (flags & (LVNI_TOLEFT | LVNI_TORIGHT)) return -1; // one column of rows: nothing beside
    if (flags & LVNI_ABOVE) {
        // Searches upward from the row before start. A start past the end begins at the last row.
        for (int i = std::min(start, count) - 1; i >= 0; --i)
            if (matches(i)) return i;
        return -1;
    }
    // Forward searches begin after start, so a start of -1 begins at row 0.
    const int first = std::max(start + 1, 0);
    // Asked only for the focus, the current row is the answer if it lies after start.
    if (states == LVNI_FOCUSED) {
        const int focused = ItemFocused();
        return focused >= first ? focused : -1;
    }
    if (states & LVNI_SELECTED) {
        // Walk the selection's ranges rather than every row.
        int best = -1;
        for (const QItemSelectionRange& r : FImpl->Table->selectionModel()->selection()) {
            for (int i = std::max(first, r.top()); i <= r.bottom(); ++i) {
                // The ranges come in no set order, so the lowest match across all of them is kept.
                // A range is walked only until it passes the best match found so far.
                if (best >= 0 && i >= best) break;
                if (matches(i)) {
                    best = i;
                    break;
                }
            }
        }
        return best;
    }
    for (int i = first; i < count; ++i)
        if (matches(i)) return i;
    return -1;
}

void TListView::SelectAll() {
    FImpl->Table->selectAll();
}

void TListView::ClearSelection() {
    FImpl->Table->selectionModel()->clearSelection();
}

std::vector<int> TListView::ColumnOrder() const {
    std::vector<int> order;
    // The logical column shown at each visual position, from left to right.
    for (int p = 0; p < FColumns.Count(); ++p) order.push_back(FImpl->Header->logicalIndex(p));
    return order;
}

// order[p] is the logical column to show at position p. For example, {2, 0, 1} moves column 2 to
// position 0, after which columns 0 and 1 are already at positions 1 and 2.
bool TListView::SetColumnOrder(const std::vector<int>& order) {
    const int n = FColumns.Count();
    if (static_cast<int>(order.size()) != n) return false;
    std::vector<bool> seen(static_cast<size_t>(n), false);
    for (int i : order) {
        if (i < 0 || i >= n || seen[static_cast<size_t>(i)]) return false;
        seen[static_cast<size_t>(i)] = true;
    }
    auto& impl = *FImpl;
    // Set while moving, so that ColumnMoved is not reported for these moves.
    impl.MovingSections = true;
    for (int p = 0; p < n; ++p) impl.Header->moveSection(impl.Header->visualIndex(order[static_cast<size_t>(p)]), p);
    impl.MovingSections = false;
    impl.Table->viewport()->update();
    return true;
}

TRect TListView::HeaderItemRect(int column) const {
    auto* header = FImpl->Header;
    if (column < 0 || column >= header->count()) return {};
    // In the header viewport's coordinates, so a horizontal scroll shifts it.
    const int x = header->sectionViewportPosition(column);
    return Bounds(x, 0, header->sectionSize(column), header->height());
}

void TListView::InvalidateHeaderRect(const TRect& rect) {
    FImpl->Header->viewport()->update(ToQRect(rect));
}

int TListView::HeaderHeight() const {
    return FImpl->Header->height();
}

TRect TListView::ItemRect(int index) const {
    auto* table = FImpl->Table;
    if (index < 0 || index >= RowCount()) return {};
    // In the icon styles, the icon view gives the rectangle. A row it does not lay out gives an
    // empty TRect.
    if (FViewStyle != TViewStyle::vsReport) {
        const QRect r = FImpl->Icons->visualRect(FImpl->Model->index(index, 0));
        return r.isValid() ? Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1) : TRect{};
    }
    const int y = table->rowViewportPosition(index);
    // A row is as wide as all its columns, less the horizontal scroll. For example, columns 300
    // wide in total, scrolled by 50, give 250.
    const int width = FImpl->Header->length() - FImpl->Header->offset();
    return Bounds(0, y, std::max(width, 0), table->rowHeight(index));
}

int TListView::RowHeight() const {
    return FImpl->RowHeight;
}

TPoint TListView::HeaderOrigin() const {
    // The header viewport's corner in the table's coordinates.
    const QPoint at = FImpl->Header->viewport()->mapTo(FImpl->Table, QPoint(0, 0));
    return Point(at.x(), at.y());
}

TPoint TListView::RowsOrigin() const {
    const QPoint at = FImpl->Shown()->viewport()->mapTo(FImpl->Table, QPoint(0, 0));
    return Point(at.x(), at.y());
}

int TListView::TopIndex() const {
    if (RowCount() == 0) return -1;
    if (FViewStyle != TViewStyle::vsReport) {
        int from = -1, to = -1;
        FImpl->Icons->VisibleRange(from, to);
        return std::max(from, 0);
    }
    // rowAt(0) is -1 when no row lies at the top, and 0 is given then.
    const int row = FImpl->Table->rowAt(0);
    return row < 0 ? 0 : row;
}

void TListView::VisibleRange(int& from, int& to) const {
    from = to = -1;
    const int count = RowCount();
    if (count == 0) return;
    if (FViewStyle != TViewStyle::vsReport) {
        FImpl->Icons->VisibleRange(from, to);
        return;
    }
    auto* table = FImpl->Table;
    from = std::max(0, table->rowAt(0));
    to = table->rowAt(table->viewport()->height() - 1);
    // When the rows end above the viewport's bottom, rowAt gives -1, and the last row is taken.
    if (to < 0) to = count - 1;
}

void TListView::MakeVisible(int index) {
    // The model index needs a column, so without columns nothing scrolls.
    if (index < 0 || index >= RowCount() || FColumns.Count() == 0) return;
    FImpl->Shown()->scrollTo(FImpl->Model->index(index, 0), QAbstractItemView::EnsureVisible);
}

void TListView::ScrollToRow(int index) {
    if (FViewStyle != TViewStyle::vsReport) {
        // In the icon styles the row is clamped into the list and brought to the top of the icon
        // view.
        FImpl->Icons->scrollTo(FImpl->Model->index(std::clamp(index, 0, std::max(0, RowCount() - 1)), 0),
                               QAbstractItemView::PositionAtTop);
        return;
    }
    // Per-item scrolling: the scroll bar's value is the first row shown.
    FImpl->Table->verticalScrollBar()->setValue(std::max(0, index));
}

void TListView::UpdateItems() {
    // Emptying the cache makes both views ask the owner for every row again.
    FImpl->Cache.clear();
    FImpl->Table->viewport()->update();
    FImpl->Icons->viewport()->update();
}

int TListView::DefaultRowHeight() const {
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(Font());
    const int text = probe.Canvas().TextHeight("Wy");
    int image = FSmallImages ? FSmallImages->Height() : 0;
    // For example, a text height of 13 with 16-pixel small images gives max(15, 17) = 17. In the
    // icon style with 32-pixel large images, it gives 39.
    if (FViewStyle == TViewStyle::vsIcon && FLargeImages) image = FLargeImages->Height() + 6;
    return std::max(text + 2, image + 1);
}

void TListView::SetLargeImages(TImageList* value) {
    if (FLargeImages == value) return;
    if (FLargeImages) FLargeImages->RemoveFreeNotification(this);
    FLargeImages = value;
    if (value) value->FreeNotification(this);
    RemeasureItems();
    // The icon layouts size their cells by the images: a view showing lays out again.
    if (FViewStyle != TViewStyle::vsReport) FImpl->Icons->ApplyStyle();
    UpdateItems();
}

void TListView::SetViewStyle(TViewStyle value) {
    if (FViewStyle == value) return;
    FViewStyle = value;
    ApplyViewStyle();
}

void TListView::ApplyViewStyle() {
    auto& impl = *FImpl;
    const bool report = FViewStyle == TViewStyle::vsReport;
    // Leaving the details view: the widths it showed are kept for its return.
    const bool leaving = !report && !impl.Header->isHidden();
    if (leaving)
        for (int c = 0; c < FColumns.Count() && c < impl.Header->count(); ++c)
            FColumns[c]->FWidth = impl.Header->sectionSize(c);
    const bool returning = report && impl.Header->isHidden();
    impl.Header->setVisible(report);
    // Column 0 stays shown in every style, and the others only in details.
    for (int c = 1; c < FColumns.Count(); ++c) impl.Table->setColumnHidden(c, !report);
    // Without the other columns the names take the whole width.
    impl.Header->setStretchLastSection(!report);
    if (returning)
        for (int c = 0; c < FColumns.Count() && c < impl.Header->count(); ++c)
            impl.Header->resizeSection(c, FColumns[c]->FWidth);
    RemeasureItems();
    // The icon styles show the other view over the table, and it takes the focus. The
    // focus moving between them must not change the selection.
    QItemSelectionModel* selection = impl.Table->selectionModel();
    // The selection and current row are saved before the views' visibility and focus proxy change,
    // then put back if the switch altered them.
    const QItemSelection kept = selection->selection();
    const QModelIndex current = selection->currentIndex();
    impl.Icons->setFrameStyle(impl.Table->frameStyle());
    impl.Icons->setGeometry(impl.Table->rect());
    impl.Icons->setVisible(!report);
    const bool hadFocus = impl.Table->hasFocus() || impl.Icons->hasFocus();
    // Outside details, focus given to the table goes on to the icon view.
    impl.Table->setFocusProxy(report ? nullptr : impl.Icons);
    if (!report) {
        impl.Icons->ApplyStyle();
        impl.Icons->raise();
    }
    if (hadFocus) FImpl->Shown()->setFocus();
    if (selection->selection() != kept) selection->select(kept, QItemSelectionModel::ClearAndSelect);
    if (selection->currentIndex() != current) selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    UpdateItems();
}

void TListView::RemeasureItems() {
    int height = DefaultRowHeight();
    // Owner-drawn lists may change the measured height. The result is at least 1.
    if (FOwnerDraw) Guarded([&] { MeasureItem(height); });
    height = std::max(1, height);
    FImpl->RowHeight = height;
    FImpl->Table->verticalHeader()->setDefaultSectionSize(height);
}

void TListView::FontChanged() {
    RemeasureItems();
}

std::string TListView::CellText(int row, int column) {
    if (row < 0 || row >= RowCount() || column < 0 || column >= FColumns.Count()) return {};
    if (!FOwnerData) return StandardCellText(FItems.Item(row), row, column);
    auto& cache = FImpl->Cache;
    auto it = cache.find(row);
    // A row's first request asks the owner for every column at once and caches all the answers, so
    // the later cells of that row ask nothing more.
    if (it == cache.end()) {
        CachedRow answer;
        std::vector<char> buffer(static_cast<size_t>(LVCellTextMax) * 4 + 1);
        for (int c = 0; c < FColumns.Count(); ++c) {
            TLVItemRequest request;
            request.Item = row;
            request.SubItem = c;
            // Images are asked for in column 0, and in every column with sub-item images.
            request.Mask = LVIF_TEXT | (c == 0 || (FExtendedStyle & LVS_EX_SUBITEMIMAGES) ? LVIF_IMAGE : 0);
            // The row's states go with the request, so the owner can answer by state.
            request.State = ItemState(row, LVIS_SELECTED | LVIS_FOCUSED | LVIS_CUT | LVIS_DROPHILITED);
            buffer[0] = '\0';
            request.Text = buffer.data();
            request.TextMax = LVCellTextMax;
            Guarded([&] { GetDispInfo(request); });
            answer.Texts.emplace_back(buffer.data());
            if (c == 0) answer.Image = request.Image;
            // A column whose answer has no LVIF_IMAGE stores -1.
            answer.Images.push_back(request.Mask & LVIF_IMAGE ? request.Image : -1);
        }
        it = cache.emplace(row, std::move(answer)).first;
    }
    return it->second.Texts[static_cast<size_t>(column)];
}

QWidget* TListView::HeaderWidget() const {
    return FImpl->Header->viewport();
}

QWidget* TListView::RowsWidget() const {
    return FImpl->Shown()->viewport();
}

std::string TListView::ColumnTitle(int index) const {
    return index >= 0 && index < FColumns.Count() ? FColumns[index]->Caption() : std::string();
}

void TListView::SetColumnTitle(int index, const std::string& value) {
    if (index >= 0 && index < FColumns.Count()) FColumns[index]->SetCaption(value);
}

void TListView::ColumnsChanged() {
    auto& impl = *FImpl;
    // Cached answers hold one text per column, so they are dropped when the columns change.
    impl.Cache.clear();
    if (FColumns.Count() > 0) emit impl.Model->headerDataChanged(Qt::Horizontal, 0, FColumns.Count() - 1);
    impl.Header->viewport()->update();
    impl.Table->viewport()->update();
    impl.Icons->viewport()->update();
}

void TListView::ItemsReset() {
    FImpl->Cache.clear();
    // The extra states are keyed by row, so they are dropped with the rows, check marks included.
    FImpl->ExtraStates.clear();
    FImpl->Model->Reset();
}

void TListView::RowChanged(int index) {
    // During an update only the final reset counts, so single rows are not refreshed.
    if (index < 0 || FItems.FUpdateCount > 0) return;
    FImpl->Cache.erase(index);
    FImpl->Model->RowChanged(index);
}

void TListView::RowsInserted(int first, int last) {
    FImpl->Model->InsertRows(first, last);
}

void TListView::RowsRemoved(int first, int last) {
    FImpl->Model->RemoveRows(first, last);
}

// ---- TListView: check boxes ----

bool TListView::Checked(int index) const {
    auto it = FImpl->ExtraStates.find(index);
    // The check mark lives in ExtraStates next to the cut and drop-highlight bits.
    return it != FImpl->ExtraStates.end() && (it->second & StateChecked);
}

void TListView::SetChecked(int index, bool value) {
    if (index < 0 || index >= RowCount()) return;
    uint32_t& extra = FImpl->ExtraStates[index];
    extra = value ? extra | StateChecked : extra & ~StateChecked;
    if (extra == 0) FImpl->ExtraStates.erase(index);
    RowChanged(index);
}

TRect TListView::CheckBoxRect(int index) const {
    if (!(FExtendedStyle & LVS_EX_CHECKBOXES) || index < 0 || index >= RowCount()) return {};
    // In details, the box sits in the leftmost column on screen, whichever logical column that is.
    const int column = FViewStyle == TViewStyle::vsReport ? FImpl->Table->horizontalHeader()->logicalIndex(0) : 0;
    QAbstractItemView* rows = FImpl->Shown();
    const QRect cell = rows->visualRect(rows->model()->index(index, std::max(column, 0)));
    if (!cell.isValid()) return {};
    // In the icon style, the box is placed differently within the cell; CheckBoxIn takes that as
    // its second argument.
    return CheckBoxIn(cell, FViewStyle == TViewStyle::vsIcon);
}

// ---- Locale ----

TLocaleDateFormat UserDateFormat() {
    TLocaleDateFormat format;
    const QString pattern = QLocale::system().dateFormat(QLocale::ShortFormat);
    format.ShortDateFormat = FromQ(pattern);
    // The first non-letter of the short date pattern is the separator. For example, "dd/MM/yyyy"
    // gives '/'. Without one, the default stays.
    for (const QChar c : pattern)
        if (!c.isLetter()) {
            format.DateSeparator = static_cast<char>(c.toLatin1());
            break;
        }
    const QString time = QLocale::system().timeFormat(QLocale::ShortFormat);
    // Spaces are skipped here, so "h:mm AP" gives ':'.
    for (const QChar c : time)
        if (!c.isLetter() && c != ' ') {
            format.TimeSeparator = static_cast<char>(c.toLatin1());
            break;
        }
    return format;
}

int LocaleCompareText(const std::string& a, const std::string& b) {
    // Built once, at the first call, from the system locale, then reused.
    static const QCollator collator = [] {
        QCollator c(QLocale::system());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        return c;
    }();
    const QString qa = ToQ(a), qb = ToQ(b);
    int r = collator.compare(qa, qb);
    // Texts equal apart from case are ordered case-sensitively with the arguments swapped. For
    // example, "abc" against "ABC" compares "ABC" to "abc", which is negative, so "abc" comes
    // first. The result is always -1, 0 or 1.
    if (r == 0) r = QString::compare(qb, qa, Qt::CaseSensitive); // lower case first, as the locale's rules put it
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// ---- Caption editing ----

std::string TListView::StandardCellText(const TListItem* item, int /*row*/, int column) {
    // Column 0 is the caption, and column c is sub-item c - 1. A column beyond the item's
    // sub-items is empty.
    if (column == 0) return item->Caption();
    const auto& subs = item->SubItems();
    return static_cast<size_t>(column - 1) < subs.size() ? subs[static_cast<size_t>(column - 1)] : std::string();
}

void TListView::Edited(int index, std::string text) {
    if (TListItem* item = FItems.Item(index)) item->SetCaption(text);
}

bool TListView::EditCaption(int index) {
    // Only stored items can be edited, and only when CanEdit allows it. The cell is scrolled into
    // view and made current before the editor opens.
    if (FOwnerData || index < 0 || index >= RowCount() || !CanEdit(index)) return false;
    QAbstractItemView* table = FImpl->Shown();
    const QModelIndex cell = FImpl->Model->index(index, 0);
    table->scrollTo(cell);
    table->setCurrentIndex(cell);
    table->edit(cell);
    // True only when an editor really opened.
    return IsEditing();
}

bool TListView::IsEditing() const {
    if (FViewStyle != TViewStyle::vsReport) return FImpl->Icons->Editing();
    return static_cast<ListViewTable*>(FImpl->Table)->Editing();
}

QWidget* TListView::EditorWidget() const {
    if (!IsEditing()) return nullptr;
    // The editor is a line edit inside the shown view's viewport. A visible one is preferred, else
    // the first found.
    const auto edits = FImpl->Shown()->viewport()->findChildren<QLineEdit*>();
    for (QLineEdit* edit : edits)
        if (edit->isVisible()) return edit;
    return edits.isEmpty() ? nullptr : edits.front();
}

void TListView::EndEditing(bool keep) {
    QWidget* editor = EditorWidget();
    if (!editor) return;
    // A Return key commits the edit through the editor, and Escape drops it.
    QKeyEvent press(QEvent::KeyPress, keep ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
}

int TListView::GetItemAt(int x, int y) const {
    // The point is in the viewport coordinates of the view shown now.
    const QModelIndex index = FImpl->Shown()->indexAt(QPoint(x, y));
    return index.isValid() ? index.row() : -1;
}

} // namespace mv
