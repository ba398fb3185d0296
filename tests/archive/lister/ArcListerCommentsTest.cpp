// The comments the lister gives while it reports the entries (the entry
// comments of ZIP, the entry and archive comments of ZOO) and its question
// about a ZIP whose records are damaged.
#include "archive/lister/ArcLister.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace mv;
namespace fs = std::filesystem;

namespace {

struct Comments {
    std::map<std::string, std::string> entries; // name -> EntryComment
    std::string archive;
    int asked = 0; // OnCorruptZipHeader
    uint8_t headFlag = 0;
};

Comments ListComments(const fs::path& archive, int answer = -1) {
    Comments c;
    TArcLister lister;
    lister.SetFileSpec({"*.*"});
    lister.OnRead = [&](TObject*, int64_t, int) {
        c.entries[lister.EntryInfo().FileName] = lister.EntryComment();
        c.archive = lister.ArchiveComment();
    };
    if (answer >= 0)
        lister.OnCorruptZipHeader = [&](TObject*, uint8_t headFlag, bool& cancel) {
            ++c.asked;
            c.headFlag = headFlag;
            cancel = answer == 1;
        };
    lister.SetArchiveFile(archive.string());
    lister.Activate();
    EXPECT_EQ(lister.ArchiveComment(), ""); // freed when the listing ends
    return c;
}

void PutLE(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

TEST(ArcListerComments, ZipEntryComments) {
    mvtest::TempDir t;
    const std::string script = "import zipfile\nz = zipfile.ZipFile('c.zip', 'w')\n"
                               "z.writestr('a.txt', b'one')\nz.writestr('b.txt', b'two')\n"
                               "z.getinfo('a.txt').comment = b'first note'\n"
                               "z.comment = b'archive note'\nz.close()\n";
    mvtest::WriteFileText(t / "make.py", script);
    ASSERT_EQ(mvtest::Run("python3 make.py", t.Path()).exitCode, 0);
    Comments c = ListComments(t / "c.zip");
    EXPECT_EQ(c.entries, (std::map<std::string, std::string>{{"a.txt", "first note"}, {"b.txt", ""}}));
}

TEST(ArcListerComments, ZooArchiveAndEntryComments) {
    auto zoo = mvtest::ReadFileBytes(mvtest::CorpusDir() / "zoo/zoo_default_lzw.zoo");
    ASSERT_GT(zoo.size(), 100u);
    // The comments go behind the archive; the headers point at them.
    const std::string archiveNote = "archive note", entryNote = "entry note";
    const uint32_t archiveAt = uint32_t(zoo.size());
    zoo.insert(zoo.end(), archiveNote.begin(), archiveNote.end());
    const uint32_t entryAt = uint32_t(zoo.size());
    zoo.insert(zoo.end(), entryNote.begin(), entryNote.end());
    PutLE(zoo, 35, archiveAt, 4);
    PutLE(zoo, 39, uint32_t(archiveNote.size()), 2);
    const size_t first = size_t(zoo[24] | zoo[25] << 8 | zoo[26] << 16 | uint32_t(zoo[27]) << 24);
    PutLE(zoo, first + 32, entryAt, 4);
    PutLE(zoo, first + 36, uint32_t(entryNote.size()), 2);
    mvtest::TempDir t;
    mvtest::WriteFileBytes(t / "c.zoo", zoo);
    Comments c = ListComments(t / "c.zoo");
    ASSERT_FALSE(c.entries.empty());
    EXPECT_EQ(c.entries.begin()->second, entryNote);
    EXPECT_EQ(c.archive, archiveNote);
}

// A ZIP without its end record: the handler is asked; cancelled, nothing is
// listed; let go on, the local headers are walked. A whole ZIP asks nothing.
TEST(ArcListerComments, CorruptZipHeaderIsAsked) {
    MV_REQUIRE_TOOL("zip");
    mvtest::TempDir t;
    mvtest::WriteFileText(t / "a.txt", "one one one");
    mvtest::WriteFileText(t / "b.txt", "two two two");
    ASSERT_EQ(mvtest::Run("zip -q whole.zip a.txt b.txt", t.Path()).exitCode, 0);
    auto bytes = mvtest::ReadFileBytes(t / "whole.zip");
    bytes.resize(bytes.size() - 22);
    mvtest::WriteFileBytes(t / "cut.zip", bytes);
    struct {
        const char* archive;
        int answer; // 1 cancel, 0 go on
        int asked;
        size_t listed;
    } cases[] = {{"whole.zip", 1, 0, 2}, {"cut.zip", 1, 1, 0}, {"cut.zip", 0, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + std::to_string(c.answer));
        Comments r = ListComments(t / c.archive, c.answer);
        EXPECT_EQ(r.asked, c.asked);
        if (c.asked) {
            EXPECT_EQ(r.headFlag & 0x08, 0); // no end record found
        }
        EXPECT_EQ(r.entries.size(), c.listed);
    }
}
