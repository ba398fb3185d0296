// The list view's view styles and its selection notice, on the real widgets: details
// show the header and every column; the other styles the names alone (also of columns
// added later), large icons in rows as tall as the large images; a selection change of
// standard items is told as well as one of owner data; the selection as drawn, focused
// and not; a double click on the rows; what the rows tell their owner in every style.
#include "platform/ui/Buttons.h"
#include "platform/ui/Form.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/QtBridge.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QWidget>
#include <QTableView>
#include <algorithm>
#include <initializer_list>
#include <gtest/gtest.h>

namespace mv {
namespace {

class CountingList : public TListView {
public:
    using TListView::TListView;
    int Changes = 0;
    void SelectionChanged() override { ++Changes; }
};

TEST(ListViewStyles, DetailsShowEveryColumnTheOtherStylesTheNamesAlone) {
    EnsureApplication();
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* list = new CountingList(&form);
    list->SetParent(&form);
    list->SetBounds(0, 0, 400, 300);
    TImageList small(nullptr), large(nullptr);
    small.SetHeight(16);
    large.SetHeight(32);
    list->SetSmallImages(&small);
    list->SetLargeImages(&large);
    for (const char* title : {"Name", "Size"}) list->Columns().Add()->SetCaption(title);
    for (const char* name : {"a", "b", "c"}) list->Items().Add()->SetCaption(name);
    form.Show();
    QApplication::processEvents();
    auto* table = qobject_cast<QTableView*>(list->Widget());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(list->ViewStyle(), TViewStyle::vsReport);
    const int reportRow = list->RowHeight();

    struct Case {
        TViewStyle style;
        bool header;
        bool tall;
    };
    const Case cases[] = {{TViewStyle::vsIcon, false, true},
                          {TViewStyle::vsSmallIcon, false, false},
                          {TViewStyle::vsList, false, false},
                          {TViewStyle::vsReport, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        list->SetViewStyle(c.style);
        QApplication::processEvents();
        EXPECT_EQ(table->horizontalHeader()->isVisible(), c.header);
        EXPECT_FALSE(table->isColumnHidden(0));
        EXPECT_EQ(table->isColumnHidden(1), !c.header);
        if (c.tall)
            EXPECT_GE(list->RowHeight(), 33);
        else
            EXPECT_EQ(list->RowHeight(), reportRow);
    }
    // A column added while the names alone show stays hidden until details.
    list->SetViewStyle(TViewStyle::vsList);
    list->Columns().Add()->SetCaption("Type");
    EXPECT_TRUE(table->isColumnHidden(2));
    list->SetViewStyle(TViewStyle::vsReport);
    EXPECT_FALSE(table->isColumnHidden(2));

    const int before = list->Changes;
    list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_GT(list->Changes, before);
    list->SetLargeImages(nullptr);
    list->SetSmallImages(nullptr);
}

// Adds a picture of one colour to an image list.
void AddSwatch(TImageList& images, int size, TColor colour) {
    TBitmap b;
    b.SetSize(size, size);
    b.Canvas().SetBrushColor(colour);
    b.Canvas().FillRect(Rect(0, 0, size, size));
    images.Add(b, nullptr);
}

// Each style lays the items out as it says: large icons in rows that wrap, the label
// under the icon; small icons in rows that wrap, the label beside; the list in columns;
// details one item a row. The images drawn are the style's, where its layout puts them,
// and a point of an item finds that item.
TEST(ListViewStyles, EachStyleLaysTheItemsOutItsWay) {
    EnsureApplication();
    TForm form(nullptr);
    form.SetBounds(0, 0, 420, 300);
    auto* list = new TListView(&form);
    list->SetParent(&form);
    list->SetBounds(0, 0, 420, 300);
    TImageList small(nullptr), large(nullptr);
    small.SetWidth(16);
    small.SetHeight(16);
    large.SetWidth(32);
    large.SetHeight(32);
    const TColor smallColour = TColor(0x0000C000), largeColour = TColor(0x000000C0);
    AddSwatch(small, 16, smallColour);
    AddSwatch(large, 32, largeColour);
    list->SetSmallImages(&small);
    list->SetLargeImages(&large);
    list->Columns().Add()->SetCaption("Name");
    list->Columns()[0]->SetWidth(200);
    for (int i = 0; i < 40; ++i) {
        TListItem* item = list->Items().Add();
        item->SetCaption("item " + std::to_string(i));
        item->SetImageIndex(0);
    }
    form.Show();
    QApplication::processEvents();
    auto rectOf = [&](int i) { return list->ItemRect(i); };
    // The image's colour at the centre of where the style draws it.
    auto colourAt = [&](int x, int y) {
        TBitmap shot;
        EXPECT_TRUE(GrabControlImage(*list, shot));
        const TPoint origin = list->RowsOrigin();
        return ColorToRGB(shot.Pixel(origin.X + x, origin.Y + y));
    };
    auto hits = [&](int i) {
        const TRect r = rectOf(i);
        return list->GetItemAt((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2) == i;
    };

    list->SetViewStyle(TViewStyle::vsIcon);
    QApplication::processEvents();
    TRect a = rectOf(0), b = rectOf(1);
    EXPECT_EQ(a.Top, b.Top);
    EXPECT_GE(b.Left, a.Right);
    EXPECT_GE(a.Height(), 32 + list->RowHeight() / 2); // room for the label under the icon
    const int perRow = list->Width() / a.Width();
    ASSERT_GT(perRow, 1);
    ASSERT_LT(perRow, 40);
    EXPECT_EQ(rectOf(perRow).Left, a.Left); // the row wraps
    EXPECT_GE(rectOf(perRow).Top, a.Bottom);
    EXPECT_EQ(colourAt((a.Left + a.Right) / 2, a.Top + 2 + 16), ColorToRGB(largeColour));
    EXPECT_TRUE(hits(1));
    const int iconCellHeight = a.Height();

    list->SetViewStyle(TViewStyle::vsSmallIcon);
    QApplication::processEvents();
    a = rectOf(0);
    b = rectOf(1);
    EXPECT_EQ(a.Top, b.Top);
    EXPECT_GE(b.Left, a.Right);
    EXPECT_LT(a.Height(), iconCellHeight);
    const int smallPerRow = list->Width() / a.Width();
    ASSERT_GT(smallPerRow, 1);
    EXPECT_EQ(rectOf(smallPerRow).Left, a.Left);
    EXPECT_EQ(colourAt(a.Left + 2 + 8, (a.Top + a.Bottom) / 2), ColorToRGB(smallColour));
    EXPECT_TRUE(hits(smallPerRow + 1));

    list->SetViewStyle(TViewStyle::vsList);
    QApplication::processEvents();
    a = rectOf(0);
    b = rectOf(1);
    EXPECT_EQ(a.Left, b.Left); // one under the other
    EXPECT_GE(b.Top, a.Bottom);
    // Forty items do not fit one column: the next column starts at the top again.
    int column = 1;
    while (column < 40 && rectOf(column).Left == a.Left) ++column;
    ASSERT_LT(column, 40);
    EXPECT_EQ(rectOf(column).Top, a.Top);
    EXPECT_GE(rectOf(column).Left, a.Right);
    EXPECT_EQ(colourAt(a.Left + 2 + 8, (a.Top + a.Bottom) / 2), ColorToRGB(smallColour));
    EXPECT_TRUE(hits(column));
    // The selection is the same in every style.
    list->SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);

    list->SetViewStyle(TViewStyle::vsReport);
    QApplication::processEvents();
    a = rectOf(0);
    b = rectOf(1);
    EXPECT_EQ(a.Left, b.Left);
    EXPECT_EQ(b.Top, a.Bottom);
    EXPECT_TRUE(hits(1));
    EXPECT_TRUE(list->Items().Item(3)->Selected());
    EXPECT_EQ(list->SelCount(), 1);
    list->SetLargeImages(nullptr);
    list->SetSmallImages(nullptr);
}

// A list view filling a 420 x 300 form, with one column 200 wide and an item of
// each name.
template <class List>
List* NamesList(TForm& form, std::initializer_list<const char*> names) {
    form.SetBounds(0, 0, 420, 300);
    auto* list = new List(&form);
    list->SetParent(&form);
    list->SetBounds(0, 0, 420, 300);
    list->Columns().Add()->SetCaption("Name");
    list->Columns()[0]->SetWidth(200);
    for (const char* name : names) list->Items().Add()->SetCaption(name);
    return list;
}

class CheckingList : public TListView {
public:
    using TListView::TListView;
    std::vector<int> Turned;
    void CheckChanged(int index) override { Turned.push_back(index); }
};

// With check boxes each item shows its box in every style; a click on the box turns
// it over without touching the selection, the space bar turns the focused item's; the
// mark is drawn when the box is ticked.
TEST(ListViewStyles, CheckBoxesTurnByClickAndSpaceInEveryStyle) {
    EnsureApplication();
    TForm form(nullptr);
    auto* list = NamesList<CheckingList>(form, {"alpha", "beta", "gamma", "delta"});
    list->SetExtendedStyle(LVS_EX_CHECKBOXES);
    form.Show();
    QApplication::processEvents();
    auto click = [&](QPoint at) {
        QWidget* rows = list->RowsWidget();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(at), QPointF(rows->mapToGlobal(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(rows, &event);
        }
        QApplication::processEvents();
    };
    // Dark pixels inside the box: the mark's.
    auto markPixels = [&](const TRect& box) {
        TBitmap shot;
        EXPECT_TRUE(GrabControlImage(*list, shot));
        const TPoint o = list->RowsOrigin();
        int dark = 0;
        for (int y = box.Top + 3; y < box.Bottom - 3; ++y)
            for (int x = box.Left + 3; x < box.Right - 3; ++x)
                if ((ColorToRGB(shot.Pixel(o.X + x, o.Y + y)) & 0xFF) < 0x40) ++dark;
        return dark;
    };
    for (TViewStyle style : {TViewStyle::vsReport, TViewStyle::vsIcon, TViewStyle::vsSmallIcon, TViewStyle::vsList}) {
        SCOPED_TRACE(static_cast<int>(style));
        list->SetViewStyle(style);
        QApplication::processEvents();
        list->Turned.clear();
        const TRect box = list->CheckBoxRect(2);
        ASSERT_EQ(box.Width(), 13);
        const int before = markPixels(box);
        click(QPoint((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2));
        EXPECT_TRUE(list->Checked(2));
        EXPECT_EQ(list->Turned, std::vector<int>{2});
        EXPECT_EQ(list->SelCount(), 0);
        EXPECT_GT(markPixels(box), before + 4);
        click(QPoint((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2));
        EXPECT_FALSE(list->Checked(2));
        // The space bar on the focused item.
        list->SetItemState(1, LVIS_FOCUSED, LVIS_FOCUSED);
        list->SetFocus();
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(list->RowsWidget()->parentWidget(), &space);
        EXPECT_TRUE(list->Checked(1));
        list->SetChecked(1, false);
    }
}

// A left double click on the rows, in every style, is the list's double click, once;
// a right one and one on the column header are not.
TEST(ListViewStyles, ADoubleClickOnTheRowsIsTheListsDoubleClick) {
    EnsureApplication();
    TForm form(nullptr);
    auto* list = NamesList<TListView>(form, {"alpha", "beta"});
    int doubles = 0;
    list->OnDblClick = [&](TObject*) { ++doubles; };
    form.Show();
    QApplication::processEvents();
    auto doubleClick = [](QWidget* target, QPoint at, Qt::MouseButton button) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        }
        QApplication::processEvents();
    };
    for (TViewStyle style : {TViewStyle::vsReport, TViewStyle::vsIcon, TViewStyle::vsSmallIcon, TViewStyle::vsList}) {
        SCOPED_TRACE(static_cast<int>(style));
        list->SetViewStyle(style);
        QApplication::processEvents();
        const TRect item = list->ItemRect(1);
        const QPoint at((item.Left + item.Right) / 2, (item.Top + item.Bottom) / 2);
        doubles = 0;
        doubleClick(list->RowsWidget(), at, Qt::RightButton);
        EXPECT_EQ(doubles, 0);
        doubleClick(list->RowsWidget(), at, Qt::LeftButton);
        EXPECT_EQ(doubles, 1);
        // Below the last item too.
        doubleClick(list->RowsWidget(), QPoint(5, list->RowsWidget()->height() - 5), Qt::LeftButton);
        EXPECT_EQ(doubles, 2);
    }
    list->SetViewStyle(TViewStyle::vsReport);
    QApplication::processEvents();
    doubles = 0;
    doubleClick(list->HeaderWidget(), QPoint(50, 5), Qt::LeftButton);
    EXPECT_EQ(doubles, 0);
}

int CountColour(const TBitmap& picture, const TRect& area, TColor colour) {
    int n = 0;
    for (int y = std::max(area.Top, 0); y < std::min(area.Bottom, picture.Height()); ++y)
        for (int x = std::max(area.Left, 0); x < std::min(area.Right, picture.Width()); ++x)
            if (picture.Pixel(x, y) == colour) ++n;
    return n;
}

// A selected row shows the highlight while the list has the focus; without it, the
// button face where the list keeps its selection shown, and nothing where it hides it.
// The caption editor still highlights its selected text.
TEST(ListViewStyles, TheSelectionIsDrawnAsTheFocusAndHideSelectionSay) {
    EnsureApplication();
    TForm form(nullptr);
    form.SetClientWidth(300);
    form.SetClientHeight(200);
    auto* list = new TListView(&form);
    list->SetParent(&form);
    list->SetBounds(0, 0, 300, 160);
    list->SetViewStyle(TViewStyle::vsReport);
    list->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    for (const char* title : {"Name", "Size"}) list->Columns().Add()->SetCaption(title);
    list->Columns()[0]->SetWidth(150);
    list->Columns()[1]->SetWidth(100);
    for (const char* name : {"first", "second", "third"}) list->Items().Add()->SetCaption(name);
    auto* other = new TButton(&form); // takes the focus away from the list
    other->SetParent(&form);
    other->SetBounds(0, 165, 75, 25);
    form.Show();
    QApplication::processEvents();
    list->Items().Item(1)->SetSelected(true);
    const TColor highlight = ColorToRGB(clHighlight), face = ColorToRGB(clBtnFace);
    struct TCase {
        bool focused, hide;
        int highlightAtLeast, highlightAtMost, faceAtLeast;
    };
    const TRect row = list->ItemRect(1);
    const int area = row.Width() * row.Height();
    // The rows, below the header (the picture has it; the item rectangles do not).
    const TRect rows = Rect(0, 20, 300, 160);
    for (const TCase& c : {TCase{true, true, area / 4, area, 0}, TCase{false, false, 0, 0, area / 4},
                           TCase{false, true, 0, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.focused) + "/" + std::to_string(c.hide));
        list->SetHideSelection(c.hide);
        if (c.focused)
            list->SetFocus();
        else
            other->SetFocus();
        QApplication::processEvents();
        ASSERT_EQ(list->Focused(), c.focused);
        TBitmap shot;
        ASSERT_TRUE(GrabControlImage(*list, shot));
        const int marked = CountColour(shot, rows, highlight);
        EXPECT_GE(marked, c.highlightAtLeast);
        EXPECT_LE(marked, c.highlightAtMost);
        EXPECT_GE(CountColour(shot, rows, face), c.faceAtLeast);
        if (c.faceAtLeast == 0) {
            EXPECT_LE(CountColour(shot, rows, face), area / 8);
        }
    }
    ASSERT_TRUE(list->EditCaption(1));
    QWidget* editor = list->EditorWidget();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->palette().color(QPalette::Highlight), ToQColor(clHighlight));
    list->EndEditing(false);
}


class NotifiedList : public TListView {
public:
    using TListView::TListView;
    std::vector<TPoint> RightClicks, RightUps, Menus;
    std::vector<bool> MenusByKeyboard;
    std::vector<std::pair<int, TMouseButton>> Drags;
    int MarqueesAsked = 0;
    std::vector<intptr_t> ItemsDrawn;
    void RightClick(TPoint at) override { RightClicks.push_back(at); }
    void RightButtonUp(TPoint at) override { RightUps.push_back(at); }
    void ContextMenu(TPoint at, bool fromKeyboard) override {
        Menus.push_back(at);
        MenusByKeyboard.push_back(fromKeyboard);
    }
    void BeginDrag(int index, TMouseButton button) override { Drags.emplace_back(index, button); }
    bool MarqueeBegin() override {
        ++MarqueesAsked;
        return false;
    }
    uint32_t CustomDraw(TCustomDrawInfo& info) override {
        if (info.DrawStage == CDDS_ITEMPREPAINT) ItemsDrawn.push_back(info.ItemSpec);
        return info.DrawStage == CDDS_PREPAINT ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
    }
};

// Every style tells the owner the same things of its rows: a right press and its
// release at their points, a context menu asked for by the mouse (at its point) or the
// keyboard, a press moved far enough as a drag of the item pressed, a press outside
// every item as a marquee the owner may refuse (the selection is then cleared and the
// moves that follow start nothing), and each item's drawing when the paint's first
// answer asks for them.
TEST(ListViewStyles, EveryStyleTellsTheOwnerOfPressesMenusDragsAndDrawing) {
    EnsureApplication();
    TForm form(nullptr);
    auto* list = NamesList<NotifiedList>(form, {"alpha", "beta", "gamma"});
    form.Show();
    QApplication::processEvents();
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QWidget* rows = list->RowsWidget();
        QMouseEvent event(type, QPointF(at), QPointF(rows->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(rows, &event);
        QApplication::processEvents();
    };
    for (TViewStyle style : {TViewStyle::vsReport, TViewStyle::vsIcon, TViewStyle::vsSmallIcon, TViewStyle::vsList}) {
        SCOPED_TRACE(static_cast<int>(style));
        list->SetViewStyle(style);
        QApplication::processEvents();
        QWidget* rows = list->RowsWidget();
        const TRect first = list->ItemRect(0), second = list->ItemRect(1);
        const QPoint onFirst((first.Left + first.Right) / 2, (first.Top + first.Bottom) / 2);
        const QPoint onSecond((second.Left + second.Right) / 2, (second.Top + second.Bottom) / 2);
        const QPoint outside(rows->width() - 5, rows->height() - 5);
        ASSERT_EQ(list->GetItemAt(onSecond.x(), onSecond.y()), 1);
        ASSERT_EQ(list->GetItemAt(outside.x(), outside.y()), -1);
        list->RightClicks.clear();
        list->RightUps.clear();
        list->Menus.clear();
        list->MenusByKeyboard.clear();
        list->Drags.clear();
        list->MarqueesAsked = 0;

        mouse(QEvent::MouseButtonPress, onSecond, Qt::RightButton, Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, onSecond, Qt::RightButton, Qt::NoButton);
        const TPoint secondAt = Point(onSecond.x(), onSecond.y());
        EXPECT_EQ(list->RightClicks, std::vector<TPoint>{secondAt});
        EXPECT_EQ(list->RightUps, std::vector<TPoint>{secondAt});

        for (QContextMenuEvent::Reason reason : {QContextMenuEvent::Mouse, QContextMenuEvent::Keyboard}) {
            QContextMenuEvent menu(reason, onSecond, rows->mapToGlobal(onSecond));
            QApplication::sendEvent(rows, &menu);
        }
        EXPECT_EQ(list->Menus, (std::vector<TPoint>{secondAt, Point(-1, -1)}));
        EXPECT_EQ(list->MenusByKeyboard, (std::vector<bool>{false, true}));

        mouse(QEvent::MouseButtonPress, onFirst, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, onFirst + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
        EXPECT_TRUE(list->Drags.empty());
        mouse(QEvent::MouseMove, onFirst + QPoint(QApplication::startDragDistance() + 4, 4), Qt::NoButton,
              Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, onFirst, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(list->Drags, (std::vector<std::pair<int, TMouseButton>>{{0, TMouseButton::mbLeft}}));

        list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        ASSERT_GT(list->SelCount(), 0);
        mouse(QEvent::MouseButtonPress, outside, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, outside - QPoint(60, 60), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, outside - QPoint(60, 60), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(list->MarqueesAsked, 1);
        EXPECT_EQ(list->SelCount(), 0);
        EXPECT_EQ(list->Drags.size(), 1u);

        list->ItemsDrawn.clear();
        TBitmap shot;
        ASSERT_TRUE(GrabControlImage(*list, shot));
        for (intptr_t row : {0, 1, 2})
            EXPECT_NE(std::find(list->ItemsDrawn.begin(), list->ItemsDrawn.end(), row), list->ItemsDrawn.end()) << row;
    }
}

} // namespace
} // namespace mv
