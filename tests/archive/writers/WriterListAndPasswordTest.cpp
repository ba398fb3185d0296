// The writers list an existing archive (swRead) like the ZIP writer does, and
// a password given to a format without encryption is refused before anything
// is written.
#include "archive/writers/WriterFactory.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace mv;
using namespace mvtest;

namespace writerlistandpassword_test {

// The path to mvarc is quoted so it can be put straight into a shell command line.
std::string Mvarc() { return Quote(MvarcPath()); }

struct TListCase {
    std::string type;    // the writer's type name
    std::string archive; // made in src by the command
    std::string command;
    std::map<std::string, int64_t> entries; // name and size the listing must give
};

TEST(WriterList, ListsTheEntriesOfAnArchiveMadeByAPeer) {
    // The listing reports folder separators as backslashes, so "dir/b.bin" is expected as
    // "dir\\b.bin".
    const std::map<std::string, int64_t> two = {{"a.txt", 5000}, {"dir\\b.bin", 3000}};
    // The bh archive is made by mvarc and lists "b.bin" without its folder. A gzip file holds one
    // member and lists it as "a.txt", without ".gz".
    const std::vector<TListCase> cases = {
        {"tar", "x.tar", "tar cf x.tar a.txt dir/b.bin", two},
        {"lha", "x.lzh", "lha aq x.lzh a.txt dir/b.bin", two},
        {"cab", "x.cab", "gcab -c -z x.cab a.txt dir/b.bin", two},
        {"gzip", "a.txt.gz", "gzip -k a.txt", {{"a.txt", 5000}}},
        {"bh", "x.bh", Mvarc() + " add x.bh -t bh a.txt dir/b.bin", {{"a.txt", 5000}, {"b.bin", 3000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TempDir t;
        WriteFileBytes(t / "a.txt", TextBytes(5000, 1));
        WriteFileBytes(t / "dir" / "b.bin", RandomBytes(3000, 2));
        auto r = mvtest::Run(c.command, t.Path());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        auto writer = MakeWriter(c.type);
        ASSERT_TRUE(writer);
        writer->SetArchiveFile((t / c.archive).string());
        // swRead makes Compress() list the existing archive through OnRead and write nothing.
        writer->SetSwitch(TSwitch::swRead);
        std::map<std::string, int64_t> listed;
        std::vector<int> numbers;
        // n numbers the entries from 1, so the first call must get 1 and the last must get the
        // entry count. For example, the two-entry cases end with n equal to 2.
        writer->OnRead = [&](TObject*, int64_t, int n) {
            numbers.push_back(n);
            listed[writer->EntryInfo().FileName] = writer->EntryInfo().UnpackedSize;
        };
        // The archive's bytes are saved beforehand to show that a listing leaves the file exactly
        // as it was.
        const auto before = ReadFileBytes(t / c.archive);
        EXPECT_EQ(writer->Compress(), 0); // a listing compresses nothing
        EXPECT_EQ(writer->LastError(), 0);
        EXPECT_EQ(listed, c.entries);
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(numbers.front(), 1);
        EXPECT_EQ(numbers.back(), static_cast<int>(c.entries.size()));
        EXPECT_EQ(ReadFileBytes(t / c.archive), before);
    }
}

TEST(WriterList, ADamagedArchiveIsReported) {
    TempDir t;
    // Random bytes with different seeds make one file that is not a tar and another that is not a
    // gzip stream.
    WriteFileBytes(t / "x.tar", RandomBytes(3000, 3));
    WriteFileBytes(t / "x.gz", RandomBytes(3000, 4));
    for (const std::string type : {"tar", "gzip"}) {
        SCOPED_TRACE(type);
        auto writer = MakeWriter(type);
        writer->SetArchiveFile((t / (type == "tar" ? "x.tar" : "x.gz")).string());
        writer->SetSwitch(TSwitch::swRead);
        int listed = 0;
        writer->OnRead = [&](TObject*, int64_t, int) { ++listed; };
        writer->Compress();
        // A damaged archive must set an error, and OnRead must never fire, not even for a partial
        // entry.
        EXPECT_NE(writer->LastError(), 0);
        EXPECT_EQ(listed, 0);
    }
}

TEST(WriterPassword, AFormatWithoutEncryptionRefusesAPassword) {
    // These formats have no encryption, so a password must make the whole run fail.
    for (const std::string type : {"lha", "cab", "tar", "tgz", "gzip"}) {
        SCOPED_TRACE(type);
        TempDir t;
        WriteFileBytes(t / "src" / "a.txt", TextBytes(5000, 5));
        // "lha" maps to "lzh" and "gzip" maps to "gz". Every other type is used as its own
        // extension.
        const std::string ext = type == "lha" ? "lzh" : type == "gzip" ? "gz" : type;
        const fs::path archive = t / "out" / ("x." + ext);
        fs::create_directories(t / "out");
        auto r = mvtest::Run(Mvarc() + " add " + Quote(archive.string()) + " -t " + type + " -p secret a.txt",
                             t / "src");
        EXPECT_NE(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("25242"), std::string::npos) << r.output;
        // The output folder must stay empty: no archive and no partial or temporary file left
        // behind.
        EXPECT_TRUE(fs::is_empty(t / "out"));
        // An existing archive stays as it was.
        if (type == "gzip") continue;
        r = mvtest::Run(Mvarc() + " add " + Quote(archive.string()) + " -t " + type + " a.txt", t / "src");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto before = ReadFileBytes(archive);
        WriteFileBytes(t / "src" / "b.txt", TextBytes(500, 6));
        // Adding with a password to an archive that already exists must fail too and leave its
        // bytes unchanged.
        r = mvtest::Run(Mvarc() + " add " + Quote(archive.string()) + " -t " + type + " -p secret b.txt",
                        t / "src");
        EXPECT_NE(r.exitCode, 0) << r.output;
        EXPECT_EQ(ReadFileBytes(archive), before);
    }
    // The formats that encrypt take it.
    for (const std::string type : {"zip", "bh"}) {
        SCOPED_TRACE(type);
        TempDir t;
        WriteFileBytes(t / "a.txt", TextBytes(5000, 5));
        auto r = mvtest::Run(Mvarc() + " add x." + type + " -t " + type + " -p secret a.txt", t.Path());
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
}

} // namespace writerlistandpassword_test
