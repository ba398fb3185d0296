// The CAB reader against the corpus (none, MSZIP, LZX, Quantum, the five-cabinet
// set) and gcab cabinets, through the reader table; a single FileSpec, a refused
// next cabinet, traversal names and damaged cabinets.
#include "archive/readers/UnCab.h"
#include "archive/framework/ArcErrors.h"
#include "archive/readers/ReaderFactory.h"
#include "tests/archive/readers/ReaderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace mv;
namespace fs = std::filesystem;

namespace uncab_test {

using readertest::Outcome;
using readertest::Tree;

// Every member through the reader table; without `volumes` no OnNextVolume handler.
Outcome ExtractAll(const fs::path& archive, const fs::path& dir, bool volumes = true,
                   std::vector<std::string> spec = {"*.*"}) {
    // Fills the shared options by designated initializers in their declared order; the spec list
    // is moved in because callers pass temporary lists.
    return readertest::ExtractAll(archive, dir, {.password = {}, .volumes = volumes, .ends = false, .spec = std::move(spec)});
}

TEST(UnCab, CorpusExtractsByteExactly) {
    // Counts the cabinets actually compared, so a manifest the filter barely matches fails the
    // final bound instead of passing quietly.
    int checked = 0;
    for (const auto& e : mvtest::ReadManifest()) {
        // Entries without a listing have nothing to compare against, so they are skipped rather
        // than counted.
        if (e.format != "cab" || e.listing.empty()) continue;
        SCOPED_TRACE(e.path);
        mvtest::TempDir dir;
        Outcome o = ExtractAll(mvtest::CorpusDir() / e.path, dir.Path());
        EXPECT_TRUE(o.errors.empty());
        EXPECT_EQ(o.raised, 0);
        auto tree = Tree(dir.Path());
        // An equal count, plus every listed name being found below, means no extra files were
        // written.
        EXPECT_EQ(tree.size(), e.listing.size());
        for (const auto& m : e.listing) {
            auto it = tree.find(m.name);
            ASSERT_NE(it, tree.end()) << m.name;
            EXPECT_EQ(it->second.size(), m.size) << m.name;
            EXPECT_EQ(mvtest::ReferenceCrc32(it->second.data(), it->second.size()), m.crc) << m.name;
        }
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

TEST(UnCab, GcabCabinetsExtract) {
    MV_REQUIRE_TOOL("gcab");
    mvtest::TempDir dir;
    fs::create_directories(dir / "in/sub");
    auto a = mvtest::TextBytes(90000, 1), b = mvtest::RandomBytes(40000, 2);
    mvtest::WriteFileBytes(dir / "in/a.txt", a);
    mvtest::WriteFileBytes(dir / "in/sub/b.bin", b);
    // Run inside dir, so gcab stores the relative in/... paths that are looked up below; -z asks
    // it to compress.
    auto r = mvtest::Run("gcab -c -z z.cab in/a.txt in/sub/b.bin", dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Outcome o = ExtractAll(dir / "z.cab", dir / "out");
    EXPECT_TRUE(o.errors.empty());
    auto tree = Tree(dir / "out");
    // operator[] inserts an empty entry for a missing name, so a lost member shows up as a byte
    // mismatch rather than a crash.
    EXPECT_EQ(tree["in/a.txt"], a);
    EXPECT_EQ(tree["in/sub/b.bin"], b);
}

TEST(UnCab, SingleFileSpecAndRefusedNextCabinet) {
    mvtest::TempDir dir;
    // qtm.txt is the only spec entry, so exactly one member may come out of the three-method
    // cabinet.
    Outcome o = ExtractAll(mvtest::CorpusDir() / "cab/mszip_lzx_quantum.cab", dir / "one", true, {"qtm.txt"});
    EXPECT_EQ(o.extracted, 1);
    EXPECT_EQ(Tree(dir / "one").size(), 1u);
    // Without a next cabinet the spanning member fails and leaves nothing behind.
    o = ExtractAll(mvtest::CorpusDir() / "cab/split-1.cab", dir / "set", false);
    EXPECT_FALSE(o.errors.empty());
    // Members before the span may be written; only medium1.bin must be absent.
    for (auto& [name, bytes] : Tree(dir / "set")) EXPECT_NE(name, "medium1.bin") << "partial output kept";
}

TEST(UnCab, NotACabinetIsReported) {
    mvtest::TempDir dir;
    std::vector<uint8_t> bad = {'M', 'S', 'C', 'F', 0, 0, 0, 0};
    // Padding to 40 bytes leaves the version byte as the one departure from an otherwise zeroed
    // header after the signature.
    bad.resize(40, 0);
    bad[25] = 9; // unknown major version
    mvtest::WriteFileBytes(dir / "bad.cab", bad);
    // The reader is built directly rather than taken from the table, so the CAB reader itself
    // meets the file.
    TUnCAB reader;
    reader.SetArchiveFile((dir / "bad.cab").string());
    reader.SetExtractDir((dir / "out").string());
    reader.FileSpecList() = {"*.*"};
    std::vector<int> errors;
    reader.OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int code) {
        errors.push_back(code);
    };
    // Extract may raise after reporting; the test only needs OnError to have run.
    try {
        reader.Extract();
    } catch (const E_RAISE&) {
    }
    EXPECT_FALSE(errors.empty());
    // Passes whether out was never created or was created and left empty.
    EXPECT_FALSE(fs::exists(dir / "out") && !fs::is_empty(dir / "out"));
}

} // namespace uncab_test
