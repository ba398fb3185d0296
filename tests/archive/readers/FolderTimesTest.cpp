// The folders made from folder entries get their stored times, set after the
// files inside them were written, in ZIP and LHA as in TAR: as the peer that
// made the archive restores them.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using mvtest::Quote;

namespace {
std::string MTimeOf(const fs::path& p) {
    return mvtest::Run("stat -c %Y " + Quote(p.string())).output;
}
} // namespace

TEST(FolderTimes, FoldersComeBackWithTheirStoredTimes) {
    struct Format {
        const char* name;
        const char* tool;
        const char* make;    // in src: $A the archive
        const char* extract; // in the output folder: $A the archive
    } formats[] = {
        {"zip", "unzip", "zip -qr $A d", "unzip -q $A"},
        {"lha", "lhasa", "lha -aq $A d", "lhasa -xq $A"},
        {"tar", "tar", "tar -cf $A d", "tar -xf $A"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        MV_REQUIRE_TOOL(f.tool);
        mvtest::TempDir t;
        mvtest::WriteFileText(t / "src" / "d" / "e" / "inner.txt", "inside\n");
        mvtest::WriteFileText(t / "src" / "d" / "top.txt", "top\n");
        ASSERT_EQ(mvtest::Run("touch -d @1100000000 d/e && touch -d @1000000000 d", t / "src").exitCode, 0);
        const std::string archive = Quote((t / (std::string("a.") + f.name)).string());
        auto fill = [&](std::string s) {
            s.replace(s.find("$A"), 2, archive);
            return s;
        };
        auto r = mvtest::Run(fill(f.make), t / "src");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        fs::create_directories(t / "peer");
        r = mvtest::Run(fill(f.extract), t / "peer");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        r = mvtest::Run(Quote(mvtest::MvarcPath()) + " extract " + archive + " " +
                        Quote((t / "ours").string()));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        for (const char* folder : {"d", "d/e"}) {
            SCOPED_TRACE(folder);
            EXPECT_EQ(MTimeOf(t / "ours" / folder), MTimeOf(t / "peer" / folder));
            EXPECT_EQ(MTimeOf(t / "ours" / folder), MTimeOf(t / "src" / folder));
        }
    }
}
