// The TAR writer against GNU tar, bsdtar and 7z: archives and gzipped archives
// list and extract byte-exactly with the right times, long names and folders
// included; updates keep the entries of archives made by tar byte for byte.
#include "archive/writers/TarWriter.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mv;
using namespace mvtest;

namespace tarwriter_test {

// The deep file's stored path is "sub/" plus these 79 characters plus
// "/file-with-a-long-name-as-well.dat", which makes 117 characters. That is longer than the
// 100-byte name field of a tar header, so the writer has to split the path or extend it, and every
// reader has to rebuild it.
const std::string LongDir = "a-folder-with-a-rather-long-name-to-pass-the-field/and-another-one-below-it-too";

// The sizes cover the block edge cases. The empty file has a header and no data, the 1-byte file
// pads almost a whole block, and the 512-byte file fills one block exactly with no padding. The
// 30000-byte file ends inside its 59th block.
void MakeTree(const fs::path& dir) {
    fs::create_directories(dir / "sub" / LongDir);
    WriteFileBytes(dir / "text.txt", TextBytes(30000, 1));
    WriteFileBytes(dir / "one.bin", {0x42});
    WriteFileBytes(dir / "block.bin", RandomBytes(512, 2));
    WriteFileBytes(dir / "empty.txt", {});
    WriteFileBytes(dir / "sub" / "code.c", TextBytes(5000, 4));
    WriteFileBytes(dir / "sub" / LongDir / "file-with-a-long-name-as-well.dat", RandomBytes(3000, 5));
    // Only regular files are moved 30 hours back; folders keep their times because they are never
    // compared. If the writer dropped the times, the extracted files would get the current time
    // and the stat check in ExpectSameTree would fail.
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(30));
}

// Builds a fresh TTar for each call and recurses into folders. It gzips only when asked and
// returns LastError(), which the tests expect to be 0 on success.
int Tar(const fs::path& archive, const std::vector<std::string>& specs, bool gzip = false,
        std::function<void(TTar&)> setup = {}) {
    TTar tar;
    tar.SetArchiveFile(archive.string());
    tar.SetRecurseDirs(true);
    if (gzip) tar.SetCompressMethod(TCompressMethod::cmGzipTar);
    for (const auto& s : specs) tar.FileSpecList().push_back(s);
    // Every existing entry with the same name is replaced without asking, so an update never stops
    // on a question.
    tar.OnReplaceFile = [](TObject*, const std::string&, const std::string&, TDateTime, TDateTime, int64_t,
                           int64_t, int, int, bool& replace) { replace = true; };
    // The hook runs after all the defaults, so a test can override any of them before Compress().
    if (setup) setup(tar);
    tar.Compress();
    return tar.LastError();
}

// Walks the source tree. For each regular file it compares the copy's bytes and its modification
// time in whole seconds, because stat %Y prints seconds only and the sub-second part of the source
// time is not checked.
void ExpectSameTree(const fs::path& dir, const fs::path& out) {
    int n = 0;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        auto rel = fs::relative(e.path(), dir);
        EXPECT_EQ(ReadFileBytes(out / rel), ReadFileBytes(e.path())) << rel;
        auto a = mvtest::Run("stat -c %Y " + Quote(e.path().string())).output;
        auto b = mvtest::Run("stat -c %Y " + Quote((out / rel).string())).output;
        EXPECT_EQ(a, b) << rel;
        ++n;
    }
    // Without this check, a walk that found no files would let the test pass with nothing
    // compared.
    EXPECT_GT(n, 0);
}

TEST(TarWriter, TarAndBsdtarExtractWhatWeWrite) {
    MV_REQUIRE_TOOL("tar");
    TempDir t;
    MakeTree(t / "src");
    fs::path arc = t / "x.tar";
    EXPECT_EQ(Tar(arc, {(t / "src" / "*").string()}), 0);
    auto bytes = ReadFileBytes(arc);
    // A tar archive is a whole number of 512-byte blocks, and the last 1024 bytes must be the two
    // zero blocks that end it.
    ASSERT_EQ(bytes.size() % 512, 0u);
    // Two end blocks.
    for (size_t i = bytes.size() - 1024; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0);
    auto r = mvtest::Run("tar -tvf " + Quote(arc.string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The listing must show the long path whole, which proves the split or extended name is read
    // back as a single name.
    EXPECT_NE(r.output.find(LongDir + "/file-with-a-long-name-as-well.dat"), std::string::npos) << r.output;
    fs::create_directories(t / "gnu");
    r = mvtest::Run("tar -xf " + Quote(arc.string()) + " -C " + Quote((t / "gnu").string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ExpectSameTree(t / "src", t / "gnu");
    // bsdtar and 7z are used only when they are installed. GNU tar is the one tool the test
    // requires.
    if (RequireTool("bsdtar")) {
        fs::create_directories(t / "bsd");
        r = mvtest::Run("bsdtar -xf " + Quote(arc.string()) + " -C " + Quote((t / "bsd").string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        ExpectSameTree(t / "src", t / "bsd");
    }
    if (RequireTool("7z")) {
        // "7z t" checks the archive without extracting it, and a nonzero exit means it found an
        // error.
        r = mvtest::Run("7z t " + Quote(arc.string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
}

TEST(TarWriter, GzippedTarReplacesTheTar) {
    MV_REQUIRE_TOOL("tar");
    TempDir t;
    MakeTree(t / "src");
    fs::path arc = t / "x.tar";
    EXPECT_EQ(Tar(arc, {(t / "src" / "*").string()}, true), 0);
    // The tar is written first and then gzipped. The plain x.tar must be gone and only x.tar.gz
    // left.
    EXPECT_FALSE(fs::exists(arc));
    ASSERT_TRUE(fs::exists(t / "x.tar.gz"));
    auto r = mvtest::Run("gzip -t " + Quote((t / "x.tar.gz").string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    fs::create_directories(t / "out");
    r = mvtest::Run("tar -xzf " + Quote((t / "x.tar.gz").string()) + " -C " + Quote((t / "out").string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ExpectSameTree(t / "src", t / "out");
    if (RequireTool("bsdtar")) {
        r = mvtest::Run("bsdtar -tf " + Quote((t / "x.tar.gz").string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
}

// The gzip member names the tar inside ("x.tar"), never the archive itself:
// gzip -dN then gives the tar, as for a tar gzipped by tar -z.
TEST(TarWriter, GzippedTarNamesTheTarInside) {
    MV_REQUIRE_TOOL("tar");
    MV_REQUIRE_TOOL("gzip");
    // Each pair is the archive name given and the name written. .tgz and .tar.gz are kept as
    // given, while a plain .tar gets ".gz" added, so "z.tar" becomes "z.tar.gz".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x.tgz", "x.tgz"}, {"y.tar.gz", "y.tar.gz"}, {"z.tar", "z.tar.gz"}};
    for (const auto& [archive, written] : cases) {
        SCOPED_TRACE(archive);
        TempDir t;
        MakeTree(t / "src");
        EXPECT_EQ(Tar(t / archive, {(t / "src" / "*").string()}, true), 0);
        ASSERT_TRUE(fs::exists(t / written));
        fs::create_directories(t / "n");
        // The copy goes into its own folder, so the file that gzip -dN restores under its stored
        // name is the only new file there.
        fs::copy_file(t / written, t / "n" / written);
        auto r = mvtest::Run("gzip -dN " + Quote(written), t / "n");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // The stem before the first dot plus ".tar" gives the expected inner name: "x.tgz" gives
        // "x.tar", "y.tar.gz" gives "y.tar" and "z.tar" gives "z.tar".
        const std::string inner = archive.substr(0, archive.find('.')) + ".tar";
        ASSERT_TRUE(fs::exists(t / "n" / inner)) << r.output;
        r = mvtest::Run("tar -tf " + Quote((t / "n" / inner).string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
}

// Dates before 1970 and 1980 are stored as they are (GNU base-256 before
// 1970), and GNU tar gives them back.
TEST(TarWriter, DatesBefore1980SurviveGnuTar) {
    MV_REQUIRE_TOOL("tar");
    TempDir t;
    // Times are seconds since 1970. The negative one comes before 1970 and needs the base-256
    // encoding, because octal fields cannot hold a negative value.
    const std::vector<std::pair<std::string, int64_t>> files = {
        {"y1960.txt", -305121600}, {"y1975.txt", 168177600}, {"y1999.txt", 930000000}};
    for (const auto& [name, when] : files) {
        WriteFileText(t / "src" / name, name);
        ASSERT_EQ(mvtest::Run("touch -d @" + std::to_string(when) + " " + Quote(name), t / "src").exitCode, 0);
    }
    // A folder entry keeps its own time to the second too (an odd one, before 1980).
    WriteFileText(t / "src" / "d1960" / "in.txt", "in");
    // The folder's time is set only after in.txt is written, because creating a file inside a
    // folder changes the folder's time. The odd second count could not survive a date with
    // two-second resolution.
    ASSERT_EQ(mvtest::Run("touch -d @-305121599 d1960", t / "src").exitCode, 0);
    EXPECT_EQ(Tar(t / "d.tar", {(t / "src" / "*").string()}), 0);
    fs::create_directories(t / "out");
    auto r = mvtest::Run("tar -xf " + Quote((t / "d.tar").string()) + " -C " + Quote((t / "out").string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(mvtest::Run("stat -c %Y " + Quote((t / "out" / "d1960").string())).output, "-305121599\n");
    for (const auto& [name, when] : files) {
        r = mvtest::Run("stat -c %Y " + Quote((t / "out" / name).string()));
        EXPECT_EQ(r.output, std::to_string(when) + "\n") << name;
    }
}

TEST(TarWriter, UpdateKeepsEntriesOfTarArchivesByteForByte) {
    MV_REQUIRE_TOOL("tar");
    // Each of GNU tar's three header formats is tested, so the update must keep whatever headers
    // it finds.
    for (const char* format : {"gnu", "ustar", "pax"}) {
        TempDir t;
        MakeTree(t / "src");
        fs::path arc = t / "x.tar";
        // tar runs inside src with relative names, so the entries are "text.txt" and "sub/...",
        // including the long path.
        auto r = mvtest::Run(std::string("tar --format=") + format + " -cf " + Quote(arc.string()) +
                                 " text.txt sub",
                             t / "src");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        auto before = ReadFileBytes(arc);
        WriteFileBytes(t / "new" / "added.txt", TextBytes(700, 9));
        EXPECT_EQ(Tar(arc, {(t / "new" / "added.txt").string()}), 0) << format;
        auto after = ReadFileBytes(arc);
        // Everything before tar's end blocks stays as it was.
        size_t end = before.size();
        while (end >= 512 && std::all_of(before.begin() + end - 512, before.begin() + end,
                                         [](uint8_t b) { return b == 0; }))
            end -= 512;
        ASSERT_GE(after.size(), end);
        // This relies on TextBytes and RandomBytes giving the same bytes for the same arguments,
        // as they do again below.
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + end, after.begin())) << format;
        fs::create_directories(t / "out");
        r = mvtest::Run("tar -xf " + Quote(arc.string()) + " -C " + Quote((t / "out").string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(ReadFileBytes(t / "out" / "added.txt"), TextBytes(700, 9));
        EXPECT_EQ(ReadFileBytes(t / "out" / "sub" / LongDir / "file-with-a-long-name-as-well.dat"),
                  RandomBytes(3000, 5));
    }
}

// sdAbsolute is asked for, but the first header's name field, which starts at offset 0 of the
// archive, must not begin with '/'.
TEST(TarWriter, NamesAreNeverAbsoluteNorClimbing) {
    TempDir t;
    WriteFileBytes(t / "src" / "a.txt", TextBytes(100, 1));
    fs::path arc = t / "x.tar";
    EXPECT_EQ(Tar(arc, {(t / "src" / "a.txt").string()}, false,
                  [](TTar& tar) { tar.SetStoredDirNames(TStoredDirNames::sdAbsolute); }),
              0);
    auto bytes = ReadFileBytes(arc);
    EXPECT_NE(bytes[0], '/');
    // A name renamed to climb out is refused.
    fs::path arc2 = t / "y.tar";
    // The rename hook turns the stored name into one that climbs two folders up. The return value
    // is ignored, because the only check is that no archive was created.
    Tar(arc2, {(t / "src" / "a.txt").string()}, false, [](TTar& tar) {
        tar.OnRenameCompressedFile = [](TObject*, std::string& name) { name = "..\\..\\evil.txt"; };
    });
    EXPECT_FALSE(fs::exists(arc2));
}

TEST(TarWriter, NotATarIsNeverOverwritten) {
    TempDir t;
    // 2048 bytes are exactly four blocks, so the size alone does not show that the file is not a
    // tar. The writer must reject it by its contents.
    WriteFileText(t / "x.tar", std::string(2048, 'z'));
    WriteFileBytes(t / "a.txt", TextBytes(100, 1));
    EXPECT_EQ(Tar(t / "x.tar", {(t / "a.txt").string()}), 25259);
    // The failed call must leave every byte of the existing file as it was.
    EXPECT_EQ(ReadFileBytes(t / "x.tar"), std::vector<uint8_t>(2048, 'z'));
}

// Adding a file over an entry stored as "./run.sh" (tar -cf x.tar . writes
// such names) or "dir/run.sh" replaces that entry where it stands, under its
// stored name: no second entry appears, and every reader gets the new bytes.
TEST(TarWriter, ReplacingAFileFindsItsEntryAndKeepsItsName) {
    MV_REQUIRE_TOOL("tar");
    // bsdtar only adds a pax-format case and a second reader. Without it, the GNU tar cases still
    // run.
    const bool bsdtar = mvtest::HaveTool("bsdtar");
    struct Case {
        // maker builds x.tar, stored is the entry name it writes, and add is the argument given to
        // mvarc add.
        std::string maker, stored, add; // add: run in src, or in its parent for "dir"
    };
    std::vector<Case> cases = {{"tar -cf ../x.tar .", "./run.sh", "run.sh"},
                               {"tar -cf x.tar src", "src/run.sh", "src"}};
    if (bsdtar) cases.push_back({"bsdtar --format=pax -cf ../x.tar .", "./run.sh", "run.sh"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maker);
        TempDir t;
        WriteFileText(t / "src" / "run.sh", "old\n");
        WriteFileText(t / "src" / "other.txt", "other\n");
        // Makers containing "../" run inside src and write x.tar one level up. The other maker
        // runs in the temp folder and names src itself.
        const bool inSrc = c.maker.find("../") != std::string::npos;
        const fs::path where = inSrc ? t / "src" : t.Path();
        ASSERT_EQ(mvtest::Run(c.maker, where).exitCode, 0);
        const std::string x = Quote((t / "x.tar").string());
        // The listing taken before the change must equal the one taken after. This shows that no
        // second entry was appended and that the names and their order stayed the same.
        const std::string before = mvtest::Run("tar -tf " + x).output;
        WriteFileText(t / "src" / "run.sh", "echo the new one\n");
        auto r = mvtest::Run(Quote(MvarcPath()) + " add " + x + " " + c.add, where);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("1 added"), std::string::npos) << r.output;
        EXPECT_EQ(mvtest::Run("tar -tf " + x).output, before);
        // "tar -xOf" writes the named entry to standard output, so it reads the new bytes under
        // the stored name, with "./" included.
        EXPECT_EQ(mvtest::Run("tar -xOf " + x + " " + c.stored).output, "echo the new one\n");
        if (bsdtar) {
            EXPECT_EQ(mvtest::Run("bsdtar -xOf " + x + " " + c.stored).output, "echo the new one\n");
        }
        r = mvtest::Run(Quote(MvarcPath()) + " extract " + x + " " + Quote((t / "out").string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // An entry named "./run.sh" extracts to out/run.sh, and "src/run.sh" extracts to
        // out/src/run.sh.
        const std::string run = inSrc ? "run.sh" : "src/run.sh";
        const auto got = ReadFileBytes(t / "out" / run);
        EXPECT_EQ(std::string(got.begin(), got.end()), "echo the new one\n");
    }
}

} // namespace tarwriter_test
