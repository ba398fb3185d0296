// Names that differ only in letter case are two files on Linux: a plain name
// given to add, delete or extract takes the one written so and leaves its twin
// byte for byte, in every format; masks still match without case, and so does
// a plain name given to add or delete that nothing has to the letter.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace mvtest;

namespace {

std::string Mvarc() { return Quote(MvarcPath()); }


struct TwinFormat {
    std::string type; // mvarc add -t
    std::string ext;
    // A peer's command printing the named member of the archive to standard output.
    std::string peerTool;
    std::string peerPrint; // "" when no peer reads the format
};

const TwinFormat kFormats[] = {
    {"zip", "zip", "unzip", "unzip -p -C"},
    {"jar", "jar", "unzip", "unzip -p -C"},
    {"lha", "lzh", "", ""},
    {"bh", "bh", "", ""},
    {"tar", "tar", "tar", "tar -xOf"},
    {"cab", "cab", "", ""},
};

const std::string kUpper = "upper case twin\n";
const std::string kLower = "lower case twin, other bytes\n";

// Two case twins and a third file in src.
fs::path MakeTwins(TempDir& t) {
    WriteFileText(t / "src" / "Readme.txt", kUpper);
    WriteFileText(t / "src" / "readme.txt", kLower);
    WriteFileText(t / "src" / "other.txt", "other\n");
    return t / "src";
}

std::string Text(const fs::path& p) {
    const auto b = ReadFileBytes(p);
    return std::string(b.begin(), b.end());
}

// Extracts everything and checks what each twin holds ("" for absent).
void ExpectExtracted(const fs::path& archive, const fs::path& out, const std::string& upper,
                     const std::string& lower) {
    const auto r = mvtest::Run(Mvarc() + " extract " + Quote(archive.string()) + " " + Quote(out.string()));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(fs::exists(out / "Readme.txt") ? Text(out / "Readme.txt") : "", upper);
    EXPECT_EQ(fs::exists(out / "readme.txt") ? Text(out / "readme.txt") : "", lower);
}

TEST(CaseTwins, AddDeleteAndExtractOfOneTwinLeaveTheOther) {
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.type);
        TempDir t;
        const fs::path src = MakeTwins(t);
        const fs::path archive = t / ("x." + f.ext);
        const std::string arc = Quote(archive.string());

        // add of one plain name stores that file alone.
        auto r = mvtest::Run(Mvarc() + " add " + arc + " -t " + f.type + " readme.txt", src);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(MvarcFileNames(archive), (std::vector<std::string>{"readme.txt"}));
        ExpectExtracted(archive, t / "out1", "", kLower);
        // and the other twin, named, goes in beside it.
        r = mvtest::Run(Mvarc() + " add " + arc + " -t " + f.type + " Readme.txt other.txt", src);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(MvarcFileNames(archive), (std::vector<std::string>{"Readme.txt", "other.txt", "readme.txt"}));
        ExpectExtracted(archive, t / "out2", kUpper, kLower);

        // extract of one plain name writes that entry alone.
        r = mvtest::Run(Mvarc() + " extract " + arc + " " + Quote((t / "out3").string()) + " Readme.txt");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Text(t / "out3" / "Readme.txt"), kUpper);
        EXPECT_FALSE(fs::exists(t / "out3" / "readme.txt"));
        EXPECT_FALSE(fs::exists(t / "out3" / "other.txt"));

        // delete of one plain name takes that entry alone.
        r = mvtest::Run(Mvarc() + " delete " + arc + " Readme.txt");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("1 deleted"), std::string::npos) << r.output;
        EXPECT_EQ(MvarcFileNames(archive), (std::vector<std::string>{"other.txt", "readme.txt"}));
        ExpectExtracted(archive, t / "out4", "", kLower);
        if (!f.peerTool.empty() && RequireTool(f.peerTool)) {
            r = mvtest::Run(f.peerPrint + " " + arc + " readme.txt");
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_EQ(r.output, kLower);
        }
        if (f.type == "lha") {
            MV_REQUIRE_TOOL("lhasa");
            r = mvtest::Run("lhasa t " + arc);
            EXPECT_EQ(r.exitCode, 0) << r.output;
            fs::create_directories(t / "peer");
            r = mvtest::Run("lhasa x " + arc, t / "peer");
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_EQ(Text(t / "peer" / "readme.txt"), kLower);
            EXPECT_FALSE(fs::exists(t / "peer" / "Readme.txt"));
        }
        if (f.type == "cab") {
            MV_REQUIRE_TOOL("cabextract");
            r = mvtest::Run("cabextract -p -F readme.txt " + arc);
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_NE(r.output.find(kLower), std::string::npos) << r.output;
        }

        // A plain name that no entry has to the letter still names its entry
        // written in another case.
        r = mvtest::Run(Mvarc() + " delete " + arc + " OTHER.TXT");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("1 deleted"), std::string::npos) << r.output;
        EXPECT_EQ(MvarcFileNames(archive), (std::vector<std::string>{"readme.txt"}));
        ExpectExtracted(archive, t / "out5", "", kLower);
    }
}

// The GZip writer compresses the one file a plain name names (into a .gz of
// its own name beside the archive named), not its twin as well.
TEST(CaseTwins, GzipTakesTheNamedFileAlone) {
    MV_REQUIRE_TOOL("gzip");
    TempDir t;
    const fs::path src = MakeTwins(t);
    auto r = mvtest::Run(Mvarc() + " add " + Quote((t / "x.gz").string()) + " -t gzip readme.txt", src);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("1 added"), std::string::npos) << r.output;
    // Written beside the archive named.
    EXPECT_FALSE(fs::exists(t / "Readme.txt.gz"));
    r = mvtest::Run("gzip -dc readme.txt.gz", t.Path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, kLower);
}

// Masks keep their meaning: without letter case.
TEST(CaseTwins, MasksStillMatchWithoutCase) {
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.type);
        TempDir t;
        const fs::path src = MakeTwins(t);
        const fs::path archive = t / ("x." + f.ext);
        const std::string arc = Quote(archive.string());
        auto r = mvtest::Run(Mvarc() + " add " + arc + " -t " + f.type + " 'README.*'", src);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(MvarcFileNames(archive), (std::vector<std::string>{"Readme.txt", "readme.txt"}));
        // A plain name that no file has to the letter meets it as a mask would.
        r = mvtest::Run(Mvarc() + " add " + arc + " -t " + f.type + " OTHER.TXT", src);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(MvarcFileNames(archive), (std::vector<std::string>{"Readme.txt", "other.txt", "readme.txt"}));
        r = mvtest::Run(Mvarc() + " extract " + arc + " " + Quote((t / "out").string()) + " '?EADME.TXT'");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Text(t / "out" / "Readme.txt"), kUpper);
        EXPECT_EQ(Text(t / "out" / "readme.txt"), kLower);
        EXPECT_FALSE(fs::exists(t / "out" / "other.txt"));
        r = mvtest::Run(Mvarc() + " delete " + arc + " 'READ*'");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("2 deleted"), std::string::npos) << r.output;
        EXPECT_EQ(MvarcFileNames(archive), (std::vector<std::string>{"other.txt"}));
    }
}

} // namespace
