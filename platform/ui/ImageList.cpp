/*
 * Keeps icons and image-list tiles as ARGB32 images in which alpha 0 marks a see-through pixel.
 * Bitmaps are converted on the way in, either with a separate mask (pure white means see-through)
 * or with one colour taken as transparent. An image list cuts each added strip into tiles of its
 * Width by Height and stores one entry per tile; changing either size clears the list. Drawing
 * paints a tile as it is, blended toward a highlight colour, as an etched shape when disabled, or
 * as its black-and-white mask. GetBitmap and GetMask turn a tile back into a picture and a mask,
 * and overlay slots 0 to 3 hold tile indices that Delete and Clear keep in step.
 */
#include "platform/ui/ImageList.h"

#include "platform/ui/QtBridge.h"
#include "platform/ui/SysMetrics.h"
#include "resources/ResourceData.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace mv {

struct TIcon::Impl {
    QImage Image; // ARGB32, alpha 0 where see-through
};

struct TImageList::Entry {
    QImage Image; // ARGB32, alpha 0 where see-through
};

namespace {

// A picture and its mask as one image with an alpha channel.
QImage Combine(const QImage& image, const QImage* mask) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    if (!mask) return out;
    // A mask pixel whose colour is pure white makes the pixel fully transparent (0 is transparent
    // black). Any other mask colour, or a pixel beyond the mask's size, keeps the picture's pixel.
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if (mask->valid(x, y) && (mask->pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) out.setPixel(x, y, 0);
    return out;
}

QImage MaskedByColor(const QImage& image, TColor transparent) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    if (out.isNull()) return out;
    // clDefault takes the bottom-left pixel as the key, e.g. (0, 15) in a 16x16 image; only the
    // RGB bits are compared, so alpha never affects the match.
    const QRgb key = transparent == clDefault ? (image.pixel(0, image.height() - 1) & 0xFFFFFF)
                                              : (ToQColor(transparent).rgb() & 0xFFFFFF);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if ((out.pixel(x, y) & 0xFFFFFF) == key) out.setPixel(x, y, 0);
    return out;
}

// The shape of an image: one colour where it is opaque, see-through elsewhere.
QImage Shape(const QImage& image, const QColor& color) {
    // Any pixel with non-zero alpha, however faint, becomes fully the given colour.
    QImage out(image.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y))) out.setPixelColor(x, y, color);
    return out;
}

QImage Blend(const QImage& image, const QColor& with, int percent) {
    QImage out = image;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = out.pixel(x, y);
            // Fully see-through pixels are left alone; every other pixel comes out opaque (alpha
            // 255), partly transparent ones included.
            if (!qAlpha(c)) continue;
            // Integer weighted mean: with percent 50, a = 200 and b = 0 give 100; with percent 25
            // they give 150.
            auto mix = [&](int a, int b) { return (a * (100 - percent) + b * percent) / 100; };
            out.setPixel(x, y,
                         qRgba(mix(qRed(c), with.red()), mix(qGreen(c), with.green()),
                               mix(qBlue(c), with.blue()), 255));
        }
    return out;
}

} // namespace

// ---- TIcon ----

TIcon::TIcon() : FImpl(std::make_unique<Impl>()) {}
TIcon::~TIcon() = default;

int TIcon::Width() const {
    return FImpl->Image.width();
}
int TIcon::Height() const {
    return FImpl->Image.height();
}

void TIcon::Assign(const TIcon& other) {
    // copy() gives this icon its own pixels rather than sharing the other's.
    FImpl->Image = other.FImpl->Image.copy();
}

void TIcon::AssignBitmap(const TBitmap& image, const TBitmap* mask) {
    FImpl->Image = Combine(image.Data().Image, mask ? &mask->Data().Image : nullptr);
}

void TIcon::AssignMasked(const TBitmap& image, TColor transparent) {
    FImpl->Image = MaskedByColor(image.Data().Image, transparent);
}

bool TIcon::LoadFromResourceName(const std::string& name) {
    const auto data = FindResourceData(TResourceKind::rkBitmap, name);
    QImage image;
    // Missing or undecodable data leaves the icon empty and reports false.
    if (data.empty() || !image.loadFromData(data.data(), static_cast<int>(data.size()))) {
        FImpl->Image = QImage();
        return false;
    }
    FImpl->Image = image.convertToFormat(QImage::Format_ARGB32);
    return true;
}

void TIcon::LoadApplicationIcon() {
    // Takes the window icon first, then the theme's generic program icon, and draws a fallback
    // only when both are null.
    const int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
    QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (!icon.isNull()) {
        // The scale forces the exact metric size, since pixmap() may hand back a smaller image.
        FImpl->Image = icon.pixmap(w, h).toImage().convertToFormat(QImage::Format_ARGB32).scaled(w, h);
        return;
    }
    // A window: a frame with a blue title bar over a white client area.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // For a 32x32 icon the frame is (2, 4) sized 28x24 and the title bar is max(3, 32/6) = 5
    // pixels tall; the outline is drawn one pixel in so it stays inside the frame.
    const QRect frame(2, 4, w - 4, h - 8);
    p.fillRect(frame, Qt::white);
    p.fillRect(QRect(frame.left(), frame.top(), frame.width(), std::max(3, h / 6)), QColor(0, 0, 128));
    p.setPen(Qt::black);
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.end();
    FImpl->Image = image;
}

bool TIcon::Opaque(int x, int y) const {
    // False outside the image.
    return FImpl->Image.valid(x, y) && qAlpha(FImpl->Image.pixel(x, y)) != 0;
}

TColor TIcon::Pixel(int x, int y) const {
    // Outside the image the answer is clNone; inside, alpha is dropped, so a see-through pixel
    // still reports its stored colour.
    if (!FImpl->Image.valid(x, y)) return clNone;
    const QRgb c = FImpl->Image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

void DrawIcon(TCanvas& canvas, int x, int y, const TIcon& icon) {
    WithPainter(canvas, [&](QPainter& p) { p.drawImage(x, y, icon.Data().Image); });
}

// ---- TImageList ----

TImageList::TImageList(TComponent* owner) : TComponent(owner) {}
TImageList::~TImageList() = default;

void TImageList::Changed() {
    if (OnChange) OnChange(this);
}

void TImageList::SetWidth(int value) {
    // Sizes below 1 become 1; an unchanged size does nothing, while a new one empties the list and
    // fires OnChange through Clear.
    value = std::max(1, value);
    if (value == FWidth) return;
    FWidth = value;
    Clear();
}

void TImageList::SetHeight(int value) {
    value = std::max(1, value);
    if (value == FHeight) return;
    FHeight = value;
    Clear();
}

int TImageList::Add(const TBitmap& image, const TBitmap* mask) {
    if (image.Empty()) return -1;
    const QImage combined = Combine(image.Data().Image, mask ? &mask->Data().Image : nullptr);
    const int first = Count();
    // A 48-wide strip with Width 16 gives 3 tiles; an image narrower than Width still gives 1
    // tile, padded with transparency, and leftover columns or rows beyond Height are dropped.
    const int pieces = std::max(1, combined.width() / FWidth);
    for (int i = 0; i < pieces; ++i) {
        auto entry = std::make_unique<Entry>();
        QImage piece(FWidth, FHeight, QImage::Format_ARGB32);
        piece.fill(Qt::transparent);
        QPainter p(&piece);
        // Source mode copies the pixels, alpha included, instead of blending them over the
        // transparent fill.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, combined, i * FWidth, 0, FWidth, FHeight);
        p.end();
        entry->Image = piece;
        FImages.push_back(std::move(entry));
    }
    Changed();
    // Returns the index of the first tile added.
    return first;
}

int TImageList::AddMasked(const TBitmap& image, TColor maskColor) {
    if (image.Empty()) return -1;
    TBitmap mask;
    // clDefault picks the bottom-left pixel's colour as the mask colour.
    image.CreateMask(maskColor == clDefault ? image.Pixel(0, image.Height() - 1) : maskColor, mask);
    return Add(image, &mask);
}

int TImageList::AddIcon(const TIcon& icon) {
    if (icon.Empty()) return -1;
    auto entry = std::make_unique<Entry>();
    // Stretched to the tile size without keeping the aspect ratio.
    entry->Image = icon.Data().Image.scaled(FWidth, FHeight);
    FImages.push_back(std::move(entry));
    Changed();
    return Count() - 1;
}

void TImageList::Replace(int index, const TBitmap& image, const TBitmap* mask) {
    if (index < 0 || index >= Count()) return;
    // Only one tile is replaced: the image is placed at the tile's top-left and clipped, with no
    // slicing into several tiles.
    QImage combined = Combine(image.Data().Image, mask ? &mask->Data().Image : nullptr);
    QImage piece(FWidth, FHeight, QImage::Format_ARGB32);
    piece.fill(Qt::transparent);
    QPainter p(&piece);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, combined);
    p.end();
    FImages[static_cast<size_t>(index)]->Image = piece;
    Changed();
}

void TImageList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    FImages.erase(FImages.begin() + index);
    // Overlays on the deleted tile are cleared and later ones shift down: slots {2, 5, -1, -1}
    // after deleting 2 become {-1, 4, -1, -1}.
    for (int& o : FOverlays) {
        if (o == index)
            o = -1;
        else if (o > index)
            --o;
    }
    Changed();
}

void TImageList::Clear() {
    FImages.clear();
    for (int& o : FOverlays) o = -1;
    Changed();
}

bool TImageList::Overlay(int imageIndex, int overlay) {
    // Fails for a tile index not in the list or a slot outside 0 to 3.
    if (imageIndex < 0 || imageIndex >= Count() || overlay < 0 || overlay > 3) return false;
    FOverlays[overlay] = imageIndex;
    return true;
}

int TImageList::OverlayImage(int overlay) const {
    return overlay < 0 || overlay > 3 ? -1 : FOverlays[overlay];
}

// Uses the list's own drawing style and image type.
void TImageList::Draw(TCanvas& canvas, int x, int y, int index, bool enabled) const {
    Draw(canvas, x, y, index, FDrawingStyle, FImageType, enabled);
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index, TDrawingStyle style, TImageType type,
                      bool enabled) const {
    if (index < 0 || index >= Count()) return;
    const QImage& image = FImages[static_cast<size_t>(index)]->Image;
    // The mask view ignores both the enabled flag and the drawing style.
    if (type == TImageType::itMask) {
        // The mask: black where the image is opaque, white elsewhere.
        QImage mask(image.size(), QImage::Format_RGB32);
        for (int yy = 0; yy < image.height(); ++yy)
            for (int xx = 0; xx < image.width(); ++xx)
                mask.setPixel(xx, yy, qAlpha(image.pixel(xx, yy)) ? 0xFF000000 : 0xFFFFFFFF);
        WithPainter(canvas, [&](QPainter& p) { p.drawImage(x, y, mask); });
        return;
    }
    // Disabled: the highlight-coloured shape one pixel down and right, with the shadow-coloured
    // shape on top, gives an etched look; style and background colour are not used.
    if (!enabled) {
        WithPainter(canvas, [&](QPainter& p) {
            p.drawImage(x + 1, y + 1, Shape(image, ToQColor(clBtnHighlight)));
            p.drawImage(x, y, Shape(image, ToQColor(clBtnShadow)));
        });
        return;
    }
    QImage shown = image;
    // With no blend colour set the highlight colour is used; focus mixes in 25% of it, selected
    // 50%.
    const QColor blend = ToQColor(FBlendColor == clNone ? clHighlight : FBlendColor);
    if (style == TDrawingStyle::dsFocus) shown = Blend(image, blend, 25);
    if (style == TDrawingStyle::dsSelected) shown = Blend(image, blend, 50);
    WithPainter(canvas, [&](QPainter& p) {
        // The background is filled only when a colour is set and the style is not transparent.
        if (FBkColor != clNone && style != TDrawingStyle::dsTransparent)
            p.fillRect(x, y, image.width(), image.height(), ToQColor(FBkColor));
        p.drawImage(x, y, shown);
    });
}

void TImageList::DrawOverlay(TCanvas& canvas, int x, int y, int index, int overlay, bool enabled) const {
    Draw(canvas, x, y, index, enabled);
    const int over = OverlayImage(overlay);
    // The overlay tile is painted transparently over the base tile with the same enabled state; an
    // empty slot draws only the base tile.
    if (over >= 0) Draw(canvas, x, y, over, TDrawingStyle::dsTransparent, TImageType::itImage, enabled);
}

bool TImageList::GetBitmap(int index, TBitmap& image) const {
    if (index < 0 || index >= Count()) return false;
    image.SetSize(0, 0);
    image.SetSize(FWidth, FHeight);
    const QImage& source = FImages[static_cast<size_t>(index)]->Image;
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x) {
            const QRgb c = source.pixel(x, y);
            // Alpha is dropped: see-through pixels come out black in the bitmap.
            image.SetPixel(x, y, qAlpha(c) ? RGB(qRed(c), qGreen(c), qBlue(c)) : clBlack);
        }
    return true;
}

bool TImageList::GetMask(int index, TBitmap& mask) const {
    if (index < 0 || index >= Count()) return false;
    mask.SetSize(0, 0);
    mask.SetSize(FWidth, FHeight);
    const QImage& source = FImages[static_cast<size_t>(index)]->Image;
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x) mask.SetPixel(x, y, qAlpha(source.pixel(x, y)) ? clBlack : clWhite);
    mask.SetMonochrome(true);
    return true;
}

} // namespace mv
