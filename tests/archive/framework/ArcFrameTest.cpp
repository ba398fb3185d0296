// The component frame: volume naming, block input and output by mode with their
// CRC and cipher hooks, error reporting with the cancel rule, the error texts,
// file specifications, progress and the entry texts.
#include "archive/framework/ArcTimer.h"
#include "archive/framework/Crc.h"
#include "archive/framework/ZipCommon.h"
#include "archive/framework/ZipCrypt.h"
#include "platform/FakeFileSystem.h"
#include "platform/FileSystem.h"

#include "resources/ArcErrorTexts.h"
#include "tests/support/TestSupport.h"
#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

using namespace mv;

namespace {

// A component whose type is fixed instead of detected.
class TFixedComponent : public TZipCommon {
public:
    // Sets FArcType in the constructor as well as in DetectArcType, so the type holds before any
    // archive name is set and also after a detection pass.
    explicit TFixedComponent(TArcType type) : fixed(type) { FArcType = type; }
    void DetectArcType() override { FArcType = fixed; }
    // Changes the fixed type and the current type together, so a later DetectArcType cannot bring
    // back the earlier one.
    void Use(TArcType t) { fixed = FArcType = t; }

private:
    TArcType fixed;
};

// A stream that accepts at most `room` bytes.
class TShortStream : public TMemoryStream {
public:
    explicit TShortStream(int64_t room) : room(room) {}
    // Accepts only what is left of `room` and passes that shorter count to the base stream. For
    // example, with room 10 and n 20 it writes 10 and returns 10, which the frame must treat as a
    // failed write.
    int64_t Write(const void* b, int64_t n) override {
        int64_t k = std::min(n, room);
        room -= k;
        return TMemoryStream::Write(b, k);
    }

private:
    int64_t room;
};

} // namespace

// Each row gives the volume letter and number expected from the archive name alone. A RAR ".r05"
// is volume 6, while the ".rar" itself and a name without an extension are volume 0 with letter
// 'q'. An ARJ ".arj" counts as 1 and ".a01" as 2. ACE keeps the case of its letter. A letter of 0
// means the letter is not checked.
TEST(ArcFrame, VolumeNumberingFromTheArchiveName) {
    struct Row {
        TArcType type;
        const char* name;
        char letter;
        int number;
    } rows[] = {
        {TArcType::atRar, "/d/x.r05", 'r', 6}, {TArcType::atRar, "/d/x.rar", 'q', 0},
        {TArcType::atArj, "/d/x.arj", 'a', 1}, {TArcType::atArj, "/d/x.a01", 'a', 2},
        {TArcType::atACE, "/d/x.ace", 'c', 0}, {TArcType::atACE, "/d/X.ACE", 'C', 0},
        {TArcType::atRar, "/d/x", 'q', 0},     {TArcType::atZip, "/d/x.z01", 0, 0},
    };
    // SCOPED_TRACE labels any failure with the row's name, since all rows share one loop.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TFixedComponent c(r.type);
        c.SetArchiveFile(r.name);
        EXPECT_EQ(c.VolumeNumber(), r.number);
        if (r.letter) {
            EXPECT_EQ(c.VolumeLetter(), r.letter);
        }
    }
}

// An index of 0 to 99 fills the two digits. At 100 the RAR letter moves on and the digits wrap
// ('r' to 's', "00"). An ACE name shows the full three digits instead. A negative index or an
// empty base name gives an empty result.
TEST(ArcFrame, NextVolumeNames) {
    TFixedComponent rar(TArcType::atRar);
    rar.SetArchiveFile("/d/x.rar");
    EXPECT_EQ(rar.GetNextVolumeName("/d/x.rar", 0), "/d/x.r00");
    EXPECT_EQ(rar.GetNextVolumeName("/d/x.rar", 1), "/d/x.r01");
    EXPECT_EQ(rar.GetNextVolumeName("/d/x.rar", 99), "/d/x.r99");
    EXPECT_EQ(rar.GetNextVolumeName("/d/x.rar", 100), "/d/x.s00");
    EXPECT_EQ(rar.GetNextVolumeName("/d/x.rar", -1), "");
    EXPECT_EQ(rar.GetNextVolumeName("", 3), "");
    TFixedComponent arj(TArcType::atArj);
    arj.SetArchiveFile("/d/my.backup.arj");
    // every dot but the extension's stays in the name
    EXPECT_EQ(arj.GetNextVolumeName("/d/my.backup.arj", 1), "/d/my.backup.a01");
    EXPECT_EQ(arj.GetNextVolumeName("/d/my.backup.arj", 12), "/d/my.backup.a12");
    TFixedComponent ace(TArcType::atACE);
    ace.SetArchiveFile("/d/x.ace");
    EXPECT_EQ(ace.GetNextVolumeName("/d/x.ace", 0), "/d/x.c00");
    EXPECT_EQ(ace.GetNextVolumeName("/d/x.ace", 100), "/d/x.100");
}

// The comment buffer size is held within 2000 to 32767. A value below that range is raised to 2000
// and one above it is cut to 32767.
TEST(ArcFrame, ZipCommentBufferIsClamped) {
    TFixedComponent c(TArcType::atZip);
    c.SetZipCmntBufSize(100);
    EXPECT_EQ(c.ZipCmntBufSize(), 2000);
    c.SetZipCmntBufSize(40000);
    EXPECT_EQ(c.ZipCmntBufSize(), 32767);
}

// Each read mode takes its bytes from a different source. One component is reused across the
// modes, so the CRC registers are seeded again before each check.
TEST(ArcFrame, BlockReadsByModeWithCrc) {
    TFixedComponent c(TArcType::atTar);
    std::vector<uint8_t> data = mvtest::RandomBytes(1000, 5);
    uint32_t want = mvtest::ReferenceCrc32(data.data(), data.size());
    std::vector<uint8_t> buf(1000);
    // mode 3: MemoryStream
    TMemoryStream ms(data);
    c.SetMemoryStream(&ms);
    c.SetReadMode(rwMemoryStream);
    c.SetCrc32Register(CrcSeed);
    EXPECT_EQ(c.ReadProc(nullptr, nullptr, buf.data(), false, crc32, 1000, 0), 1000);
    // The running register is compared after the usual final inversion of CRC-32, which the frame
    // does not apply itself.
    EXPECT_EQ(c.Crc32Register() ^ 0xFFFFFFFFu, want);
    EXPECT_EQ(buf, data);
    // mode 4: memory at MemoryPointer, never past its length
    c.SetMemoryPointer(data.data(), 600);
    c.SetReadMode(rwMemoryPointer);
    // Only 600 bytes sit behind the pointer, so a 1000-byte request returns 600. The second call
    // returns 0, which shows the pointer advanced and the block is used up.
    EXPECT_EQ(c.ReadProc(nullptr, nullptr, buf.data(), false, crcNone, 1000, 0), 600);
    EXPECT_EQ(c.ReadProc(nullptr, nullptr, buf.data(), false, crcNone, 1000, 0), 0);
    // mode 2: the stream of the call; CRC-16
    TMemoryStream arg(data);
    c.SetReadMode(rwCallStream);
    c.SetCrc16Register(0);
    EXPECT_EQ(c.ReadProc(nullptr, &arg, buf.data(), false, crc16, 1000, 0), 1000);
    EXPECT_EQ(c.Crc16Register(), Crc16Of(data.data(), data.size()));
    // mode 1 without a UserStream: a stream error
    c.SetReadMode(rwUserStream);
    // With no user stream set, a nonzero request returns -1. A zero-byte request still returns 0.
    EXPECT_EQ(c.ReadProc(nullptr, nullptr, buf.data(), false, crcNone, 10, 0), -1);
    EXPECT_EQ(c.ReadProc(nullptr, nullptr, buf.data(), false, crcNone, 0, 0), 0);
}

// Writing with encryption must cipher a copy of the data. The caller's plain buffer is compared
// with `original` afterwards, and the CRC is taken over the plain text, not the cipher text.
TEST(ArcFrame, EncryptingAndDecryptingWritesLeaveTheCallersBufferAlone) {
    TFixedComponent c(TArcType::atZip);
    std::vector<uint8_t> plain = mvtest::TextBytes(5000, 9);
    const std::vector<uint8_t> original = plain;
    TMemoryStream out;
    c.SetWriteMode(rwMemoryStream);
    c.SetMemoryStream(&out);
    c.ZipKeys().InitKeys("secret");
    c.SetCrc32Register(CrcSeed);
    EXPECT_EQ(c.CompressWriteProc(nullptr, nullptr, plain.data(), true, crc32, 5000, 1), 5000);
    EXPECT_EQ(plain, original);
    EXPECT_EQ(c.Crc32Register() ^ 0xFFFFFFFFu, mvtest::ReferenceCrc32(plain.data(), plain.size()));
    EXPECT_NE(out.Data(), plain);
    // decrypting the written bytes gives the plain text back, the input untouched
    std::vector<uint8_t> cipher = out.Data();
    const std::vector<uint8_t> cipherCopy = cipher;
    TMemoryStream back;
    c.SetMemoryStream(&back);
    // The keys are set up again from the password. They change with each byte processed, so
    // decryption has to start from the same state that encryption started from.
    c.ZipKeys().InitKeys("secret");
    EXPECT_EQ(c.ExtractWriteProc(nullptr, nullptr, cipher.data(), true, crcNone, 5000, 0), 5000);
    EXPECT_EQ(back.Data(), plain);
    EXPECT_EQ(cipher, cipherCopy);
}

// With password "ab" and garble position 1, the bytes are XORed with the password in turn,
// starting at its first character: 1^'a', 2^'b', then back to 3^'a'.
TEST(ArcFrame, ArjGarblingOnRead) {
    TFixedComponent c(TArcType::atArj);
    c.SetPassword("ab");
    c.SetGarblePos(1);
    std::vector<uint8_t> data = {1, 2, 3};
    TMemoryStream ms(data);
    c.SetReadMode(rwMemoryStream);
    c.SetMemoryStream(&ms);
    uint8_t buf[3];
    EXPECT_EQ(c.ReadProc(nullptr, nullptr, buf, true, crcNone, 3, 0), 3);
    EXPECT_EQ(buf[0], 1 ^ 'a');
    EXPECT_EQ(buf[1], 2 ^ 'b');
    EXPECT_EQ(buf[2], 3 ^ 'a');
}

// The short stream takes only 10 of 20 bytes. That must raise error 25136 with its text rather
// than return a short count. In pointer mode (4) the same call writes nowhere and still reports
// all 20 bytes as done.
TEST(ArcFrame, ShortWriteRaises25136AndModeFourWritesNothing) {
    TFixedComponent c(TArcType::atTar);
    TShortStream s(10);
    c.SetWriteMode(rwCallStream);
    uint8_t buf[20] = {};
    try {
        c.ExtractWriteProc(nullptr, &s, buf, false, crcNone, 20, 0);
        FAIL() << "no exception";
    } catch (const E_RAISE& e) {
        EXPECT_EQ(e.ErrorCode(), 25136);
        EXPECT_STREQ(e.what(), "Erro de gravação no arquivo");
    }
    c.SetWriteMode(rwMemoryPointer);
    EXPECT_EQ(c.ExtractWriteProc(nullptr, nullptr, buf, false, crcNone, 20, 0), 20);
}

// The first block ends in "\r" and the second starts with "\n". The pair must come out as one
// "\r\n" rather than "\r\r\n", so the translator carries the trailing CR over into the next block.
// Lone LFs become CRLF.
TEST(ArcFrame, AsciiTranslationKeepsCarriageReturnsAcrossBlocks) {
    TFixedComponent c(TArcType::atGZip);
    TMemoryStream out;
    c.SetWriteMode(rwMemoryStream);
    c.SetMemoryStream(&out);
    c.SetAsciiTranslation(true);
    std::string a = "one\ntwo\r", b = "\nthree\n";
    EXPECT_EQ(c.ExtractWriteProc(nullptr, nullptr, reinterpret_cast<const uint8_t*>(a.data()), false, crcNone,
                                 int64_t(a.size()), 0),
              int64_t(a.size()));
    c.ExtractWriteProc(nullptr, nullptr, reinterpret_cast<const uint8_t*>(b.data()), false, crcNone,
                       int64_t(b.size()), 0);
    EXPECT_EQ(std::string(out.Data().begin(), out.Data().end()), "one\r\ntwo\r\nthree\r\n");
}

// The handler must see the component as sender and the fields in their given order, and must be
// called exactly once before the exception leaves RaiseError.
TEST(ArcFrame, RaiseErrorReportsThenRaisesWithTheText) {
    TFixedComponent c(TArcType::atZip);
    std::vector<std::string> seen;
    c.OnError = [&](TObject* sender, const std::string& fn, const std::string& msgEx, const std::string& vol,
                    int code) {
        EXPECT_EQ(sender, &c);
        seen.push_back(fn + "|" + msgEx + "|" + vol + "|" + std::to_string(code));
    };
    try {
        c.RaiseError("a.zip", "more", "3", 25136);
        FAIL();
    } catch (const E_RAISE& e) {
        EXPECT_EQ(e.ErrorCode(), 25136);
        EXPECT_EQ(std::string(e.what()), "Erro de gravação no arquivo");
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "a.zip|more|3|25136");
    // without a handler it still raises
    c.OnError = nullptr;
    // LastError keeps the code even when no handler is installed.
    EXPECT_THROW(c.RaiseError("", "", "0", 25172), E_RAISE);
    EXPECT_EQ(c.LastError(), 25172);
    // DoError never raises
    EXPECT_NO_THROW(c.DoError("", "", "0", 25108));
}

// ActiveArchiveComponent is global, so it is reset to nullptr at the end to keep it from leaking
// into other tests.
TEST(ArcFrame, CancelOfTheActiveComponentTurnsEveryReportInto25400) {
    TFixedComponent active(TArcType::atZip), other(TArcType::atZip);
    int seenActive = 0, seenOther = 0;
    active.OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int code) {
        seenActive = code;
    };
    other.OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int code) {
        seenOther = code;
    };
    // Cancel on the active component replaces the reported number with 25400, both in the
    // exception and in the handler's code.
    ActiveArchiveComponent = &active;
    active.SetCancel(true);
    try {
        active.RaiseError("x", "", "0", 25136);
    } catch (const E_RAISE& e) {
        EXPECT_EQ(e.ErrorCode(), 25400);
        EXPECT_STREQ(e.what(), "Abortado pelo usuário");
    }
    EXPECT_EQ(seenActive, 25400);
    // the test reads the active component's Cancel, whoever reports
    other.DoError("x", "", "0", 25108);
    EXPECT_EQ(seenOther, 25400);
    active.SetCancel(false);
    other.DoError("x", "", "0", 25108);
    EXPECT_EQ(seenOther, 25108);
    // Once a different component is active, the first one's Cancel no longer affects reports.
    ActiveArchiveComponent = &other;
    active.SetCancel(true);
    other.DoError("x", "", "0", 25108);
    EXPECT_EQ(seenOther, 25108); // a component that is not the active one keeps its number
    ActiveArchiveComponent = nullptr;
}

// The table has 113 entries in strictly rising order of number. A number that is absent gives
// nullptr from ArcErrorText, while ArcErrorMessage falls back to "Error #" and the number.
TEST(ArcFrame, ErrorTextsTable) {
    int count = 0;
    const ArcErrorTextEntry* t = ArcErrorTexts(count);
    EXPECT_EQ(count, 113);
    for (int i = 1; i < count; ++i) EXPECT_LT(t[i - 1].number, t[i].number);
    EXPECT_STREQ(ArcErrorText(25102), "O arquivo é somente leitura");
    EXPECT_STREQ(ArcErrorText(25400), "Abortado pelo usuário");
    EXPECT_STREQ(ArcErrorText(26899), "Diretório não existente... Criar?");
    EXPECT_EQ(ArcErrorText(25100), nullptr);
    EXPECT_EQ(ArcErrorMessage(25999), "Error #25999");
    // every number the frame and the lister name has a text
    for (int n : {25108, 25123, 25136, 25137, 25172, 25235, 25236, 25242, 25243, 25250, 25253, 25256, 25270,
                  25290, 25326, 25327, 25328, 25341, 25342, 25400})
        EXPECT_NE(ArcErrorText(n), nullptr) << n;
}

// Setting the spec drops the folder part of each entry and drops empty entries. Matching ignores
// case and the entry's folder, as "*.TXT" matches "dir\\a.txt".
TEST(ArcFrame, FileSpecMatching) {
    TFixedComponent c(TArcType::atZip);
    EXPECT_FALSE(c.IsFileSpecMatch("a.txt", true)); // an empty FileSpec matches nothing
    c.SetFileSpec({"/some/folder/*.TXT", ""});
    ASSERT_EQ(c.FileSpec().size(), 1u);
    EXPECT_EQ(c.FileSpec()[0], "*.TXT");
    EXPECT_TRUE(c.IsFileSpecMatch("dir\\a.txt", true));
    EXPECT_FALSE(c.IsFileSpecMatch("a.doc", true));
    c.SetFileSpec({"*.*"});
    // An exclude entry that matches wins over a file spec that matches.
    c.SetExcludeSpec({"*.*"});
    EXPECT_FALSE(c.IsFileSpecMatch("a.txt", true));
    c.SetExcludeSpec({"*.doc"});
    EXPECT_TRUE(c.IsFileSpecMatch("a.txt", true));
    EXPECT_FALSE(c.IsFileSpecMatch("a.doc", true));
}

// Both arguments are above 32 bits, so the 75 percent only comes out right if the ratio is
// computed in 64 bits. A zero total gives 0 rather than a division. Percent also holds its result
// between 0 and 100.
TEST(ArcFrame, ProgressIn64Bits) {
    TFixedComponent c(TArcType::atZip);
    std::vector<std::pair<int, int>> seen;
    c.OnProgress = [&](TObject*, uint8_t f, uint8_t a) { seen.push_back({f, a}); };
    c.DoProgress(int64_t(3) << 32, int64_t(4) << 32, 0);
    c.DoProgress(5, 0, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, 75);
    EXPECT_EQ(seen[1].first, 0);
    EXPECT_EQ(TZipCommon::Percent(30'000'000, 40'000'000), 75);
    EXPECT_EQ(TZipCommon::Percent(-5, 10), 0);
    EXPECT_EQ(TZipCommon::Percent(50, 10), 100);
    // Level 1 maps to flag bits 6 and level 9 to bits 2, the same bits that MethodName reads as
    // "DeflateS" and "DeflateX".
    c.SetDeflateLevel(1);
    EXPECT_EQ(c.DeflateFlagBits(0), 6);
    c.SetDeflateLevel(9);
    EXPECT_EQ(c.DeflateFlagBits(0), 2);
}

// The ratio is the share saved, truncated: 1000 of 200000 saves 99.5 percent and gives 99. Equal
// sizes, a zero packed size, a zero total and a packed size larger than the original all give 0.
// The last case needs sizes above 32 bits.
TEST(ArcFrame, CompressRatio) {
    EXPECT_EQ(TZipCommon::CompressRatio(50, 100), 50);
    EXPECT_EQ(TZipCommon::CompressRatio(99, 100), 1);
    EXPECT_EQ(TZipCommon::CompressRatio(100, 100), 0);
    EXPECT_EQ(TZipCommon::CompressRatio(0, 100), 0);
    EXPECT_EQ(TZipCommon::CompressRatio(1000, 200000), 99);
    EXPECT_EQ(TZipCommon::CompressRatio(0, 0), 0);
    EXPECT_EQ(TZipCommon::CompressRatio(101, 100), 0);
    EXPECT_EQ(TZipCommon::CompressRatio(50'000'000, 100'000'000), 50);
    EXPECT_EQ(TZipCommon::CompressRatio(3'000'000'000LL, 4'000'000'000LL), 25);
}

TEST(ArcFrame, MethodAndAttributeTexts) {
    struct Row {
        TArcType type;
        uint16_t code, flags;
        const char* text;
    } rows[] = {
        {TArcType::atZip, 8, 6, "DeflateS"},
        {TArcType::atZip, 8, 4, "DeflateF"},
        {TArcType::atZip, 8, 2, "DeflateX"},
        {TArcType::atZip, 8, 0, "DeflateN"},
        {TArcType::atZip, 0, 0, "Stored"},
        {TArcType::atZip, 6, 0, "Imploded"},
        {TArcType::atZip, 99, 0, "Unknown"},
        {TArcType::atArj, 4, 0, "Fastest"},
        {TArcType::atArj, 9, 0, "Unknown"},
        {TArcType::atCab, 0x1503, 0, "Lzx"},
        {TArcType::atCab, 1, 0, "MsZIP"},
        {TArcType::atGZip, 8, 0, "Deflate"},
        {TArcType::atGZip, 144, 0, "LzwMAGIC"},
        {TArcType::atHa, 14, 0, "Dir"},
        {TArcType::atHa, 7, 0, ""},
        {TArcType::atLha, '5', 0, "Frozen-5"},
        {TArcType::atLha, '0', 0, "Stored"},
        {TArcType::atLha, 'd', 0, "Unknown"},
        {TArcType::atPak, 10, 0, "Crushed"},
        {TArcType::atPak, 8, 0, "VARIBLE"},
        {TArcType::atArc, 8, 0, "Crunched"},
        {TArcType::atArc, 5, 0, "crunched"},
        {TArcType::atRar, '3', 0, "Normal"},
        {TArcType::atTar, 0, 0, "Tarred"},
        {TArcType::atZoo, 2, 0, "Greatest"},
        {TArcType::atACE, 5, 0, "Lzw"},
        {TArcType::atBh, 1, 0, "Fused"},
        {TArcType::atUue, 0, 0, ""},
    };
    // The text starts as "junk" so each row also proves that MethodName overwrites it, including
    // with an empty string for HA method 7 and for UUE.
    for (const auto& r : rows) {
        TFixedComponent c(r.type);
        c.SetArchiveFile("/d/x");
        std::string text = "junk";
        c.MethodName(r.code, r.flags, text);
        EXPECT_EQ(text, r.text) << static_cast<int>(r.type) << " " << r.code;
    }
    TFixedComponent c(TArcType::atZip);
    c.SetArchiveFile("/d/x.zip");
    std::string t;
    // 0x21 gives "ar--" and 0x10 gives "d---".
    c.AttrToText(0x21, '-', t);
    EXPECT_EQ(t, "ar--");
    c.AttrToText(0x10, '-', t);
    EXPECT_EQ(t, "d---");
    c.Use(TArcType::atRar);
    // With RAR and a host value of 3 the attribute is read as a Unix mode. 0104755 gives
    // "-rwsr-xr-x". 02644 has setgid without group execute and so shows 'S'.
    c.AttrToText(0104755, '-', t, 3);
    EXPECT_EQ(t, "-rwsr-xr-x");
    c.AttrToText(02644, '-', t, 3);
    EXPECT_EQ(t, "-rw-r-Sr--");
    c.Use(TArcType::atUnknown);
    c.AttrToText(0x21, '-', t);
    EXPECT_EQ(t, "");
}

// `dir` removes its folder when it goes out of scope.
TEST(ArcFrame, OutputFilesByMode) {
    mvtest::TempDir dir;
    TFixedComponent c(TArcType::atZip);
    std::unique_ptr<TArcStream> file;
    // mode 0: folders are made, a read-only file is replaced once its attribute is cleared
    std::string target = (dir / "a/b/out.txt").string();
    c.SetWriteMode(rwFile);
    ASSERT_TRUE(c.OpenOutputFile(file, target));
    uint8_t byte = 'x';
    c.ExtractWriteProc(file.get(), nullptr, &byte, false, crcNone, 1, 0);
    EXPECT_TRUE(c.CloseOutputFile(file));
    EXPECT_EQ(mvtest::ReadFileBytes(target).size(), 1u);
    // The second open of a read-only target must still succeed.
    platform::Fs().SetReadOnly(target, true);
    ASSERT_TRUE(c.OpenOutputFile(file, target));
    EXPECT_TRUE(c.CloseOutputFile(file));
    // mode 2: a temporary file under TempDir, gone when closed
    c.SetTempDir(dir.Path().string());
    c.SetWriteMode(rwCallStream);
    ASSERT_TRUE(c.OpenOutputFile(file, "member"));
    // Counts the entries whose names start with "arc", the prefix the temporary file is expected
    // to carry.
    auto count = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            n += e.path().filename().string().rfind("arc", 0) == 0;
        return n;
    };
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(c.CloseOutputFile(file));
    EXPECT_EQ(count(), 0);
    // modes 1 and 3 need their stream; mode 4 writes nowhere
    c.SetWriteMode(rwUserStream);
    EXPECT_FALSE(c.OpenOutputFile(file, "m"));
    c.SetWriteMode(rwMemoryPointer);
    EXPECT_FALSE(c.OpenOutputFile(file, "m"));
    // a temporary name is made exclusively
    std::string t1 = c.MakeTempFileName(), t2 = c.MakeTempFileName();
    EXPECT_FALSE(t1.empty());
    EXPECT_NE(t1, t2);
}

// The retry on a read-only output, which a run as root never reaches on a real
// disk: an output that cannot be opened is tried again only when it is
// read-only, after its attribute is cleared.
TEST(ArcFrame, ReadOnlyOutputIsRetriedWithItsAttributeCleared) {
    // FakeFileSystem injects open failures. The target files are still real files under `dir`.
    mvtest::TempDir dir;
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    TFixedComponent c(TArcType::atZip);
    c.SetWriteMode(rwFile);
    std::unique_ptr<TArcStream> file;
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly);
        const std::string target = (dir / (readOnly ? "ro.txt" : "rw.txt")).string();
        mvtest::WriteFileText(target, "old");
        platform::Fs().SetReadOnly(target, readOnly);
        // Each open of this target fails with EACCES until the faults are cleared, so the first
        // OpenOutputFile has to fail.
        fake.FailOpensOf(target, EACCES);
        EXPECT_FALSE(c.OpenOutputFile(file, target));
        platform::FileInfo info;
        ASSERT_TRUE(platform::Fs().Stat(target, info));
        EXPECT_FALSE(info.Attributes & platform::faReadOnly); // cleared for the second try
        fake.ClearFaults();
        ASSERT_TRUE(c.OpenOutputFile(file, target));
        EXPECT_TRUE(c.CloseOutputFile(file));
        // The reopened output starts empty, so the old "old" content has been truncated.
        EXPECT_TRUE(mvtest::ReadFileBytes(target).empty());
    }
}

// Requests for a volume that are refused before any handler is asked.
TEST(ArcFrame, RequestVolumeRefusesTooHighNumbersAndEmptyNames) {
    struct {
        std::string name, id;
        int error; // 0: asked, the handler's answer holds
    } cases[] = {{"a.r00", "1000", arcerr::TooManyVolumes}, {"", "2", arcerr::InvalidName}, {"a.999", "999", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TFixedComponent z(TArcType::atZip);
        std::vector<int> errors;
        int asked = 0;
        z.OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int code) {
            errors.push_back(code);
        };
        z.OnNextVolume = [&](TObject*, std::string&, const std::string&, bool, bool& cancel) {
            ++asked;
            cancel = true;
        };
        std::string name = c.name;
        // In every case RequestVolume returns false, either because it refused the request or
        // because the handler cancelled.
        EXPECT_FALSE(z.RequestVolume(name, c.id));
        EXPECT_EQ(errors, c.error ? std::vector<int>{c.error} : std::vector<int>{});
        EXPECT_EQ(asked, c.error ? 0 : 1);
    }
}

TEST(ArcFrame, FileTypeNameComesFromTheDesktopLayer) {
    // With no hook installed the name is empty. The 100-character answer comes back as 80, so the
    // hook's result is cut to 80 characters.
    EXPECT_EQ(TZipCommon::FileTypeName("a.txt"), "");
    SetFileTypeNameHook([](const std::string& n) {
        return n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0 ? "Documento de texto"
                                                                       : std::string(100, 'x');
    });
    EXPECT_EQ(TZipCommon::FileTypeName("a.txt"), "Documento de texto");
    EXPECT_EQ(TZipCommon::FileTypeName("a.bin").size(), 80u);
    // The hook is removed again so that it does not outlive the test.
    SetFileTypeNameHook(nullptr);
    EXPECT_EQ(TZipCommon::FileTypeName("a.txt"), "");
}
