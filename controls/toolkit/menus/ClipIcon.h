#pragma once
// The icon routines of the owner-drawn menu: the size of an icon, and icons read from
// the bytes of an icon file (several images in one), taking the image that suits the
// display's colours best, so that a menu item can show an icon at its real size.
#include "platform/ui/Graphics.h"
#include "platform/ui/ImageList.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace mv {

// Raised when an icon's picture cannot be made from its data.
class EOutOfResources : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One image of an icon file as its directory lists it.
struct TIconDirEntry {
    int Width = 0;
    int Height = 0;
    int ColorCount = 0; // 0: 256 colours or more
    int BitCount = 0;
    uint32_t BytesInRes = 0;
    uint32_t ImageOffset = 0;
};

// Width and height of an icon; an empty one has the system's icon size.
TPoint IconSizeOf(const TIcon& icon);

// Bytes of one row of a device-independent bitmap of `bits` bits (width x bits per
// pixel): rows are padded to 32 bits.
int BytesPerScanline(int bits);

// Colours of an image of 1, 4 or 8 bits per pixel (2, 16, 256); 0 for the others.
int ColorsOfBits(int bitsPerPixel);

// The image of an icon file to take on a display of displayBits bits per pixel: one
// with exactly the display's colour count at once; else the first with no more
// colours than the display, replaced by any later one with more colours than that
// first; entry 0 when none fits.
size_t ChooseIconEntry(const std::vector<TIconDirEntry>& entries, int displayBits);

// The directory of an icon file (type 1); empty when the data is not one.
std::vector<TIconDirEntry> ReadIconDirectory(std::span<const uint8_t> data);

// Reads the icon file's image chosen for the display (ChooseIconEntry) at its real
// size: its colours and its mask. False when the data holds no icon; an image that
// cannot be decoded raises EOutOfResources.
bool ReadIconFromStream(std::span<const uint8_t> data, TIcon& icon, int displayBits = 32);

// An icon from a saved graphic: by the 6-byte header's type, 1 an icon file read as
// above, 0 the desktop's application icon (TIcon::LoadApplicationIcon); anything else
// is no icon (false).
bool IconFromGraphic(std::span<const uint8_t> data, TIcon& icon);

// The clipboard format of icons: icon files (the bytes of a .ico) are put on and read
// from the clipboard under this type; registered with the clipboard formats of
// pictures at start-up.
const std::string& IconClipboardFormat();
// The clipboard formats a picture can be pasted from, with their graphic kinds.
bool PictureFormatRegistered(const std::string& mimeType);
// Puts an icon file on the clipboard; false when the bytes are not one.
bool IconToClipboard(std::span<const uint8_t> iconFile);
// The icon on the clipboard at its real size; false when it holds none.
bool IconFromClipboard(TIcon& icon);

} // namespace mv
