// The reader driver around every format's walk: its own errors (no archive named,
// an archive that cannot be opened), running out of memory inside a walk, the
// elapsed time it reports and the newest-date option on the files it writes.
#include "archive/framework/ArcErrors.h"
#include "archive/readers/UnZip.h"
#include "tests/archive/readers/ReaderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <sys/stat.h>

using namespace mv;
namespace fs = std::filesystem;

namespace {

// A reader that takes its archive for a ZIP, whatever the file holds.
template <class R> class TTakenForZip : public R {
public:
    void DetectArcType() override { this->FArcType = TArcType::atZip; }
};

// A format whose walk opens its one member, writes part of it and then runs
// out of memory.
class TOutOfMemoryReader : public TTakenForZip<TUnBase> {
protected:
    // The walk asks BeginMember first and opens an output only for mdExtract; it announces 10
    // bytes but writes 5 before throwing, so the driver meets the failure with a member half
    // written.
    void ExtractArchive(std::unique_ptr<TArcStream>&, TArcStream*) override {
        std::string name;
        if (BeginMember("member.txt", 0, 10, name) != TMemberDecision::mdExtract) return;
        std::unique_ptr<TArcStream> out;
        if (!OpenMemberOutput(out, 10)) return;
        TMemberOutput output(*this, out.get(), nullptr, 0);
        const uint8_t half[5] = {'h', 'a', 'l', 'f', '\n'};
        output.Write(half, sizeof half);
        throw std::bad_alloc();
    }
};

// Whole seconds of the modification time, or -1 when stat fails, so a missing output compares
// unequal to any real time instead of throwing.
int64_t ModTime(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

} // namespace

// The bad_alloc from inside the walk is expected back as one reported OutOfMemory error rather
// than a raised one, with the member counted as failed and the half-written output gone from the
// folder.
TEST(ReaderDriver, OutOfMemoryInAnyWalkEndsWith25253AndLeavesNoFile) {
    mvtest::TempDir dir;
    mvtest::WriteFileText(dir / "a.zip", "not read by this walk");
    TOutOfMemoryReader reader;
    reader.SetArchiveFile((dir / "a.zip").string());
    readertest::Outcome o = readertest::Run(reader, dir / "out");
    EXPECT_EQ(o.raised, 0);
    EXPECT_EQ(o.errors, std::vector<int>{arcerr::OutOfMemory});
    EXPECT_EQ(o.extracted, 0);
    EXPECT_EQ(reader.FailedCount(), 1);
    EXPECT_TRUE(readertest::Tree(dir / "out").empty());
}

TEST(ReaderDriver, ArchiveMissingOrUnnamedIsRaised) {
    mvtest::TempDir dir;
    struct {
        std::string archive;
        int error;
    } cases[] = {{"", arcerr::FileNotFound}, {(dir / "missing.zip").string(), arcerr::OpenError}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        TTakenForZip<TUnZIP> reader;
        reader.SetArchiveFile(c.archive);
        bool activated = false;
        reader.OnActivate = [&](TObject*) { activated = true; };
        readertest::Outcome o = readertest::Run(reader, dir / "out");
        EXPECT_EQ(o.raised, c.error);
        EXPECT_FALSE(activated);
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST(ReaderDriver, ElapsedTimeAndNewestDate) {
    MV_REQUIRE_TOOL("zip");
    mvtest::TempDir dir;
    mvtest::WriteFileText(dir / "old.txt", "old\n");
    mvtest::WriteFileText(dir / "new.txt", "new\n");
    ASSERT_EQ(mvtest::Run("touch -d '2001-02-03 04:05:06' old.txt && touch -d '2011-02-03 04:05:06' new.txt && "
                          "zip -q a.zip old.txt new.txt",
                          dir.Path())
                  .exitCode,
              0);
    // The expected times are read back after touch, so they match what the file system stored, in
    // whole seconds, rather than the text given to touch.
    const int64_t oldTime = ModTime(dir / "old.txt"), newTime = ModTime(dir / "new.txt");
    struct {
        TDateAttribute option;
        int64_t oldGets, newGets;
    } cases[] = {{TDateAttribute::daFileDate, oldTime, newTime}, {TDateAttribute::daMaxFileDate, newTime, newTime}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.option));
        mvtest::TempDir out;
        TUnZIP reader;
        reader.SetArchiveFile((dir / "a.zip").string());
        reader.SetDateAttribute(c.option);
        int elapsedReports = 0;
        float elapsed = -1;
        reader.OnElapsedTime = [&](TObject*, float seconds) {
            ++elapsedReports;
            elapsed = seconds;
        };
        readertest::Outcome o = readertest::Run(reader, out.Path());
        EXPECT_TRUE(o.errors.empty());
        // One elapsed-time report per Extract run, and its value is never negative.
        EXPECT_EQ(elapsedReports, 1);
        EXPECT_GE(elapsed, 0.0f);
        EXPECT_EQ(ModTime(out / "old.txt"), c.oldGets);
        EXPECT_EQ(ModTime(out / "new.txt"), c.newGets);
    }
}
