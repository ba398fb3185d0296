// RAR archives from the corpus and made by hand: the RAR 5 self-extractor is
// found and extracts with the corpus CRCs; damaged first headers of old-format
// archives are errors wherever a peer reports one; a member continued from a
// volume before the one opened is named; a RAR 3 Unicode name is decoded.
#include "archive/framework/ArcErrors.h"
#include "tests/archive/readers/ReaderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace rardamage_test {

std::string Mvarc() {
    return mvtest::Quote(mvtest::MvarcPath());
}

const mvtest::CorpusEntry& ManifestEntry(const std::string& path) {
    static const auto manifest = mvtest::ReadManifest();
    for (const auto& e : manifest)
        if (e.path == path) return e;
    ADD_FAILURE() << "not in the corpus: " << path;
    return manifest.front();
}

// Every file under dir that the manifest lists has its size and CRC; no other file is there.
void ExpectCorpusMembers(const fs::path& dir, const std::string& archive) {
    auto tree = readertest::Tree(dir);
    size_t files = 0;
    for (const auto& m : ManifestEntry(archive).listing) {
        if (m.name.ends_with("/")) continue;
        ++files;
        SCOPED_TRACE(m.name);
        auto it = tree.find(m.name);
        ASSERT_NE(it, tree.end());
        EXPECT_EQ(it->second.size(), m.size);
        EXPECT_EQ(mvtest::ReferenceCrc32(it->second.data(), it->second.size()), m.crc);
    }
    EXPECT_EQ(tree.size(), files);
}

void Put16(std::vector<uint8_t>& b, size_t p, uint16_t v) {
    b[p] = uint8_t(v);
    b[p + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t p, uint32_t v) {
    Put16(b, p, uint16_t(v));
    Put16(b, p + 2, uint16_t(v >> 16));
}
// The header CRC of RAR 1.5-4: the low word of the CRC-32 after the CRC field.
void SetHeaderCrc(std::vector<uint8_t>& h) {
    Put16(h, 0, uint16_t(mvtest::ReferenceCrc32(h.data() + 2, h.size() - 2)));
}

TEST(RarDamage, Rar5SelfExtractorIsFoundAndExtracts) {
    const fs::path sfx = mvtest::CorpusDir() / "rar/rar5_sfx.exe";
    auto r = mvtest::Run(Mvarc() + " type " + mvtest::Quote(sfx.string()));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output.rfind("RAR", 0), 0u) << r.output;
    mvtest::TempDir t;
    r = mvtest::Run(Mvarc() + " extract " + mvtest::Quote(sfx.string()) + " " + mvtest::Quote((t / "out").string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ExpectCorpusMembers(t / "out", "rar/rar5_sfx.exe");
    r = mvtest::Run(Mvarc() + " list " + mvtest::Quote(sfx.string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("stest2.txt\t2048\t"), std::string::npos) << r.output;
}

// Flips and cuts in the main header and the first member header of RAR 1.5 and
// 2.x archives: where 7-Zip reports an error, extract and test exit non-zero too
// (a damaged member header names the member); whatever is written is whole.
TEST(RarDamage, DamagedFirstHeadersOfOldArchivesAreErrors) {
    MV_REQUIRE_TOOL("7z");
    struct Mutant {
        const char* seed;
        int offset; // the byte flipped, or the length cut to (cut: true)
        uint8_t mask;
        bool cut;
        const char* member; // the member an error names (empty: none in particular)
    };
    const std::vector<Mutant> mutants = {
        {"rar/rar15_sc.rar", 12, 0x80, false, ""},        // main header size
        {"rar/rar15_sc.rar", 13, 0x01, false, ""},        // main header size, high byte
        {"rar/rar15_sc.rar", 22, 0x01, false, "EXE"},     // first header's type
        {"rar/rar15_sc.rar", 48, 0x01, false, "EXE"},     // first header's attributes
        {"rar/rar15_sc.rar", 40, 0, true, ""},            // cut inside the first header
        {"rar/rar15_comment.rar", 13, 0x80, false, ""},   // main header size
        {"rar/rar15_comment.rar", 30, 0, true, ""},       // cut inside the archive comment
        {"rar/rar15_comment.rar", 53, 0x80, false, "FILE1.TXT"}, // first header's type
        {"rar/rar15_comment.rar", 53, 0x01, false, "FILE1.TXT"}, // ... as a comment block
        {"rar/rar2x_sc.rar", 12, 0x80, false, ""},        // main header size
        {"rar/rar2x_sc.rar", 22, 0xFF, false, "exe"},     // first header's type
        {"rar/rar2x_sc.rar", 48, 0x01, false, "exe"},     // first header's attributes
    };
    int peerErrors = 0;
    for (const auto& m : mutants) {
        SCOPED_TRACE(std::string(m.seed) + (m.cut ? " cut at " : " flip at ") + std::to_string(m.offset));
        auto bytes = mvtest::ReadFileBytes(mvtest::CorpusDir() / m.seed);
        if (m.cut)
            bytes.resize(size_t(m.offset));
        else
            bytes[size_t(m.offset)] ^= m.mask;
        mvtest::TempDir t;
        const fs::path archive = t / "m.rar";
        mvtest::WriteFileBytes(archive, bytes);
        if (mvtest::Run("7z t " + mvtest::Quote(archive.string())).exitCode == 0) continue;
        ++peerErrors;
        auto x = mvtest::Run(Mvarc() + " extract " + mvtest::Quote(archive.string()) + " " +
                             mvtest::Quote((t / "out").string()));
        EXPECT_NE(x.exitCode, 0) << x.output;
        if (*m.member) {
            EXPECT_NE(x.output.find(": " + std::string(m.member) + "\n"), std::string::npos) << x.output;
        }
        auto tst = mvtest::Run(Mvarc() + " test " + mvtest::Quote(archive.string()));
        EXPECT_NE(tst.exitCode, 0) << tst.output;
        // Nothing short or wrong is left behind as if it were the member.
        for (const auto& [name, data] : readertest::Tree(t / "out")) {
            bool whole = false;
            for (const auto& e : ManifestEntry(m.seed).listing)
                if (e.name == name) whole = e.size == data.size() && e.crc == mvtest::ReferenceCrc32(data.data(), data.size());
            EXPECT_TRUE(whole) << name;
        }
    }
    EXPECT_GE(peerErrors, 8);
}

// A set opened at its second volume: the member that began in the first is
// named (25135) and the run ends non-zero; the members that begin later are
// extracted.
TEST(RarDamage, AMemberContinuedFromAnEarlierVolumeIsReported) {
    mvtest::TempDir t;
    for (const char* part : {"rar3_vols.part1.rar", "rar3_vols.part2.rar", "rar3_vols.part3.rar"})
        fs::copy_file(mvtest::CorpusDir() / "rar" / part, t / part);
    auto r = mvtest::Run(Mvarc() + " extract " + mvtest::Quote((t / "rar3_vols.part2.rar").string()) + " " +
                         mvtest::Quote((t / "out").string()));
    EXPECT_NE(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("error 25135"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("bigfile.txt"), std::string::npos) << r.output;
    auto tree = readertest::Tree(t / "out");
    EXPECT_EQ(tree.count("vols/bigfile.txt"), 0u);
    ASSERT_EQ(tree.count("vols/smallfile.txt"), 1u);
    const auto& small = tree["vols/smallfile.txt"];
    EXPECT_EQ(small.size(), 2050u);
    EXPECT_EQ(mvtest::ReferenceCrc32(small.data(), small.size()), 0xd08a1f86u);
}

// A RAR 3 header whose name is stored twice: a code-page form with "?" where
// it has no character, then the encoded UTF-16 form, which uses every kind of
// step (low byte, full unit, a run copied from the code-page form, a run with
// a correction). list and extract both give the Unicode name.
TEST(RarDamage, Rar3UnicodeNameIsDecoded) {
    MV_REQUIRE_TOOL("7z");
    const std::string data = "named in Unicode\n";
    const std::string expected = "\xC3\x9Cn\xC3\xAF" "code-\xE5\x90\x8D\xE5\x89\x8D\xC3\x80\xC3\x81.txt";
    const std::string oem = "?n?code-??@A.txt";
    const std::vector<uint8_t> encoded = {0x00,                   // high byte
                                          0x03, 0xDC, 0x6E, 0xEF, // ops 0 0 0 3: U+00DC n U+00EF, run
                                          0x03,                   // "code-": 3 + 2 from the code page
                                          0xAF,                   // ops 2 2 3 3
                                          0x0D, 0x54, 0x4D, 0x52, // U+540D U+524D
                                          0x80, 0x80,             // 2 with +0x80: U+00C0 U+00C1
                                          0x02};                  // ".txt"
    std::vector<uint8_t> rar = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    std::vector<uint8_t> main(13, 0);
    main[2] = 0x73;
    Put16(main, 5, 13);
    SetHeaderCrc(main);
    rar.insert(rar.end(), main.begin(), main.end());
    std::vector<uint8_t> name(oem.begin(), oem.end());
    name.push_back(0);
    name.insert(name.end(), encoded.begin(), encoded.end());
    std::vector<uint8_t> file(32, 0);
    file[2] = 0x74;
    Put16(file, 3, 0x8000 | 0x0200); // data follows; Unicode name
    Put16(file, 5, uint16_t(32 + name.size()));
    Put32(file, 7, uint32_t(data.size()));
    Put32(file, 11, uint32_t(data.size()));
    file[15] = 2; // Windows
    Put32(file, 16, mvtest::ReferenceCrc32(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    Put32(file, 20, 0x5A210000);
    file[24] = 29;
    file[25] = 0x30; // stored
    Put16(file, 26, uint16_t(name.size()));
    Put32(file, 28, 0x20);
    file.insert(file.end(), name.begin(), name.end());
    SetHeaderCrc(file);
    rar.insert(rar.end(), file.begin(), file.end());
    rar.insert(rar.end(), data.begin(), data.end());
    std::vector<uint8_t> end(7, 0);
    end[2] = 0x7B;
    Put16(end, 3, 0x4000);
    Put16(end, 5, 7);
    SetHeaderCrc(end);
    rar.insert(rar.end(), end.begin(), end.end());

    mvtest::TempDir t;
    const fs::path archive = t / "u.rar";
    mvtest::WriteFileBytes(archive, rar);
    auto l = mvtest::Run(Mvarc() + " list " + mvtest::Quote(archive.string()));
    EXPECT_EQ(l.exitCode, 0) << l.output;
    EXPECT_EQ(l.output.rfind(expected + "\t", 0), 0u) << l.output;
    auto x = mvtest::Run(Mvarc() + " extract " + mvtest::Quote(archive.string()) + " " +
                         mvtest::Quote((t / "out").string()));
    EXPECT_EQ(x.exitCode, 0) << x.output;
    const auto tree = readertest::Tree(t / "out");
    ASSERT_EQ(tree.count(expected), 1u) << x.output;
    EXPECT_EQ(std::string(tree.at(expected).begin(), tree.at(expected).end()), data);
    // 7-Zip reads the same name from the header.
    auto p = mvtest::Run("7z l -slt " + mvtest::Quote(archive.string()));
    EXPECT_NE(p.output.find("Path = " + expected), std::string::npos) << p.output;
}

// Old writers left the CRC of the authenticity, old service and signature
// blocks (0x76, 0x77, 0x79) unset; readers of the format pass them over: an
// archive holding one with a stale CRC is listed, tested and extracted whole.
TEST(RarDamage, StaleCrcOfAuthenticityBlocksIsNotChecked) {
    const auto whole = mvtest::ReadFileBytes(mvtest::CorpusDir() / "rar/rar3_solid.rar");
    const size_t at = 7 + (whole[12] | whole[13] << 8); // after the marker and the main header
    for (uint8_t type : {0x76, 0x77, 0x79}) {
        SCOPED_TRACE(int(type));
        mvtest::TempDir t;
        std::vector<uint8_t> rar(whole.begin(), whole.begin() + long(at));
        const std::vector<uint8_t> block = {0x34, 0x12, type, 0, 0, 12, 0, 1, 2, 3, 4, 5};
        rar.insert(rar.end(), block.begin(), block.end());
        rar.insert(rar.end(), whole.begin() + long(at), whole.end());
        const fs::path archive = t / "a.rar";
        mvtest::WriteFileBytes(archive, rar);
        const auto m = mvtest::Quote(mvtest::MvarcPath());
        auto r = mvtest::Run(m + " list " + mvtest::Quote(archive.string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("total\t2\t"), std::string::npos) << r.output;
        r = mvtest::Run(m + " test " + mvtest::Quote(archive.string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        r = mvtest::Run(m + " extract " + mvtest::Quote(archive.string()) + " " + mvtest::Quote((t / "out").string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(readertest::Tree(t / "out").size(), 2u);
    }
}

} // namespace rardamage_test
