/*
 * Draws a label's text through Qt and, while AutoSize is on, resizes the label to fit that text.
 * Each setter stores its value, then calls AdjustSize when the size may change and Invalidate when
 * the look does. Measuring and painting build their Qt text flags with the same helper, so the
 * measured box matches what Paint draws.
 */
#include "platform/ui/Labels.h"

#include "platform/ui/QtBridge.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>
#include <cctype>

namespace mv {
namespace {

// Qt flags shared by measuring and painting. TextShowMnemonic is what hides a single "&" and
// underlines the next letter. Any alignment other than right or centre falls back to left.
int LabelTextFlags(bool wordWrap, TAlignment alignment) {
    int flags = Qt::TextShowMnemonic | Qt::AlignTop;
    if (wordWrap) flags |= Qt::TextWordWrap;
    switch (alignment) {
    case TAlignment::taRightJustify:
        flags |= Qt::AlignRight;
        break;
    case TAlignment::taCenter:
        flags |= Qt::AlignHCenter;
        break;
    default:
        flags |= Qt::AlignLeft;
        break;
    }
    return flags;
}

} // namespace

// ---- TLabel ----

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 65, 13);
    Widget()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void TLabel::SetText(const std::string& value) {
    TControl::SetText(value);
    AdjustSize();
    Invalidate();
}

void TLabel::SetAutoSize(bool value) {
    FAutoSize = value;
    AdjustSize();
}

void TLabel::SetWordWrap(bool value) {
    FWordWrap = value;
    AdjustSize();
    Invalidate();
}

void TLabel::SetAlignment(TAlignment value) {
    FAlignment = value;
    Invalidate();
}

void TLabel::SetTransparent(bool value) {
    FTransparent = value;
    Invalidate();
}

int TLabel::TextExtentWidth() const {
    const QFontMetrics metrics(ToQFont(FFont));
    // An empty text is measured as " " so that Qt gets a real line, but the width reported for it
    // is 0.
    const QRect r = metrics.boundingRect(QRect(0, 0, 100000, 100000), LabelTextFlags(false, FAlignment),
                                         ToQ(FText.empty() ? std::string(" ") : FText));
    return FText.empty() ? 0 : r.width();
}

int TLabel::TextExtentHeight(int wrapWidth) const {
    const QFontMetrics metrics(ToQFont(FFont));
    // A negative wrapWidth means no wrapping. A width of 0 is raised to 1, so the wrap box is
    // never empty.
    const bool wrap = wrapWidth >= 0;
    const QRect r =
        metrics.boundingRect(QRect(0, 0, wrap ? std::max(1, wrapWidth) : 100000, 100000),
                             LabelTextFlags(wrap, FAlignment), ToQ(FText.empty() ? std::string(" ") : FText));
    // The result is never less than one line of the font, so an empty or one-line label keeps a
    // line's height.
    return std::max(r.height(), metrics.height());
}

void TLabel::AdjustSize() {
    if (!FAutoSize) return;
    // With word wrap the current width is kept and only the height follows the text; without it
    // both sides follow.
    if (FWordWrap)
        SetBounds(Left(), Top(), Width(), TextExtentHeight(Width()));
    else
        SetBounds(Left(), Top(), TextExtentWidth(), TextExtentHeight());
}

void TLabel::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Font().Assign(FFont);
    WithPainter(canvas, [&](QPainter& p) {
        // A label takes its parent's colour, as labels sit on dialogs and panels.
        if (!FTransparent)
            p.fillRect(0, 0, Width(), Height(), ToQColor(Parent() ? Parent()->Color() : Color()));
        // A disabled label draws its text in clGrayText, whatever colour its font has.
        p.setPen(ToQColor(Enabled() ? FFont.Color() : clGrayText));
        p.drawText(QRect(0, 0, Width(), Height()), LabelTextFlags(FWordWrap, FAlignment), ToQ(FText));
    });
}

} // namespace mv
