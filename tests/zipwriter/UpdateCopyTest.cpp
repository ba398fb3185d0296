// An update of an archive of many small entries: the entries that stay are
// copied in blocks across the gaps that deleted entries leave and around an
// entry replaced in the middle, and come out byte for byte.
#include "tests/support/TestSupport.h"
#include "tests/zipwriter/RawEntries.h"
#include "zipwriter/ZipEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace mv;
using mvtest::RawEntries;
using mvtest::Quote;
namespace fs = std::filesystem;

} // namespace

TEST(ZipEngineUpdate, ManySmallEntriesStayByteForByte) {
    MV_REQUIRE_TOOL("zip");
    mvtest::TempDir t;
    for (int i = 0; i < 300; ++i)
        mvtest::WriteFileBytes(t / "src" / ("f" + std::to_string(i) + ".txt"),
                               mvtest::TextBytes(50 + i * 7 % 400, i + 1));
    ASSERT_EQ(mvtest::Run("zip -q -r ../a.zip .", t / "src").exitCode, 0);
    const fs::path zip = t / "a.zip";
    const auto before = RawEntries(zip);
    std::vector<std::string> victims;
    for (int i = 0; i < 300; i += 3) victims.push_back("f" + std::to_string(i) + ".txt");
    {
        TZipEngine z;
        z.SetZipName(zip.string());
        z.SetFilesList(victims);
        z.DeleteEntries();
    }
    mvtest::WriteFileBytes(t / "src" / "f151.txt", mvtest::TextBytes(777, 99)); // in the middle
    mvtest::WriteFileBytes(t / "src" / "added.txt", mvtest::TextBytes(555, 98));
    {
        TZipEngine z;
        z.SetZipName(zip.string());
        z.SetZipAction(TZipAction::zaReplace);
        z.SetFilesList({(t / "src" / "f151.txt").string(), (t / "src" / "added.txt").string()});
        EXPECT_EQ(z.Zip(), 2);
    }
    EXPECT_EQ(mvtest::Run("unzip -tq " + Quote(zip.string())).exitCode, 0);
    EXPECT_EQ(mvtest::Run("zip -T " + Quote(zip.string())).exitCode, 0);
    auto now = RawEntries(zip);
    EXPECT_EQ(now.size(), 300u - victims.size() + 1);
    EXPECT_TRUE(now.count("added.txt"));
    EXPECT_EQ(mvtest::Run("unzip -p " + Quote(zip.string()) + " f151.txt | wc -c").output, "777\n");
    for (const auto& [name, raw] : before) {
        SCOPED_TRACE(name);
        if (std::find(victims.begin(), victims.end(), name) != victims.end()) {
            EXPECT_FALSE(now.count(name));
        } else if (name != "f151.txt") {
            EXPECT_EQ(now[name], raw);
        }
    }
}
