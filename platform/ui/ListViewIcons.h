#pragma once
// The item view of a list view's styles other than details (large icons, small icons,
// list). The list view owns it and shows it over its details table, sharing the
// table's model and selection, so that states, focus and notifications are the same
// in every style. The view knows the control only through ListIconsHost, which the
// list view implements: the control calls the view, never the other way round.
#include "platform/ui/CustomDraw.h"
#include "platform/ui/Graphics.h"

#include <QListView>
#include <QStyledItemDelegate>
#include <cstdint>
#include <string>

class QContextMenuEvent;
class QKeyEvent;
class QMouseEvent;

namespace mv {

class TImageList;

// An item's check box and the room after it, in every style.
constexpr int CheckBoxSize = 13, CheckBoxRoom = CheckBoxSize + 4;
// The check box in an item's cell: at the top in the large-icon layout, else centred
// in the cell's height.
TRect CheckBoxIn(const QRect& cell, bool atTop);

// The item delegates of a list view (table and icon styles): the caption editor they
// open keeps the highlight that the view's own palette clears.
class CaptionEditorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

// How the icon view lays the items out: large icons with their labels under them,
// small icons with their labels beside them, small icons in columns (list), or not at
// all (the list view shows its details table instead).
enum class IconLayout { LargeIcons, SmallIcons, List, Hidden };

// What the icon view asks of the list view that shows it.
class ListIconsHost {
public:
    virtual ~ListIconsHost() = default;
    // How the rows look: the layout, its images (the large ones for large icons when
    // there are any, else the small ones), the font, the background colour, whether
    // items have check boxes and whether an unfocused view hides its selection.
    virtual IconLayout Layout() const = 0;
    virtual TImageList* StyleImages() const = 0;
    virtual const TFont& ItemFont() const = 0;
    virtual TColor BackColor() const = 0;
    virtual bool HasCheckBoxes() const = 0;
    virtual bool HidesSelection() const = 0;
    // The rows: their number, a row's caption, check box, image and overlay (-1: none).
    virtual int Rows() const = 0;
    virtual std::string Caption(int row) = 0;
    virtual bool Checked(int row) const = 0;
    virtual int RowImage(int row, int& overlay) = 0;
    // Drawing: the canvas items are drawn on, whether the paint's first answer asked
    // for every item, and the control's answer for one item (CDRF_ flags).
    virtual TCanvas& ItemCanvas() = 0;
    virtual bool NotifiesItems() const = 0;
    virtual uint32_t ItemPrePaint(TCustomDrawInfo& info) = 0;
    // The steps every paint, press, move, release and key of the rows take, in every
    // style. BeginPaint: background, the custom-draw pre-paint, the owner-data cache
    // hint. PressTaken: true when the press turned a check box over or the owner
    // refused the marquee it would start (the press goes no further), else it is noted
    // as the start of a possible drag. MovedForDrag: true when the move belongs to a
    // drag. KeyTaken: true when the key turned the focused item's check box over.
    virtual void BeginPaint(QWidget* viewport) = 0;
    virtual bool PressTaken(QMouseEvent* event, int row) = 0;
    virtual bool MovedForDrag(QMouseEvent* event) = 0;
    virtual void Released() = 0;
    virtual bool KeyTaken(QKeyEvent* event) = 0;
    // Notifications for the control's owner (points in the rows' area).
    virtual void RightClick(QPoint at) = 0;
    virtual void RightButtonUp(QPoint at) = 0;
    virtual void ContextMenu(QPoint at, bool fromKeyboard) = 0;
    // A caption editor closed on a row; cancelled: thrown away (Esc), not taken.
    virtual void EditingEnded(int row, bool canceled) = 0;
};

class ListViewIcons : public QListView {
public:
    ListViewIcons(ListIconsHost* host, QWidget* parent);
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

private:
    ListIconsHost* Host;
};

} // namespace mv
