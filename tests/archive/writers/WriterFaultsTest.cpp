// Writer faults found by outside testing, through mvarc: deleting by name
// compares whole stored paths; a tar.gz keeps its name and its entries.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace mvtest;

namespace writerfaults_test {

std::string Mvarc() { return Quote(MvarcPath()); }


TEST(WriterDelete, NameWithoutFolderTakesOnlyTheTopLevelEntry) {
    for (const std::string type : {"zip", "lha", "tar", "bh", "cab"}) {
        SCOPED_TRACE(type);
        TempDir t;
        WriteFileText(t / "src" / "a.txt", "top level\n");
        WriteFileText(t / "src" / "b.txt", "another\n");
        WriteFileText(t / "src" / "dir" / "a.txt", "in a folder\n");
        const std::string ext = type == "lha" ? "lzh" : type;
        const fs::path archive = t / ("x." + ext);
        auto r = mvtest::Run(Mvarc() + " add " + Quote(archive.string()) + " -t " + type + " -r '*'", t / "src");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        ASSERT_EQ(MvarcFileNames(archive), (std::vector<std::string>{"a.txt", "b.txt", "dir/a.txt"}));
        r = mvtest::Run(Mvarc() + " delete " + Quote(archive.string()) + " a.txt");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("1 deleted"), std::string::npos) << r.output;
        EXPECT_EQ(MvarcFileNames(archive), (std::vector<std::string>{"b.txt", "dir/a.txt"}));
    }
}


// A tar.gz keeps its name, and adding to an existing one never replaces it by
// the new files alone: it is refused and the old file stays byte for byte.
TEST(WriterTarGz, KeepsItsNameAndIsNeverReplacedByTheNewFilesAlone) {
    MV_REQUIRE_TOOL("tar");
    for (const std::string name : {"x.tgz", "x.tar.gz"}) {
        SCOPED_TRACE(name);
        TempDir t;
        WriteFileText(t / "one.txt", "one\n");
        WriteFileText(t / "two.txt", "two\n");
        const fs::path archive = t / name;
        auto r = mvtest::Run(Mvarc() + " add " + Quote(archive.string()) + " -t tgz one.txt", t.Path());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_FALSE(fs::exists(t / (name + ".gz")));
        r = mvtest::Run("tar tzf " + Quote(archive.string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "one.txt\n");
        const auto before = ReadFileBytes(archive);
        r = mvtest::Run(Mvarc() + " add " + Quote(archive.string()) + " -t tgz two.txt", t.Path());
        EXPECT_NE(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("25242"), std::string::npos) << r.output;
        EXPECT_EQ(ReadFileBytes(archive), before);
        EXPECT_FALSE(fs::exists(t / (name + ".gz")));
    }
}

// mvarc add through the zip writer component fails when a file it was given is missing.
TEST(WriterMvarc, ZipEngineAddOfAMissingFileFails) {
    TempDir t;
    const auto r = mvtest::Run(Mvarc() + " add -E " + Quote((t / "e.zip").string()) + " " +
                               Quote((t / "nothere.txt").string()));
    EXPECT_NE(r.exitCode, 0) << r.output;
}

// A name with a control character (C0, DEL or C1 such as CSI U+009B) is refused
// by every writer with 25243, shown escaped, and the other files go in.
TEST(WriterNames, ControlCharactersAreRefusedByEveryWriter) {
    const std::string c0 = "c0\x1b[31m.txt", c1 = "c1\xc2\x9b" "31m.txt";
    for (const std::string type : {"zip", "jar", "lha", "bh", "cab", "tar", "tgz", "-E"}) {
        SCOPED_TRACE(type);
        TempDir t;
        for (const auto& n : {std::string("ok.txt"), c0, c1}) WriteFileText(t / n, "text\n");
        const fs::path archive = t / (type == "-E" ? "x.zip" : "x." + type);
        const auto r = mvtest::Run(Mvarc() + " add " + Quote(archive.string()) + " " +
                                   (type == "-E" ? "-E" : "-t " + type) + " ok.txt " + Quote(c0) + " " +
                                   Quote(c1),
                                   t.Path());
        EXPECT_NE(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("25243"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("c0\\x1b[31m.txt"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("c1\\u009b31m.txt"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find('\x1b'), std::string::npos);
        EXPECT_EQ(r.output.find("\xc2\x9b"), std::string::npos);
        if (type != "tgz") { // a tgz lists its tar
            EXPECT_EQ(MvarcFileNames(archive), (std::vector<std::string>{"ok.txt"}));
        }
    }
}

// mvarc add with a folder and a file of the same name as one inside it: the folder
// keeps its name, so all three files go in and the run succeeds; two files that
// would take one stored name are an error naming the second, which stays out.
TEST(WriterNames, MvarcKeepsFolderNamesAndRefusesClashes) {
    for (const std::string type : {"zip", "lha", "tar"}) {
        SCOPED_TRACE(type);
        TempDir t;
        WriteFileText(t / "dir" / "a.txt", "in dir\n");
        WriteFileText(t / "dir" / "sub" / "b.txt", "b\n");
        fs::create_directories(t / "dir" / "empty");
        WriteFileText(t / "a.txt", "top\n");
        WriteFileText(t / "other" / "a.txt", "other\n");
        const fs::path archive = t / ("c." + type);
        auto r = mvtest::Run(Mvarc() + " add " + Quote(archive.string()) + " -r dir a.txt", t.Path());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // Three files and the three folders of dir (the empty one too) are stored.
        EXPECT_NE(r.output.find("6 added"), std::string::npos) << r.output;
        EXPECT_EQ(MvarcFileNames(archive), (std::vector<std::string>{"a.txt", "dir/a.txt", "dir/sub/b.txt"}));
        const fs::path clash = t / ("d." + type);
        r = mvtest::Run(Mvarc() + " add " + Quote(clash.string()) + " a.txt other/a.txt", t.Path());
        EXPECT_NE(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find((t / "other" / "a.txt").string()), std::string::npos) << r.output;
        EXPECT_EQ(MvarcFileNames(clash), (std::vector<std::string>{"a.txt"}));
    }
}

// A tar made with "tar cf x.tar ." names its entries "./...": a name given with or
// without that start deletes the entry; a delete that matches nothing fails.
TEST(WriterDelete, DotSlashNamesAndNothingMatched) {
    TempDir t;
    WriteFileText(t / "src" / "a.txt", "a\n");
    WriteFileText(t / "src" / "b.txt", "b\n");
    const fs::path tar = t / "x.tar";
    ASSERT_EQ(mvtest::Run("tar cf " + Quote(tar.string()) + " .", t / "src").exitCode, 0);
    for (const char* name : {"./a.txt", "b.txt"}) {
        auto r = mvtest::Run(Mvarc() + " delete " + Quote(tar.string()) + " " + name);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("1 deleted"), std::string::npos) << r.output;
    }
    EXPECT_EQ(mvtest::Run("tar tf " + Quote(tar.string())).output, "./\n");
    auto r = mvtest::Run(Mvarc() + " delete " + Quote(tar.string()) + " ./none.txt");
    EXPECT_NE(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("0 deleted"), std::string::npos) << r.output;
}

// Adding folders that hold no file stores their folder entries: the count says
// so and the run succeeds, as the zip writer component counts them (-E).
TEST(WriterMvarc, FoldersAloneAreCountedAsStored) {
    TempDir t;
    fs::create_directories(t / "d1");
    fs::create_directories(t / "d2");
    for (const std::string type : {"zip", "lha", "tar"}) {
        SCOPED_TRACE(type);
        const fs::path archive = t / ("f." + type);
        auto r = mvtest::Run(Mvarc() + " add " + Quote(archive.string()) + " -r d1 d2", t.Path());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "2 added\n");
        r = mvtest::Run(Mvarc() + " list --dirs " + Quote(archive.string()));
        EXPECT_NE(r.output.find("d1/\t"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("d2/\t"), std::string::npos) << r.output;
    }
    auto r = mvtest::Run(Mvarc() + " add " + Quote((t / "e.zip").string()) + " -E -r d1 d2", t.Path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.rfind("2 files added", 0), 0u) << r.output;
}

} // namespace writerfaults_test
