// What a search tells its caller: OnFileChange per member, OnFinish and then
// OnElapsedTime, the raw search of an archive's bytes, the passwords typed
// during a run kept for the next, and the single-pattern count with and without
// ReportEveryHit.
#include "archive/search/ArcSearch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mv;
namespace fs = std::filesystem;

namespace {

// The search of the base class: one pattern (the first term), hits counted by
// ReportEveryHit.
class TSinglePatternSearch : public TArcSearch {
protected:
    void SearchBlock(const uint8_t* buffer, int64_t count) override { TSearchBase::SearchBlock(buffer, count); }
};

} // namespace

TEST(SearchEvents, FileChangeFinishAndElapsedTime) {
    MV_REQUIRE_TOOL("zip");
    mvtest::TempDir t;
    mvtest::WriteFileText(t / "a.txt", "one two three two");
    mvtest::WriteFileText(t / "b.txt", "nothing here");
    ASSERT_EQ(mvtest::Run("zip -q x.zip a.txt b.txt", t.Path()).exitCode, 0);
    TArcSearch s;
    s.SetArchiveFile((t / "x.zip").string());
    s.SetSearchText("two");
    std::vector<std::string> events;
    s.OnFileChange = [&](TObject*, const std::string& member, const std::string& text) {
        events.push_back("change " + member + " " + text);
    };
    s.OnFinish = [&](TObject*, int files, int matches, int64_t bytes) {
        events.push_back("finish " + std::to_string(files) + " " + std::to_string(matches) + " " +
                         std::to_string(bytes));
    };
    s.OnElapsedTime = [&](TObject*, float seconds) { events.push_back(seconds >= 0 ? "elapsed" : "negative"); };
    EXPECT_TRUE(s.Search());
    EXPECT_EQ(events, (std::vector<std::string>{"change a.txt two", "change b.txt two", "finish 2 2 29", "elapsed"}));
    EXPECT_EQ(s.FoundFiles(), (std::set<std::string>{"a.txt"}));
}

// stRawData searches the file's own bytes, archive or not: the names in a ZIP's
// headers are found, the deflated text is not.
TEST(SearchEvents, RawDataSearchesTheArchiveBytes) {
    MV_REQUIRE_TOOL("zip");
    mvtest::TempDir t;
    mvtest::WriteFileText(t / "member-name.txt", std::string(2000, 'q') + " hidden word");
    ASSERT_EQ(mvtest::Run("zip -q -9 x.zip member-name.txt", t.Path()).exitCode, 0);
    struct {
        const char* text;
        TArcSearchType type;
        bool found;
    } cases[] = {{"member-name", TArcSearchType::stRawData, true},
                 {"hidden", TArcSearchType::stRawData, false},
                 {"hidden", TArcSearchType::stAllFiles, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TArcSearch s;
        s.SetSearchType(c.type);
        s.SetArchiveFile((t / "x.zip").string());
        EXPECT_EQ(s.ArcType(), c.type == TArcSearchType::stRawData ? TArcType::atNA : TArcType::atZip);
        s.SetSearchText(c.text);
        EXPECT_EQ(s.Search(), c.found);
        EXPECT_EQ(s.FilesSearched(), 1);
    }
}

// A password typed during a run is kept: the next run needs no question.
TEST(SearchEvents, PasswordsTypedDuringARunStay) {
    MV_REQUIRE_TOOL("zip");
    mvtest::TempDir t;
    mvtest::WriteFileText(t / "s.txt", "the secret word");
    ASSERT_EQ(mvtest::Run("zip -q -P pw e.zip s.txt", t.Path()).exitCode, 0);
    TArcSearch s;
    s.SetArchiveFile((t / "e.zip").string());
    s.SetSearchText("secret");
    int asked = 0;
    s.OnGetPassword = [&](TObject*, const std::string&, std::string& password, bool& tryAgain) {
        ++asked;
        password = "pw";
        tryAgain = true;
    };
    EXPECT_TRUE(s.Search());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(s.Search());
    EXPECT_EQ(asked, 1);
}

// The base search counts every hit, or without ReportEveryHit only the first
// one of a member's first block.
TEST(SearchEvents, SinglePatternCountsEveryHitOrTheFirst) {
    mvtest::TempDir t;
    const std::string file = (t / "doc.txt").string();
    mvtest::WriteFileText(file, "abc abc abc abc");
    for (bool every : {true, false}) {
        SCOPED_TRACE(every);
        TSinglePatternSearch s;
        s.SetArchiveFile(file);
        s.SetSearchText("abc");
        s.SetReportEveryHit(every);
        std::vector<int64_t> offsets;
        s.OnHit = [&](TObject*, const std::string&, int64_t offset, const std::string&) { offsets.push_back(offset); };
        int finishMatches = -1;
        s.OnFinish = [&](TObject*, int, int matches, int64_t) { finishMatches = matches; };
        s.Search();
        EXPECT_EQ(offsets, (every ? std::vector<int64_t>{0, 4, 8, 12} : std::vector<int64_t>{0}));
        EXPECT_EQ(s.HitsCounted(), every ? 4 : 1);
        EXPECT_EQ(finishMatches, every ? 4 : 1);
    }
}
