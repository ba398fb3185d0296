/*
 * Draws and lays out a list view's rows in the large-icon, small-icon and list styles, through a
 * QListView whose delegate paints each cell from what a ListIconsHost answers. CellSize works out
 * one cell size for every item from the host's images, font and captions. ApplyStyle and
 * doItemsLayout give that size to the view as its grid, and the delegate's sizeHint returns the
 * same size. Paint, mouse, key, context-menu and editor-close events go to the host first, and the
 * base view acts only where the host does not take them. After Detach clears Host in both the view
 * and its delegate, no handler reaches the host and cells fall back to 64 by 16.
 */
#include "platform/ui/ListViewIcons.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/QtBridge.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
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

// Measures the item font's line height on a throwaway 1×1 bitmap, so it works without a paint in
// progress. "Wy" spans both a capital and a descender.
int TextHeight(const ListIconsHost& host) {
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(host.ItemFont());
    return probe.Canvas().TextHeight("Wy");
}

} // namespace

// Example: for a 40-pixel-high cell at top 100, the 13-pixel box sits at 100 + (40 − 13) / 2 = 113
// when centred, or at 102 with atTop. Its left edge is the cell's left plus the margin in both
// cases.
TRect CheckBoxIn(const QRect& cell, bool atTop) {
    const int top = atTop ? cell.top() + IconMargin : cell.top() + (cell.height() - CheckBoxSize) / 2;
    return Bounds(cell.left() + IconMargin, top, CheckBoxSize, CheckBoxSize);
}

// The caption editor takes its view's palette, whose highlight is clear (see the
// list view's table): its selected text gets the highlight back.
QWidget* CaptionEditorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (editor) {
        // Only the two highlight roles are changed; the rest of the editor's palette stays as it
        // was given.
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Highlight, ToQColor(clHighlight));
        palette.setColor(QPalette::HighlightedText, ToQColor(clHighlightText));
        editor->setPalette(palette);
    }
    return editor;
}

// Draws one item in the icon styles: its image, then its label under it (large icons,
// up to two lines) or beside it, on the highlight when selected.
class ListViewIconDelegate : public CaptionEditorDelegate {
public:
    // Host becomes null on Detach. Icons is the view that installs this delegate, and it supplies
    // the focus state and the cell size.
    ListViewIconDelegate(ListIconsHost* host, ListViewIcons* icons) : Host(host), Icons(icons) {}
    ListIconsHost* Host;
    ListViewIcons* Icons;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Returns the same size CellSize gives the grid, so uniform item sizes and the grid agree.
        // 64×16 is used only once detached.
        return Host ? Icons->CellSize() : QSize(64, 16);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        if (!Host) return;
        // Over the label: under a large icon, beside a small one.
        QRect r = option.rect;
        TImageList* images = Host->StyleImages();
        // These offsets match paint: a large label starts below the margin, the image and another
        // margin; a small one starts after the margin, the check-box room, the image and another
        // margin.
        if (Host->Layout() == IconLayout::LargeIcons)
            r.setTop(r.top() + (images ? images->Height() : 0) + 2 * IconMargin);
        else
            r.setLeft(r.left() + (images ? images->Width() : 0) + 2 * IconMargin +
                      (Host->HasCheckBoxes() ? CheckBoxRoom : 0));
        editor->setGeometry(r);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!Host) return;
        ListIconsHost& host = *Host;
        const int row = index.row();
        TCanvas& canvas = host.ItemCanvas();
        // The host's shared canvas draws through this call's painter only while it runs. Both
        // later returns set the painter back to null.
        canvas.Data().Painter = painter;
        canvas.Font().Assign(host.ItemFont());
        const QRect q = option.rect;
        // TRect takes exclusive right and bottom edges, while QRect's right() and bottom() are the
        // last pixels inside, hence the +1.
        const TRect cell = Rect(q.left(), q.top(), q.right() + 1, q.bottom() + 1);
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const bool focused = Icons->hasFocus();
        // A selected item shows the highlight while the view has focus. Unfocused, it shows the
        // button-face colours unless the host hides the selection.
        const bool highlight = selected && (focused || !host.HidesSelection());
        TColor textColor = highlight ? (focused ? clHighlightText : clBtnText) : clWindowText;
        TColor textBack = highlight ? (focused ? clHighlight : clBtnFace) : host.BackColor();
        // With per-item notifications on, the host may change the font and colours or skip the
        // item. CDRF_SKIPDEFAULT leaves the whole cell to the host, check box and image included.
        if (host.NotifiesItems()) {
            TCustomDrawInfo info;
            info.DrawStage = CDDS_ITEMPREPAINT;
            info.Canvas = &canvas;
            info.Rect = cell;
            info.ItemSpec = row;
            // The focus bit is set only for a selected item while the view has focus.
            info.ItemState = (selected ? CDIS_SELECTED : 0) | (selected && focused ? CDIS_FOCUS : 0);
            info.CurrentFont.Assign(host.ItemFont());
            info.TextColor = textColor;
            info.TextBkColor = textBack;
            const uint32_t answer = host.ItemPrePaint(info);
            if (answer & CDRF_SKIPDEFAULT) {
                canvas.Data().Painter = nullptr;
                return;
            }
            canvas.Font().Assign(info.CurrentFont);
            textColor = info.TextColor;
            textBack = info.TextBkColor;
        }
        const std::string caption = host.Caption(row);
        TImageList* images = host.StyleImages();
        const int iw = images ? images->Width() : 0, ih = images ? images->Height() : 0;
        TRect label;
        uint32_t format = DT_NOPREFIX | DT_END_ELLIPSIS;
        int imageX = 0, imageY = 0;
        const bool boxes = host.HasCheckBoxes();
        const bool large = host.Layout() == IconLayout::LargeIcons;
        // The check box is drawn before the image and label, at the top in large icons or centred
        // beside a small one.
        if (boxes) {
            TRect box = CheckBoxIn(q, large);
            DrawFrameControl(canvas, box, DFC_BUTTON,
                             DFCS_BUTTONCHECK | (host.Checked(row) ? DFCS_CHECKED : 0));
        }
        // Example: a 32-pixel image in an 80-wide cell sits at left + 24. A caption measured 50
        // wide in the 76-wide label area moves right by 13, so the highlight hugs the text.
        if (large) {
            imageX = cell.Left + (cell.Width() - iw) / 2;
            imageY = cell.Top + IconMargin;
            label = Rect(cell.Left + IconMargin, imageY + ih + IconMargin, cell.Right - IconMargin, cell.Bottom - IconMargin);
            format |= DT_CENTER | DT_WORDBREAK;
            // The label's own extent: the highlight covers the text, not the whole cell.
            TRect measure = label;
            // DT_CALCRECT measures with the same centring and word breaks without drawing. The
            // measured height caps Bottom; the label area holds up to two lines, since CellSize
            // leaves room for two text heights.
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
            // The label ends 4 pixels past the text, room for the 2-pixel indent added before
            // drawing, or at the cell's right edge less the margin when the text is wider. The
            // ellipsis format cuts the text there.
            label.Right = std::min(label.Right, label.Left + measure.Width() + 4);
        }
        if (images) {
            int overlay = -1;
            // The host numbers overlays from 0, with −1 for none; DrawOverlay is given that number
            // plus one.
            const int image = host.RowImage(row, overlay);
            if (overlay >= 0)
                images->DrawOverlay(canvas, imageX, imageY, image, overlay + 1);
            else
                images->Draw(canvas, imageX, imageY, image);
        }
        // The label is filled when highlighted, or when custom draw chose a background other than
        // the view's own; otherwise the view's background shows through.
        if (highlight || textBack != host.BackColor()) {
            canvas.SetBrushColor(textBack);
            canvas.SetBrushStyle(TBrushStyle::bsSolid);
            canvas.FillRect(label);
        }
        canvas.Font().SetColor(textColor);
        canvas.SetBrushStyle(TBrushStyle::bsClear);
        TRect text = label;
        if (!large) text.Left += 2;
        DrawText(canvas, caption, text, format);
        // The focus rectangle goes only around the current item's label, and only while the view
        // itself has focus.
        if ((option.state & QStyle::State_HasFocus) && focused) canvas.DrawFocusRect(label);
        canvas.Data().Painter = nullptr;
    }
};

// Static movement, uniform sizes and wrapping make a fixed grid of equal cells. NoEditTriggers
// means clicks and keys never open the caption editor by themselves. The delegate is parented to
// the view, so it goes with it, and the view starts hidden.
ListViewIcons::ListViewIcons(ListIconsHost* host, QWidget* parent) : QListView(parent), Host(host) {
    auto* delegate = new ListViewIconDelegate(host, this);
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

// Clears both Host pointers, the view's and its delegate's, and drops the model so no rows are
// asked for afterwards. The cast holds because the constructor installed a ListViewIconDelegate.
void ListViewIcons::Detach() {
    Host = nullptr;
    static_cast<ListViewIconDelegate*>(itemDelegate())->Host = nullptr;
    setModel(nullptr);
}

// Example: large icons with 32-pixel images and a 16-pixel text height give a width of max(76, 32
// + 16) = 76 and a height of 32 + 6 + 32 + 2 = 72.
QSize ListViewIcons::CellSize() const {
    if (!Host) return {64, 16};
    ListIconsHost& host = *Host;
    TImageList* images = host.StyleImages();
    const int iw = images ? images->Width() : 0, ih = images ? images->Height() : 0;
    const int text = TextHeight(host);
    if (host.Layout() == IconLayout::LargeIcons)
        return {std::max(LargeCellMinWidth, iw + 8 * IconMargin), ih + 3 * IconMargin + 2 * text + IconMargin};
    // Beside a small icon the labels share one width: the widest, up to a limit.
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(host.ItemFont());
    int widest = 0;
    const int limit = host.Layout() == IconLayout::List ? ListLabelMaxWidth : SmallLabelMaxWidth;
    // Measures at most the first 2000 captions, and stops as soon as one reaches the limit, since
    // anything wider is clamped anyway.
    const int rows = std::min(host.Rows(), MeasuredRows);
    for (int r = 0; r < rows && widest < limit; ++r) widest = std::max(widest, probe.Canvas().TextWidth(host.Caption(r)));
    // The floor of 32 keeps a usable cell when the list is empty or every caption is short.
    widest = std::clamp(widest, 32, limit);
    const int box = host.HasCheckBoxes() ? CheckBoxRoom : 0;
    // Example: small icons, 16-pixel images, no boxes, widest caption 100 and text height 16 give
    // a width of 16 + 6 + 100 + 8 = 130 and a height of max(16, 16, 13) + 4 = 20.
    return {box + iw + 3 * IconMargin + widest + 8, std::max({ih, text, CheckBoxSize}) + 2 * IconMargin};
}

// Only large icons use IconMode. Small icons and list both use ListMode and differ only in flow.
void ListViewIcons::ApplyStyle() {
    if (!Host) return;
    const IconLayout layout = Host->Layout();
    setViewMode(layout == IconLayout::LargeIcons ? QListView::IconMode : QListView::ListMode);
    // Rows that wrap for the icon layouts; columns, scrolled sideways, for the list.
    setFlow(layout == IconLayout::List ? QListView::TopToBottom : QListView::LeftToRight);
    // Set again after the mode change, so every style keeps a static, wrapping, resizing grid with
    // no spacing between cells.
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    setGridSize(CellSize());
    doItemsLayout();
    viewport()->update();
}

// The grid is reset only when the size differs, and is left alone in the Hidden layout, before the
// base lays the items out.
void ListViewIcons::doItemsLayout() {
    // The labels' widths change with the rows: the cells follow them.
    if (Host && Host->Layout() != IconLayout::Hidden) {
        const QSize cell = CellSize();
        if (gridSize() != cell) setGridSize(cell);
    }
    QListView::doItemsLayout();
}

// Walks every row and keeps the first and the last whose rectangle meets the viewport, so the cost
// grows with the row count. With no host or no visible row, both stay −1.
void ListViewIcons::VisibleRange(int& from, int& to) const {
    from = to = -1;
    if (!Host) return;
    const QRect area = viewport()->rect();
    const int count = Host->Rows();
    for (int r = 0; r < count; ++r) {
        const QModelIndex index = model()->index(r, 0);
        if (!visualRect(index).intersects(area)) continue;
        if (from < 0) from = r;
        to = r;
    }
}

// Any selection change from a press, a key or the marquee is widened to whole rows. NoUpdate is
// left as it is, so a press that selects nothing still changes nothing.
QItemSelectionModel::SelectionFlags ListViewIcons::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    // Rows are selected whole, as the table selects them.
    QItemSelectionModel::SelectionFlags flags = QListView::selectionCommand(index, event);
    if (flags != QItemSelectionModel::NoUpdate) flags |= QItemSelectionModel::Rows;
    return flags;
}

// BeginPaint runs before the base paints the items, because the delegate's NotifiesItems reflects
// the paint's first answer that BeginPaint obtains. Once detached, nothing is painted.
void ListViewIcons::paintEvent(QPaintEvent* event) {
    if (!Host) return;
    Host->BeginPaint(viewport());
    QListView::paintEvent(event);
}

// A press on empty space passes row −1. The right-click notice comes after the base has updated
// the selection and the current item.
void ListViewIcons::mousePressEvent(QMouseEvent* event) {
    if (!Host) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (Host->PressTaken(event, index.isValid() ? index.row() : -1)) return;
    QListView::mousePressEvent(event);
    if (event->button() == Qt::RightButton) Host->RightClick(event->position().toPoint());
}

// Released is told before the base handles the release; RightButtonUp is told after it.
void ListViewIcons::mouseReleaseEvent(QMouseEvent* event) {
    if (!Host) return;
    Host->Released();
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) Host->RightButtonUp(event->position().toPoint());
}

// Once detached, moves still go to the base view.
void ListViewIcons::mouseMoveEvent(QMouseEvent* event) {
    if (Host && Host->MovedForDrag(event)) return;
    QListView::mouseMoveEvent(event);
}

// The global position is mapped into the viewport, the rows' area the host works in. The event is
// not passed to the base.
void ListViewIcons::contextMenuEvent(QContextMenuEvent* event) {
    if (!Host) return;
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    Host->ContextMenu(viewport()->mapFromGlobal(event->globalPos()), keyboard);
}

void ListViewIcons::keyPressEvent(QKeyEvent* event) {
    if (Host && Host->KeyTaken(event)) return;
    QListView::keyPressEvent(event);
}

// The row is read before the base closes the editor, so the host hears of the row that was being
// edited. The RevertModelCache hint, which Esc gives, is reported as cancelled.
void ListViewIcons::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const int row = currentIndex().row();
    QListView::closeEditor(editor, hint);
    if (Host) Host->EditingEnded(row, hint == QAbstractItemDelegate::RevertModelCache);
}

} // namespace mv
