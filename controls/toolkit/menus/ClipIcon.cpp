/*
 * Decodes icon files held in memory into TIcon objects and moves them through the clipboard.
 * ReadIconDirectory parses the 6-byte header and its 16-byte entries, ChooseIconEntry picks one
 * entry for the display depth, and ReadIconFromStream either loads an embedded PNG or rebuilds a
 * device-independent bitmap pixel by pixel into a colour picture and a monochrome mask.
 * IconFromGraphic and IconFromClipboard both end in ReadIconFromStream. A static list of pasteable
 * picture formats, given the icon MIME type during static initialisation, decides what
 * IconFromClipboard accepts.
 */
#include "controls/toolkit/menus/ClipIcon.h"

#include "platform/ui/MimeData.h"
#include "platform/ui/SysMetrics.h"

#include <algorithm>

namespace mv {

namespace {

// Little-endian reads that yield 0 instead of reading past the span, so truncated headers fail the
// later checks rather than overrunning.
uint32_t Le16(std::span<const uint8_t> d, size_t at) {
    return at + 2 <= d.size() ? uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 : 0;
}
uint32_t Le32(std::span<const uint8_t> d, size_t at) {
    return at + 4 <= d.size() ? Le16(d, at) | Le16(d, at + 2) << 16 : 0;
}

// Sizes of the icon file header, of one directory entry and of the bitmap info header that the
// offsets below are counted from.
constexpr size_t IconHeaderSize = 6, IconEntrySize = 16, InfoHeaderSize = 40;

// The colours a display of displayBits bits shows: 0 stands for "more than 256".
int DisplayColors(int displayBits) {
    // 8 bits give 256 and 4 bits give 16; 24 or 32 bits fall outside 1..16 and give 0, the same
    // value an entry uses for 256 colours or more.
    return displayBits >= 1 && displayBits <= 16 ? 1 << displayBits : 0;
}

// The colours of an entry for the comparisons: 0 (256 or more) counts as the most.
int64_t Rank(int colors) {
    // Lifting 0 above any real count keeps "256 or more" from ranking below a 2-colour entry in
    // the comparisons.
    return colors == 0 ? int64_t(1) << 32 : colors;
}

} // namespace

TPoint IconSizeOf(const TIcon& icon) {
    // An icon not yet loaded has no dimensions of its own, so the system's standard icon size
    // stands in for layout.
    if (!icon.Empty()) return {icon.Width(), icon.Height()};
    return {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
}

int BytesPerScanline(int bits) {
    // Rounds the bit count up to whole 32-bit words: width 10 at 1 bit is (41/32)*4 = 4 bytes,
    // width 16 at 24 bits is 384 bits, (415/32)*4 = 48 bytes.
    return ((bits + 31) / 32) * 4;
}

int ColorsOfBits(int bitsPerPixel) {
    return bitsPerPixel == 1 ? 2 : bitsPerPixel == 4 ? 16 : bitsPerPixel == 8 ? 256 : 0;
}

// With displayBits 8 the target is 256; entries of 16, 0 and 2 colours give the 16-colour one,
// since the 0 entry outranks 256 and 2 ranks below 16. With displayBits 32 the target is 0, and an
// entry of 0 colours matches in the first loop.
size_t ChooseIconEntry(const std::vector<TIconDirEntry>& entries, int displayBits) {
    const int display = DisplayColors(displayBits);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].ColorCount == display) return i;
    bool found = false;
    size_t chosen = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!found) {
            if (Rank(entries[i].ColorCount) <= Rank(display)) {
                found = true;
                chosen = i;
            }
        } else if (Rank(entries[i].ColorCount) > Rank(entries[chosen].ColorCount) &&
                   Rank(entries[i].ColorCount) <= Rank(display)) {
            chosen = i;
        }
    }
    return chosen;
}

std::vector<TIconDirEntry> ReadIconDirectory(std::span<const uint8_t> data) {
    std::vector<TIconDirEntry> entries;
    // The reserved word must be 0 and the type 1; cursor files (type 2) and anything shorter than
    // the header give an empty directory.
    if (data.size() < IconHeaderSize || Le16(data, 0) != 0 || Le16(data, 2) != 1) return entries;
    const size_t count = Le16(data, 4);
    // All entries must lie inside the data before any is read, so the loop can index data
    // directly.
    if (data.size() < IconHeaderSize + count * IconEntrySize) return entries;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = IconHeaderSize + i * IconEntrySize;
        TIconDirEntry e;
        // A stored width or height of 0 stands for 256 pixels, since one byte cannot hold it.
        e.Width = data[at] ? data[at] : 256;
        e.Height = data[at + 1] ? data[at + 1] : 256;
        e.ColorCount = data[at + 2];
        e.BitCount = static_cast<int>(Le16(data, at + 6));
        e.BytesInRes = Le32(data, at + 8);
        e.ImageOffset = Le32(data, at + 12);
        entries.push_back(e);
    }
    return entries;
}

bool ReadIconFromStream(std::span<const uint8_t> data, TIcon& icon, int displayBits) {
    const std::vector<TIconDirEntry> entries = ReadIconDirectory(data);
    if (entries.empty()) return false;
    const TIconDirEntry& e = entries[ChooseIconEntry(entries, displayBits)];
    // Both checks are done by subtraction so that a huge offset plus size cannot wrap around and
    // pass.
    if (e.ImageOffset >= data.size() || e.BytesInRes > data.size() - e.ImageOffset)
        throw EOutOfResources("Out of system resources");
    const std::span<const uint8_t> image = data.subspan(e.ImageOffset, e.BytesInRes);
    static const uint8_t png[] = {0x89, 'P', 'N', 'G'};
    if (image.size() >= 4 && std::equal(png, png + 4, image.begin())) {
        // Newer icon files keep large images as PNG, see-through by their alpha.
        TBitmap picture;
        if (!picture.LoadFromMemory(image)) throw EOutOfResources("Out of system resources");
        icon.AssignBitmap(picture, nullptr);
        return true;
    }
    // A device-independent bitmap: header, colour table, colour rows, then the
    // one-bit mask rows; both bottom-up, the header's height covering both.
    if (image.size() < InfoHeaderSize || Le32(image, 0) < InfoHeaderSize)
        throw EOutOfResources("Out of system resources");
    const int width = static_cast<int>(Le32(image, 4));
    // The header's height counts the colour rows and the mask rows together, so the picture is
    // half of it.
    const int height = static_cast<int>(Le32(image, 8)) / 2;
    const int bits = static_cast<int>(Le16(image, 14));
    // Field 16 is the compression, which must be 0 (uncompressed rows); sizes are capped at 1024
    // and only the listed depths are decoded.
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024 || Le32(image, 16) != 0 ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32))
        throw EOutOfResources("Out of system resources");
    const uint32_t used = Le32(image, 32);
    // Palette images use the header's used-colour count, capped at 256, or the full count for
    // their depth when it is 0; 24 and 32 bits carry no table.
    const size_t colors = bits <= 8 ? (used ? std::min<uint32_t>(used, 256) : ColorsOfBits(bits)) : 0;
    const size_t table = Le32(image, 0);
    // A 16x16 4-bit image with a 40-byte header: table 40, colours at 40 + 16*4 = 104, rows of 8
    // bytes, mask at 104 + 8*16 = 232, mask rows of 4 bytes, 296 bytes needed in all.
    const size_t xorAt = table + colors * 4;
    const size_t xorRow = static_cast<size_t>(BytesPerScanline(width * bits));
    const size_t andAt = xorAt + xorRow * static_cast<size_t>(height);
    const size_t andRow = static_cast<size_t>(BytesPerScanline(width));
    // This single bound covers every pixel and mask read below, which index image without further
    // checks.
    if (andAt + andRow * static_cast<size_t>(height) > image.size()) throw EOutOfResources("Out of system resources");
    auto colourAt = [&](size_t index) -> TColor {
        const size_t at = table + index * 4;
        // Table entries are stored blue, green, red; an index past the table's colours draws
        // black.
        return index < colors ? RGB(image[at + 2], image[at + 1], image[at]) : clBlack;
    };
    // With 32 bits, an alpha of 0 marks see-through pixels when any alpha is set.
    bool alpha = false;
    // Scanning stops at the first non-zero alpha; an all-zero alpha channel leaves the mask bits
    // in charge.
    if (bits == 32)
        for (int y = 0; y < height && !alpha; ++y)
            for (int x = 0; x < width && !alpha; ++x) alpha = image[xorAt + y * xorRow + x * 4 + 3] != 0;
    TBitmap picture, mask;
    picture.SetSize(width, height);
    mask.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so picture row y comes from stored row height-1-y, for
        // colours and mask alike.
        const size_t row = xorAt + static_cast<size_t>(height - 1 - y) * xorRow;
        const size_t maskRow = andAt + static_cast<size_t>(height - 1 - y) * andRow;
        for (int x = 0; x < width; ++x) {
            TColor c = clBlack;
            // The most significant bit is the leftmost pixel; a set mask bit marks a see-through
            // pixel.
            bool seeThrough = (image[maskRow + x / 8] >> (7 - x % 8)) & 1;
            switch (bits) {
            case 1: c = colourAt((image[row + x / 8] >> (7 - x % 8)) & 1); break;
            // Two pixels per byte, the even one in the high nibble.
            case 4: c = colourAt((image[row + x / 2] >> (x % 2 ? 0 : 4)) & 0x0F); break;
            case 8: c = colourAt(image[row + x]); break;
            case 24: c = RGB(image[row + x * 3 + 2], image[row + x * 3 + 1], image[row + x * 3]); break;
            default:
                c = RGB(image[row + x * 4 + 2], image[row + x * 4 + 1], image[row + x * 4]);
                if (alpha) seeThrough = image[row + x * 4 + 3] == 0;
                break;
            }
            picture.SetPixel(x, y, c);
            // White in the mask marks where the icon lets the background show through.
            mask.SetPixel(x, y, seeThrough ? clWhite : clBlack);
        }
    }
    mask.SetMonochrome(true);
    icon.AssignBitmap(picture, &mask);
    return true;
}

bool IconFromGraphic(std::span<const uint8_t> data, TIcon& icon) {
    // Only the reserved word is checked here; the type word below chooses the path.
    if (data.size() < IconHeaderSize || Le16(data, 0) != 0) return false;
    switch (Le16(data, 2)) {
    case 0:
        icon.LoadApplicationIcon();
        return true;
    case 1:
        return ReadIconFromStream(data, icon);
    default:
        return false;
    }
}

namespace {
// The clipboard formats pictures are pasted from; the icon format joins them when the
// program starts.
std::vector<std::string>& PictureFormats() {
    // A function-local static so that the registration below finds the list built whatever order
    // the file's statics run in.
    static std::vector<std::string> formats;
    return formats;
}
// Runs once during static initialisation, putting the icon format among the pasteable picture
// formats.
const bool iconFormatRegistered = [] {
    PictureFormats().push_back(IconClipboardFormat());
    return true;
}();
} // namespace

const std::string& IconClipboardFormat() {
    static const std::string format = "image/vnd.microsoft.icon";
    return format;
}

bool PictureFormatRegistered(const std::string& mimeType) {
    (void)iconFormatRegistered;
    const auto& formats = PictureFormats();
    return std::find(formats.begin(), formats.end(), mimeType) != formats.end();
}

bool IconToClipboard(std::span<const uint8_t> iconFile) {
    // Only bytes with a readable icon directory are put on the clipboard, so a paste can count on
    // a type 1 header.
    if (ReadIconDirectory(iconFile).empty()) return false;
    // The file's bytes are copied into the block whole, under the icon MIME type.
    SetClipboardBlocks({{IconClipboardFormat(), std::vector<uint8_t>(iconFile.begin(), iconFile.end())}});
    return true;
}

bool IconFromClipboard(TIcon& icon) {
    // The first block of the icon type is read; ReadIconFromStream may still raise EOutOfResources
    // for an image it cannot decode.
    for (const TMimeBlock& block : ClipboardBlocks())
        if (block.MimeType == IconClipboardFormat() && PictureFormatRegistered(block.MimeType))
            return ReadIconFromStream(block.Data, icon);
    return false;
}

} // namespace mv
