// Extraction failures the library names by their cause: an entry encrypted with
// AES (made by 7z), and a target folder that refuses writing, told by the error of
// the creation that failed (so that it holds for root, where permissions do not).
#include "VendorZipTestSupport.h"

#include "archive/readers/UnZip.h"

namespace {

using namespace mv;
using namespace vztest;

TEST(VendorZipCauses, AnAesEntryIsReportedAsAes) {
    VZ_NEED_TOOL("7z");
    Tree t;
    const fs::path zip = t.dir / "aes.zip";
    ASSERT_EQ(mvtest::Run("cd " + Quote(t.src().string()) + " && 7z a -tzip -bd -mem=AES256 -psegredo " +
                          Quote(zip.string()) + " a.txt >/dev/null")
                  .exitCode,
              0);
    // The reader: the entry's own error, nothing written.
    {
        TUnZIP reader;
        reader.SetArchiveFile(zip.string());
        reader.FileSpecList() = {"*.*"};
        reader.SetExtractDir((t.dir / "r").string());
        reader.SetPasswords({"segredo"});
        std::vector<int> errors;
        reader.OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int code) {
            errors.push_back(code);
        };
        reader.Extract();
        EXPECT_EQ(errors, std::vector<int>{arcerr::AesEncrypted});
        EXPECT_FALSE(fs::exists(t.dir / "r" / "a.txt"));
    }
    // The library: the entry's warning carries the AES code, and so does the result.
    Vz vz;
    VzSetZipFilenameA(vz.h, zip.string().c_str());
    VzSetUnzipToFolderA(vz.h, (t.dir / "v").string().c_str());
    VzSetEncryptionPasswordA(vz.h, "segredo");
    EXPECT_EQ(VzUnzip(vz.h), vzr::AesEntry) << vz.Dump();
    EXPECT_EQ(vz.Of(vzev::Warning), std::vector<std::string>{"17 a.txt code=533"});
    EXPECT_FALSE(fs::exists(t.dir / "v" / "a.txt"));
}

// An immutable folder refuses new entries even to root (EPERM); chattr needs a file
// system and a capability that hold it, or the case is skipped.
TEST(VendorZipCauses, AFolderThatRefusesWritingIsToldByTheFailedCreate) {
    VZ_NEED_TOOL("zip");
    VZ_NEED_TOOL("chattr");
    Tree t;
    const fs::path zip = t.dir / "peer.zip";
    ASSERT_EQ(mvtest::Run("cd " + Quote(t.src().string()) + " && zip -q -r ../peer.zip .").exitCode, 0);
    const fs::path locked = t.dir / "locked";
    fs::create_directories(locked);
    if (mvtest::Run("chattr +i " + Quote(locked.string()) + " 2>/dev/null").exitCode != 0)
        GTEST_SKIP() << "no immutable folders here";
    // Unlocked whatever happens, so that the temporary folder can go.
    struct Unlock {
        fs::path p;
        ~Unlock() { mvtest::Run("chattr -i " + Quote(p.string())); }
    } unlock{locked};
    struct Case {
        const char* what;
        fs::path target;
    } cases[] = {
        {"files in the folder", locked},
        {"a folder to make inside it", locked / "novo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vz vz;
        VzSetZipFilenameA(vz.h, zip.string().c_str());
        VzSetUnzipToFolderA(vz.h, c.target.string().c_str());
        VzSetPreservePaths(vz.h, 1);
        EXPECT_EQ(VzUnzip(vz.h), vzr::TargetDenied) << vz.Dump();
    }
    // The same library code for a folder it could write to: no failure at all.
    Vz vz;
    VzSetZipFilenameA(vz.h, zip.string().c_str());
    VzSetUnzipToFolderA(vz.h, (t.dir / "free").string().c_str());
    EXPECT_EQ(VzUnzip(vz.h), 0) << vz.Dump();
}

} // namespace
