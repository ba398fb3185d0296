// The ACE reader against the corpus (ACE 1.0 and 2.0, solid, stored, encrypted, two
// volumes), through the reader table and mvarc; passwords, volumes, cancel, hostile
// names and damaged archives end with their error numbers and leave no file behind
// and nothing outside the target folder.
#include "archive/readers/UnAce.h"
#include "archive/framework/ArcErrors.h"
#include "archive/readers/ReaderFactory.h"
#include "tests/archive/readers/ReaderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace mv;
namespace fs = std::filesystem;

namespace unace_test {

using readertest::ExtractAll;
using readertest::Outcome;
using readertest::Tree;

// The corpus members' names, sizes and CRCs (the volumes of split.ace joined).
std::map<std::string, std::pair<uint64_t, uint32_t>> Expected(const std::string& rel) {
    // Collects the expected members from the manifest; for split.ace the listing of split.c00 is
    // merged in, so both volumes end up in one map keyed by the extracted path.
    std::map<std::string, std::pair<uint64_t, uint32_t>> out;
    for (const auto& e : mvtest::ReadManifest())
        if (e.path == rel || (rel == "ace/split.ace" && e.path == "ace/split.c00"))
            for (const auto& m : e.listing) {
                // Zero-size entries are left out, so the map's size is the number of members the
                // test expects the reader to report as extracted.
                if (m.size == 0) continue;
                std::string name = m.name;
                // Backslashes become slashes before the cut at the last blank, so the key matches
                // the slash-separated paths that Tree returns.
                std::replace(name.begin(), name.end(), '\\', '/');
                const size_t blank = name.rfind(' ');
                if (blank != std::string::npos) name = name.substr(blank + 1); // "(volume 2 entries) x"
                out[name] = {m.size, m.crc};
            }
    return out;
}

TEST(UnAce, CorpusExtractsByteExactly) {
    const fs::path src = mvtest::CorpusDir() / "ace";
    ASSERT_TRUE(fs::exists(src)) << src << " is missing from the corpus";
    for (const char* name : {"license1.ace", "license2.ace", "method1.ace", "method1_solid.ace",
                             "method2.ace", "method2_solid.ace", "store.ace", "split.ace", "encrypted.ace"}) {
        SCOPED_TRACE(name);
        mvtest::TempDir dir;
        const std::string rel = std::string("ace/") + name;
        // Only encrypted.ace gets the password "test"; every other archive is given an empty one.
        Outcome o = ExtractAll(src / name, dir.Path(), {rel == "ace/encrypted.ace" ? "test" : ""});
        // gtest builds the streamed message only when the check fails, so errors[0] is read only
        // when the list is not empty.
        EXPECT_TRUE(o.errors.empty()) << o.errors[0];
        EXPECT_EQ(o.raised, 0);
        auto tree = Tree(dir.Path());
        auto want = Expected(rel);
        // Every non-empty manifest member must be counted once, with no extra extractions.
        EXPECT_EQ(size_t(o.extracted), want.size());
        for (const auto& [member, sc] : want) {
            auto it = tree.find(member);
            ASSERT_NE(it, tree.end()) << member;
            EXPECT_EQ(it->second.size(), sc.first) << member;
            EXPECT_EQ(mvtest::ReferenceCrc32(it->second.data(), it->second.size()), sc.second) << member;
        }
        // Each per-member end report must carry success.
        for (const auto& e : o.ends) EXPECT_TRUE(e.second) << e.first;
    }
}

TEST(UnAce, MvarcExtractsAndTests) {
    const fs::path src = mvtest::CorpusDir() / "ace";
    ASSERT_TRUE(fs::exists(src)) << src << " is missing from the corpus";
    mvtest::TempDir dir;
    auto r = mvtest::Run(mvtest::Quote(mvtest::MvarcPath()) + " extract " +
                         mvtest::Quote((src / "method2_solid.ace").string()) + " " +
                         mvtest::Quote(dir.Path().string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The size-zero check is skipped here; the member's CRC alone must match the fixed value for
    // method2_solid.ace.
    auto bytes = mvtest::ReadFileBytes(dir / "exe" / "test.exe");
    EXPECT_EQ(mvtest::ReferenceCrc32(bytes.data(), bytes.size()), 0xcfb109c8u);
    // The test command needs the password on the command line; without it the encrypted archive
    // would fail.
    r = mvtest::Run(mvtest::Quote(mvtest::MvarcPath()) + " test -p test " +
                    mvtest::Quote((src / "encrypted.ace").string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(UnAce, PasswordsWrongOrMissingEndWith26517AndKeepOldFiles) {
    const fs::path file = mvtest::CorpusDir() / "ace" / "encrypted.ace";
    ASSERT_TRUE(fs::exists(file)) << file << " is missing from the corpus";
    mvtest::TempDir dir;
    fs::create_directories(dir / "exe");
    // A file already sits where the encrypted member would land, so a failed password attempt can
    // be seen to leave it alone.
    mvtest::WriteFileText(dir / "exe" / "test.exe", "precious");
    Outcome o = ExtractAll(file, dir.Path(), {"wrong"});
    ASSERT_FALSE(o.errors.empty());
    EXPECT_EQ(o.errors.back(), 26517);
    auto bytes = mvtest::ReadFileBytes(dir / "exe" / "test.exe");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "precious");
    // The single file in the tree is the old one: nothing new was written beside it.
    EXPECT_EQ(Tree(dir.Path()).size(), 1u);
    mvtest::TempDir empty;
    // No password at all ends with the same error as a wrong one and writes nothing into a fresh
    // folder.
    o = ExtractAll(file, empty.Path());
    ASSERT_FALSE(o.errors.empty());
    EXPECT_EQ(o.errors.back(), 26517);
    EXPECT_TRUE(Tree(empty.Path()).empty());
}

TEST(UnAce, MissingVolumeEndsWith25172AndLeavesNoPartialFile) {
    const fs::path corpus = mvtest::CorpusDir() / "ace";
    ASSERT_TRUE(fs::exists(corpus)) << corpus << " is missing from the corpus";
    mvtest::TempDir src, dir;
    // Only the first volume is copied into a folder of its own, so the reader cannot find
    // split.c00 when it reaches the volume change.
    fs::copy_file(corpus / "split.ace", src / "split.ace");
    Outcome o = ExtractAll(src / "split.ace", dir.Path());
    EXPECT_EQ(o.raised, arcerr::FileNotFound);
    auto tree = Tree(dir.Path());
    // The member that spans both volumes is the one that would be left half-written, so its
    // absence is what the check looks for.
    EXPECT_EQ(tree.count("jpg/test.jpg"), 0u); // the split member is not left half-written
    // Without OnNextVolume the set ends at the volume change as well.
    fs::copy_file(corpus / "split.c00", src / "split.c00");
    mvtest::TempDir dir2;
    // This time the second volume is present; the second field turns off the next-volume handler.
    o = ExtractAll(src / "split.ace", dir2.Path(), {"", false});
    EXPECT_EQ(o.raised, arcerr::FileNotFound);
    EXPECT_EQ(Tree(dir2.Path()).count("jpg/test.jpg"), 0u);
}

TEST(UnAce, CancelStopsWithoutPartialFile) {
    const fs::path file = mvtest::CorpusDir() / "ace" / "method1.ace";
    ASSERT_TRUE(fs::exists(file)) << file << " is missing from the corpus";
    // The shared helper cancels during extraction and checks that no output remains.
    readertest::ExpectCancelLeavesNothing(file);
}

TEST(UnAce, HostileNamesStayInsideTheTarget) {
    // Each fixture is extracted, and nothing may appear outside the target folder.
    readertest::ExpectHostileNamesStayInside({"ace_dotdot_name.ace", "ace_absolute_name.ace"});
}

TEST(UnAce, DamagedArchivesEndWithErrors) {
    // Each fixture must end with the error number paired with it.
    readertest::ExpectDamagedEndWithErrors({
        {"ace_huge_sizes.ace", 25236},
        {"ace_bad_header_crc.ace", 25108},
        {"ace_truncated_lz77.ace", 25236},
    });
}

} // namespace unace_test
