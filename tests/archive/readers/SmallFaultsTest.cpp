// Smaller reader faults found by outside testing: a "charmap" header gives the
// alphabet of a uuencoded file; testing a tar with hard links passes; messages
// show names as users write them.
#include "archive/readers/UnUue.h"
#include "resources/ArcErrorTexts.h"

#include "tests/archive/readers/ReaderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace mv;
namespace fs = std::filesystem;

namespace {

// Encodes data in lines of up to 45 bytes with the 64 characters of alphabet.
std::string Encode(const std::vector<uint8_t>& data, const std::string& alphabet) {
    // Each output line starts with the alphabet character for its byte count, then every group of
    // three bytes becomes four 6-bit indices into alphabet; 1000 bytes give 22 lines of 45 and a
    // last line of 10 bytes.
    std::string out;
    for (size_t at = 0; at < data.size(); at += 45) {
        const size_t n = std::min<size_t>(45, data.size() - at);
        // n is at most 45, so the count character always lies within the 64-character alphabet.
        out += alphabet[n];
        for (size_t i = 0; i < n; i += 3) {
            // A short last group is padded with zero bytes; the 10-byte line gets four groups, 16
            // characters, and its count character tells the decoder to drop the padding.
            uint8_t b[3] = {0, 0, 0};
            for (size_t k = 0; k < 3 && i + k < n; ++k) b[k] = data[at + i + k];
            out += alphabet[b[0] >> 2];
            out += alphabet[((b[0] & 3) << 4) | (b[1] >> 4)];
            out += alphabet[((b[1] & 15) << 2) | (b[2] >> 6)];
            out += alphabet[b[2] & 63];
        }
        out += "\n";
    }
    // A line whose count is zero, alphabet[0], ends the data before the "end" line.
    return out + alphabet[0] + "\n";
}

} // namespace

TEST(UueCharmap, TheCharmapHeaderGivesTheAlphabet) {
    // An alphabet of its own: neither the UU nor the XX one.
    const std::string alphabet = "zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA9876543210-+";
    const auto data = mvtest::RandomBytes(1000, 9);
    // The header is given in two forms: the alphabet on the charmap line itself, or on the two
    // lines after a bare "charmap", 32 characters each.
    for (const std::string& header : {"charmap " + alphabet + "\n",
                                     "charmap\n" + alphabet.substr(0, 32) + "\n" + alphabet.substr(32) + "\n"}) {
        SCOPED_TRACE(header);
        mvtest::TempDir dir;
        // A line of plain text comes before the header, so the reader must find the charmap and
        // begin lines further into the file.
        mvtest::WriteFileText(dir / "c.uue", "some text\n" + header + "begin 644 c.bin\n" + Encode(data, alphabet) + "end\n");
        TUUDecode reader;
        readertest::Outcome o = readertest::Extract(reader, dir / "c.uue", dir / "out",
                                                    {.password = {}, .ends = false, .raisedAsError = true});
        // The first error number, if there is one, is streamed so a failure shows the cause.
        EXPECT_TRUE(o.errors.empty()) << (o.errors.empty() ? 0 : o.errors.front());
        EXPECT_EQ(mvtest::ReadFileBytes(dir / "out" / "c.bin"), data);
    }
}

// Testing a tar with hard links passes as extracting it does.
TEST(TarHardLinks, TestPassesAsExtractDoes) {
    MV_REQUIRE_TOOL("tar");
    mvtest::TempDir dir;
    mvtest::WriteFileText(dir / "src" / "a.txt", "hello\n");
    mvtest::WriteFileText(dir / "src" / "d" / "c.txt", "inside\n");
    // Two names for each of two files, one pair in the root and one in d, so the archive holds
    // entries that point back to an earlier member.
    fs::create_hard_link(dir / "src" / "a.txt", dir / "src" / "b.txt");
    fs::create_hard_link(dir / "src" / "d" / "c.txt", dir / "src" / "d" / "e.txt");
    for (const std::string format : {"gnu", "ustar", "pax"}) {
        SCOPED_TRACE(format);
        const std::string tar = (dir / ("h_" + format + ".tar")).string();
        ASSERT_EQ(mvtest::Run("tar cf " + mvtest::Quote(tar) + " --format=" + format + " a.txt b.txt d", dir / "src")
                      .exitCode,
                  0);
        auto r = mvtest::Run(mvtest::Quote(mvtest::MvarcPath()) + " test " + mvtest::Quote(tar));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // The count covers the four file names a.txt, b.txt, d/c.txt and d/e.txt.
        EXPECT_NE(r.output.find("tested 4 members"), std::string::npos) << r.output;
        const fs::path out = dir / ("out_" + format);
        r = mvtest::Run(mvtest::Quote(mvtest::MvarcPath()) + " extract " + mvtest::Quote(tar) + " " +
                        mvtest::Quote(out.string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // Each second name must come out with its target's bytes.
        EXPECT_EQ(mvtest::ReadFileBytes(out / "b.txt"), mvtest::ReadFileBytes(dir / "src" / "a.txt"));
        EXPECT_EQ(mvtest::ReadFileBytes(out / "d" / "e.txt"), mvtest::ReadFileBytes(dir / "src" / "d" / "c.txt"));
    }
}

// The progress totals of a RAR or ACE set count the members of every volume.
TEST(VolumeTotals, CountEveryVolume) {
    for (const std::string first : {"rar/rar3_vols.part1.rar", "ace/split.ace"}) {
        SCOPED_TRACE(first);
        mvtest::TempDir t;
        for (const auto& e : fs::directory_iterator(mvtest::CorpusDir() / fs::path(first).parent_path())) {
            const std::string name = e.path().filename().string();
            // Keeps the files whose names begin with the double stem ("rar3_vols" for
            // "rar3_vols.part1.rar") or the single stem ("split" for "split.ace"), so every volume
            // of the set is copied.
            if (name.rfind(fs::path(first).stem().stem().string(), 0) == 0 ||
                name.rfind(fs::path(first).stem().string(), 0) == 0)
                fs::copy_file(e.path(), t / name);
        }
        const fs::path archive = t / fs::path(first).filename();
        auto reader = mv::NewReaderFor(archive.string());
        ASSERT_TRUE(reader);
        readertest::Outcome o = readertest::Run(*reader, t / "out", {.password = {}, .raisedAsError = true});
        EXPECT_TRUE(o.errors.empty());
        int64_t sizes = 0;
        int files = 0;
        // The comma operator adds each extracted file's size and counts the file in one statement.
        for (const auto& [name, bytes] : readertest::Tree(t / "out")) sizes += int64_t(bytes.size()), ++files;
        EXPECT_GE(files, 2);
        // TotalUnpacked must equal the bytes written across all volumes, not those of the first
        // volume alone.
        EXPECT_EQ(reader->TotalUnpacked(), sizes);
    }
}

// Messages name members and link targets with "/" between folders (never the
// internal "\"), type names trimmed, and each cause of a left-out file has a
// text of its own in every language.
TEST(Messages, SlashNamesTrimmedTypesAndOwnCauseTexts) {
    MV_REQUIRE_TOOL("tar");
    mvtest::TempDir t;
    fs::create_directories(t / "src" / "dir");
    // A link that climbs three folders, from dir/up to above the extraction folder; the run must
    // leave it out and say so with error 26801.
    fs::create_symlink("../../..", t / "src" / "dir" / "up");
    mvtest::WriteFileText(t / "src" / "dir" / "f.txt", "data\n");
    ASSERT_EQ(mvtest::Run("tar -cf ../l.tar dir", t / "src").exitCode, 0);
    const auto m = mvtest::Quote(mvtest::MvarcPath());
    auto r = mvtest::Run(m + " extract " + mvtest::Quote((t / "l.tar").string()) + " " +
                         mvtest::Quote((t / "out").string()));
    EXPECT_NE(r.output.find("error 26801: Link simbólico não extraído (../../..): dir/up"), std::string::npos)
        << r.output;
    // No backslash may appear anywhere in the output, names and link targets included.
    EXPECT_EQ(r.output.find('\\'), std::string::npos) << r.output;
    // A short file that opens with "HA" and filler; the message must show its type as "(type HA)",
    // with nothing around the name.
    mvtest::WriteFileText(t / "x.ha", "HA\x01\x00" + std::string(40, 'x'));
    r = mvtest::Run(m + " extract " + mvtest::Quote((t / "x.ha").string()) + " " + mvtest::Quote((t / "o").string()));
    EXPECT_NE(r.output.find("(type HA)"), std::string::npos) << r.output;
    // In each of languages 0 to 2, the five causes must give five distinct texts: a shared text
    // would make the set smaller than 5.
    for (int language = 0; language < 3; ++language) {
        std::set<std::string> texts;
        for (int number : {arcerr::Discarded, arcerr::LinkNotExtracted, arcerr::LinkNotAdded, arcerr::NameTaken,
                           arcerr::HardLinkNotExtracted})
            texts.insert(ArcErrorTextIn(number, language));
        EXPECT_EQ(texts.size(), 5u) << language;
    }
    // In language 1, the NameTaken text must not speak of a link.
    EXPECT_EQ(std::string(ArcErrorTextIn(arcerr::NameTaken, 1)).find("link"), std::string::npos);
}
