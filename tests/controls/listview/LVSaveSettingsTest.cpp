// The saved column settings over the registry store: what is written, and how short,
// damaged and missing values read.
#include "controls/listview/LVSaveSettings.h"
#include "platform/RegistryStore.h"
#include "tests/support/DesktopFixture.h"

#include <gtest/gtest.h>

namespace mv {
namespace lvsavesettings_test {

// Every test value lives under this key: the helpers prepend a backslash and append a subkey such
// as Columns or Sort.
const char* Key = "Software\\Morvelan\\Colunas";

// Opens the subkey for writing, creating it if needed. ASSERT_TRUE in a void function returns
// early, so nothing is written when the open fails.
void Put(const std::string& subkey, const std::string& name, const std::string& value) {
    platform::RegistryStore store;
    ASSERT_TRUE(store.OpenKey(std::string("\\") + Key + "\\" + subkey, true));
    store.WriteString(name, value);
}

// Returns "<missing>" when the subkey cannot be opened read-only, so an absent subkey shows up in
// failure output.
std::string Get(const std::string& subkey, const std::string& name) {
    platform::RegistryStore store;
    if (!store.OpenKeyReadOnly(std::string("\\") + Key + "\\" + subkey)) return "<missing>";
    return store.ReadString(name);
}

TEST(LVSaveSettings, WritesTextValues) {
    // The fixture must outlive the settings object; the last check expects the store as
    // registry.ini under its config directory.
    mvtest::DesktopFixture desktop;
    TExtLVSaveSettings settings;
    settings.SetRegistryKey(Key);
    settings.WriteSizes({60, 200, 100});
    settings.WriteOrder({1, 0, 2});
    settings.WriteSort(false, 3);
    // An empty list must not overwrite the earlier "60,200,100", which the Sizes check below
    // confirms.
    settings.WriteSizes({}); // no columns: nothing written
    EXPECT_EQ(Get("Columns", "Sizes"), "60,200,100");
    EXPECT_EQ(Get("Columns", "Order"), "1,0,2");
    // The boolean is stored as the text "0" for false.
    EXPECT_EQ(Get("Sort", "Ascending"), "0");
    EXPECT_EQ(Get("Sort", "SortCol"), "3");
    EXPECT_TRUE(std::filesystem::exists(desktop.Config() / "morvelan" / "registry.ini"));
}

TEST(LVSaveSettings, ReadsShortDamagedAndMissingValues) {
    mvtest::DesktopFixture desktop;
    TExtLVSaveSettings settings;
    settings.SetRegistryKey(Key);
    // Missing: widths[0] = -1 and the rest untouched; identity order; ascending, column 0.
    std::vector<int> widths = {10, 20, 30};
    settings.ReadSizes(widths);
    EXPECT_EQ(widths, (std::vector<int>{-1, 20, 30}));
    std::vector<int> order = {7, 7, 7};
    settings.ReadOrder(order);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    bool ascending = false;
    int column = 5;
    // With nothing stored, ReadSort replaces both outputs, so the prior false and 5 become true
    // and 0.
    settings.ReadSort(ascending, column);
    EXPECT_TRUE(ascending);
    EXPECT_EQ(column, 0);

    const struct {
        const char* sizes;
        std::vector<int> expected;
    } sizeCases[] = {
        {"120,,x", {120, 20, 30}},       // non-numbers keep their widths
        {"0x40,15", {64, 15, 30}},        // hexadecimal as ini files read it
        {"1,2,3,4,5", {1, 2, 3}},         // surplus pieces ignored
        {" 7 ,8", {7, 8, 30}},
    };
    // Each case rewrites Sizes and resets widths to 10,20,30, so an entry that is not replaced
    // keeps its reset value; for example, "0x40,15" gives 64, 15 and leaves 30.
    for (const auto& c : sizeCases) {
        SCOPED_TRACE(c.sizes);
        Put("Columns", "Sizes", c.sizes);
        widths = {10, 20, 30};
        settings.ReadSizes(widths);
        EXPECT_EQ(widths, c.expected);
    }
    const struct {
        const char* order;
        std::vector<int> expected;
    } orderCases[] = {
        {"2,0,1", {2, 0, 1}},
        {"2,x,1", {2, 0, 1}},     // a non-number reads as 0
        {"1", {1, 1, 2}},         // short: the rest keep what they hold
    };
    // Unlike widths, an order entry that is not a number becomes 0, while a short list leaves the
    // trailing entries as they were.
    for (const auto& c : orderCases) {
        SCOPED_TRACE(c.order);
        Put("Columns", "Order", c.order);
        order = {0, 1, 2};
        settings.ReadOrder(order);
        EXPECT_EQ(order, c.expected);
    }
    Put("Sort", "Ascending", "0");
    // Stored values now override the defaults, and "0x9" reads as 9 under the same hexadecimal
    // rule as widths.
    Put("Sort", "SortCol", "0x9");
    settings.ReadSort(ascending, column);
    EXPECT_FALSE(ascending);
    EXPECT_EQ(column, 9);
    // An unparsable SortCol reads as 0 instead of keeping the previous 9.
    Put("Sort", "SortCol", "junk");
    settings.ReadSort(ascending, column);
    EXPECT_EQ(column, 0);
}

} // namespace lvsavesettings_test
} // namespace mv
