#pragma once
// The list view's private parts, shared by its two files: the state behind the control
// (ListView.cpp: the table of the details style) and the item view of the icon, small
// icon and list styles (ListViewIcons.cpp). Only those two files include it.
#include "platform/ui/ListView.h"
#include "platform/ui/Graphics.h"

#include <QListView>
#include <QPixmap>
#include <QPoint>
#include <QStyledItemDelegate>
#include <map>
#include <unordered_map>

class QTableView;
class QMouseEvent;
class QKeyEvent;

namespace mv {

class ListViewModel;
class ListViewHeader;
class ListViewIcons;

// The item delegates of a list view (table and icon styles): the caption editor
// they open keeps the highlight that the view's own palette clears.
class CaptionEditorDelegate : public QStyledItemDelegate {
public:
    explicit CaptionEditorDelegate(TListView* view) : View(view) {}
    TListView* View;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

// An item's check box is ticked (kept with the item's other extra states), and the
// size of the box with the room after it.
constexpr uint32_t StateChecked = 0x1000;
constexpr int CheckBoxSize = 13, CheckBoxRoom = CheckBoxSize + 4;

// One row of an owner-data list as its owner answered for it.
struct CachedRow {
    std::vector<std::string> Texts;
    int Image = -1;
};

struct TListView::Impl {
    QTableView* Table = nullptr;
    // The items in a wrapping grid (icon styles) or in columns (list), over the table.
    ListViewIcons* Icons = nullptr;
    ListViewModel* Model = nullptr;
    ListViewHeader* Header = nullptr;
    TCanvas PaintCanvas;
    // Owner-data answers of the rows being shown; emptied before every paint.
    std::unordered_map<int, CachedRow> Cache;
    // Cut and drop-highlighted states by row.
    std::map<int, uint32_t> ExtraStates;
    QPixmap Background;
    bool MovingSections = false;
    int RowHeight = 0;
    // Custom drawing: the pre-paint answer asked for rows, and the row drawn last with
    // what its control answered.
    bool NotifyItems = false;
    int DrawnRow = -1;
    uint32_t DrawnAnswer = 0;
    TCustomDrawInfo DrawnInfo;
    // A press that may start a drag.
    QPoint PressAt;
    Qt::MouseButton PressButton = Qt::NoButton;
    int PressRow = -1;
    bool DragStarted = false;
};

// The item view of the styles other than details. It shares the table's model and
// selection, so that states, focus and notifications are the same in every style;
// the control shows one of the two.
class ListViewIcons : public QListView {
public:
    ListViewIcons(TListView* view, QWidget* table);
    TListView* View;
    // Lays the items out as the control's style says: large icons with their labels
    // under them in rows that wrap, small icons with labels beside them in rows that
    // wrap, or small icons in columns (list).
    void ApplyStyle();
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // Cuts the way back to the control, which is going.
    void Detach();
    // The size of every item's cell in the style shown.
    QSize CellSize() const;
    // The rows whose rectangles meet the visible area (-1, -1 with none).
    void VisibleRange(int& from, int& to) const;

    // Shared with the table: what every paint does first (background, the custom-draw
    // pre-paint, the owner-data cache hint), and the press and move that start a drag
    // (true: the move belongs to a drag and is not the view's).
    static void BeginPaint(TListView& view, QWidget* viewport);
    static void Pressed(TListView& view, QMouseEvent* event, int row);
    // A left press outside every item: true when the owner refuses the marquee it
    // would start (the selection is then cleared and the press goes no further).
    static bool MarqueeRefused(TListView& view, QMouseEvent* event, int row);
    static bool MovedForDrag(TListView& view, QMouseEvent* event);
    // The view that shows the rows now: the table in the details style, else the icons.
    static QAbstractItemView* Shown(const TListView& view);
    // The check box in an item's cell (its first column's cell in details).
    static TRect CheckBoxIn(const TListView& view, const QRect& cell);
    // A press at a point of the rows' area on an item's check box turns it over; true
    // when it did. The space bar turns the focused item's box.
    static bool PressOnCheckBox(TListView& view, int row, QPoint at);
    static bool SpaceTurnsCheckBox(TListView& view, QKeyEvent* event);
    // The image of a row and its overlay (-1 for none).
    static int RowImage(TListView& view, int row, int& overlay);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void doItemsLayout() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace mv
