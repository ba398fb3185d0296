#include "platform/ui/ListViewImpl.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/QtBridge.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

namespace mv {

namespace {

// Room around an icon and its label.
constexpr int IconMargin = 2;
// The least width of a large icon's cell, and the most a label beside a small icon or
// a list column takes before it is cut with an ellipsis.
constexpr int LargeCellMinWidth = 76;
constexpr int SmallLabelMaxWidth = 140;
constexpr int ListLabelMaxWidth = 240;
// Labels measured to size the columns of the list style: the first rows only.
constexpr int MeasuredRows = 2000;

TImageList* StyleImages(const TListView& view) {
    if (view.ViewStyle() == TViewStyle::vsIcon && view.LargeImages()) return view.LargeImages();
    return view.SmallImages();
}

int TextHeight(const TListView& view) {
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(view.Font());
    return probe.Canvas().TextHeight("Wy");
}

} // namespace

// Draws one item in the icon styles: its image, then its label under it (large icons,
// up to two lines) or beside it, on the highlight when selected.
class ListViewIconDelegate : public CaptionEditorDelegate {
public:
    using CaptionEditorDelegate::CaptionEditorDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return View ? View->FImpl->Icons->CellSize() : QSize(64, 16);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        if (!View) return;
        // Over the label: under a large icon, beside a small one.
        QRect r = option.rect;
        TImageList* images = StyleImages(*View);
        if (View->ViewStyle() == TViewStyle::vsIcon)
            r.setTop(r.top() + (images ? images->Height() : 0) + 2 * IconMargin);
        else
            r.setLeft(r.left() + (images ? images->Width() : 0) + 2 * IconMargin +
                      ((View->ExtendedStyle() & LVS_EX_CHECKBOXES) ? CheckBoxRoom : 0));
        editor->setGeometry(r);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!View) return;
        TListView& view = *View;
        auto& impl = *view.FImpl;
        const int row = index.row();
        TCanvas& canvas = impl.PaintCanvas;
        canvas.Data().Painter = painter;
        canvas.Font().Assign(view.Font());
        const QRect q = option.rect;
        const TRect cell = Rect(q.left(), q.top(), q.right() + 1, q.bottom() + 1);
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const bool focused = impl.Icons->hasFocus();
        const bool highlight = selected && (focused || !view.HideSelection());
        TColor textColor = highlight ? (focused ? clHighlightText : clBtnText) : clWindowText;
        TColor textBack = highlight ? (focused ? clHighlight : clBtnFace) : view.Color();
        if (impl.NotifyItems) {
            TCustomDrawInfo& info = impl.DrawnInfo;
            info = TCustomDrawInfo();
            info.DrawStage = CDDS_ITEMPREPAINT;
            info.Canvas = &canvas;
            info.Rect = cell;
            info.ItemSpec = row;
            info.ItemState = (selected ? CDIS_SELECTED : 0) | (selected && focused ? CDIS_FOCUS : 0);
            info.CurrentFont.Assign(view.Font());
            info.TextColor = textColor;
            info.TextBkColor = textBack;
            uint32_t answer = CDRF_DODEFAULT;
            Guarded([&] { answer = view.CustomDraw(info); });
            if (answer & CDRF_SKIPDEFAULT) {
                canvas.Data().Painter = nullptr;
                return;
            }
            canvas.Font().Assign(info.CurrentFont);
            textColor = info.TextColor;
            textBack = info.TextBkColor;
        }
        const std::string caption = view.CellText(row, 0);
        TImageList* images = StyleImages(view);
        const int iw = images ? images->Width() : 0, ih = images ? images->Height() : 0;
        TRect label;
        uint32_t format = DT_NOPREFIX | DT_END_ELLIPSIS;
        int imageX = 0, imageY = 0;
        const bool boxes = (view.ExtendedStyle() & LVS_EX_CHECKBOXES) != 0;
        if (boxes) {
            TRect box = ListViewIcons::CheckBoxIn(view, q);
            DrawFrameControl(canvas, box, DFC_BUTTON,
                             DFCS_BUTTONCHECK | (view.Checked(row) ? DFCS_CHECKED : 0));
        }
        if (view.ViewStyle() == TViewStyle::vsIcon) {
            imageX = cell.Left + (cell.Width() - iw) / 2;
            imageY = cell.Top + IconMargin;
            label = Rect(cell.Left + IconMargin, imageY + ih + IconMargin, cell.Right - IconMargin, cell.Bottom - IconMargin);
            format |= DT_CENTER | DT_WORDBREAK;
            // The label's own extent: the highlight covers the text, not the whole cell.
            TRect measure = label;
            DrawText(canvas, caption, measure, format | DT_CALCRECT);
            const int width = std::min(measure.Width(), label.Width());
            label.Left += (label.Width() - width) / 2;
            label.Right = label.Left + width;
            label.Bottom = std::min(label.Bottom, label.Top + measure.Height());
        } else {
            imageX = cell.Left + IconMargin + (boxes ? CheckBoxRoom : 0);
            imageY = cell.Top + (cell.Height() - ih) / 2;
            label = Rect(imageX + iw + IconMargin, cell.Top, cell.Right - IconMargin, cell.Bottom);
            format |= DT_SINGLELINE | DT_VCENTER;
            TRect measure = label;
            DrawText(canvas, caption, measure, format | DT_CALCRECT);
            label.Right = std::min(label.Right, label.Left + measure.Width() + 4);
        }
        if (images) {
            int overlay = -1;
            const int image = ListViewIcons::RowImage(view, row, overlay);
            if (overlay >= 0)
                images->DrawOverlay(canvas, imageX, imageY, image, overlay + 1);
            else
                images->Draw(canvas, imageX, imageY, image);
        }
        if (highlight || textBack != view.Color()) {
            canvas.SetBrushColor(textBack);
            canvas.SetBrushStyle(TBrushStyle::bsSolid);
            canvas.FillRect(label);
        }
        canvas.Font().SetColor(textColor);
        canvas.SetBrushStyle(TBrushStyle::bsClear);
        TRect text = label;
        if (view.ViewStyle() != TViewStyle::vsIcon) text.Left += 2;
        DrawText(canvas, caption, text, format);
        if ((option.state & QStyle::State_HasFocus) && focused) canvas.DrawFocusRect(label);
        canvas.Data().Painter = nullptr;
    }
};

ListViewIcons::ListViewIcons(TListView* view, QWidget* table) : QListView(table), View(view) {
    auto* delegate = new ListViewIconDelegate(view);
    delegate->setParent(this);
    setItemDelegate(delegate);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setWrapping(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setSelectionRectVisible(true);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    hide();
}

void ListViewIcons::Detach() {
    View = nullptr;
    static_cast<ListViewIconDelegate*>(itemDelegate())->View = nullptr;
    setModel(nullptr);
}

QSize ListViewIcons::CellSize() const {
    if (!View) return {64, 16};
    TListView& view = *View;
    TImageList* images = StyleImages(view);
    const int iw = images ? images->Width() : 0, ih = images ? images->Height() : 0;
    const int text = TextHeight(view);
    if (view.ViewStyle() == TViewStyle::vsIcon)
        return {std::max(LargeCellMinWidth, iw + 8 * IconMargin), ih + 3 * IconMargin + 2 * text + IconMargin};
    // Beside a small icon the labels share one width: the widest, up to a limit.
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(view.Font());
    int widest = 0;
    const int limit = view.ViewStyle() == TViewStyle::vsList ? ListLabelMaxWidth : SmallLabelMaxWidth;
    const int rows = std::min(view.RowCount(), MeasuredRows);
    for (int r = 0; r < rows && widest < limit; ++r) widest = std::max(widest, probe.Canvas().TextWidth(view.CellText(r, 0)));
    widest = std::clamp(widest, 32, limit);
    const int box = (view.ExtendedStyle() & LVS_EX_CHECKBOXES) ? CheckBoxRoom : 0;
    return {box + iw + 3 * IconMargin + widest + 8, std::max({ih, text, CheckBoxSize}) + 2 * IconMargin};
}

void ListViewIcons::ApplyStyle() {
    if (!View) return;
    const TViewStyle style = View->ViewStyle();
    setViewMode(style == TViewStyle::vsIcon ? QListView::IconMode : QListView::ListMode);
    // Rows that wrap for the icon styles; columns, scrolled sideways, for the list.
    setFlow(style == TViewStyle::vsList ? QListView::TopToBottom : QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    setGridSize(CellSize());
    doItemsLayout();
    viewport()->update();
}

void ListViewIcons::doItemsLayout() {
    // The labels' widths change with the rows: the cells follow them.
    if (View && View->ViewStyle() != TViewStyle::vsReport) {
        const QSize cell = CellSize();
        if (gridSize() != cell) setGridSize(cell);
    }
    QListView::doItemsLayout();
}

void ListViewIcons::VisibleRange(int& from, int& to) const {
    from = to = -1;
    if (!View) return;
    const QRect area = viewport()->rect();
    const int count = View->RowCount();
    for (int r = 0; r < count; ++r) {
        const QModelIndex index = model()->index(r, 0);
        if (!visualRect(index).intersects(area)) continue;
        if (from < 0) from = r;
        to = r;
    }
}

QItemSelectionModel::SelectionFlags ListViewIcons::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    // Rows are selected whole, as the table selects them.
    QItemSelectionModel::SelectionFlags flags = QListView::selectionCommand(index, event);
    if (flags != QItemSelectionModel::NoUpdate) flags |= QItemSelectionModel::Rows;
    return flags;
}

QAbstractItemView* ListViewIcons::Shown(const TListView& view) {
    if (view.ViewStyle() == TViewStyle::vsReport) return view.FImpl->Table;
    return view.FImpl->Icons;
}

TRect ListViewIcons::CheckBoxIn(const TListView& view, const QRect& cell) {
    const int top = view.ViewStyle() == TViewStyle::vsIcon || view.ViewStyle() == TViewStyle::vsReport
                        ? (view.ViewStyle() == TViewStyle::vsIcon ? cell.top() + IconMargin
                                                                  : cell.top() + (cell.height() - CheckBoxSize) / 2)
                        : cell.top() + (cell.height() - CheckBoxSize) / 2;
    return Bounds(cell.left() + IconMargin, top, CheckBoxSize, CheckBoxSize);
}

bool ListViewIcons::PressOnCheckBox(TListView& view, int row, QPoint at) {
    if (!(view.ExtendedStyle() & LVS_EX_CHECKBOXES) || row < 0 || row >= view.RowCount()) return false;
    const TRect box = view.CheckBoxRect(row);
    if (at.x() < box.Left || at.x() >= box.Right || at.y() < box.Top || at.y() >= box.Bottom) return false;
    view.SetChecked(row, !view.Checked(row));
    Guarded([&] { view.CheckChanged(row); });
    return true;
}

bool ListViewIcons::SpaceTurnsCheckBox(TListView& view, QKeyEvent* event) {
    if (!(view.ExtendedStyle() & LVS_EX_CHECKBOXES) || event->key() != Qt::Key_Space ||
        event->modifiers() != Qt::NoModifier)
        return false;
    const int row = view.ItemFocused();
    if (row < 0) return false;
    view.SetChecked(row, !view.Checked(row));
    Guarded([&] { view.CheckChanged(row); });
    return true;
}

int ListViewIcons::RowImage(TListView& view, int row, int& overlay) {
    overlay = -1;
    if (view.OwnerData()) {
        view.CellText(row, 0);
        auto it = view.FImpl->Cache.find(row);
        return it != view.FImpl->Cache.end() ? it->second.Image : -1;
    }
    TListItem* item = view.Items().Item(row);
    if (!item) return -1;
    overlay = item->OverlayIndex();
    return view.StandardItemImage(item, row);
}

void ListViewIcons::BeginPaint(TListView& view, QWidget* viewport) {
    auto& impl = *view.FImpl;
    if (!impl.Background.isNull()) {
        QPainter p(viewport);
        if (view.FBackgroundTile)
            p.drawTiledPixmap(viewport->rect(), impl.Background);
        else {
            const int x = (viewport->width() - impl.Background.width()) * view.FBackgroundX / 100;
            const int y = (viewport->height() - impl.Background.height()) * view.FBackgroundY / 100;
            p.drawPixmap(x, y, impl.Background);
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
    impl.NotifyItems = (answer & CDRF_NOTIFYITEMDRAW) != 0;
    impl.DrawnRow = -1;
    if (view.OwnerData()) {
        // Every paint asks the owner afresh, after telling it which rows come.
        impl.Cache.clear();
        if (from >= 0) {
            TLVCacheHint hint{from, to};
            Guarded([&] { view.CacheHint(hint); });
        }
    }
}

void ListViewIcons::Pressed(TListView& view, QMouseEvent* event, int row) {
    auto& impl = *view.FImpl;
    impl.PressAt = event->position().toPoint();
    impl.PressButton = event->button();
    impl.PressRow = row;
    impl.DragStarted = false;
}

bool ListViewIcons::MarqueeRefused(TListView& view, QMouseEvent* event, int row) {
    if (event->button() != Qt::LeftButton || row >= 0 || !view.MultiSelect()) return false;
    bool allowed = true;
    Guarded([&] { allowed = view.MarqueeBegin(); });
    if (allowed) return false;
    view.ClearSelection();
    // The moves until the button goes up belong to no marquee.
    view.FImpl->PressRow = -1;
    view.FImpl->DragStarted = true;
    return true;
}

bool ListViewIcons::MovedForDrag(TListView& view, QMouseEvent* event) {
    auto& impl = *view.FImpl;
    if (impl.PressRow >= 0 && !impl.DragStarted && event->buttons() != Qt::NoButton &&
        (event->position().toPoint() - impl.PressAt).manhattanLength() >= QApplication::startDragDistance()) {
        impl.DragStarted = true;
        const int row = impl.PressRow;
        const TMouseButton button = impl.PressButton == Qt::RightButton ? TMouseButton::mbRight : TMouseButton::mbLeft;
        Guarded([&] { view.BeginDrag(row, button); });
        return true;
    }
    return impl.DragStarted;
}

void ListViewIcons::paintEvent(QPaintEvent* event) {
    if (!View) return;
    BeginPaint(*View, viewport());
    QListView::paintEvent(event);
}

void ListViewIcons::mousePressEvent(QMouseEvent* event) {
    if (!View) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton &&
        PressOnCheckBox(*View, index.isValid() ? index.row() : -1, event->position().toPoint()))
        return;
    if (MarqueeRefused(*View, event, index.isValid() ? index.row() : -1)) return;
    Pressed(*View, event, index.isValid() ? index.row() : -1);
    QListView::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::RightButton) Guarded([&] { View->RightClick(Point(at.x(), at.y())); });
}

void ListViewIcons::mouseReleaseEvent(QMouseEvent* event) {
    if (!View) return;
    View->FImpl->PressRow = -1;
    View->FImpl->DragStarted = false;
    QListView::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::RightButton) Guarded([&] { View->RightButtonUp(Point(at.x(), at.y())); });
}

void ListViewIcons::mouseMoveEvent(QMouseEvent* event) {
    if (View && MovedForDrag(*View, event)) return;
    QListView::mouseMoveEvent(event);
}

void ListViewIcons::contextMenuEvent(QContextMenuEvent* event) {
    if (!View) return;
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QPoint at = viewport()->mapFromGlobal(event->globalPos());
    Guarded([&] { View->ContextMenu(keyboard ? Point(-1, -1) : Point(at.x(), at.y()), keyboard); });
}

void ListViewIcons::keyPressEvent(QKeyEvent* event) {
    if (View && SpaceTurnsCheckBox(*View, event)) return;
    QListView::keyPressEvent(event);
}

void ListViewIcons::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QListView::closeEditor(editor, hint);
    if (View) Guarded([&] { View->EditingEnded(); });
}

// ---- TListView: check boxes ----

bool TListView::Checked(int index) const {
    auto it = FImpl->ExtraStates.find(index);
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
    const int column = FViewStyle == TViewStyle::vsReport ? FImpl->Table->horizontalHeader()->logicalIndex(0) : 0;
    QAbstractItemView* rows = ListViewIcons::Shown(*this);
    const QRect cell = rows->visualRect(rows->model()->index(index, std::max(column, 0)));
    if (!cell.isValid()) return {};
    return ListViewIcons::CheckBoxIn(*this, cell);
}

} // namespace mv
