// Extraction and testing through the vendor zip library: output equal to
// unzip's, the replace and password events, the codes of damaged entries, and
// entry names that try to leave the target folder.
#include "VendorZipTestSupport.h"
#include "tests/archive/framework/ZipPasswordCheck.h"

namespace {

using namespace mv;
using namespace vztest;

// A peer-made archive of the three-file tree with its folders.
fs::path PeerZip(const Tree& t, const std::string& options = "") {
    // zip -r run inside src gives relative names, folder entries included. zip adds to an existing
    // peer.zip, so a caller changing options removes it first; the path is returned even when zip
    // fails.
    const fs::path zip = t.dir / "peer.zip";
    EXPECT_EQ(
        mvtest::Run("cd " + Quote(t.src().string()) + " && zip -q -r " + options + " ../peer.zip .").exitCode,
        0);
    return zip;
}

TEST(VendorZipUnzip, OutputEqualsUnzipByteForByte) {
    VZ_NEED_TOOL("zip");
    VZ_NEED_TOOL("unzip");
    Tree t;
    // A second folder level, so flattening without paths has more to drop.
    mvtest::WriteFileBytes(t.src() / "sub" / "deep" / "d.bin", mvtest::RandomBytes(5000, 7));
    // Each case pairs our settings with the unzip command expected to give the same tree: paths
    // off matches -j, and CR-LF-joined masks match separate quoted unzip arguments.
    struct Case {
        const char* what;
        const char* zipOptions;
        const char* password;
        bool paths;
        const char* masks;        // ours, CR-LF between them
        const char* unzipOptions; // the same for unzip
        const char* unzipArgs;
    } cases[] = {
        {"every entry with paths", "", "", true, "", "", ""},
        {"without paths", "", "", false, "", "-j", ""},
        {"one mask", "", "", true, "*.txt", "", "'*.txt'"},
        {"masks joined by CR-LF", "", "", true, "sub/*\r\nb.bin", "", "'sub/*' b.bin"},
        {"encrypted", "-P s3cret", "s3cret", true, "", "-P s3cret", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(t.dir / "peer.zip");
        const fs::path zip = PeerZip(t, c.zipOptions);
        const fs::path ours = t.dir / "ours", theirs = t.dir / "theirs";
        fs::remove_all(ours);
        fs::remove_all(theirs);
        // unzip writes the expected tree first, with the case's options and arguments.
        ASSERT_EQ(mvtest::Run("unzip -q " + std::string(c.unzipOptions) + " " + Quote(zip.string()) + " " +
                              c.unzipArgs + " -d " + Quote(theirs.string()))
                      .exitCode,
                  0);
        Vz vz;
        VzSetZipFilenameA(vz.h, zip.string().c_str());
        VzSetUnzipToFolderA(vz.h, ours.string().c_str());
        VzSetPreservePaths(vz.h, c.paths ? 1 : 0);
        // An empty mask list selects every entry.
        VzSetFilesToProcessA(vz.h, c.masks);
        VzSetEncryptionPasswordA(vz.h, c.password);
        EXPECT_EQ(VzUnzip(vz.h), 0) << vz.Dump();
        const auto expected = FilesBelow(theirs);
        // A mask matching nothing would make the equality pass on two empty trees; this rules that
        // out.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(FilesBelow(ours), expected);
        // The password is set before the run, so no bad-password event may be raised even in the
        // encrypted case.
        EXPECT_TRUE(vz.Of(vzev::BadPassword).empty());
    }
}

TEST(VendorZipUnzip, ReplaceEventKeepsOrReplaces) {
    VZ_NEED_TOOL("zip");
    Tree t;
    const fs::path zip = PeerZip(t);
    const fs::path out = t.dir / "out";
    for (uint32_t replace : {0u, 1u}) {
        SCOPED_TRACE(replace);
        fs::remove_all(out);
        Vz vz;
        VzSetZipFilenameA(vz.h, zip.string().c_str());
        VzSetUnzipToFolderA(vz.h, out.string().c_str());
        // Only a.txt is extracted, so out holds one file.
        VzSetFilesToProcessA(vz.h, "a.txt");
        ASSERT_EQ(VzUnzip(vz.h), 0);
        // "changed" is 7 bytes, the old size the replace event must report against the archive's
        // 20000.
        mvtest::WriteFileText(out / "a.txt", "changed");
        vz.Clear();
        // Answer is set only now, so the first extraction ran unanswered; Replace 0 keeps the
        // existing file and 1 overwrites it.
        vz.Answer = [&](uint32_t e, void* b) {
            if (e == vzev::Replacing) static_cast<TVzReplacingBlock*>(b)->Replace = replace;
        };
        EXPECT_EQ(VzUnzip(vz.h), 0) << vz.Dump();
        EXPECT_EQ(vz.Of(vzev::Replacing), std::vector<std::string>{"19 a.txt old=7 new=20000"});
        if (replace) {
            EXPECT_EQ(mvtest::ReadFileBytes(out / "a.txt"), mvtest::ReadFileBytes(t.src() / "a.txt"));
            EXPECT_TRUE(vz.Of(vzev::Skipping).empty());
        } else {
            EXPECT_EQ(mvtest::ReadFileBytes(out / "a.txt").size(), 7u);
            // Keeping the file is reported as a skip with reason 14, and the file keeps its 7
            // bytes.
            EXPECT_EQ(vz.Of(vzev::Skipping), std::vector<std::string>{"6 a.txt reason=14"});
        }
    }
}

TEST(VendorZipUnzip, BadPasswordEventRetriesOrSkips) {
    VZ_NEED_TOOL("zip");
    Tree t;
    const std::string cd = "cd " + Quote(t.src().string()) + " && ";
    // A wrong password that passes the classic cipher's check byte is a data error,
    // not a bad password: the archive is made again until neither "wrong" for a.txt
    // nor a.txt's "one", tried first on b.bin, passes it.
    for (int attempt = 0;; ++attempt) {
        // Each attempt builds the archive anew; twenty failed attempts end the test.
        ASSERT_LT(attempt, 20);
        fs::remove(t.d("p.zip"));
        ASSERT_EQ(mvtest::Run(cd + "zip -q -P one ../p.zip a.txt && zip -q -P two ../p.zip b.bin && "
                                   "zip -q -P one ../p.zip sub/c.txt")
                      .exitCode,
                  0);
        const auto bytes = mvtest::ReadFileBytes(t.d("p.zip"));
        // Both passwords must fail the check byte, so each one raises a bad-password event rather
        // than a data error.
        if (!mvtest::PasswordPassesCheck(bytes, "a.txt", "wrong") && !mvtest::PasswordPassesCheck(bytes, "b.bin", "one"))
            break;
    }
    for (bool extract : {true, false}) {
        SCOPED_TRACE(extract ? "unzip" : "test");
        const fs::path out = t.dir / "out";
        fs::remove_all(out);
        Vz vz;
        VzSetZipFilenameA(vz.h, t.d("p.zip").c_str());
        VzSetUnzipToFolderA(vz.h, out.string().c_str());
        // asked counts every bad-password event in this run, so a.txt's first answer is "wrong"
        // and its second "one".
        int asked = 0;
        vz.Answer = [&](uint32_t e, void* b) {
            if (e != vzev::BadPassword) return;
            auto& p = *static_cast<TVzBadPasswordBlock*>(b);
            ++asked;
            if (NameField(p.Name) == "a.txt") {
                SetName(p.NewPassword, asked == 1 ? "wrong" : "one");
                p.Retry = 1;
            } // b.bin: skipped (Retry stays 0)
        };
        // The run returns the bad-password code though two entries succeed: a.txt fails with no
        // password, then with "wrong", and passes with "one"; b.bin is then tried with "one",
        // fails, and is dropped with warning 106 when Retry stays 0.
        EXPECT_EQ(extract ? VzUnzip(vz.h) : VzTestZipFile(vz.h, 1), vzr::BadPassword) << vz.Dump();
        // c.txt goes with the password found for a.txt, without asking.
        EXPECT_EQ(vz.Of(vzev::BadPassword), (std::vector<std::string>{"18 a.txt", "18 a.txt", "18 b.bin"}));
        EXPECT_EQ(vz.Of(vzev::Warning), std::vector<std::string>{"17 b.bin code=106"});
        if (extract) {
            // Only a.txt and sub/c.txt are written, each with its source bytes.
            auto files = FilesBelow(out);
            EXPECT_EQ(files.size(), 2u);
            EXPECT_EQ(files["a.txt"], mvtest::ReadFileBytes(t.src() / "a.txt"));
            EXPECT_EQ(files["sub/c.txt"], mvtest::ReadFileBytes(t.src() / "sub/c.txt"));
        }
    }
}

TEST(VendorZipUnzip, DamagedEntryGivesCrcCode) {
    VZ_NEED_TOOL("zip");
    Tree t;
    // -0 stores both files, so changing one data byte leaves the archive readable and only the CRC
    // check fails.
    ASSERT_EQ(mvtest::Run("cd " + Quote(t.src().string()) + " && zip -q -0 ../s.zip a.txt b.bin").exitCode,
              0);
    auto bytes = mvtest::ReadFileBytes(t.dir / "s.zip");
    bytes[30 + 5 + 100] ^= 0x20; // inside a.txt's stored data
    mvtest::WriteFileBytes(t.dir / "s.zip", bytes);
    Vz vz;
    VzSetZipFilenameA(vz.h, t.d("s.zip").c_str());
    // Testing reports the CRC code with one warning, naming a.txt with code 107.
    EXPECT_EQ(VzTestZipFile(vz.h, 1), vzr::CrcError);
    EXPECT_EQ(vz.Of(vzev::Warning), std::vector<std::string>{"17 a.txt code=107"});
    VzSetUnzipToFolderA(vz.h, t.d("out").c_str());
    // Extraction returns the same code but still writes b.bin after a.txt fails.
    EXPECT_EQ(VzUnzip(vz.h), vzr::CrcError);
    EXPECT_FALSE(fs::exists(t.dir / "out" / "a.txt")); // a damaged file is not put in place
    EXPECT_TRUE(fs::exists(t.dir / "out" / "b.bin"));
}

TEST(VendorZipUnzip, NamesLeavingTheTargetWriteNothingOutside) {
    VZ_NEED_TOOL("python3");
    mvtest::TempDir dir;
    const fs::path zip = dir / "slip.zip";
    // Python's zipfile writes the names as given, each entry holding the single byte 'x'.
    ASSERT_EQ(mvtest::Run("python3 -c \"import zipfile; z=zipfile.ZipFile('" + zip.string() +
                          "','w'); [z.writestr(zipfile.ZipInfo(n), 'x') for n in "
                          "('../x','/abs','a/../../y','ok.txt')]; z.close()\"")
                  .exitCode,
              0);
    // The target sits one level inside box, so a name that climbs out, such as ../x or a/../../y,
    // would land in box and show up in FilesBelow(box).
    const fs::path target = dir / "box" / "target";
    for (bool paths : {true, false}) {
        SCOPED_TRACE(paths);
        fs::remove_all(dir / "box");
        Vz vz;
        VzSetZipFilenameA(vz.h, zip.string().c_str());
        VzSetUnzipToFolderA(vz.h, target.string().c_str());
        VzSetPreservePaths(vz.h, paths);
        // The three escaping names are skipped with reason 109 whether paths are kept or not, the
        // run returns the some-skipped code, and only target/ok.txt is written.
        EXPECT_EQ(VzUnzip(vz.h), vzr::SomeSkipped) << vz.Dump();
        EXPECT_EQ(vz.Of(vzev::Skipping), (std::vector<std::string>{"6 ../x reason=109", "6 /abs reason=109",
                                                                   "6 a/../../y reason=109"}));
        EXPECT_EQ(FilesBelow(dir / "box"),
                  (std::map<std::string, std::vector<uint8_t>>{{"target/ok.txt", {'x'}}}));
        EXPECT_FALSE(fs::exists(dir / "x"));
        EXPECT_FALSE(fs::exists("/abs"));
    }
    // Testing writes nothing: every entry is tested.
    Vz vz;
    VzSetZipFilenameA(vz.h, zip.string().c_str());
    EXPECT_EQ(VzTestZipFile(vz.h, 1), 0) << vz.Dump();
    EXPECT_EQ(vz.Of(vzev::Processing).size(), 4u);
}

TEST(VendorZipUnzip, AbortFromProgressEndsWithCancelCode) {
    VZ_NEED_TOOL("zip");
    Tree t;
    const fs::path zip = PeerZip(t);
    Vz vz;
    VzSetZipFilenameA(vz.h, zip.string().c_str());
    VzSetUnzipToFolderA(vz.h, t.d("out").c_str());
    // Abort is requested at the first progress event, so exactly one progress event is seen and at
    // most one file reaches out.
    vz.Answer = [&](uint32_t e, void*) {
        if (e == vzev::Progress) VzSetAbort(vz.h, 1);
    };
    EXPECT_EQ(VzUnzip(vz.h), vzr::Aborted);
    EXPECT_EQ(vz.Of(vzev::Progress).size(), 1u);
    EXPECT_LE(FilesBelow(t.dir / "out").size(), 1u);
    // The request stands until it is cleared.
    vz.Answer = nullptr;
    // With no answer set, the standing request makes this test return the aborted code; after
    // clearing it the same call returns 0.
    EXPECT_EQ(VzTestZipFile(vz.h, 1), vzr::Aborted);
    VzSetAbort(vz.h, 0);
    EXPECT_EQ(VzTestZipFile(vz.h, 1), 0);
}

} // namespace
