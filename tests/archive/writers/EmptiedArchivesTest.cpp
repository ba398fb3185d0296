// Deleting the last member: a TAR (its end blocks) and an LHA (its end byte)
// are left as empty archives that list, test and extract as such here and in
// the peers, and take new files again; a BH, which has no end mark, refuses to
// lose its last member (as a CAB does) and stays byte for byte.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mvtest;

namespace emptiedarchives_test {

std::string Mvarc() { return Quote(MvarcPath()); }

TEST(EmptiedArchives, TarAndLhaReadBackEmptyAndBhRefuses) {
    for (const std::string type : {"tar", "lha", "bh"}) {
        SCOPED_TRACE(type);
        TempDir t;
        WriteFileText(t / "a.txt", "a\n");
        WriteFileText(t / "b.txt", "b\n");
        const fs::path archive = t / (type == "lha" ? "x.lzh" : "x." + type);
        const std::string arc = Quote(archive.string());
        auto r = mvtest::Run(Mvarc() + " add " + arc + " -t " + type + " a.txt", t.Path());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto before = ReadFileBytes(archive);
        r = mvtest::Run(Mvarc() + " delete " + arc + " a.txt");
        if (type == "bh") {
            EXPECT_NE(r.exitCode, 0) << r.output;
            EXPECT_NE(r.output.find("25350"), std::string::npos) << r.output;
            EXPECT_EQ(ReadFileBytes(archive), before);
            r = mvtest::Run(Mvarc() + " list " + arc);
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_NE(r.output.find("a.txt\t"), std::string::npos) << r.output;
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("1 deleted"), std::string::npos) << r.output;
        r = mvtest::Run(Mvarc() + " list " + arc);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "total\t0\t0\t0\t0%\n");
        r = mvtest::Run(Mvarc() + " test " + arc);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("tested 0 members"), std::string::npos) << r.output;
        r = mvtest::Run(Mvarc() + " extract " + arc + " " + Quote((t / "out").string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // The peers read it as an empty archive.
        if (type == "tar") {
            MV_REQUIRE_TOOL("tar");
            r = mvtest::Run("tar -tf " + arc);
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_EQ(r.output, "");
        } else {
            MV_REQUIRE_TOOL("lhasa");
            r = mvtest::Run("lhasa t " + arc);
            EXPECT_EQ(r.exitCode, 0) << r.output;
        }
        // And it takes new files again.
        r = mvtest::Run(Mvarc() + " add " + arc + " -t " + type + " b.txt", t.Path());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        r = mvtest::Run(Mvarc() + " list " + arc);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("a.txt"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("b.txt\t"), std::string::npos) << r.output;
    }
}

} // namespace emptiedarchives_test
