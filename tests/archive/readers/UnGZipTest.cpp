// The gzip and .Z reader: every gzip and compress file of the corpus, files
// made in the test by gzip (levels, no name, appended members) and compress,
// a .tar.gz extracted in one step, and damaged or refused files.
#include "archive/readers/UnGZip.h"
#include "archive/framework/ArcErrors.h"
#include "archive/readers/ReaderFactory.h"
#include "tests/archive/readers/ReaderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using namespace mv;
namespace fs = std::filesystem;

namespace ungzip_test {

using readertest::Outcome;
using readertest::Tree;

// withTar: the reader of the program (tar archives inside are extracted too).
Outcome Extract(const fs::path& archive, const fs::path& dir, bool withTar = false) {
    // The plain TUnGZIP stops at the decompressed stream; NewGZipReader gives the reader that goes
    // on into an inner tar.
    std::unique_ptr<TUnBase> reader = withTar ? NewGZipReader() : std::make_unique<TUnGZIP>();
    return readertest::Extract(*reader, archive, dir,
                               {.password = {}, .volumes = false, .ends = false, .raisedAsError = true});
}

TEST(UnGZip, CorpusStreamsByteExact) {
    int seen = 0;
    for (const auto& e : mvtest::ReadManifest()) {
        // Both gzip and compress files go through the same reader; each holds a single stream, so
        // exactly one file must come out.
        if (e.format != "gzip" && e.format != "compress") continue;
        SCOPED_TRACE(e.path);
        mvtest::TempDir out;
        Outcome o = Extract(mvtest::CorpusDir() / e.path, out.Path());
        EXPECT_TRUE(o.errors.empty());
        auto tree = Tree(out.Path());
        ASSERT_EQ(tree.size(), 1u);
        const auto& bytes = tree.begin()->second;
        ASSERT_EQ(e.listing.size(), 1u);
        EXPECT_EQ(bytes.size(), e.listing[0].size);
        EXPECT_EQ(mvtest::ReferenceCrc32(bytes.data(), bytes.size()), e.listing[0].crc);
        ++seen;
    }
    // The bound keeps the loop from passing when the manifest holds fewer entries of these
    // formats.
    EXPECT_GE(seen, 7); // the 8-byte compress file among them
}

TEST(UnGZip, FilesFromGzipAndCompress) {
    MV_REQUIRE_TOOL("gzip");
    MV_REQUIRE_TOOL("compress");
    mvtest::TempDir dir;
    auto data = mvtest::TextBytes(120000, 11);
    auto more = mvtest::RandomBytes(5000, 12);
    mvtest::WriteFileBytes(dir / "data.txt", data);
    mvtest::WriteFileBytes(dir / "more.bin", more);
    // appended marks an archive of two gzip members one after the other, whose output is both
    // inputs joined.
    struct {
        const char* command;
        const char* archive;
        const char* output;
        bool appended;
    } cases[] = {
        {"gzip -1 -c data.txt > a.gz", "a.gz", "data.txt", false},
        {"gzip -9 -c data.txt > b.gz", "b.gz", "data.txt", false},
        {"gzip -n -c data.txt > plain.txt.gz", "plain.txt.gz", "plain.txt", false},
        {"gzip -c data.txt > c.gz && gzip -c more.bin >> c.gz", "c.gz", "data.txt", true},
        {"compress -b 12 -c data.txt > d.txt.Z", "d.txt.Z", "d.txt", false},
        {"compress -b 16 -c data.txt > e.Z", "e.Z", "e", false},
    };
    // The output name is the stored name when gzip keeps one (data.txt), otherwise the archive
    // name without .gz or .Z: plain.txt.gz gives plain.txt, e.Z gives e.
    for (auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto r = mvtest::Run(c.command, dir.Path());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        mvtest::TempDir out;
        Outcome o = Extract(dir / c.archive, out.Path());
        EXPECT_TRUE(o.errors.empty());
        // A fresh copy on each pass, so appending more never changes data for the cases that
        // follow.
        auto expect = data;
        if (c.appended) expect.insert(expect.end(), more.begin(), more.end());
        // Comparing with == keeps a mismatch from printing 120000 bytes in the failure message.
        EXPECT_TRUE(mvtest::ReadFileBytes(out / c.output) == expect);
    }
    // The stored time becomes the file's date.
    mvtest::TempDir out;
    // touch sets data.txt's time before gzip reads it, so that time is what the header carries.
    mvtest::Run("touch -d '2011-03-13 07:06:40' data.txt && gzip -c data.txt > t.gz", dir.Path());
    Extract(dir / "t.gz", out.Path());
    struct stat a, b;
    ASSERT_EQ(stat((dir / "data.txt").c_str(), &a), 0);
    ASSERT_EQ(stat((out / "data.txt").c_str(), &b), 0);
    // Two seconds of slack allow for coarse times in the header or the file system.
    EXPECT_LE(std::llabs(int64_t(a.st_mtime) - int64_t(b.st_mtime)), 2);
}

TEST(UnGZip, TarGzInOneStep) {
    MV_REQUIRE_TOOL("tar");
    mvtest::TempDir dir;
    fs::create_directories(dir / "src" / "sub");
    mvtest::WriteFileBytes(dir / "src" / "a.txt", mvtest::TextBytes(3000, 1));
    mvtest::WriteFileBytes(dir / "src" / "sub" / "b.bin", mvtest::RandomBytes(1000, 2));
    // -C src keeps member names relative, so the one-step extract puts them at out/a.txt and
    // out/sub/b.bin.
    ASSERT_EQ(mvtest::Run("tar -czf pack.tgz -C src a.txt sub", dir.Path()).exitCode, 0);
    mvtest::TempDir out;
    Outcome o = Extract(dir / "pack.tgz", out.Path(), true);
    EXPECT_TRUE(o.errors.empty());
    EXPECT_EQ(mvtest::ReadFileBytes(out / "a.txt"), mvtest::ReadFileBytes(dir / "src" / "a.txt"));
    EXPECT_EQ(mvtest::ReadFileBytes(out / "sub" / "b.bin"),
              mvtest::ReadFileBytes(dir / "src" / "sub" / "b.bin"));
    // The tar stream, named after the archive without .tgz, stays in out after its contents are
    // unpacked.
    EXPECT_TRUE(fs::exists(out / "pack")); // the intermediate tar
}

TEST(UnGZip, DamagedAndRefused) {
    MV_REQUIRE_TOOL("gzip");
    mvtest::TempDir dir;
    mvtest::WriteFileBytes(dir / "d.txt", mvtest::TextBytes(50000, 3));
    ASSERT_EQ(mvtest::Run("gzip -c d.txt > good.gz", dir.Path()).exitCode, 0);
    auto good = mvtest::ReadFileBytes(dir / "good.gz");
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int error;
    } cases[] = {
        {"truncated.gz", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), 25109},
        {"crc.gz", good, 25151},
        {"encrypted.gz", good, arcerr::PasswordProtected},
        {"method.gz", good, arcerr::UnknownMethod},
        {"pack.z", good, arcerr::UnknownMethod}, // the old pack and LZH magics: typed, refused
        {"lzh.z", good, arcerr::UnknownMethod},
    };
    // The gzip trailer is CRC-32 then length, 4 bytes each, so the byte six from the end lies
    // inside the CRC and only the check fails.
    cases[1].bytes[good.size() - 6] ^= 0x55;
    // Byte 3 is the gzip flag byte; setting 0x20 there is expected to be refused as password
    // protected.
    cases[2].bytes[3] |= 0x20;
    // Byte 2 is the compression method; 8 is deflate, and 7 must be refused as unknown.
    cases[3].bytes[2] = 7;
    // Only the second magic byte changes here and in the next case; the rest stays the gzip
    // stream.
    cases[4].bytes[1] = 0x1E;
    cases[5].bytes[1] = 0xA0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        mvtest::WriteFileBytes(dir / c.name, c.bytes);
        mvtest::TempDir out;
        Outcome o = Extract(dir / c.name, out.Path());
        ASSERT_FALSE(o.errors.empty());
        // The first reported code is checked, not any code, so a later follow-on error cannot hide
        // a wrong first diagnosis.
        EXPECT_EQ(o.errors.front(), c.error);
        EXPECT_TRUE(Tree(out.Path()).empty()); // nothing partial is left
    }
    // A file without any of the magics, given to the reader as GZip: 25238.
    {
        mvtest::WriteFileText(dir / "text.gz", "plain text, no magic\n");
        struct TTakenForGZip : TUnGZIP {
            // Forcing the type makes the gzip path run on a file without a magic, so the reader's
            // own header check must report.
            void DetectArcType() override { FArcType = TArcType::atGZip; }
        } reader;
        reader.SetArchiveFile((dir / "text.gz").string());
        mvtest::TempDir out;
        // Run is used because this reader is built here rather than by the Extract helper.
        Outcome o = readertest::Run(reader, out.Path(), {.password = {}, .volumes = false, .ends = false, .raisedAsError = true});
        EXPECT_TRUE(readertest::Reported(o, arcerr::HeaderIdError));
        EXPECT_TRUE(Tree(out.Path()).empty());
    }
    // A .Z whose first code is not a byte.
    mvtest::WriteFileBytes(dir / "bad.Z", {0x1F, 0x9D, 0x90, 0x2C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    mvtest::TempDir out;
    Outcome o = Extract(dir / "bad.Z", out.Path());
    ASSERT_FALSE(o.errors.empty());
    // The first error must be 25139, not merely some error.
    EXPECT_EQ(o.errors.front(), 25139);
}

TEST(UnGZip, StoredNameNeverLeavesTheFolder) {
    mvtest::TempDir dir;
    // A member named "../../evil" (FNAME) holding "hi".
    std::vector<uint8_t> gz = {0x1F, 0x8B, 8, 0x08, 0, 0, 0, 0, 0, 3};
    // The name follows the 10-byte header because flag byte 0x08 (FNAME) is set, and ends with the
    // zero pushed next.
    for (char c : std::string("../../evil")) gz.push_back(uint8_t(c));
    gz.push_back(0);
    std::vector<uint8_t> body = {0xCB, 0xC8, 0x04, 0x00, 0xAC, 0x2A, 0x93, 0xD8, 0x02, 0x00, 0x00, 0x00};
    gz.insert(gz.end(), body.begin(), body.end());
    mvtest::WriteFileBytes(dir / "evil.gz", gz);
    // Extracting two levels down means ../../evil would reach dir/evil if taken as is; the file
    // must instead land in a/b.
    fs::create_directories(dir / "a" / "b");
    Outcome o = Extract(dir / "evil.gz", dir / "a" / "b");
    EXPECT_TRUE(o.errors.empty());
    EXPECT_TRUE(fs::exists(dir / "a" / "b" / "evil"));
    EXPECT_FALSE(fs::exists(dir / "evil"));
}

TEST(UnGZip, HostileFixtures) {
    mvtest::TempDir dir;
    fs::create_directories(dir / "a" / "b");
    Outcome o = Extract(mvtest::FixtureDir() / "hostile" / "gzip_traversal.gz", dir / "a" / "b");
    EXPECT_TRUE(o.errors.empty());
    EXPECT_TRUE(fs::exists(dir / "a" / "b" / "evil"));
    EXPECT_FALSE(fs::exists(dir / "evil"));
    // A fixture that must stop with 25134 and leave no files in dir/z.
    Outcome z = Extract(mvtest::FixtureDir() / "hostile" / "compress_maxbits31.Z", dir / "z");
    ASSERT_FALSE(z.errors.empty());
    EXPECT_EQ(z.errors.front(), 25134);
    EXPECT_TRUE(Tree(dir / "z").empty());
}

} // namespace ungzip_test
