/*
 * Shows a tree of TTreeNode objects in a Qt tree widget. A model adapter hands each node to Qt as
 * its index's internal pointer. A widget subclass turns Qt's events into the control's
 * notifications, and a delegate paints each row through a TCanvas bound to Qt's painter. Node and
 * node-list operations bracket every structural change with the model's insert, remove and layout
 * signals. Alongside, the control counts the widths of the rows Qt can show, so the column can
 * size to the widest without measuring every row again.
 */
#include "platform/ui/TreeView.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/QtBridge.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QWheelEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>
#include <map>
#include <optional>

namespace mv {

// ---- The Qt objects behind the control ----

class TreeViewModel : public QAbstractItemModel {
public:
    // The control clears View in its destructor. Every override checks it, so late calls from Qt
    // answer empty.
    explicit TreeViewModel(TTreeView* view) : View(view) {}
    TTreeView* View;

    static TTreeNode* NodeOf(const QModelIndex& index) {
        return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
    }
    // The row comes from Index(), a linear search of the node's siblings. A null node gives the
    // invalid index that stands for the root.
    QModelIndex IndexOf(const TTreeNode* node) const {
        if (!node) return {};
        return createIndex(node->Index(), 0, const_cast<TTreeNode*>(node));
    }
    // An invalid parent means the top-level list. The static empty vector keeps the returned
    // reference valid once View is gone.
    const std::vector<std::unique_ptr<TTreeNode>>& ChildrenOf(const QModelIndex& parent) const {
        static const std::vector<std::unique_ptr<TTreeNode>> none;
        TTreeNode* node = NodeOf(parent);
        if (!View) return none;
        return node ? node->FChildren : View->FItems.FTop;
    }
    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        if (!View || column != 0 || row < 0) return {};
        const auto& children = ChildrenOf(parent);
        if (row >= static_cast<int>(children.size())) return {};
        return createIndex(row, 0, children[static_cast<size_t>(row)].get());
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!View) return {};
        TTreeNode* node = NodeOf(child);
        return node ? IndexOf(node->Parent()) : QModelIndex();
    }
    int rowCount(const QModelIndex& parent) const override {
        if (!View || parent.column() > 0) return 0;
        return static_cast<int>(ChildrenOf(parent).size());
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    // A node answers through its own HasChildren(), not by counting its children. The root has
    // children when the top-level list is not empty.
    bool hasChildren(const QModelIndex& parent) const override {
        if (!View) return false;
        TTreeNode* node = NodeOf(parent);
        return node ? node->HasChildren() : !View->FItems.FTop.empty();
    }
    // Lets Qt load children lazily. Only a node flagged as having children but holding none yet
    // can fetch, and not while a fetch or Expand is running.
    bool canFetchMore(const QModelIndex& parent) const override {
        if (!View) return false;
        TTreeNode* node = NodeOf(parent);
        return node && node->FHasChildren && node->FChildren.empty() && !Fetching;
    }
    void fetchMore(const QModelIndex& parent) override {
        TTreeNode* node = NodeOf(parent);
        if (!View || !node || Fetching) return;
        Fetching = true;
        // The flag blocks re-entry while CanExpand's handler adds children. The handler's veto is
        // not used here.
        Guarded([&] { View->CanExpand(node); });
        Fetching = false;
    }
    // Items are editable, but with edit triggers off an editor opens only through EditText.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        TTreeNode* node = NodeOf(index);
        if (!View || !node) return {};
        // Only the caption is served; images are drawn by the delegate.
        if (role == Qt::DisplayRole || role == Qt::EditRole) return ToQ(node->Text());
        return {};
    }
    // The editor's commit arrives here. OnEdited runs and the node takes the text, which also
    // repaints its row.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        TTreeNode* node = NodeOf(index);
        if (!View || !node || role != Qt::EditRole) return false;
        Guarded([&] { View->Edit(node, FromQ(value.toString())); });
        return true;
    }
    // One changed cell makes Qt repaint that node's row.
    void Changed(TTreeNode* node) {
        const QModelIndex i = IndexOf(node);
        emit dataChanged(i, i);
    }
    bool Fetching = false;
    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginRemoveRows;
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::changePersistentIndex;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endRemoveRows;
    using QAbstractItemModel::endResetModel;
    using QAbstractItemModel::persistentIndexList;
};

// State of the control's Qt side, shared by the widget, the delegate and the node code.
struct TTreeView::Impl {
    class TreeViewWidget* Tree = nullptr;
    TreeViewModel* Model = nullptr;
    // The delegate binds Qt's painter to this canvas only while it paints a row.
    TCanvas PaintCanvas;
    bool NotifyItems = false; // the pre-paint answer asked for item notifications
    bool RightShown = false;
    QPoint PressAt;
    Qt::MouseButton PressButton = Qt::NoButton;
    // Cleared on release and when the node is deleted, so a drag never starts from a freed node.
    TTreeNode* PressNode = nullptr;
    bool DragStarted = false;
    bool Selecting = false;
    // How many shown rows have each width, the widest last; and the font's metrics,
    // measured once per font.
    std::map<int, int> RowWidths;
    std::optional<QFontMetrics> Metrics;
};

class TreeViewWidget : public QTreeView {
public:
    explicit TreeViewWidget(TTreeView* view) : View(view) {}
    TTreeView* View;
    bool Editing() const { return state() == QAbstractItemView::EditingState; }

protected:
    // A node selected before the tree had its size was scrolled to against a
    // viewport of the wrong height; until the user scrolls, the selection is
    // brought into view again when the tree is shown or resized.
    bool RevealSelection = true;
    // RevealSelection is set false on the first wheel turn, key press or mouse press, and nothing
    // here sets it back.
    void RevealCurrent() {
        if (RevealSelection && currentIndex().isValid()) scrollTo(currentIndex());
    }
    void showEvent(QShowEvent* event) override {
        QTreeView::showEvent(event);
        RevealCurrent();
    }
    void resizeEvent(QResizeEvent* event) override {
        QTreeView::resizeEvent(event);
        RevealCurrent();
    }
    void wheelEvent(QWheelEvent* event) override {
        RevealSelection = false;
        QTreeView::wheelEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        RevealSelection = false;
        QTreeView::keyPressEvent(event);
    }
    // Asks CustomDraw once per paint at the pre-paint stage. An answer with CDRF_NOTIFYITEMDRAW
    // makes the delegate consult it again for each row.
    void paintEvent(QPaintEvent* event) override {
        if (!View) return;
        auto& impl = *View->FImpl;
        TCustomDrawInfo info;
        info.DrawStage = CDDS_PREPAINT;
        info.CurrentFont.Assign(View->Font());
        info.TextColor = View->Font().Color();
        info.TextBkColor = View->Color();
        info.Rect = Rect(0, 0, viewport()->width(), viewport()->height());
        uint32_t answer = CDRF_DODEFAULT;
        Guarded([&] { answer = View->CustomDraw(info); });
        impl.NotifyItems = (answer & CDRF_NOTIFYITEMDRAW) != 0;
        QTreeView::paintEvent(event);
    }
    // The press is recorded so a later move can start a drag. NodeClick runs before the base class
    // moves the current row.
    void mousePressEvent(QMouseEvent* event) override {
        RevealSelection = false;
        if (!View) return;
        auto& impl = *View->FImpl;
        const QPoint at = event->position().toPoint();
        impl.PressAt = at;
        impl.PressButton = event->button();
        impl.PressNode = View->GetNodeAt(at.x(), at.y());
        impl.DragStarted = false;
        if (event->button() == Qt::LeftButton) Guarded([&] { View->NodeClick(Point(at.x(), at.y())); });
        if (event->button() == Qt::RightButton) {
            // A right click does not move the selection; it shows the node's menu.
            Guarded([&] { View->RightClick(Point(at.x(), at.y())); });
            // Returning skips the base class, so a right press leaves the current row where it
            // was.
            return;
        }
        QTreeView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!View) return;
        auto& impl = *View->FImpl;
        // A drag starts once a button held since a press on a node has moved the drag distance,
        // counted as x plus y. If that distance is 10, moving 6 right and 4 down starts it.
        if (impl.PressNode && !impl.DragStarted && event->buttons() != Qt::NoButton &&
            (event->position().toPoint() - impl.PressAt).manhattanLength() >= QApplication::startDragDistance()) {
            impl.DragStarted = true;
            TTreeNode* node = impl.PressNode;
            const TMouseButton button =
                impl.PressButton == Qt::RightButton ? TMouseButton::mbRight : TMouseButton::mbLeft;
            Guarded([&] { View->BeginDrag(node, button); });
            return;
        }
        // After a drag starts, moves skip the base class, so it does no selection of its own.
        if (impl.DragStarted) return;
        QTreeView::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!View) return;
        auto& impl = *View->FImpl;
        impl.PressNode = nullptr;
        if (event->button() == Qt::RightButton) {
            const QPoint at = event->position().toPoint();
            Guarded([&] { View->RightButtonUp(Point(at.x(), at.y())); });
            return;
        }
        QTreeView::mouseReleaseEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (!View) return;
        const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
        const QPoint at = viewport()->mapFromGlobal(event->globalPos());
        // A menu asked for from the keyboard gets (-1, -1) rather than a position.
        Guarded([&] { View->ContextMenu(keyboard ? Point(-1, -1) : Point(at.x(), at.y()), keyboard); });
    }
    // With NoSelection mode the current index is the selection. SelectionMoved ignores a repeat of
    // the same node.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QTreeView::currentChanged(current, previous);
        if (View) View->SelectionMoved(TreeViewModel::NodeOf(current));
    }
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        QTreeView::closeEditor(editor, hint);
        if (View) Guarded([&] { View->EditingEnded(); });
    }
    // The column sizes itself to its contents: the widest shown row, kept by the
    // control, instead of measuring the rows again after every change.
    int sizeHintForColumn(int column) const override {
        // WidestRow is -1 when no row is counted, and Qt then measures the rows itself.
        const int widest = View && column == 0 ? View->WidestRow() : -1;
        return widest >= 0 ? widest : QTreeView::sizeHintForColumn(column);
    }
};

// Draws a node: its image (the selected one when selected) with its overlay, and the
// caption, after asking the control when it wanted item notifications.
class TreeViewDelegate : public QStyledItemDelegate {
public:
    explicit TreeViewDelegate(TTreeView* view) : View(view) {}
    TTreeView* View;

    // The painter is bound to the shared canvas for this call only and cleared before each return.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        TTreeNode* node = TreeViewModel::NodeOf(index);
        if (!View || !node) return;
        auto& impl = *View->FImpl;
        TCanvas& canvas = impl.PaintCanvas;
        canvas.Data().Painter = painter;
        const QRect q = option.rect;
        // QRect's right and bottom are inclusive, so +1 gives TRect's exclusive edges. A rect from
        // x 0 to 99 becomes Left 0, Right 100.
        const TRect row = Rect(q.left(), q.top(), q.right() + 1, q.bottom() + 1);
        const bool selected = node == View->Selected();
        const bool focused = impl.Tree->hasFocus();
        TCustomDrawInfo info;
        info.DrawStage = CDDS_ITEMPREPAINT;
        info.Canvas = &canvas;
        info.Rect = row;
        info.ItemSpec = reinterpret_cast<intptr_t>(node);
        info.ItemState = (selected ? CDIS_SELECTED : 0) | (selected && focused ? CDIS_FOCUS : 0);
        info.CurrentFont.Assign(View->Font());
        // A selected row is highlighted while focused, or with HideSelection off; a drop target
        // always is. Unfocused with HideSelection off, it gets button-face colours instead of
        // highlight colours.
        const bool highlight = (selected && (focused || !View->HideSelection())) || node->DropTarget();
        info.TextColor = highlight ? (focused || node->DropTarget() ? clHighlightText : clBtnText) : clWindowText;
        info.TextBkColor = highlight ? (focused || node->DropTarget() ? clHighlight : clBtnFace) : View->Color();
        if (impl.NotifyItems) {
            uint32_t answer = CDRF_DODEFAULT;
            Guarded([&] { answer = View->CustomDraw(info); });
            // The handler drew the row itself; the painter is released and nothing else is drawn.
            if (answer & CDRF_SKIPDEFAULT) {
                canvas.Data().Painter = nullptr;
                return;
            }
        }
        // Font and colours come from info, so an item handler's changes to them take effect.
        canvas.Font().Assign(info.CurrentFont);
        int x = row.Left;
        if (TImageList* images = View->Images()) {
            // The image-index handlers run just before drawing, so they can set the node's index
            // for this paint.
            if (selected) Guarded([&] { View->GetSelectedIndex(node); });
            else Guarded([&] { View->GetImageIndex(node); });
            const int image = selected ? node->SelectedIndex() : node->ImageIndex();
            // Centres the image: a 20-pixel row and 16-pixel images give y = top + 2.
            const int y = row.Top + (row.Height() - images->Height()) / 2;
            if (node->OverlayIndex() >= 0)
                images->DrawOverlay(canvas, x + 1, y, image, node->OverlayIndex() + 1, !node->Cut());
            else
                images->Draw(canvas, x + 1, y, image, !node->Cut());
            // The 3-pixel gap after the image matches RowWidth, DisplayRect and the editor's
            // placement, keeping them in step.
            x += images->Width() + 3;
        }
        // The caption box is the text's width plus 4; the text starts 2 pixels in.
        TRect text = Rect(x, row.Top, x + canvas.TextWidth(node->Text()) + 4, row.Bottom);
        if (highlight) {
            canvas.SetBrushStyle(TBrushStyle::bsSolid);
            canvas.SetBrushColor(info.TextBkColor);
            canvas.FillRect(text);
        }
        canvas.SetBrushStyle(TBrushStyle::bsClear);
        // A cut node's caption is grey unless highlighted.
        canvas.Font().SetColor(node->Cut() && !highlight ? clGrayText : info.TextColor);
        TRect inner = text;
        inner.Left += 2;
        DrawText(canvas, node->Text(), inner, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
        if (selected && focused) canvas.DrawFocusRect(text);
        canvas.Data().Painter = nullptr;
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Rows are at least 2 pixels taller than the images.
        const int images = View && View->Images() ? View->Images()->Height() + 2 : 0;
        size.setHeight(std::max(size.height(), images));
        TTreeNode* node = TreeViewModel::NodeOf(index);
        if (node && View) size.setWidth(View->RowWidth(node, 0));
        return size;
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        QRect r = option.rect;
        // The editor starts after the image, covering only the caption.
        if (View && View->Images()) r.setLeft(r.left() + View->Images()->Width() + 3);
        editor->setGeometry(r);
    }
};

// ---- TTreeNode ----

TTreeNode::~TTreeNode() = default;

// A shown row's counted width is replaced. AddRowWidth ignores rows already marked shown, so the
// old entry must be removed first.
void TTreeNode::SetText(const std::string& value) {
    FText = value;
    if (FShown) {
        FView->RemoveRowWidth(this);
        FView->AddRowWidth(this, Level());
    }
    FView->NodeChanged(this);
}

// Each of these setters repaints the node's row through NodeChanged.
void TTreeNode::SetImageIndex(int value) {
    FImageIndex = value;
    FView->NodeChanged(this);
}

void TTreeNode::SetSelectedIndex(int value) {
    FSelectedIndex = value;
    FView->NodeChanged(this);
}

void TTreeNode::SetOverlayIndex(int value) {
    FOverlayIndex = value;
    FView->NodeChanged(this);
}

void TTreeNode::SetCut(bool value) {
    FCut = value;
    FView->NodeChanged(this);
}

void TTreeNode::SetHasChildren(bool value) {
    if (FHasChildren == value) return;
    FHasChildren = value;
    FView->NodeChanged(this);
    // Qt asks once whether a row has children; tell it again (once per update).
    if (!value && FChildren.empty() && FExpanded) Collapse(false);
    // Inside BeginUpdate the layout change is deferred, and EndUpdate emits it once for all such
    // nodes.
    if (FView->FItems.FUpdateCount > 0) {
        FView->FItems.FLayoutPending = true;
        return;
    }
    FView->FImpl->Tree->viewport()->update();
    // layoutChanged makes Qt ask hasChildren again, so the expand button appears or goes.
    emit FView->FImpl->Model->layoutChanged();
}

// Linear search among the siblings; -1 when the node is not in its list.
int TTreeNode::Index() const {
    const auto& siblings = FParent ? FParent->FChildren : FView->FItems.FTop;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    return -1;
}

int TTreeNode::Level() const {
    int level = 0;
    for (TTreeNode* p = FParent; p; p = p->FParent) ++level;
    return level;
}

// Position in a pre-order walk over every node, open or not. Under top-level A (children A1, A2)
// and B, B has index 3.
int TTreeNode::AbsoluteIndex() const {
    int index = 0;
    for (TTreeNode* n = FView->FItems.GetFirstNode(); n; n = n->GetNext(), ++index)
        if (n == this) return index;
    return -1;
}

TTreeNode* TTreeNode::GetNextSibling() const {
    const auto& siblings = FParent ? FParent->FChildren : FView->FItems.FTop;
    const int i = Index();
    return i >= 0 && i + 1 < static_cast<int>(siblings.size()) ? siblings[static_cast<size_t>(i) + 1].get() : nullptr;
}

// Pre-order: the first child, else the next sibling of this node or of its nearest ancestor that
// has one. After A2 comes B.
TTreeNode* TTreeNode::GetNext() const {
    if (!FChildren.empty()) return FChildren.front().get();
    for (const TTreeNode* n = this; n; n = n->FParent)
        if (TTreeNode* sibling = n->GetNextSibling()) return sibling;
    return nullptr;
}

bool TTreeNode::HasAsParent(const TTreeNode* node) const {
    for (TTreeNode* p = FParent; p; p = p->FParent)
        if (p == node) return true;
    return false;
}

void TTreeNode::Expand(bool recurse) {
    auto& impl = *FView->FImpl;
    if (!FExpanded) {
        bool allowed = true;
        // Fetching stops Qt's fetchMore from calling CanExpand a second time while the handler
        // adds children.
        impl.Model->Fetching = true;
        allowed = FView->CanExpand(this);
        impl.Model->Fetching = false;
        // The node opens only if allowed and it has children, counting those the handler just
        // added. Setting FExpanded first makes the expanded signal's handler skip a second
        // Expanded notification.
        if (allowed && !FChildren.empty()) {
            FExpanded = true;
            impl.Tree->expand(impl.Model->IndexOf(this));
            FView->Expanded(this);
        }
    }
    // Recursion reaches the children even when this node stayed closed.
    if (recurse)
        for (size_t i = 0; i < FChildren.size(); ++i) FChildren[i]->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
    auto& impl = *FView->FImpl;
    if (FExpanded) {
        FExpanded = false;
        // The collapsed signal also hides the children's rows from the width count.
        impl.Tree->collapse(impl.Model->IndexOf(this));
    }
    if (recurse)
        for (auto& child : FChildren) child->Collapse(true);
}

bool TTreeNode::Selected() const {
    return FView->Selected() == this;
}

bool TTreeNode::DropTarget() const {
    return FView->FDropTarget == this;
}

// Only one drop target exists at a time; the previous one is repainted when it loses that.
void TTreeNode::SetDropTarget(bool value) {
    TTreeNode* old = FView->FDropTarget;
    if (value) FView->FDropTarget = this;
    else if (old == this) FView->FDropTarget = nullptr;
    if (old && old != FView->FDropTarget) FView->NodeChanged(old);
    FView->NodeChanged(this);
}

void TTreeNode::MakeVisible() {
    auto& impl = *FView->FImpl;
    // Each closed ancestor is opened and can be vetoed by CanExpand; the scroll happens
    // regardless.
    for (TTreeNode* p = FParent; p; p = p->FParent)
        if (!p->FExpanded) p->Expand(false);
    impl.Tree->scrollTo(impl.Model->IndexOf(this));
}

bool TTreeNode::EditText() {
    auto& impl = *FView->FImpl;
    if (FView->ReadOnly() || !FView->CanEdit(this)) return false;
    const QModelIndex index = impl.Model->IndexOf(this);
    impl.Tree->scrollTo(index);
    impl.Tree->edit(index);
    // Reports whether an editor actually opened. Read-only mode or an OnEditing veto return false
    // without one.
    return FView->IsEditing();
}

void TTreeNode::Delete() {
    FView->DeleteNode(this);
}

void TTreeNode::DeleteChildren() {
    while (!FChildren.empty()) FChildren.back()->Delete();
    FExpanded = false;
}

void TTreeNode::CustomSort(const std::function<int(TTreeNode*, TTreeNode*)>& compare) {
    if (FChildren.size() < 2) return;
    auto& impl = *FView->FImpl;
    const QModelIndex parent = impl.Model->IndexOf(this);
    emit impl.Model->layoutAboutToBeChanged({QPersistentModelIndex(parent)});
    // The sort is stable, so children that compare equal keep their order.
    std::stable_sort(FChildren.begin(), FChildren.end(),
                     [&](const std::unique_ptr<TTreeNode>& a, const std::unique_ptr<TTreeNode>& b) {
                         return compare(a.get(), b.get()) < 0;
                     });
    // Persistent indexes of the moved children are pointed at their new rows, so Qt's current row
    // and open state follow the nodes.
    const QModelIndexList persistent = impl.Model->persistentIndexList();
    for (const QModelIndex& old : persistent) {
        TTreeNode* node = TreeViewModel::NodeOf(old);
        if (node && node->FParent == this) impl.Model->changePersistentIndex(old, impl.Model->IndexOf(node));
    }
    emit impl.Model->layoutChanged({QPersistentModelIndex(parent)});
}

TRect TTreeNode::DisplayRect(bool textOnly) const {
    auto& impl = *FView->FImpl;
    const QRect r = impl.Tree->visualRect(impl.Model->IndexOf(this));
    // A row Qt does not lay out, such as one under a closed parent, gives an empty rect.
    if (!r.isValid()) return {};
    TRect rect = Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    if (textOnly) {
        if (FView->Images()) rect.Left += FView->Images()->Width() + 3;
        // This measures with a fresh QFontMetrics rather than the cached one.
        const QFontMetrics metrics(ToQFont(FView->Font()));
        rect.Right = rect.Left + metrics.horizontalAdvance(ToQ(FText)) + 4;
    }
    return rect;
}

// ---- TTreeNodes ----

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text) {
    auto& children = ChildrenOf(parent);
    auto& impl = *FView->FImpl;
    const int row = static_cast<int>(children.size());
    // Qt must hear of the row before and after the push, at the end of the list. The text is set
    // before endInsertRows so Qt's first read sees it.
    impl.Model->beginInsertRows(impl.Model->IndexOf(parent), row, row);
    children.push_back(std::unique_ptr<TTreeNode>(new TTreeNode(FView, parent)));
    children.back()->FText = text;
    impl.Model->endInsertRows();
    // Counted in the column width only if the new row can show.
    FView->RowAdded(children.back().get());
    return children.back().get();
}

void TTreeNodes::Clear() {
    // FClearing silences repaints per node, and makes deletion drop the selection without a Change
    // for each node.
    FView->FClearing = true;
    while (!FTop.empty()) FTop.back()->Delete();
    FView->FClearing = false;
}

// Walks every node, so the cost grows with the whole tree.
int TTreeNodes::Count() const {
    int count = 0;
    for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext()) ++count;
    return count;
}

TTreeNode* TTreeNodes::Item(int absoluteIndex) const {
    int index = 0;
    for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext(), ++index)
        if (index == absoluteIndex) return n;
    return nullptr;
}

TTreeNode* TTreeNodes::GetFirstNode() const {
    return FTop.empty() ? nullptr : FTop.front().get();
}

// Calls nest. Only the outermost pair turns painting off and back on, and EndUpdate then emits any
// deferred layout change. An extra EndUpdate is ignored.
void TTreeNodes::BeginUpdate() {
    if (FUpdateCount++ == 0) FView->FImpl->Tree->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0) {
        if (FLayoutPending) {
            FLayoutPending = false;
            emit FView->FImpl->Model->layoutChanged();
        }
        FView->FImpl->Tree->setUpdatesEnabled(true);
    }
}

// ---- TTreeView ----

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner), FImpl(std::make_unique<Impl>()), FItems(this) {
    auto* tree = new TreeViewWidget(this);
    FImpl->Tree = tree;
    FImpl->Model = new TreeViewModel(this);
    // Parented to the widget, the model goes with it.
    FImpl->Model->setParent(tree);
    tree->setModel(FImpl->Model);
    // Tab moves focus out of the control rather than between rows.
    tree->setTabKeyNavigation(false);
    tree->setItemDelegate(new TreeViewDelegate(this));
    // The view does not own its delegate: the widget does, so that both go together.
    tree->itemDelegate()->setParent(tree);
    tree->header()->hide();
    tree->setUniformRowHeights(true);
    tree->setRootIsDecorated(true);
    tree->setIndentation(19);
    // Editing starts only through EditText.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selected node is the current one; the delegate highlights its caption alone.
    // A node selected in the widget's own terms would also get the highlight painted
    // over its indentation and expand button, left of the caption.
    tree->setSelectionMode(QAbstractItemView::NoSelection);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // ResizeToContents sizes the column from sizeHintForColumn, which returns the widest counted
    // row.
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(false);
    tree->setExpandsOnDoubleClick(true);
    tree->setAnimated(false);
    tree->setPalette(ItemViewPalette(tree->palette()));
    AttachWidget(tree);
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 121, 97);
    // Fires for opens by the user and by Expand. A shown node's children become shown rows.
    QObject::connect(tree, &QTreeView::expanded, tree, [this](const QModelIndex& index) {
        if (TTreeNode* node = TreeViewModel::NodeOf(index)) {
            if (node->FShown) ShowChildren(node, node->Level() + 1);
            if (node->FExpanded) return;
            node->FExpanded = true;
            Guarded([&] { Expanded(node); });
        }
    });
    QObject::connect(tree, &QTreeView::collapsed, tree, [this](const QModelIndex& index) {
        if (TTreeNode* node = TreeViewModel::NodeOf(index)) {
            node->FExpanded = false;
            HideChildren(node);
        }
    });
}

TTreeView::~TTreeView() {
    // From here Destroying() is true, so node deletions fire no Change.
    BeginDestruction();
    FClearing = true;
    // Nodes go first, while the control can still tell its descendants of each.
    while (!FItems.FTop.empty()) FItems.FTop.back()->Delete();
    // Back-pointers are cleared so the Qt objects, freed later with the widget, do nothing.
    if (FImpl->Model) FImpl->Model->View = nullptr;
    FImpl->Tree->View = nullptr;
    if (auto* delegate = dynamic_cast<TreeViewDelegate*>(FImpl->Tree->itemDelegate())) delegate->View = nullptr;
}

void TTreeView::SetSelected(TTreeNode* node) {
    auto& impl = *FImpl;
    if (node) {
        const QModelIndex index = impl.Model->IndexOf(node);
        // NoUpdate moves only the current row; currentChanged then reports the node through
        // SelectionMoved.
        impl.Tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    } else {
        impl.Tree->selectionModel()->clearCurrentIndex();
        impl.Tree->selectionModel()->clearSelection();
        // SelectionMoved ignores a repeat, so clearing fires Change at most once, even if
        // currentChanged also reports it.
        if (FSelected) SelectionMoved(nullptr);
    }
}

void TTreeView::SelectionMoved(TTreeNode* node) {
    if (node == FSelected) return;
    TTreeNode* old = FSelected;
    FSelected = node;
    // Only the old row is repainted here.
    if (old) NodeChanged(old);
    if (Destroying()) return;
    Guarded([&] { Change(node); });
}

void TTreeView::SetImages(TImageList* value) {
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = value;
    // Free notification lets Notification clear FImages when the list is destroyed.
    if (FImages) FImages->FreeNotification(this);
    // Row widths include the image's width, so they are measured again.
    RemeasureRows();
    FImpl->Tree->doItemsLayout();
}

void TTreeView::SetShowRoot(bool value) {
    FShowRoot = value;
    FImpl->Tree->setRootIsDecorated(value);
}

void TTreeView::SetHideSelection(bool value) {
    FHideSelection = value;
    FImpl->Tree->viewport()->update();
}

bool TTreeView::IsEditing() const {
    return FImpl->Tree->Editing();
}

void TTreeView::EndEditing(bool keep) {
    QWidget* editor = EditorWidget();
    if (!editor) return;
    // Return commits the editor's text and Escape cancels it.
    QKeyEvent press(QEvent::KeyPress, keep ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
}

TTreeNode* TTreeView::GetNodeAt(int x, int y) const {
    return TreeViewModel::NodeOf(FImpl->Tree->indexAt(QPoint(x, y)));
}

void TTreeView::ScrollBy(int dx, int dy) {
    auto* tree = FImpl->Tree;
    if (dx) tree->horizontalScrollBar()->setValue(tree->horizontalScrollBar()->value() + dx);
    if (dy) tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->value() + dy);
}

void TTreeView::UpdateItems() {
    FImpl->Tree->viewport()->update();
}

QWidget* TTreeView::RowsWidget() const {
    return FImpl->Tree->viewport();
}

QWidget* TTreeView::EditorWidget() const {
    if (!IsEditing()) return nullptr;
    // Prefers a visible line edit in the rows area, else any under the tree.
    for (QLineEdit* edit : FImpl->Tree->viewport()->findChildren<QLineEdit*>())
        if (edit->isVisible()) return edit;
    const auto edits = FImpl->Tree->findChildren<QLineEdit*>();
    return edits.isEmpty() ? nullptr : edits.front();
}

bool TTreeView::CanExpand(TTreeNode* node) {
    bool allow = true;
    if (OnExpanding) OnExpanding(this, node, allow);
    return allow;
}

void TTreeView::Expanded(TTreeNode* node) {
    if (OnExpanded) OnExpanded(this, node);
}

void TTreeView::Change(TTreeNode* node) {
    if (OnChange) OnChange(this, node);
}

bool TTreeView::CanEdit(TTreeNode* node) {
    bool allow = !FReadOnly;
    if (OnEditing) OnEditing(this, node, allow);
    return allow;
}

void TTreeView::Edit(TTreeNode* node, std::string text) {
    if (OnEdited) OnEdited(this, node, text);
    node->SetText(text);
}

void TTreeView::Delete(TTreeNode* node) {
    if (OnDeletion) OnDeletion(this, node);
}

void TTreeView::GetImageIndex(TTreeNode* node) {
    if (OnGetImageIndex) OnGetImageIndex(this, node);
}

void TTreeView::GetSelectedIndex(TTreeNode* node) {
    if (OnGetSelectedIndex) OnGetSelectedIndex(this, node);
}

void TTreeView::FontChanged() {
    TWinControl::FontChanged();
    // The cached metrics belong to the old font and are dropped before remeasuring.
    FImpl->Metrics.reset();
    RemeasureRows();
    FImpl->Tree->doItemsLayout();
}

void TTreeView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FImages) {
        FImages = nullptr;
        RemeasureRows();
    }
}

void TTreeView::NodeChanged(TTreeNode* node) {
    // Skipped while clearing or once the model is detached from the control.
    if (FClearing || !node || !FImpl->Model->View) return;
    FImpl->Model->Changed(node);
}

void TTreeView::ForgetNode(TTreeNode* node) {
    // Children first, so that each hears of its own deletion while its parent lives.
    for (auto it = node->FChildren.rbegin(); it != node->FChildren.rend(); ++it) ForgetNode(it->get());
    if (FDropTarget == node) FDropTarget = nullptr;
    if (FImpl->PressNode == node) FImpl->PressNode = nullptr;
    Guarded([&] { Delete(node); });
}

void TTreeView::DeleteNode(TTreeNode* node) {
    auto& impl = *FImpl;
    ForgetNode(node);
    auto& siblings = FItems.ChildrenOf(node->FParent);
    const int row = node->Index();
    // A node not found among its siblings is left in place.
    if (row < 0) return;
    const bool wasSelected = FSelected == node || (FSelected && FSelected->HasAsParent(node));
    // While clearing, the selection is dropped quietly rather than firing Change per node.
    if (wasSelected && FClearing) FSelected = nullptr;
    // Width bookkeeping happens while the node and its children are still in the tree.
    if (node->FShown) {
        RemoveRowWidth(node);
        HideChildren(node);
    }
    impl.Model->beginRemoveRows(impl.Model->IndexOf(node->FParent), row, row);
    // owned keeps the node and its subtree alive until the function returns, so the HasAsParent
    // check below is still valid.
    std::unique_ptr<TTreeNode> owned = std::move(siblings[static_cast<size_t>(row)]);
    siblings.erase(siblings.begin() + row);
    impl.Model->endRemoveRows();
    // Qt moves the current row away from removed rows itself; make sure no pointer to
    // the removed node is left behind.
    if (FSelected == owned.get() || (FSelected && FSelected->HasAsParent(owned.get()))) {
        FSelected = nullptr;
        // Change gets whatever row Qt made current after the removal, possibly none.
        if (!Destroying()) Guarded([&] { Change(TreeViewModel::NodeOf(impl.Tree->currentIndex())); });
    }
}

// ---- The column's width ----

// A row's width: its caption with margins and image, indented by its level.
int TTreeView::RowWidth(const TTreeNode* node, int level) const {
    auto& impl = *FImpl;
    if (!impl.Metrics) impl.Metrics.emplace(ToQFont(Font()));
    // A 60-pixel caption with 16-pixel images at level 2 and indentation 19 gives 60 + 8 + 19 + 38
    // = 125.
    return impl.Metrics->horizontalAdvance(ToQ(node->Text())) + 8 + (FImages ? FImages->Width() + 3 : 0) +
           level * impl.Tree->indentation();
}

void TTreeView::AddRowWidth(TTreeNode* node, int level) {
    // FShown keeps a row from being counted twice; the map counts rows per width.
    if (node->FShown) return;
    node->FShown = true;
    node->FRowWidth = RowWidth(node, level);
    ++FImpl->RowWidths[node->FRowWidth];
}

void TTreeView::RemoveRowWidth(TTreeNode* node) {
    if (!node->FShown) return;
    node->FShown = false;
    auto& widths = FImpl->RowWidths;
    const auto it = widths.find(node->FRowWidth);
    // An entry is erased at zero, so the map's last key is always a width some shown row has.
    if (it != widths.end() && --it->second == 0) widths.erase(it);
}

// A new row shows at the top level, or under a shown parent that is open.
void TTreeView::RowAdded(TTreeNode* node) {
    TTreeNode* parent = node->FParent;
    // A row under a closed or hidden parent is counted later, by ShowChildren.
    if (!parent) AddRowWidth(node, 0);
    else if (parent->FShown && FImpl->Tree->isExpanded(FImpl->Model->IndexOf(parent)))
        AddRowWidth(node, node->Level());
}

// The children of a node that opened show, and with them the rows of those that were
// left open when it closed.
void TTreeView::ShowChildren(TTreeNode* node, int level) {
    auto& impl = *FImpl;
    std::function<void(TTreeNode*, const QModelIndex&, int)> show = [&](TTreeNode* parent, const QModelIndex& at,
                                                                          int depth) {
        for (size_t i = 0; i < parent->FChildren.size(); ++i) {
            TTreeNode* child = parent->FChildren[i].get();
            AddRowWidth(child, depth);
            if (child->FChildren.empty()) continue;
            const QModelIndex index = impl.Model->index(static_cast<int>(i), 0, at);
            // Deeper rows count only where Qt still has their parent open.
            if (impl.Tree->isExpanded(index)) show(child, index, depth + 1);
        }
    };
    show(node, impl.Model->IndexOf(node), level);
}

// The shown rows under a node that closed or goes.
void TTreeView::HideChildren(TTreeNode* node) {
    for (auto& child : node->FChildren) {
        // A child not shown has no shown descendants, so its branch is skipped.
        if (!child->FShown) continue;
        RemoveRowWidth(child.get());
        HideChildren(child.get());
    }
}

// Every shown row measured again (the font or the images changed).
void TTreeView::RemeasureRows() {
    FImpl->RowWidths.clear();
    std::function<void(std::vector<std::unique_ptr<TTreeNode>>&, int)> measure =
        [&](std::vector<std::unique_ptr<TTreeNode>>& nodes, int level) {
            for (auto& node : nodes) {
                if (!node->FShown) continue;
                // FShown is reset so AddRowWidth measures again. Only rows that were shown are
                // counted.
                node->FShown = false;
                AddRowWidth(node.get(), level);
                measure(node->FChildren, level + 1);
            }
        };
    measure(FItems.FTop, 0);
}

int TTreeView::WidestRow() const {
    const auto& widths = FImpl->RowWidths;
    if (widths.empty()) return -1;
    auto* tree = FImpl->Tree;
    // With root decoration, top-level rows sit one indentation in. A widest row of 125 then needs
    // 144.
    return widths.rbegin()->first + (tree->rootIsDecorated() ? tree->indentation() : 0);
}

} // namespace mv
