// The owner-drawn menu's icon routines: row sizes and colour counts, the image an icon
// file offers for a display, icons read from files made here by hand and from the
// installer's icon file, and an icon as a menu item's graphic, measured by its real
// size and drawn in its column.
#include "controls/toolkit/menus/ClipIcon.h"
#include "controls/toolkit/menus/MvMenus.h"
#include "platform/ui/Form.h"
#include "platform/ui/MimeData.h"
#include "platform/ui/SysMetrics.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace mv {
namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// One icon image: an 8 x 8 picture of `bits` bits per pixel, its left half of colour
// index 1 (red) or red pixels, its right half see-through by the mask.
std::vector<uint8_t> IconImage(int bits) {
    std::vector<uint8_t> b;
    const int size = 8, colors = ColorsOfBits(bits);
    Put32(b, 40);
    Put32(b, size);
    Put32(b, 2 * size);
    Put16(b, 1);
    Put16(b, uint32_t(bits));
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    for (int i = 0; i < colors; ++i) Put32(b, i == 1 ? 0x00FF0000 : 0); // BGRA: red at index 1
    const int row = BytesPerScanline(size * bits);
    for (int y = 0; y < size; ++y) {
        std::vector<uint8_t> line(static_cast<size_t>(row), 0);
        for (int x = 0; x < size / 2; ++x) {
            if (bits == 4) line[size_t(x / 2)] |= uint8_t(x % 2 ? 0x01 : 0x10);
            if (bits == 32) {
                line[size_t(x * 4 + 2)] = 0xFF;
                line[size_t(x * 4 + 3)] = 0xFF;
            }
        }
        b.insert(b.end(), line.begin(), line.end());
    }
    for (int y = 0; y < size; ++y) {
        std::vector<uint8_t> mask(static_cast<size_t>(BytesPerScanline(size)), 0);
        mask[0] = 0x0F; // right half see-through
        b.insert(b.end(), mask.begin(), mask.end());
    }
    return b;
}

// An icon file with a 16-colour and a true-colour image of the same picture.
std::vector<uint8_t> IconFile() {
    const std::vector<uint8_t> four = IconImage(4), deep = IconImage(32);
    std::vector<uint8_t> f;
    Put16(f, 0);
    Put16(f, 1);
    Put16(f, 2);
    uint32_t offset = 6 + 2 * 16;
    for (const auto* image : {&four, &deep}) {
        f.push_back(8);
        f.push_back(8);
        f.push_back(image == &four ? 16 : 0);
        f.push_back(0);
        Put16(f, 1);
        Put16(f, image == &four ? 4 : 32);
        Put32(f, uint32_t(image->size()));
        Put32(f, offset);
        offset += uint32_t(image->size());
    }
    f.insert(f.end(), four.begin(), four.end());
    f.insert(f.end(), deep.begin(), deep.end());
    return f;
}

TEST(ClipIcon, RowsColoursAndTheImageForADisplay) {
    EXPECT_EQ(BytesPerScanline(1), 4);
    EXPECT_EQ(BytesPerScanline(32), 4);
    EXPECT_EQ(BytesPerScanline(33), 8);
    EXPECT_EQ(BytesPerScanline(16 * 24), 48);
    EXPECT_EQ(ColorsOfBits(1), 2);
    EXPECT_EQ(ColorsOfBits(4), 16);
    EXPECT_EQ(ColorsOfBits(8), 256);
    EXPECT_EQ(ColorsOfBits(24), 0);
    auto entries = [](std::vector<int> counts) {
        std::vector<TIconDirEntry> out;
        for (int c : counts) out.push_back({16, 16, c, 0, 0, 0});
        return out;
    };
    EXPECT_EQ(ChooseIconEntry(entries({2, 16, 0}), 4), 1u);  // the display's own count
    EXPECT_EQ(ChooseIconEntry(entries({2, 16, 0}), 32), 2u); // true colour: count 0
    EXPECT_EQ(ChooseIconEntry(entries({2, 16}), 8), 1u);     // the most colours that fit
    EXPECT_EQ(ChooseIconEntry(entries({0, 16}), 1), 0u);     // nothing fits: the first
    EXPECT_TRUE(ReadIconDirectory(std::vector<uint8_t>{0, 0, 2, 0, 0, 0}).empty()); // a cursor file
}

TEST(ClipIcon, IconsReadFromFilesAtTheirRealSize) {
    EnsureApplication();
    const std::vector<uint8_t> file = IconFile();
    for (const int display : {4, 32}) {
        SCOPED_TRACE(display);
        TIcon icon;
        ASSERT_TRUE(ReadIconFromStream(file, icon, display));
        EXPECT_EQ(IconSizeOf(icon).X, 8);
        EXPECT_EQ(IconSizeOf(icon).Y, 8);
        EXPECT_TRUE(icon.Opaque(1, 3));
        EXPECT_EQ(icon.Pixel(1, 3), clRed);
        EXPECT_FALSE(icon.Opaque(6, 3));
    }
    TIcon none;
    EXPECT_EQ(IconSizeOf(none).X, GetSystemMetrics(SM_CXICON));
    std::vector<uint8_t> cut = file;
    cut.resize(60);
    EXPECT_THROW(ReadIconFromStream(cut, none), EOutOfResources);
    EXPECT_TRUE(IconFromGraphic(file, none));
    EXPECT_FALSE(IconFromGraphic(std::vector<uint8_t>{0, 0, 2, 0, 0, 0}, none));
    // Type 0: the application icon, at the system's icon size and not empty.
    TIcon application;
    ASSERT_TRUE(IconFromGraphic(std::vector<uint8_t>{0, 0, 0, 0, 0, 0}, application));
    EXPECT_EQ(application.Width(), GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(application.Height(), GetSystemMetrics(SM_CYICON));
    int shown = 0;
    for (int y = 0; y < application.Height(); ++y)
        for (int x = 0; x < application.Width(); ++x) shown += application.Opaque(x, y);
    EXPECT_GT(shown, application.Width() * application.Height() / 4);
    // The installer's own icon file (16, 32 and 48 pixels, true colour): the first
    // true-colour image, with see-through corners.
    TIcon installer;
    ASSERT_TRUE(ReadIconFromStream(mvtest::ReadFileBytes(mvtest::SourceDir() / "resources/icons/sp.ico"), installer));
    EXPECT_EQ(installer.Width(), 16);
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) opaque += installer.Opaque(x, y);
    EXPECT_GT(opaque, 64);
    EXPECT_LT(opaque, 256);
}

TEST(ClipIcon, IconsGoThroughTheClipboardUnderTheirOwnFormat) {
    EnsureApplication();
    EXPECT_TRUE(PictureFormatRegistered(IconClipboardFormat()));
    EXPECT_FALSE(PictureFormatRegistered("text/plain"));
    EXPECT_FALSE(IconToClipboard(std::vector<uint8_t>{0, 0, 2, 0, 0, 0}));
    ASSERT_TRUE(IconToClipboard(IconFile()));
    EXPECT_TRUE(ClipboardHasFormat(IconClipboardFormat()));
    TIcon pasted;
    ASSERT_TRUE(IconFromClipboard(pasted));
    EXPECT_EQ(pasted.Width(), 8);
    EXPECT_EQ(pasted.Pixel(1, 3), clRed);
    EXPECT_FALSE(pasted.Opaque(6, 3));
    SetClipboardBlocks({{"text/plain", {'x'}}});
    EXPECT_FALSE(IconFromClipboard(pasted));
    ClearClipboard();
}

TEST(ClipIcon, AnIconAsAMenuItemsGraphic) {
    EnsureApplication();
    auto form = std::make_unique<TForm>(nullptr);
    auto* menu = new TMvMainMenu(form.get());
    menu->SetStyle(TMvMenuStyle::msOwnerDraw);
    auto* top = new TMenuItem(menu->Items());
    top->SetCaption("&Arquivo");
    menu->Items()->Add(top);
    auto* item = new TMenuItem(top);
    item->SetCaption("&Abrir");
    top->Add(item);
    int w0 = 0, h0 = 0;
    menu->MeasureItem(item, w0, h0);
    TIcon icon;
    ASSERT_TRUE(ReadIconFromStream(IconFile(), icon));
    menu->OnGetItemIcon = [&](TComponent*, TMenuItem* asked, TMenuOwnerDrawState, const TIcon*& shown) {
        if (asked == item) shown = &icon;
    };
    int w = 0, h = 0;
    menu->MeasureItem(item, w, h);
    EXPECT_EQ(w, w0 + 8 + 2); // the icon's column: its width and a pixel each side
    EXPECT_GE(h, 8 + 4);
    TBitmap popup;
    popup.SetSize(w, h);
    menu->DrawItem(popup.Canvas(), item, Rect(0, 0, w, h), 0);
    // The icon's red half inside its column after the check-mark column, then the menu
    // colour where it is see-through.
    const int x = 2 * TMvMainMenu::Gap() + GetSystemMetrics(SM_CXMENUCHECK) + 1;
    const int y = (h - 8) / 2 + 3;
    EXPECT_EQ(popup.Pixel(x + 1, y), clRed);
    EXPECT_EQ(popup.Pixel(x + 6, y), ColorToRGB(clMenu));
}

} // namespace
} // namespace mv
