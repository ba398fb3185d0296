// The writer driver as every format sees it: DefaultDir (blank, missing, with
// its separator), absolute stored names, the newest-date option, the elapsed
// time, and the entries a run wrote told through OnRead afterwards.
#include "archive/framework/SharedRoutines.h"
#include "archive/lister/ArcLister.h"
#include "archive/writers/WriterFactory.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace mv;
using namespace mvtest;

namespace writerdriver_test {

// Two sources of different dates in src: old.txt (2001) and new.bin (2011).
void MakeSources(const fs::path& src) {
    WriteFileBytes(src / "old.txt", TextBytes(5000, 1));
    WriteFileBytes(src / "new.bin", RandomBytes(3000, 2));
    ASSERT_EQ(mvtest::Run("touch -d '2001-02-03 04:05:06' old.txt && touch -d '2011-02-03 04:05:06' new.bin", src).exitCode,
              0);
}

std::unique_ptr<TCompBase> Writer(const std::string& type, const fs::path& archive, const fs::path& src) {
    auto w = MakeWriter(type);
    w->SetArchiveFile(archive.string());
    w->SetDefaultDir(src.string());
    w->FileSpecList() = {"old.txt", "new.bin"};
    w->OnError = [](TObject*, const std::string&, const std::string&, const std::string&, int) {};
    return w;
}

// Name and DOS date of every entry, through the lister.
std::map<std::string, TDateTime> Listed(const fs::path& archive) {
    TArcLister lister;
    lister.SetFileSpec({"*.*"});
    std::map<std::string, TDateTime> out;
    lister.OnRead = [&](TObject*, int64_t, int) { out[lister.EntryInfo().FileName] = lister.EntryInfo().DateTime; };
    lister.SetArchiveFile(archive.string());
    lister.Activate();
    return out;
}

TEST(WriterDriver, DefaultDirTable) {
    TempDir t;
    fs::create_directories(t / "here");
    const std::string cwd = fs::current_path().string() + "/";
    const std::string here = (t / "here").string();
    struct {
        std::string given, read;
    } cases[] = {{"", cwd}, {"   ", cwd}, {(t / "missing").string(), cwd}, {here, here + "/"}, {here + "/", here + "/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.given + "\"");
        auto w = MakeWriter("zip");
        w->SetDefaultDir(c.given);
        EXPECT_EQ(w->DefaultDir(), c.read);
    }
}

// sdAbsolute and sdAbsoluteNoDrv keep the whole path (there is no drive), never
// with a leading separator.
TEST(WriterDriver, AbsoluteStoredNames) {
    TempDir t;
    MakeSources(t / "src");
    std::string whole = (t / "src").string().substr(1);
    std::replace(whole.begin(), whole.end(), '/', '\\');
    for (TStoredDirNames mode : {TStoredDirNames::sdAbsolute, TStoredDirNames::sdAbsoluteNoDrv}) {
        SCOPED_TRACE(int(mode));
        const fs::path zip = t / (std::to_string(int(mode)) + ".zip");
        auto w = Writer("zip", zip, t / "src");
        w->SetStoredDirNames(mode);
        EXPECT_EQ(w->Compress(), 2);
        std::map<std::string, TDateTime> listed = Listed(zip);
        EXPECT_EQ(listed.size(), 2u);
        EXPECT_TRUE(listed.count(whole + "\\old.txt")) << listed.begin()->first;
        EXPECT_TRUE(listed.count(whole + "\\new.bin"));
    }
}

// daMaxFileDate gives every entry the newest date of the run's files; the
// elapsed time is told once; the entries written are told through OnRead
// after the run by the formats that keep their headers.
TEST(WriterDriver, NewestDateElapsedTimeAndNewEntriesPerFormat) {
    struct {
        std::string type, ext;
        bool reportsNew;
    } cases[] = {{"zip", "zip", true}, {"lha", "lzh", true}, {"tar", "tar", true}, {"bh", "bh", true}, {"cab", "cab", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TempDir t;
        MakeSources(t / "src");
        std::map<std::string, TDateTime> dates;
        for (TDateAttribute option : {TDateAttribute::daFileDate, TDateAttribute::daMaxFileDate}) {
            const fs::path archive = t / (std::to_string(int(option)) + "." + c.ext);
            auto w = Writer(c.type, archive, t / "src");
            w->SetDateAttribute(option);
            int elapsedReports = 0;
            w->OnElapsedTime = [&](TObject*, float seconds) {
                ++elapsedReports;
                EXPECT_GE(seconds, 0.0f);
            };
            std::map<std::string, int64_t> told;
            w->OnRead = [&](TObject*, int64_t, int) { told[w->EntryInfo().FileName] = w->EntryInfo().UnpackedSize; };
            EXPECT_EQ(w->Compress(), 2);
            EXPECT_EQ(w->LastError(), 0);
            EXPECT_EQ(elapsedReports, 1);
            if (c.reportsNew) {
                EXPECT_EQ(told, (std::map<std::string, int64_t>{{"old.txt", 5000}, {"new.bin", 3000}}));
            }
            dates = Listed(archive);
            ASSERT_EQ(dates.size(), 2u);
            // Each entry's own date, or both the newer one: the date itself, so
            // that entries that all got the same wrong date do not pass.
            const auto shown = [](TDateTime d) {
                int y, mo, day, h, mi, sec;
                DecodeDateTime(d, y, mo, day, h, mi, sec);
                char text[32];
                std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, day, h, mi, sec);
                return std::string(text);
            };
            const bool own = option == TDateAttribute::daFileDate;
            EXPECT_EQ(shown(dates["old.txt"]), own ? "2001-02-03 04:05:06" : "2011-02-03 04:05:06");
            EXPECT_EQ(shown(dates["new.bin"]), "2011-02-03 04:05:06");
        }
    }
}

} // namespace writerdriver_test
