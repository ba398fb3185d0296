// The search in archives and plain files: expressions, modes, offsets, hits
// across block boundaries, archives made by the peers and from the corpus, the
// error numbers, cancel, and the mvarc command.
#include "archive/search/ArcSearch.h"
#include "archive/formats/tar/TarFormat.h"
#include "archive/framework/SharedRoutines.h"
#include "archive/readers/ReaderFactory.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace mv;
namespace fs = std::filesystem;

namespace {

// One reported hit: the member it lies in and its offset; the defaulted equality lets a test
// compare a whole hit at once, as the split-set test does.
struct Hit {
    std::string member;
    int64_t offset;
    bool operator==(const Hit&) const = default;
};

// Everything one search leaves behind: the value Search returned, the hits and error codes in the
// order the handlers got them, the found names and the counters; finishFiles and finishMatches
// stay -1 if OnFinish is never called.
struct SearchRun {
    bool result = false;
    std::vector<Hit> hits;
    std::vector<int> errors;
    std::vector<std::string> found;
    int files = 0, finishFiles = -1, finishMatches = -1;
    int64_t bytes = 0;
};

// Runs one search and gathers it into a SearchRun. The setup callback runs first, so it can set
// mode, case, offsets, file spec or OnNextVolume; OnError, OnHit and OnFinish are set after it and
// so replace any handler setup gave. The handlers capture r by reference, which holds because they
// are only called inside s.Search() below.
SearchRun DoSearch(const std::string& path, const std::string& text,
                   const std::function<void(TArcSearch&)>& setup = nullptr) {
    SearchRun r;
    TArcSearch s;
    if (setup) setup(s);
    s.SetArchiveFile(path);
    s.SetSearchText(text);
    // Only the numeric code is kept; tests compare these codes, such as 25280 or 25235.
    s.OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int code) {
        r.errors.push_back(code);
    };
    s.OnHit = [&](TObject*, const std::string&, int64_t offset, const std::string& member) {
        r.hits.push_back({member, offset});
    };
    // The byte count passed here is ignored; bytes comes from BytesSearched after the search
    // instead.
    s.OnFinish = [&](TObject*, int files, int matches, int64_t) {
        r.finishFiles = files;
        r.finishMatches = matches;
    };
    r.result = s.Search();
    // Copied after Search returns, so the list holds what the finished search reports.
    r.found.assign(s.FoundFiles().begin(), s.FoundFiles().end());
    r.files = s.FilesSearched();
    r.bytes = s.BytesSearched();
    return r;
}

// Reference offsets: every start where pat matches byte for byte, case-sensitive, overlaps
// included, so "aa" in "aaa" gives {0, 1}. A pattern longer than the data gives none.
std::vector<int64_t> NaiveOffsets(const std::vector<uint8_t>& data, const std::string& pat) {
    std::vector<int64_t> out;
    for (size_t i = 0; i + pat.size() <= data.size(); ++i)
        if (std::equal(pat.begin(), pat.end(), data.begin() + static_cast<long>(i),
                       [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }))
            out.push_back(static_cast<int64_t>(i));
    return out;
}

// Uppercase hex pairs split by single spaces, the form the smHex mode takes; "MZ" gives "4D 5A".
// This lets any bytes, even ones that are not text, be used as a search term.
std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// The members of an archive as our readers decode them (name -> bytes).
std::map<std::string, std::vector<uint8_t>> Members(const std::string& path, bool& ok) {
    std::map<std::string, std::vector<uint8_t>> out;
    // ok stays false on every early return and only turns true when extraction ends with no error
    // reported.
    ok = false;
    // No reader for the file: an empty map comes back with ok false.
    auto reader = NewReaderFor(path);
    if (!reader) return out;
    std::string current;
    // "*.*" selects every member, so all of them pass through the write procedure below.
    reader->FileSpecList().push_back("*.*");
    // Each member's name is recorded as it begins, so the blocks written next are appended under
    // that name, in the order they arrive.
    reader->OnBegin = [&](TObject*, const std::string& name, int, bool&) { current = name; };
    int errors = 0;
    reader->OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int) {
        ++errors;
    };
    TUnBase* r = reader.get();
    // A copy of each block is kept, then the block goes on to DecryptWriteBlock so the reader's
    // usual write path still runs; its result is passed back unchanged.
    r->ExtractWriteProc = [&, r](TArcStream* f, TArcStream* s, const uint8_t* b, bool d, int cm, int64_t n,
                                 int dc) {
        out[current].insert(out[current].end(), b, b + n);
        return r->DecryptWriteBlock(f, s, b, d, cm, n, dc);
    };
    // A thrown exception leaves what was decoded so far, with ok false.
    try {
        r->ExtractToSink();
    } catch (const std::exception&) {
        return out;
    }
    ok = errors == 0;
    return out;
}

} // namespace

// Each parsed entry is printed as its level digit plus the term in brackets or the bare operator.
// The cases show that words with no operator between them form one term, operators match in any
// case, quotes keep a phrase together, parentheses are dropped from a quoted term, a group in
// parentheses is level 1, a leading NOT is part of the term and outer spaces are trimmed.
TEST(ArcSearch, ParsesExpressions) {
    struct Case {
        std::string text;
        std::vector<std::string> entries; // terms as [text], operators bare, level as a prefix digit
    } cases[] = {
        {"word", {"0[word]"}},
        {"two words", {"0[two words]"}},
        {"a AND b", {"0[a]", "0AND", "0[b]"}},
        {"a or b not c", {"0[a]", "0or", "0[b]", "0not", "0[c]"}},
        {"\"x y\" AND z", {"0[x y]", "0AND", "0[z]"}},
        {"\"(in) quotes\"", {"0[in quotes]"}},
        {"a AND (b OR c)", {"0[a]", "0AND", "1[b]", "1OR", "1[c]"}},
        {"NOT a", {"0[NOT a]"}},
        {"  padded  ", {"0[padded]"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& t : TArcSearch::ParseExpression(c.text))
            got.push_back(std::to_string(t.Rec.Level) + (t.Rec.IsTerm ? "[" + t.Text + "]" : t.Text));
        EXPECT_EQ(got, c.entries) << c.text;
    }
}

// Digit groups split by spaces each become one byte in the chosen base; hex digits match in either
// case. Two spaces give a space byte between ("41  42" is "A B"); a group with no digit of the
// base, or a value above 255, empties the whole term; smAsc leaves it as typed.
TEST(ArcSearch, ConvertsTermsByMode) {
    EXPECT_EQ(TArcSearch::ConvertTerm("4D 5A", TArcSearchMode::smHex), "MZ");
    EXPECT_EQ(TArcSearch::ConvertTerm("4d 5a", TArcSearchMode::smHex), "MZ");
    EXPECT_EQ(TArcSearch::ConvertTerm("77 90", TArcSearchMode::smDec), "MZ");
    EXPECT_EQ(TArcSearch::ConvertTerm("1001101 1011010", TArcSearchMode::smBin), "MZ");
    EXPECT_EQ(TArcSearch::ConvertTerm("115 132", TArcSearchMode::smOct), "MZ");
    EXPECT_EQ(TArcSearch::ConvertTerm("41  42", TArcSearchMode::smHex), "A B");
    EXPECT_EQ(TArcSearch::ConvertTerm("4D ZZ", TArcSearchMode::smHex), ""); // no digit: the term is empty
    EXPECT_EQ(TArcSearch::ConvertTerm("300", TArcSearchMode::smDec), "");   // not a byte
    EXPECT_EQ(TArcSearch::ConvertTerm("as is", TArcSearchMode::smAsc), "as is");
}

// The default is case-insensitive ("fox" finds "Fox"), and a term of several words must appear in
// that order ("brown quick" fails). Per the comment on the case list, "cat OR fox AND dog" groups
// from the left.
TEST(ArcSearch, ExpressionsOverPlainFiles) {
    mvtest::TempDir t;
    const std::string file = (t / "doc.txt").string();
    mvtest::WriteFileText(file, "The quick brown Fox jumps over the lazy dog.\nMZ header\n");
    struct Case {
        std::string expr;
        bool expected;
    } cases[] = {
        {"fox", true},
        {"cat", false},
        {"quick brown", true},
        {"brown quick", false},
        {"\"lazy dog\"", true},
        {"fox AND cat", false},
        {"fox OR cat", true},
        {"cat OR fox", true},
        {"fox NOT cat", true},
        {"fox NOT dog", false},
        {"cat OR fox AND dog", true}, // (cat or fox) and dog
        {"fox AND (cat OR dog)", true},
        {"fox AND (cat OR bird)", false},
        {"(cat OR bird) OR jumps", true},
    };
    for (const auto& c : cases) {
        const SearchRun r = DoSearch(file, c.expr);
        EXPECT_EQ(r.result, c.expected) << c.expr;
        // For a plain file FoundFiles is not filled; the search's result is the whole answer.
        EXPECT_TRUE(r.found.empty()) << c.expr; // a plain file: the result alone answers
        EXPECT_TRUE(r.errors.empty()) << c.expr;
    }
    // Case-sensitive: the text holds "Fox", so lowercase "fox" is not found.
    EXPECT_FALSE(
        DoSearch(file, "fox", [](TArcSearch& s) { s.SetSearchCase(TArcSearchCase::scSensitive); }).result);
    EXPECT_TRUE(
        DoSearch(file, "4D 5A", [](TArcSearch& s) { s.SetSearchMode(TArcSearchMode::smHex); }).result);
    // "ZZ" has no hex digit, so the term is empty and nothing matches.
    EXPECT_FALSE(
        DoSearch(file, "4D ZZ", [](TArcSearch& s) { s.SetSearchMode(TArcSearchMode::smHex); }).result);
}

// Error codes: 25280 for a quote left open, 25281 for parentheses that do not pair in either
// direction, 25242 for no file and for a plain file under stArcsOnly, 25235 for a file that does
// not exist.
TEST(ArcSearch, ErrorNumbersAndOffsets) {
    mvtest::TempDir t;
    const std::string file = (t / "doc.txt").string();
    mvtest::WriteFileText(file, "abc abc abc abc"); // hits at 0 4 8 12
    EXPECT_EQ(DoSearch(file, "\"abc").errors, std::vector<int>{25280});
    EXPECT_EQ(DoSearch(file, "(abc").errors, std::vector<int>{25281});
    EXPECT_EQ(DoSearch(file, "abc)").errors, std::vector<int>{25281});
    EXPECT_TRUE(DoSearch(file, "\"(abc\"").errors.empty()); // parentheses inside quotes do not count
    EXPECT_EQ(DoSearch("", "abc").errors, std::vector<int>{25242});
    EXPECT_EQ(
        DoSearch(file, "abc", [](TArcSearch& s) { s.SetSearchType(TArcSearchType::stArcsOnly); }).errors,
        std::vector<int>{25242});
    EXPECT_EQ(DoSearch((t / "missing").string(), "abc").errors, std::vector<int>{25235});
    EXPECT_FALSE(DoSearch(file, "").result);

    // Hit offsets of "abc" with the given begin and end; 0 as the end means no end.
    auto offsets = [&](int64_t b, int64_t e) {
        std::vector<int64_t> out;
        for (const auto& h : DoSearch(file, "abc", [&](TArcSearch& s) {
                                 s.SetOffsetBegin(b);
                                 s.SetOffsetEnd(e);
                             }).hits)
            out.push_back(h.offset);
        return out;
    };
    EXPECT_EQ(offsets(0, 0), (std::vector<int64_t>{0, 4, 8, 12}));
    // Both bounds count hit starts and include them: 4 and 8 are in, 12 is not.
    EXPECT_EQ(offsets(4, 8), (std::vector<int64_t>{4, 8}));
    EXPECT_EQ(offsets(5, 0), (std::vector<int64_t>{8, 12}));
    // An end of 5 before a begin of 10 is not used, so the range runs to the end of the file and
    // only 12 starts at or after 10.
    EXPECT_EQ(offsets(10, 5), (std::vector<int64_t>{12})); // the end falls back to the whole
    // a hit later in the block counts when the first one lies outside the range
    EXPECT_TRUE(DoSearch(file, "abc", [](TArcSearch& s) { s.SetOffsetBegin(9); }).result);
    // No hit starts at 13 or later, so the search answers false.
    EXPECT_FALSE(DoSearch(file, "abc", [](TArcSearch& s) { s.SetOffsetBegin(13); }).result);
}

TEST(ArcSearch, HitsAcrossBlockBoundariesInPlainFilesAndMembers) {
    MV_REQUIRE_TOOL("zip");
    mvtest::TempDir t;
    // The phrase is 22 bytes long. Per the comment below, 32760 runs over 32768, 65530 over 65536
    // and 99990 over 100001; 419978 ends on the last byte of the 420000.
    auto data = mvtest::TextBytes(420000, 7);
    const std::string phrase = "needle-in-the-haystack";
    // straddle the plain-file blocks (100001 bytes) and the 32 KiB pieces of the readers
    for (int64_t at : {0L, 32760L, 65530L, 99990L, 100050L, 200000L, 300000L, 419978L})
        std::copy(phrase.begin(), phrase.end(), data.begin() + at);
    mvtest::WriteFileBytes(t / "big.txt", data);
    // The naive scan gives the offsets the search must report.
    const auto expected = NaiveOffsets(data, phrase);
    // Exactly eight: the generated text holds no other copy of the phrase and no two placements
    // overlap.
    ASSERT_EQ(expected.size(), 8u);

    SearchRun plain = DoSearch((t / "big.txt").string(), phrase);
    ASSERT_TRUE(plain.result);
    std::vector<int64_t> got;
    for (const auto& h : plain.hits) got.push_back(h.offset);
    EXPECT_EQ(got, expected);
    // The match count OnFinish reports equals the number of hits.
    EXPECT_EQ(plain.finishMatches, 8);

    // A stored and a deflated copy: hit offsets count within the decoded member, so they must
    // equal those in the plain file.
    ASSERT_EQ(mvtest::Run("zip -q -0 s.zip big.txt && zip -q -6 d.zip big.txt", t.Path()).exitCode, 0);
    for (const char* name : {"s.zip", "d.zip"}) {
        SearchRun r = DoSearch((t / name).string(), phrase);
        ASSERT_TRUE(r.result) << name;
        got.clear();
        for (const auto& h : r.hits) got.push_back(h.offset);
        EXPECT_EQ(got, expected) << name;
        EXPECT_EQ(r.found, std::vector<std::string>{"big.txt"});
    }
}

// One archive per format the peers make: the phrase is in one member only.
TEST(ArcSearch, MembersOfPeerArchives) {
    mvtest::TempDir t;
    fs::create_directories(t / "src" / "sub");
    std::string inner(5000, '.');
    const std::string phrase = "Purple Elephants Dance";
    // "Purple " is 7 bytes, so the quoted "elephants dance" starts at 3210 + 7 = 3217.
    inner.replace(3210, phrase.size(), phrase);
    mvtest::WriteFileText(t / "src" / "sub" / "inner.txt", inner);
    // other.txt holds "purple elephants" in lowercase but not "dance": it matches "purple" only
    // without case.
    mvtest::WriteFileText(t / "src" / "other.txt", std::string(3000, 'x') + " purple elephants sleep");
    struct Maker {
        const char* tool;
        const char* archive;
        const char* command;
        const char* member; // as it is found
    } makers[] = {
        {"zip", "a.zip", "zip -q -r ../a.zip sub other.txt", "sub/inner.txt"},
        {"7z", "b.zip", "7z a -tzip -bd ../b.zip sub other.txt >/dev/null", "sub/inner.txt"},
        {"lha", "c.lzh", "lha c ../c.lzh sub/inner.txt other.txt </dev/null >/dev/null", "sub/inner.txt"},
        {"arj", "d.arj", "arj a -r -y ../d.arj sub/inner.txt other.txt >/dev/null", "sub/inner.txt"},
        {"tar", "e.tar", "tar -cf ../e.tar sub/inner.txt other.txt", "sub/inner.txt"},
        {"gzip", "f.gz", "gzip -c sub/inner.txt > ../f.gz", "inner.txt"},
        {"7z", "g.tar", "7z a -ttar -bd ../g.tar sub/inner.txt other.txt >/dev/null", "sub/inner.txt"},
    };
    int searched = 0;
    for (const auto& m : makers) {
        // Formats whose tool is not installed are passed over.
        if (!mvtest::RequireTool(m.tool)) continue;
        const std::string archive = (t / m.archive).string();
        ASSERT_EQ(mvtest::Run(m.command, t / "src").exitCode, 0) << m.command;
        TArcType type = TArcType::atNA;
        // An archive with no reader is made but not searched and does not count toward searched.
        if (!NewReaderFor(archive, &type)) continue; // no reader of that type yet
        ++searched;
        SearchRun r = DoSearch(archive, "\"elephants dance\"");
        ASSERT_TRUE(r.result) << m.archive;
        ASSERT_EQ(r.hits.size(), 1u) << m.archive;
        EXPECT_EQ(r.hits[0].offset, 3217) << m.archive;
        ASSERT_EQ(r.found.size(), 1u) << m.archive;
        EXPECT_NE(r.found[0].find("inner.txt"), std::string::npos) << m.archive;
        EXPECT_EQ(r.finishMatches, 1);
        // both members hold "purple"; only one holds "dance"
        EXPECT_EQ(DoSearch(archive, "purple").found.size(), type == TArcType::atGZip ? 1u : 2u) << m.archive;
        EXPECT_EQ(DoSearch(archive, "purple NOT dance").found.size(), type == TArcType::atGZip ? 0u : 1u);
        EXPECT_EQ(DoSearch(archive, "sleep OR dance").found.size(), type == TArcType::atGZip ? 1u : 2u);
        if (type == TArcType::atGZip) continue; // one member: nothing to choose
        // Limited to other.txt and case-sensitive, "Purple" is not found there: that member has
        // only lowercase "purple".
        EXPECT_FALSE(DoSearch(archive, "Purple",
                              [](TArcSearch& s) {
                                  s.SetSearchCase(TArcSearchCase::scSensitive);
                                  s.SetFileSpec({"other.txt"});
                              })
                         .result)
            << m.archive;
    }
    // At least one archive must have been searched, so the test cannot pass with every maker
    // skipped.
    EXPECT_GT(searched, 0);
}

// One corpus archive per format with a reader: bytes taken from a member are
// found there, at every offset where they occur.
TEST(ArcSearch, CorpusArchives) {
    std::set<std::string> done;
    for (const auto& e : mvtest::ReadManifest()) {
        // One archive per format: formats already covered, archives with a password and ones whose
        // extraction entry does not start with "ok" are skipped.
        if (done.count(e.format) || !e.password.empty() || e.extraction.rfind("ok", 0) != 0) continue;
        if (e.extraction.find("whole set") != std::string::npos) continue;
        const std::string path = (mvtest::CorpusDir() / e.path).string();
        TArcType type = TArcType::atNA;
        // Only archives a reader opens and whose type the search accepts.
        if (!NewReaderFor(path, &type) || !IsSearchableArcType(type)) continue;
        bool ok = false;
        const auto members = Members(path, ok);
        // Archives our reader does not decode without error are reported on stdout and skipped,
        // since their bytes cannot serve as a reference.
        if (!ok) {
            std::cout << e.path << ": not decoded cleanly by our reader\n";
            continue;
        }
        // The loop keeps overwriting pick, so it ends on the last member, in name order, of at
        // least 64 bytes.
        const std::pair<const std::string, std::vector<uint8_t>>* pick = nullptr;
        for (const auto& m : members)
            if (m.second.size() >= 64) pick = &m;
        if (!pick) continue;
        const auto& bytes = pick->second;
        // Twelve bytes from the middle of the member: for a 100-byte member, bytes 50 to 61.
        const std::string phrase(bytes.begin() + static_cast<long>(bytes.size() / 2),
                                 bytes.begin() + static_cast<long>(bytes.size() / 2 + 12));
        // Hex mode with case sensitivity so the bytes must match exactly, with no folding of
        // letters.
        SearchRun r = DoSearch(path, Hex(phrase), [](TArcSearch& s) {
            s.SetSearchMode(TArcSearchMode::smHex);
            s.SetSearchCase(TArcSearchCase::scSensitive);
        });
        ASSERT_TRUE(r.result) << e.path;
        std::vector<int64_t> got;
        for (const auto& h : r.hits)
            if (h.member == pick->first) got.push_back(h.offset);
        EXPECT_EQ(got, NaiveOffsets(bytes, phrase)) << e.path << " " << pick->first;
        done.insert(e.format);
    }
    // At least three formats must have been covered; the list of them is printed.
    EXPECT_GE(done.size(), 3u);
    for (const auto& f : done) std::cout << "searched corpus format " << f << "\n";
}

TEST(ArcSearch, CancelEndsASearchInsideALargeMember) {
    MV_REQUIRE_TOOL("zip");
    mvtest::TempDir t;
    // Three million bytes compressed at level 1, and the same bytes as a plain file, so both paths
    // are checked.
    mvtest::WriteFileBytes(t / "big.txt", mvtest::TextBytes(3000000, 3));
    ASSERT_EQ(mvtest::Run("zip -q -1 a.zip big.txt", t.Path()).exitCode, 0);
    for (const std::string& path : {(t / "a.zip").string(), (t / "big.txt").string()}) {
        TArcSearch s;
        s.SetArchiveFile(path);
        s.SetSearchText("e"); // hits everywhere
        int hits = 0;
        int errors = 0;
        s.OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int) {
            ++errors;
        };
        s.OnHit = [&](TObject*, const std::string&, int64_t, const std::string&) {
            // Cancel is set from inside the handler at the third hit.
            if (++hits == 3) s.SetCancel(true);
        };
        s.Search();
        // Cancel stays set after Search returns.
        EXPECT_TRUE(s.Cancel()) << path;
        // Fewer than 300000 of the 3000000 bytes read: the search stopped near the start instead
        // of finishing the member.
        EXPECT_LT(s.BytesSearched(), 300000) << path;
        EXPECT_LE(hits, 3 + 200000) << path;
    }
}

TEST(ArcSearch, CancelEndsASearchInsideRarAndCabMembers) {
    for (const char* name :
         {"rar/rar2x_sc.rar", "cab/makecab_mszip.cab", "cab/split-1.cab"}) {
        SCOPED_TRACE(name);
        const std::string path = (mvtest::CorpusDir() / name).string();
        ASSERT_TRUE(fs::exists(path));
        ASSERT_TRUE(NewReaderFor(path));
        TArcSearch s;
        s.SetArchiveFile(path);
        // Hex "00" is the byte 0.
        s.SetSearchText("00"); // byte 0: found in a member of each of these
        s.SetSearchMode(TArcSearchMode::smHex);
        int hits = 0;
        s.OnHit = [&](TObject*, const std::string&, int64_t, const std::string&) {
            if (++hits == 1) s.SetCancel(true);
        };
        s.Search();
        // Exactly one hit: no hit is reported after the cancel set at the first.
        EXPECT_EQ(hits, 1);
        EXPECT_TRUE(s.Cancel());
        // makecab_mszip.cab holds an empty member before the one of zeros.
        EXPECT_LE(s.FilesSearched(), 2);
    }
}

TEST(ArcSearch, MvarcPrintsOneLinePerHit) {
    MV_REQUIRE_TOOL("zip");
    mvtest::TempDir t;
    mvtest::WriteFileText(t / "a.txt", "one two three two");
    mvtest::WriteFileText(t / "b.txt", "nothing here");
    ASSERT_EQ(mvtest::Run("zip -q x.zip a.txt b.txt", t.Path()).exitCode, 0);
    const std::string arc = (t / "x.zip").string();
    // stderr is discarded; the start of stdout must be one "archive, member, offset" line per hit,
    // then "match" with the member. In "one two three two", "two" is at 4 and 14.
    auto r = mvtest::Run(mvtest::MvarcPath() + " search " + mvtest::Quote(arc) + " two 2>/dev/null");
    EXPECT_EQ(r.exitCode, 0);
    const std::string expected = arc + "\ta.txt\t4\n" + arc + "\ta.txt\t14\nmatch\ta.txt\n";
    EXPECT_EQ(r.output.substr(0, expected.size()), expected);
    // With stderr merged, an unclosed quote gives exit code 1 and error 25280.
    r = mvtest::Run(mvtest::MvarcPath() + " search " + mvtest::Quote(arc) + " '\"two' 2>&1");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("error 25280"), std::string::npos);
}

namespace {

// A tar of one pax sparse member (GNU form 0.1) of realSize bytes: the parts'
// bytes at their offsets, holes everywhere else.
std::vector<uint8_t> SparseTar(int64_t realSize, const std::vector<std::pair<int64_t, std::string>>& parts) {
    // A 512-byte ustar header: name at 0, mode at 100, size at 124, mtime at 136, type at 156,
    // magic and version at 257. The checksum is written last because it covers the other bytes.
    const auto header = [](const std::string& name, size_t size, char type) {
        std::vector<uint8_t> h(512, 0);
        std::copy(name.begin(), name.end(), h.begin());
        IntToOctalField(0644, 8, true, h.data() + 100);
        IntToOctalField(size, 12, false, h.data() + 124);
        IntToOctalField(1300000000, 12, false, h.data() + 136);
        h[156] = uint8_t(type);
        // The two literals join into "ustar", a NUL and "00": eight bytes.
        std::copy_n("ustar\0" "00", 8, h.begin() + 257);
        WriteTarChecksum(h.data());
        return h;
    };
    // "length key=value\n", the length counting its own digits.
    const auto record = [](const std::string& key, const std::string& value) {
        const std::string body = " " + key + "=" + value + "\n";
        // n grows until its own digit count plus the body equals it. For " GNU.sparse.major=0\n"
        // (20 bytes): 21 fails since 2 + 20 = 22, and 22 fits, giving "22 GNU.sparse.major=0\n".
        size_t n = body.size() + 1;
        while (std::to_string(n).size() + body.size() != n) ++n;
        return std::to_string(n) + body;
    };
    // The map lists "offset,size" pairs joined by commas; data is the parts' bytes back to back,
    // with no holes.
    std::string map, data;
    for (const auto& [at, bytes] : parts) {
        map += (map.empty() ? "" : ",") + std::to_string(at) + "," + std::to_string(bytes.size());
        data += bytes;
    }
    const std::string pax = record("GNU.sparse.major", "0") + record("GNU.sparse.minor", "1") +
                            record("GNU.sparse.name", "big.bin") +
                            record("GNU.sparse.realsize", std::to_string(realSize)) +
                            record("GNU.sparse.numblocks", std::to_string(parts.size())) +
                            record("GNU.sparse.map", map);
    std::vector<uint8_t> tar;
    // Adds a header and its bytes, then pads with zeros to the next multiple of 512.
    const auto append = [&tar](const std::vector<uint8_t>& h, const std::string& bytes) {
        tar.insert(tar.end(), h.begin(), h.end());
        tar.insert(tar.end(), bytes.begin(), bytes.end());
        tar.resize((tar.size() + 511) / 512 * 512, 0);
    };
    // The 'x' pax header carries the records for the entry after it; that entry's body holds only
    // the data parts.
    append(header("PaxHeaders/big.bin", pax.size(), 'x'), pax);
    append(header("GNUSparseFile.0/big.bin", data.size(), '0'), data);
    // Two zero blocks end the archive.
    tar.resize(tar.size() + 1024, 0);
    return tar;
}

} // namespace

// A test and a search pass over the holes of sparse members instead of
// producing their zeros (a small archive may declare petabytes of them), yet a
// pattern of zeros is found inside a hole, and one running from a hole into the
// data, at its offset. Each run is stopped once it has handled far more bytes
// or hits than the holes' edges give, so a run that goes through the holes
// fails at once instead of running for hours.
TEST(ArcSearch, SparseHolesArePassedOverInTestAndSearch) {
    mvtest::TempDir t;
    // 2^50 bytes: one pebibyte.
    const int64_t pib = int64_t(1) << 50;
    struct Case {
        std::string name;
        int64_t realSize;
        std::vector<std::pair<int64_t, std::string>> parts;
    };
    // pib.tar is one hole of pib - 4 bytes with "tail" at the end; bomb.tar gets 599 one-byte
    // parts below.
    std::vector<Case> cases = {{"pib.tar", pib, {{pib - 4, "tail"}}}, {"bomb.tar", 0, {}}};
    // Many holes of 64 GiB each, one byte of data between them: a 10 KB map.
    for (int64_t i = 1; i < 600; ++i) cases[1].parts.push_back({i << 36, "x"});
    // The real size ends right after the last part: 599 << 36, plus one.
    cases[1].realSize = cases[1].parts.back().first + 1;
    const int64_t bound = 64 * 1024; // far above 2 * 256 zeros per hole and the data
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (t / c.name).string();
        mvtest::WriteFileBytes(path, SparseTar(c.realSize, c.parts));
        // One hole before each part, so the bound grows with the part count: 65536 bytes for
        // pib.tar and 599 * 65536 for bomb.tar.
        const int64_t holes = int64_t(c.parts.size());

        // test: the bytes that reach the sink.
        auto reader = NewReaderFor(path);
        ASSERT_TRUE(reader);
        TUnBase* r = reader.get();
        r->FileSpecList() = {"*.*"};
        int errors = 0;
        r->OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int) { ++errors; };
        int64_t sunk = 0;
        // Counts the bytes that reach the sink and cancels once they pass the bound.
        r->ExtractWriteProc = [&, r](TArcStream* f, TArcStream* s, const uint8_t* b, bool d, int cm, int64_t n,
                                     int dc) {
            sunk += n;
            if (sunk > holes * bound) r->SetCancel(true);
            return r->DecryptWriteBlock(f, s, b, d, cm, n, dc);
        };
        // One member is extracted.
        EXPECT_EQ(r->ExtractToSink(), 1);
        ASSERT_FALSE(r->Cancel()); // stopped: it went through the holes
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(r->FailedCount(), 0);

        // search: the hits of a pattern of zeros and of one that ends in the data.
        const auto search = [&](const std::string& hex, std::vector<int64_t>& hits) {
            TArcSearch s;
            s.SetArchiveFile(path);
            s.SetSearchMode(TArcSearchMode::smHex);
            s.SetSearchText(hex);
            s.OnHit = [&](TObject*, const std::string&, int64_t offset, const std::string&) {
                hits.push_back(offset);
                if (int64_t(hits.size()) > holes * bound) s.SetCancel(true);
            };
            s.Search();
            EXPECT_LE(s.BytesSearched(), holes * bound) << hex;
            return !s.Cancel();
        };
        std::vector<int64_t> zeros, edges;
        // Both archives begin with a hole, so a run of zeros is found at 0.
        ASSERT_TRUE(search("00 00 00 00", zeros)); // stopped: it went through the holes
        ASSERT_FALSE(zeros.empty());
        EXPECT_EQ(zeros.front(), 0);
        // The last run of four zeros before the first data.
        EXPECT_NE(std::find(zeros.begin(), zeros.end(), c.parts.front().first - 4), zeros.end());
        // Two zeros then the first data byte: one hit per part, two bytes before it, since each
        // part follows a hole.
        EXPECT_TRUE(search("00 00 " + Hex(c.parts.front().second.substr(0, 1)), edges));
        ASSERT_EQ(edges.size(), c.parts.size());
        for (size_t i = 0; i < edges.size(); ++i) EXPECT_EQ(edges[i], c.parts[i].first - 2);
    }
}

// A ZIP behind bytes that are no known stub, and the last part of a set split
// into numbered files, are searched as archives, as list, test and extract read
// them: the phrase lies only in a deflated member, so a search of the raw file
// would not find it.
TEST(ArcSearch, ZipBehindLeadingBytesAndLastPartOfASplitSet) {
    MV_REQUIRE_TOOL("zip");
    mvtest::TempDir t;
    // "abcdefgh" repeated to exactly 20000 bytes; the quoted "elephants dance" then starts at
    // 12345 + 7 = 12352.
    std::string inner;
    while (inner.size() < 20000) inner += "abcdefgh";
    const std::string phrase = "Purple Elephants Dance";
    inner.replace(12345, phrase.size(), phrase);
    mvtest::WriteFileText(t / "inner.txt", inner);
    mvtest::WriteFileBytes(t / "big.bin", mvtest::RandomBytes(150000, 3));
    // The random 150000 bytes do not compress, so split at 64 KiB the set needs more than two
    // files.
    ASSERT_EQ(mvtest::Run("zip -q a.zip inner.txt && zip -q -s 64k s.zip big.bin inner.txt", t.Path()).exitCode, 0);
    // s.z02 shows the set has at least three parts.
    ASSERT_TRUE(fs::exists(t / "s.z02"));
    // 3000 random bytes put before a whole deflated ZIP.
    auto lead = mvtest::RandomBytes(3000, 4);
    const auto zip = mvtest::ReadFileBytes(t / "a.zip");
    lead.insert(lead.end(), zip.begin(), zip.end());
    mvtest::WriteFileBytes(t / "lead.zip", lead);
    for (const char* name : {"lead.zip", "s.zip"}) {
        SCOPED_TRACE(name);
        SearchRun r = DoSearch((t / name).string(), "\"elephants dance\"", [](TArcSearch& s) {
            // The search of s.zip starts at its last part; it goes on to a part only if that file
            // exists and cancels otherwise.
            s.OnNextVolume = [](TObject*, std::string&, const std::string&, bool exists, bool& cancel) {
                cancel = !exists;
            };
        });
        EXPECT_TRUE(r.result);
        // No error for either archive: the leading bytes and the split set are both read as
        // archives.
        EXPECT_EQ(r.errors, std::vector<int>{});
        EXPECT_EQ(r.found, std::vector<std::string>{"inner.txt"});
        ASSERT_EQ(r.hits.size(), 1u);
        EXPECT_EQ(r.hits[0], (Hit{"inner.txt", 12352}));
    }
}
