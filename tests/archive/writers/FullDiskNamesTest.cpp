// A full disk while a new archive is written names the archive being written,
// never the stand-in name of the unnamed file it is written to, in every writer.
#include "archive/writers/WriterFactory.h"

#include "archive/framework/ArcErrors.h"

#include "platform/FakeFileSystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mv;
using namespace mvtest;

TEST(WriterFullDisk, NamesTheArchiveBeingWritten) {
    TempDir t;
    WriteFileBytes(t / "src" / "big.bin", RandomBytes(300000, 5));
    for (const std::string type : {"zip", "lha", "tar", "bh", "cab", "gzip"}) {
        for (uint64_t room : {1000u, 150000u}) {
            SCOPED_TRACE(type + " with room for " + std::to_string(room) + " bytes");
            const fs::path archive = t / ("new." + type);
            // The GZip writer writes one archive per file, named after it, beside the archive asked for.
            const fs::path written = type == "gzip" ? t / "big.bin.gz" : archive;
            struct Report {
                std::string name, extra;
                int code;
            };
            std::vector<Report> reports;
            {
                platform::FakeFileSystem fake;
                fake.OfferUnnamedFiles(true); // as the real file system makes them
                platform::ScopedFileSystem use(fake);
                auto w = MakeWriter(type);
                ASSERT_TRUE(w);
                w->SetArchiveFile(archive.string());
                w->SetSwitch(TSwitch::swAdd);
                w->FileSpecList().push_back((t / "src" / "big.bin").string());
                w->OnError = [&](TObject*, const std::string& name, const std::string& extra, const std::string&,
                                 int code) { reports.push_back({name, extra, code}); };
                fake.FailWritesAfter(room);
                w->Compress();
                fake.ClearFaults();
            }
            ASSERT_FALSE(reports.empty());
            bool named = false, toldFull = false;
            for (const auto& r : reports) {
                SCOPED_TRACE(std::to_string(r.code) + " " + r.name + " | " + r.extra);
                EXPECT_EQ(r.name.find("(unnamed)"), std::string::npos);
                EXPECT_EQ(r.extra.find("(unnamed)"), std::string::npos);
                named = named || r.name == written.string();
                // A full disk is said as such, never as a plain write error.
                EXPECT_NE(r.code, arcerr::WriteError);
                toldFull = toldFull || r.code == arcerr::DiskFull;
            }
            EXPECT_TRUE(named);
            EXPECT_TRUE(toldFull);
            EXPECT_FALSE(fs::exists(written));
        }
    }
}
