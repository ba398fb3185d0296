// The ZIP writer against the real world: what it writes passes unzip, 7z,
// zipinfo and bsdtar and extracts byte-exactly; updates and deletions keep every
// other entry byte for byte, also entries made by zip, 7z, bsdtar and python
// with extra fields and data descriptors.
#include "archive/writers/ZipWriter.h"

#include "archive/lister/ArcLister.h"
#include "archive/readers/ReaderFactory.h"

#include "archive/framework/ZipRecords.h"
#include "platform/FakeFileSystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

using namespace mv;
using namespace mvtest;

namespace zipwriter_test {

// One entry of an archive as it stands in the file.
struct TRawEntry {
    // Spans the local header, name, extra field, data and any data descriptor, so an entry copied
    // unchanged compares equal byte for byte.
    std::vector<uint8_t> local;   // local header to the end of the data descriptor
    // The four-byte local-header offset, at bytes 42 to 45 of the record, is left out: an update
    // or deletion moves entries, so the offset may change while every other byte must stay.
    std::vector<uint8_t> central; // central record without its local-header offset
    TZipCentralRecord record;
};

// Walks the archive through its central directory and cuts each entry's local and central bytes
// out of the file, keyed by stored name; a later entry of the same name replaces an earlier one in
// the map. Failed record reads are reported with EXPECT, so the walk goes on after them.
std::map<std::string, TRawEntry> ReadRaw(const fs::path& path) {
    auto d = ReadFileBytes(path);
    std::map<std::string, TRawEntry> out;
    // The end record is at least 22 bytes, so the search starts 22 bytes before the end and steps
    // back over any archive comment until the end signature is met; a file shorter than 22 bytes
    // is read at offset 0.
    size_t e = d.size() >= 22 ? d.size() - 22 : 0;
    while (e > 0 && LE32(d.data() + e) != ZipEndSignature) --e;
    TZipEndRecord end;
    EXPECT_EQ(ReadZipEndRecord(d.data() + e, d.size() - e, end), TZipRecordStatus::zrOk);
    size_t p = end.CentralOffset;
    for (int i = 0; i < end.EntriesTotal; ++i) {
        TRawEntry r;
        EXPECT_EQ(ReadZipCentralRecord(d.data() + p, d.size() - p, r.record), TZipRecordStatus::zrOk);
        // A central record is 46 fixed bytes followed by the name, the extra field and the
        // comment, in that order.
        size_t len = 46 + r.record.NameLength + r.record.ExtraLength + r.record.CommentLength;
        std::string name(reinterpret_cast<const char*>(d.data() + p + 46), r.record.NameLength);
        // Bytes 0 to 41, then 46 to the end, which drops the local-header offset.
        r.central.assign(d.begin() + p, d.begin() + p + 42);
        r.central.insert(r.central.end(), d.begin() + p + 46, d.begin() + p + len);
        p += len;
        size_t off = r.record.LocalHeaderOffset;
        TZipLocalHeader lh;
        EXPECT_EQ(ReadZipLocalHeader(d.data() + off, d.size() - off, lh), TZipRecordStatus::zrOk);
        // The compressed size comes from the central record because, with a data descriptor, the
        // local header may hold zero there; 30 is the fixed size of a local header.
        size_t endData = off + 30 + lh.NameLength + lh.ExtraLength + r.record.CompressedSize;
        if (r.record.Flags & ZipFlagDataDescriptor)
            endData += LE32(d.data() + endData) == ZipSpanSignature ? 16 : 12;
        r.local.assign(d.begin() + off, d.begin() + endData);
        out[name] = std::move(r);
    }
    return out;
}

// A folder of files to add: text, random, empty, already-compressed names, a sub-folder.
void MakeTree(const fs::path& dir) {
    // Six files and the folders sub/ and sub/deeper/, eight entries in all; zeros.dat compresses
    // to almost nothing, random.bin hardly at all, and empty.txt has no data.
    fs::create_directories(dir / "sub" / "deeper");
    WriteFileBytes(dir / "text.txt", TextBytes(150000, 1));
    WriteFileBytes(dir / "random.bin", RandomBytes(90000, 2));
    WriteFileBytes(dir / "small.bin", RandomBytes(300, 3));
    WriteFileBytes(dir / "empty.txt", {});
    WriteFileBytes(dir / "sub" / "code.c", TextBytes(40000, 4));
    WriteFileBytes(dir / "sub" / "deeper" / "zeros.dat", std::vector<uint8_t>(200000));
}

// level 0 means storing without compression; any other value is passed on as the deflate level.
struct TWriteOptions {
    int level = 7;
    std::string password;
    bool recurse = true;
    bool jar = false;
};

// Adds the files named by specs to archive; answers LastError().
int Write(const fs::path& archive, const std::vector<std::string>& specs, const TWriteOptions& o = {},
          std::function<void(TZip&)> setup = {}) {
    // A TJar is built when jar is set, so the same helper writes both types.
    std::unique_ptr<TZip> zip = o.jar ? std::make_unique<TJar>() : std::make_unique<TZip>();
    zip->SetArchiveFile(archive.string());
    zip->SetRecurseDirs(o.recurse);
    zip->SetPassword(o.password);
    if (o.level == 0)
        zip->SetCompressMethod(TCompressMethod::cmStore);
    else
        zip->SetDeflateLevel(static_cast<uint8_t>(o.level));
    for (const auto& s : specs) zip->FileSpecList().push_back(s);
    // Always answers yes, so adding a name the archive already holds replaces the entry without
    // any prompt.
    zip->OnReplaceFile = [](TObject*, const std::string&, const std::string&, TDateTime, TDateTime, int64_t,
                            int64_t, int, int, bool& replace) { replace = true; };
    // setup runs after the defaults above, so a test can replace handlers or settings before
    // Compress.
    if (setup) setup(*zip);
    zip->Compress();
    return zip->LastError();
}

int Delete(const fs::path& archive, const std::vector<std::string>& specs) {
    TZip zip;
    zip.SetArchiveFile(archive.string());
    zip.SetSwitch(TSwitch::swDelete);
    for (const auto& s : specs) zip.FileSpecList().push_back(s);
    zip.Compress();
    return zip.LastError();
}

// Every file under dir equals the file of the same relative path under out.
void ExpectSameTree(const fs::path& dir, const fs::path& out) {
    // Only files under dir are checked: a surplus file under out passes, and n > 0 makes sure at
    // least one file was compared.
    int n = 0;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        auto rel = fs::relative(e.path(), dir);
        EXPECT_EQ(ReadFileBytes(out / rel), ReadFileBytes(e.path())) << rel;
        ++n;
    }
    EXPECT_GT(n, 0);
}

void ExpectPeersAccept(const fs::path& archive, const std::string& password) {
    std::string a = Quote(archive.string());
    // unzip takes the password through -P only when there is one; with none it is given no option
    // at all.
    std::string pw = password.empty() ? "" : " -P " + Quote(password);
    auto r = mvtest::Run("unzip -t" + pw + " " + a);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    r = mvtest::Run("7z t -p" + Quote(password) + " " + a);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    r = mvtest::Run("zipinfo " + a);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // bsdtar is asked only for plain archives.
    if (password.empty()) {
        r = mvtest::Run("bsdtar -tf " + a);
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
}

TEST(ZipWriter, ArchivesPassEveryPeerAndExtractByteExactly) {
    MV_REQUIRE_TOOL("unzip");
    MV_REQUIRE_TOOL("7z");
    MV_REQUIRE_TOOL("bsdtar");
    TempDir t;
    MakeTree(t / "src");
    struct TCase {
        int level;
        const char* password;
    } cases[] = {{0, ""}, {1, ""}, {2, ""}, {6, ""}, {7, ""}, {9, ""}, {0, "pw"}, {1, "se cret"}, {9, "pw"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " password '" + c.password + "'");
        // The name joins level and password, so level 1 with "se cret" writes "l1se cret.zip", a
        // path with a space in it.
        fs::path zip = t / ("l" + std::to_string(c.level) + c.password + ".zip");
        TWriteOptions o;
        o.level = c.level;
        o.password = c.password;
        ASSERT_EQ(Write(zip, {(t / "src" / "*").string()}, o), 0);
        ExpectPeersAccept(zip, c.password);
        fs::path out = t / ("out" + std::to_string(c.level) + c.password);
        std::string pw = *c.password ? std::string(" -P ") + Quote(c.password) : "";
        auto r = mvtest::Run("unzip -q" + pw + " " + Quote(zip.string()) + " -d " + Quote(out.string()));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        ExpectSameTree(t / "src", out);
        auto raw = ReadRaw(zip);
        ASSERT_EQ(raw.size(), 8u); // six files, and the folders sub/ and sub/deeper/
        EXPECT_TRUE(raw.count("sub/deeper/zeros.dat"));
        for (auto& [name, e] : raw) {
            SCOPED_TRACE(name);
            EXPECT_EQ(e.record.ExtraLength, 0);
            if (name.back() == '/') {
                // A folder entry: a Unix folder's mode, stored, empty, never encrypted.
                EXPECT_EQ(e.record.ExternalAttributes >> 16 & 0170000, 0040000u);
                EXPECT_EQ(e.record.ExternalAttributes & 0x10, 0x10u);
                EXPECT_EQ(e.record.Method, 0);
                EXPECT_EQ(e.record.Flags, 0);
                EXPECT_EQ(e.record.CompressedSize, 0u);
                continue;
            }
            // Made as a Unix host makes it: the file's mode above its DOS attributes.
            EXPECT_EQ(e.record.VersionMadeBy, ZipMadeByUnix);
            // The regular-file type in the Unix mode.
            EXPECT_EQ(e.record.ExternalAttributes >> 16 & 0170000, 0100000u);
            if (e.record.UncompressedSize == 0) {
                // An empty file: stored, plain, nothing in it.
                EXPECT_EQ(e.record.Method, 0);
                EXPECT_EQ(e.record.Flags, 0);
                EXPECT_EQ(e.record.CompressedSize, 0u);
                EXPECT_EQ(e.record.Crc32, 0u);
                continue;
            }
            // Bit 0 of the flags marks an encrypted entry and must be set exactly when a password
            // was given.
            EXPECT_EQ((e.record.Flags & 1) != 0, *c.password != 0);
            if (c.level == 0) {
                EXPECT_EQ(e.record.Method, 0);
                // Traditional ZIP encryption puts a 12-byte header in front of the data, so a
                // stored encrypted entry is 12 bytes larger than its file.
                EXPECT_EQ(e.record.CompressedSize, e.record.UncompressedSize + (*c.password ? 12 : 0));
            }
        }
        if (c.level != 0) {
            // A short incompressible file becomes a stored member.
            EXPECT_EQ(raw["small.bin"].record.Method, 0);
            EXPECT_EQ(raw["text.txt"].record.Method, 8);
            // Bits 1 and 2 of the flags tell the deflate setting; ZipDeflateFlagBits gives the
            // value expected for each level.
            EXPECT_EQ(raw["text.txt"].record.Flags & 6, ZipDeflateFlagBits(c.level));
            // Bit 0 of the internal attributes marks text: set for text.txt, clear for random.bin.
            EXPECT_EQ(raw["text.txt"].record.InternalAttributes, 1);
            EXPECT_EQ(raw["random.bin"].record.InternalAttributes, 0);
        }
    }
}

// All four files hold the same bytes, so only the name decides the method: the .zip and .CAB names
// are stored, with the extension matched regardless of case, and the .exe and .txt names are
// deflated.
TEST(ZipWriter, StoresArchivesButDeflatesPrograms) {
    MV_REQUIRE_TOOL("unzip");
    TempDir t;
    for (const char* n : {"a.zip", "b.CAB", "c.exe", "d.txt"})
        WriteFileBytes(t / "in" / n, TextBytes(5000, 5));
    fs::path jar = t / "x.jar";
    TWriteOptions o;
    o.jar = true;
    ASSERT_EQ(Write(jar, {(t / "in" / "*.*").string()}, o), 0);
    auto raw = ReadRaw(jar);
    EXPECT_EQ(raw["a.zip"].record.Method, 0);
    EXPECT_EQ(raw["b.CAB"].record.Method, 0);
    EXPECT_EQ(raw["c.exe"].record.Method, 8);
    EXPECT_EQ(raw["d.txt"].record.Method, 8);
    EXPECT_EQ(mvtest::Run("unzip -t " + Quote(jar.string())).exitCode, 0);
}

// The type stays atNA until an archive name is set; a name without an extension gets the type's
// default one, and SetDefaultExt("zipper") leaves the default as ".zip".
TEST(ZipWriter, TypeAndDefaultExtension) {
    TZip zip;
    EXPECT_EQ(zip.ArcType(), TArcType::atNA);
    zip.SetArchiveFile("/tmp/some/archive");
    EXPECT_EQ(zip.ArcType(), TArcType::atZip);
    EXPECT_EQ(zip.ArchiveFile(), "/tmp/some/archive.zip");
    zip.SetDefaultExt("zipper");
    EXPECT_EQ(zip.DefaultExt(), ".zip");
    TJar jar;
    jar.SetArchiveFile("/tmp/x");
    EXPECT_EQ(jar.ArcType(), TArcType::atJar);
    EXPECT_EQ(jar.ArchiveFile(), "/tmp/x.jar");
}

TEST(ZipWriter, UpdateAndDeleteKeepOtherEntriesByteForByte) {
    MV_REQUIRE_TOOL("zip");
    MV_REQUIRE_TOOL("7z");
    MV_REQUIRE_TOOL("bsdtar");
    MV_REQUIRE_TOOL("python3");
    TempDir t;
    MakeTree(t / "src");
    const std::string src = Quote((t / "src").string());
    // Archives of the peers: Info-ZIP (extra fields), 7-Zip, bsdtar and python
    // (data descriptors, with and without signature).
    ASSERT_EQ(mvtest::Run("zip -q -r ../zip.zip .", t / "src").exitCode, 0);
    ASSERT_EQ(mvtest::Run("7z a -bd -bso0 ../7z.zip .", t / "src").exitCode, 0);
    ASSERT_EQ(mvtest::Run("bsdtar --format zip -cf ../bsd.zip .", t / "src").exitCode, 0);
    ASSERT_EQ(mvtest::Run("python3 -c \"import zipfile,io\n"
                          "class S(io.RawIOBase):\n"
                          "  def __init__(s): s.b=bytearray()\n"
                          "  def writable(s): return True\n"
                          "  def write(s,d): s.b+=d; return len(d)\n"
                          "s=S()\n"
                          "with zipfile.ZipFile(s,'w',zipfile.ZIP_DEFLATED) as z:\n"
                          "  z.writestr('one.txt', b'one '*500)\n"
                          "  z.writestr('two.txt', b'two '*500)\n"
                          "  z.writestr('three.txt', b'three '*500)\n"
                          "open('py.zip','wb').write(bytes(s.b))\"",
                          t.Path())
                  .exitCode,
              0);
    WriteFileBytes(t / "new" / "added.txt", TextBytes(3000, 9));
    // text.txt exists in every peer archive, so this file takes the replace path, and added.txt
    // the add path.
    WriteFileBytes(t / "new" / "text.txt", TextBytes(1234, 10)); // replaces text.txt of the archives
    for (const char* name : {"zip.zip", "7z.zip", "bsd.zip", "py.zip"}) {
        SCOPED_TRACE(name);
        fs::path archive = t / name;
        auto before = ReadRaw(archive);
        ASSERT_EQ(Write(archive, {(t / "new" / "*").string()}), 0);
        auto after = ReadRaw(archive);
        ASSERT_EQ(mvtest::Run("unzip -tq " + Quote(archive.string())).exitCode, 0);
        EXPECT_TRUE(after.count("added.txt"));
        // Every entry of the old archive must still be there; all but the replaced text.txt must
        // match in local bytes and in central bytes without the offset.
        for (auto& [n, e] : before) {
            SCOPED_TRACE(n);
            ASSERT_TRUE(after.count(n));
            if (n == "text.txt") {
                EXPECT_EQ(after[n].record.UncompressedSize, 1234u);
                continue;
            }
            EXPECT_EQ(after[n].local, e.local);
            EXPECT_EQ(after[n].central, e.central);
        }
        // Deleting one entry keeps the others as they were too.
        auto kept = ReadRaw(archive);
        // The python archive holds only one.txt, two.txt and three.txt, so another victim is
        // chosen for it.
        std::string victim = std::string(name) == "py.zip" ? "two.txt" : "random.bin";
        ASSERT_EQ(Delete(archive, {victim}), 0);
        auto rest = ReadRaw(archive);
        EXPECT_EQ(rest.size(), kept.size() - 1);
        EXPECT_FALSE(rest.count(victim));
        for (auto& [n, e] : rest) {
            EXPECT_EQ(e.local, kept[n].local) << n;
            EXPECT_EQ(e.central, kept[n].central) << n;
        }
        EXPECT_EQ(mvtest::Run("unzip -tq " + Quote(archive.string())).exitCode, 0);
        EXPECT_EQ(mvtest::Run("7z t " + Quote(archive.string())).exitCode, 0);
    }
}

TEST(ZipWriter, RefusesWhatItCannotWrite) {
    TempDir t;
    // A file that is no ZIP archive is not replaced by a new one.
    WriteFileBytes(t / "not.zip", TextBytes(1000, 11));
    WriteFileBytes(t / "f.txt", TextBytes(100, 12));
    // The existing file is not a ZIP archive, so the write fails with 25259 and leaves its bytes
    // untouched.
    EXPECT_EQ(Write(t / "not.zip", {(t / "f.txt").string()}), 25259);
    EXPECT_EQ(ReadFileBytes(t / "not.zip"), TextBytes(1000, 11));
    // A file of 4 GiB or more: refused (no Zip64), the archive stays as it was.
    ASSERT_EQ(Write(t / "a.zip", {(t / "f.txt").string()}), 0);
    auto before = ReadFileBytes(t / "a.zip");
    { std::ofstream big(t / "big.bin", std::ios::binary); }
    // One byte over 4 GiB, past what a ZIP without Zip64 can hold; resize_file makes the file
    // without writing its data.
    fs::resize_file(t / "big.bin", (uint64_t{4} << 30) + 1);
    // Refused with 25256, and the archive that was there keeps every byte.
    EXPECT_EQ(Write(t / "a.zip", {(t / "big.bin").string()}), 25256);
    EXPECT_EQ(ReadFileBytes(t / "a.zip"), before);
    fs::remove(t / "big.bin");
    // Deleting from an archive that does not exist: nothing to do.
    EXPECT_EQ(Delete(t / "none.zip", {"x"}), 26859);
    EXPECT_FALSE(fs::exists(t / "none.zip"));
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(t.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The listing proves that the failed runs left no temporary file behind; big.bin was removed
    // just before.
    EXPECT_EQ(names, (std::vector<std::string>{"a.zip", "f.txt", "not.zip"}));
}

TEST(ZipWriter, SpansThreeRemovableDisks) {
    MV_REQUIRE_TOOL("zip");
    MV_REQUIRE_TOOL("unzip");
    TempDir t;
    // 150,000 random and 50,000 text bytes on disks of 65,000 bytes need three disks, so the next
    // disk is asked for twice.
    WriteFileBytes(t / "src" / "a.bin", RandomBytes(150000, 13));
    WriteFileBytes(t / "src" / "b.txt", TextBytes(50000, 14));
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    fs::path root = t / "floppy";
    auto& drive = fake.AddDrive(root.string(), 65000, platform::DriveKind::Removable, "", 1);
    drive.SetLabelWritable(true);
    std::vector<std::string> labels;
    std::vector<int> media = {drive.CurrentMedium()};
    int asked = 0;
    int rc = Write(root / "set.zip", {(t / "src" / "*").string()}, {}, [&](TZip& zip) {
        zip.OnInsertDiskette = [&](TObject*, const std::string& volume, int64_t, int64_t, bool& cancel) {
            ++asked;
            // The volume named in a request is the number of the disk wanted: the first request
            // asks for "2".
            EXPECT_EQ(volume, std::to_string(asked + 1));
            // Read before the swap, so each label recorded is that of the disk just filled; the
            // third is read after Write returns.
            labels.push_back(drive.Label());
            media.push_back(drive.SwapMedium("", 2 + asked));
            cancel = false;
        };
    });
    ASSERT_EQ(rc, 0);
    labels.push_back(drive.Label());
    ASSERT_EQ(asked, 2);
    EXPECT_EQ(labels, (std::vector<std::string>{"PKBACK# 001", "PKBACK# 002", "PKBACK# 003"}));
    // Take the disks out, name them as a split set, join and test.
    std::vector<std::vector<uint8_t>> parts;
    for (int m : media) {
        drive.InsertMedium(m);
        parts.push_back(ReadFileBytes(root / "set.zip"));
    }
    // A spanned set begins with the spanning signature on its first disk.
    EXPECT_EQ(LE32(parts[0].data()), ZipSpanSignature);
    // Our lister reads the set from its first disk, asking for the last.
    drive.InsertMedium(media[0]);
    TArcLister lister;
    lister.SetFileSpec({"*.*"});
    std::vector<std::string> listed;
    lister.OnRead = [&](TObject*, int64_t, int) { listed.push_back(lister.EntryInfo().FileName); };
    // The central directory is on the last disk, so the lister asks for it after opening the
    // first.
    lister.OnGetZipLastDisk = [&](TObject*, bool& cancel) {
        drive.InsertMedium(media[2]);
        cancel = false;
    };
    lister.SetArchiveFile((root / "set.zip").string());
    EXPECT_EQ(lister.ArcType(), TArcType::atZipMV);
    EXPECT_TRUE(lister.Activate());
    EXPECT_EQ(listed, (std::vector<std::string>{"a.bin", "b.txt"}));
    // Named as a split set, with .z01 and .z02 before the final .zip, so that zip -s 0 can join
    // them.
    WriteFileBytes(t / "j" / "set.z01", parts[0]);
    WriteFileBytes(t / "j" / "set.z02", parts[1]);
    WriteFileBytes(t / "j" / "set.zip", parts[2]);
    auto r = mvtest::Run("zip -q -s 0 set.zip --out joined.zip && unzip -q joined.zip -d out", t / "j");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ExpectSameTree(t / "src", t / "j" / "out");
}

TEST(ZipWriter, MvarcAddAndDelete) {
    MV_REQUIRE_TOOL("unzip");
    TempDir t;
    MakeTree(t / "src");
    std::string m = Quote(MvarcPath());
    std::string zip = Quote((t / "m.zip").string());
    // Adds the folder src at level 9, with the password pw, taking in its sub-folders.
    auto r = mvtest::Run(m + " add " + zip + " -l 9 -p pw -r src", t.Path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(mvtest::Run("unzip -tq -P pw " + zip).exitCode, 0);
    // The folder named is stored under its own name.
    r = mvtest::Run(m + " delete " + zip + " 'src\\sub\\*' src/random.bin", t.Path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto names = mvtest::Run("unzip -Z1 " + zip).output;
    // src/random.bin and the whole sub tree are gone, and the folder entry src/ itself stays.
    EXPECT_EQ(names, "src/\nsrc/empty.txt\nsrc/small.bin\nsrc/text.txt\n");
    // A failure gives its number and a non-zero status.
    r = mvtest::Run(m + " delete " + Quote((t / "none.zip").string()) + " x", t.Path());
    EXPECT_NE(r.exitCode, 0);
    // The error number, 26859 as in the library test above, appears in the tool's output.
    EXPECT_NE(r.output.find("26859"), std::string::npos);
}

TEST(ZipWriter, ListsTheEntriesOfAnArchive) {
    MV_REQUIRE_TOOL("zip");
    TempDir t;
    MakeTree(t / "src");
    ASSERT_EQ(mvtest::Run("zip -q -r ../z.zip .", t / "src").exitCode, 0);
    TZip zip;
    zip.SetArchiveFile((t / "z.zip").string());
    // swRead lists the archive without changing it; OnRead is called for each entry with its
    // number, counted from 1.
    zip.SetSwitch(TSwitch::swRead);
    std::vector<std::string> names;
    std::vector<int> numbers;
    zip.OnRead = [&](TObject*, int64_t, int n) {
        numbers.push_back(n);
        // text.txt is recognised by its size of 150,000 bytes; zip must have deflated it.
        if (zip.EntryInfo().UnpackedSize == 150000) {
            EXPECT_EQ(zip.EntryInfo().MethodCode, 8);
        }
        names.push_back(zip.EntryInfo().FileName);
    };
    EXPECT_EQ(zip.Compress(), 0);
    EXPECT_EQ(zip.LastError(), 0);
    EXPECT_EQ(names.size(), 8u); // six files and two folders
    EXPECT_EQ(numbers.front(), 1);
    EXPECT_EQ(numbers.back(), 8);
    // Names are reported with backslashes between folders, although the archive stores slashes.
    EXPECT_NE(std::find(names.begin(), names.end(), "sub\\deeper\\zeros.dat"), names.end());
}

TEST(ZipWriter, NamesOutsideAsciiAreFlaggedUtf8) {
    MV_REQUIRE_TOOL("python3");
    TempDir t;
    WriteFileText(t / "in" / "caf\xC3\xA9.txt", "one");
    WriteFileText(t / "in" / "\xE6\x97\xA5\xE6\x9C\xAC.txt", "two");
    ASSERT_EQ(Write(t / "n.zip", {(t / "in" / "*").string()}), 0);
    auto r =
        mvtest::Run("python3 -c \"import zipfile\n"
                    "for i in zipfile.ZipFile('n.zip').infolist(): print(i.filename.encode('utf-8').hex(), "
                    "i.flag_bits & 0x800)\"",
                    t.Path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Entries made as a Unix host makes them keep their names in UTF-8, flagged,
    // whether or not the DOS code page has them (café) or not (the Japanese name).
    EXPECT_EQ(r.output, "636166c3a92e747874 2048\ne697a5e69cac2e747874 2048\n");
}

TEST(ZipWriter, KeepsAStubInFrontAndTheArchiveComment) {
    MV_REQUIRE_TOOL("zip");
    MV_REQUIRE_TOOL("unzip");
    TempDir t;
    WriteFileBytes(t / "a.txt", TextBytes(5000, 20));
    WriteFileBytes(t / "b.txt", TextBytes(6000, 21));
    ASSERT_EQ(
        mvtest::Run("zip -q plain.zip a.txt && echo 'the comment' | zip -q -z plain.zip", t.Path()).exitCode,
        0);
    // A self-extractor: a stub, then the archive with its offsets adjusted by zip -A.
    auto stub = RandomBytes(3000, 22);
    auto plain = ReadFileBytes(t / "plain.zip");
    std::vector<uint8_t> sfx = stub;
    sfx.insert(sfx.end(), plain.begin(), plain.end());
    WriteFileBytes(t / "sfx.zip", sfx);
    // zip -A shifts the archive's offsets past the 3,000-byte stub, so the file stays a valid
    // archive with bytes in front.
    ASSERT_EQ(mvtest::Run("zip -q -A sfx.zip", t.Path()).exitCode, 0);
    for (const char* name : {"plain.zip", "sfx.zip"}) {
        SCOPED_TRACE(name);
        auto before = ReadFileBytes(t / name);
        ASSERT_EQ(Write(t / name, {(t / "b.txt").string()}), 0);
        auto after = ReadFileBytes(t / name);
        // Only the self-extractor has a stub; for the plain archive nothing in front is compared.
        size_t stubSize = std::string(name) == "sfx.zip" ? stub.size() : 0;
        // The stub is copied through the update untouched.
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + stubSize, after.begin()));
        auto r = mvtest::Run("unzip -t " + Quote((t / name).string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // The archive comment written by zip survives the update.
        EXPECT_NE(r.output.find("the comment"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("b.txt"), std::string::npos);
    }
}

TEST(ZipWriter, OurReaderExtractsWhatWeWrite) {
    TempDir t;
    MakeTree(t / "src");
    for (const auto& [level, password] :
         std::vector<std::pair<int, std::string>>{{0, ""}, {2, "pw"}, {9, ""}}) {
        SCOPED_TRACE(level);
        fs::path zip = t / ("r" + std::to_string(level) + ".zip");
        TWriteOptions o;
        o.level = level;
        o.password = password;
        ASSERT_EQ(Write(zip, {(t / "src" / "*").string()}, o), 0);
        auto reader = NewReaderFor(zip.string());
        ASSERT_TRUE(reader);
        fs::path out = t / ("x" + std::to_string(level));
        reader->SetExtractDir(out.string());
        reader->FileSpecList() = {"*.*"};
        // A single attempt: the handler gives the right password, so a second attempt is never
        // needed.
        reader->SetPasswordAttempts(1);
        reader->OnGetPassword = [&](TObject*, const std::string&, std::string& answer, bool& again) {
            answer = password;
            // Asks for a retry only when there is a password to try.
            again = !password.empty();
        };
        std::vector<int> errors;
        reader->OnError = [&](TObject*, const std::string&, const std::string&, const std::string&,
                              int code) { errors.push_back(code); };
        reader->Extract();
        EXPECT_TRUE(errors.empty());
        // Six files; the two folder entries are not counted as extracted.
        EXPECT_EQ(reader->ExtractedCount(), 6);
        ExpectSameTree(t / "src", out);
    }
}

// Disks whose label cannot be written during a span: 25153 for each of the
// three disks, and the set is still written in full.
TEST(ZipWriter, SpanOnDisksWhoseLabelCannotBeWritten) {
    TempDir t;
    WriteFileBytes(t / "src" / "a.bin", RandomBytes(150000, 13));
    platform::FakeFileSystem fake;
    platform::ScopedFileSystem use(fake);
    fs::path root = t / "floppy";
    auto& drive = fake.AddDrive(root.string(), 65000, platform::DriveKind::Removable, "", 1);
    // A label that cannot be written does not stop the span: each disk reports 25153 and is
    // written anyway.
    drive.SetLabelWritable(false);
    std::vector<int> errors;
    int asked = 0;
    Write(root / "set.zip", {(t / "src" / "*").string()}, {}, [&](TZip& zip) {
        zip.OnInsertDiskette = [&](TObject*, const std::string&, int64_t, int64_t, bool& cancel) {
            ++asked;
            drive.SwapMedium("", 2 + asked);
            cancel = false;
        };
        zip.OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int code) {
            errors.push_back(code);
        };
    });
    EXPECT_EQ(asked, 2);
    // Once for each of the three disks, the first included.
    EXPECT_EQ(errors, (std::vector<int>{25153, 25153, 25153}));
    EXPECT_TRUE(fs::exists(root / "set.zip"));
}

TEST(ZipWriter, UpdateOfManySmallEntriesKeepsTheOthersByteForByte) {
    // Entries that stay are copied in blocks across the gaps deleted entries
    // leave, around a replaced entry in the middle, after a stub in front.
    MV_REQUIRE_TOOL("zip");
    TempDir t;
    for (int i = 0; i < 300; ++i)
        WriteFileBytes(t / "src" / ("f" + std::to_string(i) + ".txt"), TextBytes(50 + i * 7 % 400, i + 1));
    ASSERT_EQ(mvtest::Run("zip -q -r ../base.zip .", t / "src").exitCode, 0);
    auto bytes = ReadFileBytes(t / "base.zip");
    // 1,000 bytes in front of the archive, checked unchanged at the end.
    std::vector<uint8_t> stub(1000, 0x90);
    stub.insert(stub.end(), bytes.begin(), bytes.end());
    const fs::path archive = t / "a.zip";
    WriteFileBytes(archive, stub);
    ASSERT_EQ(mvtest::Run("zip -A -q " + Quote(archive.string())).exitCode, 0); // offsets past the stub
    const auto before = ReadRaw(archive);
    std::vector<std::string> victims;
    // Every third name from f0.txt to f297.txt, 100 names; f151.txt is not among them.
    for (int i = 0; i < 300; i += 3) victims.push_back("f" + std::to_string(i) + ".txt");
    ASSERT_EQ(Delete(archive, victims), 0);
    WriteFileBytes(t / "new" / "f151.txt", TextBytes(777, 99)); // replaces an entry in the middle
    WriteFileBytes(t / "new" / "added.txt", TextBytes(555, 98));
    ASSERT_EQ(Write(archive, {(t / "new" / "*").string()}), 0);
    EXPECT_EQ(mvtest::Run("unzip -tq " + Quote(archive.string())).exitCode, 0);
    EXPECT_EQ(mvtest::Run("zip -T " + Quote(archive.string())).exitCode, 0);
    const auto after = ReadFileBytes(archive);
    EXPECT_TRUE(std::equal(stub.begin(), stub.begin() + 1000, after.begin()));
    auto now = ReadRaw(archive);
    // 300 - 100 entries remain after the delete, and the update adds one: 201, since f151.txt is
    // replaced rather than added.
    EXPECT_EQ(now.size(), 300u - victims.size() + 1);
    EXPECT_EQ(now["f151.txt"].record.UncompressedSize, 777u);
    EXPECT_TRUE(now.count("added.txt"));
    for (const auto& [name, e] : before) {
        SCOPED_TRACE(name);
        if (std::find(victims.begin(), victims.end(), name) != victims.end()) {
            EXPECT_FALSE(now.count(name));
        } else if (name != "f151.txt") {
            ASSERT_TRUE(now.count(name));
            EXPECT_EQ(now[name].local, e.local);
            EXPECT_EQ(now[name].central, e.central);
        }
    }
}

TEST(ZipWriter, DeleteFindsNamedEntriesAsMasksWould) {
    // Names without wildcards are looked up by their key: letter case, "./" in
    // front, "/" or "\" between folders and a final "." as the masks take them.
    MV_REQUIRE_TOOL("zip");
    TempDir t;
    for (const char* n :
         {"a.txt", "B.TXT", "c", "dir/d.txt", "dir/e.txt", "e.txt", "f1.txt", "g h.txt", "x?.txt"})
        WriteFileBytes(t / "src" / n, TextBytes(100, 1));
    // -x dir/ keeps the folder entry out, so dir/ cannot be deleted as a side effect.
    ASSERT_EQ(mvtest::Run("zip -q -r ../a.zip . -x dir/", t / "src").exitCode, 0);
    const fs::path archive = t / "a.zip";
    // "xy.txt" names no entry: the stored "x?.txt" holds an ordinary "?", no
    // wildcard, so it stays, and the name that met nothing is told.
    ASSERT_EQ(Delete(archive, {"A.TXT", "./b.txt", "c.", "dir/D.txt", "dir\\e.txt", "f*.txt", "xy.txt"}),
              arcerr::FileNotFound);
    std::set<std::string> names;
    for (auto& [n, e] : ReadRaw(archive)) names.insert(n);
    // e.txt at the top level stays although dir\e.txt was deleted: the folder in the name takes
    // part in the match.
    EXPECT_EQ(names, (std::set<std::string>{"e.txt", "g h.txt", "x?.txt"}));
}

} // namespace zipwriter_test
