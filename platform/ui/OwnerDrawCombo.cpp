#include "platform/ui/OwnerDrawCombo.h"

#include "platform/ui/Form.h"
#include "platform/ui/QtBridge.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTimer>

namespace mv {

class OwnerDrawComboDelegate : public QStyledItemDelegate {
public:
    OwnerDrawComboDelegate(TOwnerDrawComboBox* control, QObject* parent) : QStyledItemDelegate(parent), FControl(control) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        auto& canvas = FControl->Canvas().Data();
        canvas.Painter = painter;
        TComboDrawState state = (option.state & QStyle::State_Selected) ? odsSelected : 0;
        const QRect r = option.rect;
        Guarded([&] { FControl->PaintItem(index.row(), Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1), state); });
        canvas.Painter = nullptr;
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), FControl->ItemHeight());
    }

private:
    TOwnerDrawComboBox* FControl;
};

class OwnerDrawComboWidget : public QComboBox {
public:
    explicit OwnerDrawComboWidget(TOwnerDrawComboBox* control) : FControl(control) {}
    // The control is going: what the window still receives reaches it no more.
    void Detach() { FControl = nullptr; }
    void showPopup() override {
        QComboBox::showPopup();
        // The list's container takes its keys with a filter of its own: this one is set
        // again, last, so that it sees them first.
        view()->removeEventFilter(this);
        view()->installEventFilter(this);
    }
    void hidePopup() override {
        const bool wasOpen = view()->isVisible();
        QComboBox::hidePopup();
        if (!wasOpen || !FControl) return;
        FControl->FActivated = false;
        // Qt reports the chosen row after the list closes: decide once it has (a list
        // open as its form closes closes after the control went).
        QTimer::singleShot(0, this, [this] {
            if (!FControl) return;
            Guarded([this] {
                if (!FControl->FActivated) FControl->DoSelEndCancel();
                FControl->DoCloseUp();
            });
        });
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!FControl) return;
        if (isEditable()) {
            // the field is the line edit's
            QComboBox::paintEvent(event);
            return;
        }
        QPainter painter(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        opt.currentText.clear();
        opt.currentIcon = QIcon();
        style()->drawComplexControl(QStyle::CC_ComboBox, &opt, &painter, this);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        auto& canvas = FControl->Canvas().Data();
        canvas.Painter = &painter;
        TComboDrawState state = odsComboBoxEdit | (hasFocus() ? odsSelected : 0);
        Guarded([&] {
            FControl->PaintItem(currentIndex(),
                                Rect(field.left(), field.top(), field.right() + 1, field.bottom() + 1), state);
        });
        canvas.Painter = nullptr;
    }
    // The open list has the focus: F4 there reaches the control's key handling first
    // (the list's container would close on it alone, as the key is announced), so that
    // an owner's F4 works the same with the list open or closed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Enter in the editable field is the control's: the form's default button
        // does not see it.
        if (type == QEvent::KeyPress && FControl && lineEdit() && watched == lineEdit()) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !view()->isVisible()) {
                const std::string text = FromQ(lineEdit()->text());
                Guarded([&] { FControl->DoTextEntered(text); });
                return true;
            }
        }
        if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && watched == view() && FControl) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier) {
                if (type == QEvent::ShortcutOverride) {
                    event->accept(); // the key comes as a key press, here
                    return true;
                }
                uint16_t vk = 0x73;
                Guarded([&] { FControl->KeyDown(vk, 0); });
                if (vk != 0) hidePopup();
                return true;
            }
        }
        return QComboBox::eventFilter(watched, event);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Keys reach the combo (its field hands it the focus): Enter in the editable
        // field is the control's, and the form's default button does not see it.
        if (FControl && lineEdit() && !view()->isVisible() &&
            (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            e->accept();
            const std::string text = FromQ(lineEdit()->text());
            Guarded([&] { FControl->DoTextEntered(text); });
            return;
        }
        // The extended interface: the arrow keys open the list rather than move the choice.
        if (FControl && FControl->ExtendedUI() && !view()->isVisible() && !(e->modifiers() & Qt::AltModifier) &&
            (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up)) {
            showPopup();
            return;
        }
        QComboBox::keyPressEvent(e);
    }

private:
    TOwnerDrawComboBox* FControl;
};

TOwnerDrawComboBox::TOwnerDrawComboBox(TComponent* owner) : TWinControl(owner), FCanvas(std::make_unique<TCanvas>()) {
    auto* combo = new OwnerDrawComboWidget(this);
    combo->setEditable(false);
    combo->setItemDelegate(new OwnerDrawComboDelegate(this, combo));
    combo->setMaxVisibleItems(FDropDownCount);
    AttachWidget(combo);
    SetTabStop(true);
    SetBounds(0, 0, 145, 22);
    QObject::connect(combo, qOverload<int>(&QComboBox::activated), combo, [this](int) {
        FActivated = true;
        Guarded([this] { DoSelEndOk(); });
    });
    QObject::connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), combo, [this](int) {
        Guarded([this] {
            if (OnChange) OnChange(this);
        });
    });
}

TOwnerDrawComboBox::~TOwnerDrawComboBox() {
    // Every item's data goes through DoDeleteItem before the window goes; a derived
    // class clears its items in its own destructor, when its DoDeleteItem still runs.
    FData.clear();
    static_cast<OwnerDrawComboWidget*>(Widget())->Detach();
}

bool TOwnerDrawComboBox::Editable() const {
    return static_cast<QComboBox*>(Widget())->isEditable();
}

void TOwnerDrawComboBox::SetEditable(bool value) {
    auto* combo = static_cast<OwnerDrawComboWidget*>(Widget());
    if (value == combo->isEditable()) return;
    combo->setEditable(value);
    if (!value) return;
    // what is typed is neither added to the items nor completed from them
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    combo->lineEdit()->installEventFilter(combo);
}

std::string TOwnerDrawComboBox::EditText() const {
    auto* combo = static_cast<QComboBox*>(Widget());
    return combo->lineEdit() ? FromQ(combo->lineEdit()->text()) : ItemText(ItemIndex());
}

void TOwnerDrawComboBox::SetEditText(const std::string& value) {
    auto* combo = static_cast<QComboBox*>(Widget());
    if (combo->lineEdit()) combo->lineEdit()->setText(ToQ(value));
}

void TOwnerDrawComboBox::SelectEditText() {
    auto* combo = static_cast<QComboBox*>(Widget());
    if (combo->lineEdit()) combo->lineEdit()->selectAll();
}

int TOwnerDrawComboBox::AddItem(const std::string& text, void* data) {
    auto* combo = static_cast<QComboBox*>(Widget());
    FData.push_back(data);
    combo->addItem(ToQ(text));
    return Count() - 1;
}

void TOwnerDrawComboBox::DeleteItem(int index) {
    if (index < 0 || index >= Count()) return;
    void* data = FData[static_cast<size_t>(index)];
    FData.erase(FData.begin() + index);
    static_cast<QComboBox*>(Widget())->removeItem(index);
    if (data) DoDeleteItem(data);
}

void TOwnerDrawComboBox::ClearItems() {
    while (Count() > 0) DeleteItem(Count() - 1);
}

void* TOwnerDrawComboBox::ItemData(int index) const {
    return index >= 0 && index < Count() ? FData[static_cast<size_t>(index)] : nullptr;
}

std::string TOwnerDrawComboBox::ItemText(int index) const {
    return FromQ(static_cast<QComboBox*>(Widget())->itemText(index));
}

int TOwnerDrawComboBox::ItemIndex() const { return static_cast<QComboBox*>(Widget())->currentIndex(); }

void TOwnerDrawComboBox::SetItemIndex(int value) {
    static_cast<QComboBox*>(Widget())->setCurrentIndex(value >= 0 && value < Count() ? value : -1);
}

void TOwnerDrawComboBox::SetItemHeight(int value) {
    if (value <= 0 || value == FItemHeight) return;
    FItemHeight = value;
    auto* combo = static_cast<QComboBox*>(Widget());
    combo->view()->doItemsLayout();
    combo->update();
}

void TOwnerDrawComboBox::SetDropDownCount(int value) {
    FDropDownCount = value;
    static_cast<QComboBox*>(Widget())->setMaxVisibleItems(value);
}

bool TOwnerDrawComboBox::DroppedDown() const { return static_cast<QComboBox*>(Widget())->view()->isVisible(); }

void TOwnerDrawComboBox::SetDroppedDown(bool value) {
    auto* combo = static_cast<QComboBox*>(Widget());
    if (value) combo->showPopup();
    else combo->hidePopup();
}

int TOwnerDrawComboBox::HighlightedIndex() const {
    QAbstractItemView* list = static_cast<QComboBox*>(Widget())->view();
    return list->isVisible() && list->currentIndex().isValid() ? list->currentIndex().row() : -1;
}

void TOwnerDrawComboBox::SelEndOk() {
    // A list closed just before does not then report a cancel.
    FActivated = true;
    Guarded([this] { DoSelEndOk(); });
}

TColor TOwnerDrawComboBox::BackgroundColor() const {
    for (TComponent* o = Owner(); o; o = o->Owner())
        if (auto* form = dynamic_cast<TForm*>(o)) return form->Color();
    return clWindow;
}

void TOwnerDrawComboBox::PaintItem(int index, const TRect& rect, TComboDrawState state) {
    TCanvas& canvas = Canvas();
    canvas.Font().Assign(Font());
    canvas.SetBrushStyle(TBrushStyle::bsSolid);
    canvas.SetBrushColor(Color());
    if (index >= 0 && (state & odsSelected)) {
        canvas.SetBrushColor(clHighlight);
        canvas.Font().SetColor(clHighlightText);
    }
    if (index < 0) {
        canvas.FillRect(rect);
        return;
    }
    DrawItem(index, rect, state);
}

void TOwnerDrawComboBox::DrawItem(int index, const TRect& rect, TComboDrawState) {
    Canvas().FillRect(rect);
    Canvas().TextOut(rect.Left + 2, rect.Top + 1, ItemText(index));
}

void TOwnerDrawComboBox::PaintItemTo(TBitmap& bitmap, int index, TComboDrawState state) {
    TCanvas& saved = Canvas();
    (void)saved;
    QImage& image = bitmap.Data().Image;
    QPainter painter(&image);
    auto& canvas = Canvas().Data();
    canvas.Painter = &painter;
    Guarded([&] { PaintItem(index, Rect(0, 0, bitmap.Width(), bitmap.Height()), state); });
    canvas.Painter = nullptr;
}

bool TOwnerDrawComboBox::SaveDroppedDownImage(const std::string& pngPath) {
    auto* combo = static_cast<QComboBox*>(Widget());
    QWidget* popup = combo->view()->window();
    QImage field = combo->grab().toImage();
    QImage list = popup && popup->isVisible() ? popup->grab().toImage() : QImage();
    QImage out(std::max(field.width(), list.width()), field.height() + list.height(), QImage::Format_ARGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, field);
    if (!list.isNull()) p.drawImage(0, field.height(), list);
    p.end();
    return out.save(ToQ(pngPath), "PNG");
}

} // namespace mv
