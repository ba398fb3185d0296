/*
 * Wraps Qt push and tool buttons in the library's button classes. Each constructor creates its
 * widget, hands it to AttachWidget, and routes the widget's clicked signal through Guarded to the
 * virtual Click. Setters store the value in the library's own fields first and then push it onto
 * the widget, so getters answer from the fields. Speed buttons of one group above 0 keep their
 * down states in step by walking the parent's controls. SetSpeedButtonImage loads a stored picture
 * resource onto a speed button.
 */
#include "platform/ui/Buttons.h"

#include "platform/ui/Form.h"
#include "platform/ui/QtBridge.h"
#include "resources/ResourceData.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

namespace mv {

// ---- TButton ----

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
    auto* button = new QPushButton();
    AttachWidget(button);
    SetTabStop(true);
    SetBounds(0, 0, 75, 25);
    // The widget is the connection's context, so the connection ends with the widget; the
    // control's destructor also disconnects the widget before it outlives the control.
    QObject::connect(button, &QPushButton::clicked, button, [this] { Guarded([this] { Click(); }); });
}

void TButton::SetText(const std::string& value) {
    TControl::SetText(value);
    static_cast<QPushButton*>(Widget())->setText(ToQ(value));
}

void TButton::SetDefault(bool value) {
    TButtonControl::SetDefault(value);
    static_cast<QPushButton*>(Widget())->setDefault(value);
}

void TButton::Click() {
    // The modal result reaches the form before OnClick runs, so a handler already sees it; with
    // mrNone the form's result is left alone.
    if (TForm* form = ParentForm(); form && FModalResult != mrNone) form->SetModalResult(FModalResult);
    TControl::Click();
}

// ---- TBitBtn ----

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {}

void TBitBtn::GlyphChanged() {
    auto* button = static_cast<QPushButton*>(Widget());
    // An empty glyph clears the icon; otherwise the icon is drawn at the glyph's own pixel size.
    if (FGlyph.Empty()) {
        button->setIcon(QIcon());
        return;
    }
    button->setIcon(QIcon(QPixmap::fromImage(FGlyph.Data().Image)));
    button->setIconSize(QSize(FGlyph.Width(), FGlyph.Height()));
}

// ---- TSpeedButton ----

TSpeedButton::TSpeedButton(TComponent* owner) : TControl(owner) {
    auto* button = new QToolButton();
    // NoFocus keeps a click on the speed button from taking focus from the focused control.
    button->setFocusPolicy(Qt::NoFocus);
    AttachWidget(button);
    SetBounds(0, 0, 23, 22);
    QObject::connect(button, &QToolButton::clicked, button, [this] { Guarded([this] { Click(); }); });
}

void TSpeedButton::SetText(const std::string& value) {
    TControl::SetText(value);
    static_cast<QToolButton*>(Widget())->setText(ToQ(value));
}

void TSpeedButton::SetDown(bool value) {
    // A button outside a group (index 0) can never be down.
    if (FGroupIndex == 0) value = false;
    // Even when nothing changes, the widget is set back. A checkable QToolButton flips its own
    // checked state on a click before Click calls here, so a click on the down button of a group
    // without AllowAllUp would otherwise leave it drawn up.
    if (FDown == value) {
        static_cast<QToolButton*>(Widget())->setChecked(value);
        return;
    }
    if (!value && !FAllowAllUp && FGroupIndex > 0) {
        // The last button of a group that allows no "all up" stays down.
        bool anotherDown = false;
        // Only speed buttons among the same parent's controls count as the group.
        if (Parent())
            for (int i = 0; i < Parent()->ControlCount(); ++i) {
                auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
                if (other && other != this && other->FGroupIndex == FGroupIndex && other->FDown)
                    anotherDown = true;
            }
        if (!anotherDown) {
            static_cast<QToolButton*>(Widget())->setChecked(true);
            return;
        }
    }
    // Going down raises every other down button of the same group among the parent's controls.
    FDown = value;
    static_cast<QToolButton*>(Widget())->setChecked(value);
    if (value && Parent())
        for (int i = 0; i < Parent()->ControlCount(); ++i) {
            auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
            if (other && other != this && other->FGroupIndex == FGroupIndex && other->FDown) {
                other->FDown = false;
                static_cast<QToolButton*>(other->Widget())->setChecked(false);
            }
        }
}

void TSpeedButton::SetGroupIndex(int value) {
    FGroupIndex = value;
    // Only a positive group index makes the widget checkable, which matches Click toggling only
    // then.
    static_cast<QToolButton*>(Widget())->setCheckable(value > 0);
}

void TSpeedButton::SetFaceColor(TColor color, bool dithered) {
    FHasFaceColor = true;
    FFaceColor = color;
    FFaceDithered = dithered;
    const QColor face = ToQColor(color);
    QBrush brush(face);
    if (dithered) {
        // Every other pixel white, as a display of few colours shows a tint.
        QImage pattern(2, 2, QImage::Format_RGB32);
        pattern.fill(Qt::white);
        pattern.setPixelColor(0, 0, face);
        pattern.setPixelColor(1, 1, face);
        brush = QBrush(pattern);
    }
    // Black or white caption, by the face's brightness (dithered: halfway to white).
    const int r = dithered ? (face.red() + 255) / 2 : face.red(), g = dithered ? (face.green() + 255) / 2 : face.green(),
              b = dithered ? (face.blue() + 255) / 2 : face.blue();
    // This is perceived brightness, with weights of 299, 587 and 114 per thousand. Pure red gives
    // 255*299/1000 = 76, which is dark, so the text is white. Dithered red becomes (255,127,127)
    // and gives 165, which is light, so the text is black.
    const bool light = (r * 299 + g * 587 + b * 114) / 1000 >= 128;
    const QColor text = light ? Qt::black : Qt::white;
    // A disabled caption stays readable on the face, paler than an enabled one.
    const QColor disabledText = light ? QColor(0x60, 0x60, 0x60) : QColor(0xD0, 0xD0, 0xD0);
    QWidget* w = Widget();
    QPalette palette = w->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, QPalette::Button, brush);
        palette.setBrush(group, QPalette::Window, brush);
        palette.setColor(group, QPalette::ButtonText, group == QPalette::Disabled ? disabledText : text);
    }
    w->setPalette(palette);
    w->setBackgroundRole(QPalette::Button);
    // Auto-fill from the Button role paints the face brush behind the whole widget.
    w->setAutoFillBackground(true);
    w->update();
}

void TSpeedButton::SetFlat(bool value) {
    FFlat = value;
    static_cast<QToolButton*>(Widget())->setAutoRaise(value);
}

void TSpeedButton::SetImage(const TBitmap& image, TImageLayout layout, int size) {
    auto* button = static_cast<QToolButton*>(Widget());
    const QImage& picture = image.Data().Image;
    FHasImage = !picture.isNull();
    button->setIcon(FHasImage ? QIcon(QPixmap::fromImage(picture)) : QIcon());
    // With no picture the icon size is reset; a positive size draws the picture square, and 0
    // keeps the picture's own size.
    button->setIconSize(!FHasImage ? QSize() : size > 0 ? QSize(size, size) : picture.size());
    // Without a picture only the caption shows, whatever layout was asked for.
    button->setToolButtonStyle(!FHasImage                               ? Qt::ToolButtonTextOnly
                               : layout == TImageLayout::ilTextBelow  ? Qt::ToolButtonTextUnderIcon
                               : layout == TImageLayout::ilTextBeside ? Qt::ToolButtonTextBesideIcon
                                                                      : Qt::ToolButtonIconOnly);
}

bool SetSpeedButtonImage(TSpeedButton& button, const std::string& resource, TSpeedButton::TImageLayout layout,
                         int size) {
    // Read as it is stored: a bitmap would drop the picture's transparency.
    const std::span<const uint8_t> data = FindResourceData(TResourceKind::rkBitmap, resource);
    QImage image;
    // A missing resource, or data Qt cannot decode, returns false before anything touches the
    // button.
    if (data.empty() || !image.loadFromData(data.data(), static_cast<int>(data.size()))) return false;
    TBitmap picture;
    // ARGB32 carries the picture's alpha channel through to the icon.
    picture.Data().Image = image.convertToFormat(QImage::Format_ARGB32);
    button.SetImage(picture, layout, size);
    return true;
}

void TSpeedButton::Click() {
    // In a group, AllowAllUp makes a click toggle the button. Without it, a click only presses the
    // button down, and SetDown's resync keeps it drawn down.
    if (FGroupIndex > 0) SetDown(FAllowAllUp ? !FDown : true);
    TControl::Click();
}

} // namespace mv
