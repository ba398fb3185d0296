// Backup script files: the header's columns, item lines, last-backup lines, the
// name rules, the list file and the atomic rewrites.
#include "app/scripts/ScriptFiles.h"
#include "app/common/LangStr.h"
#include "platform/FakeFileSystem.h"
#include "platform/LocalTime.h"
#include "tests/support/TestSupport.h"
#include "tests/app/scripts/ScriptTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace mv {
namespace {


// Converts 1-based inclusive column numbers to the start and length CharSubstr takes; for example,
// Cols(line, 6, 89) becomes CharSubstr(line, 5, 84), which is 84 characters.
std::string Cols(const std::string& line, size_t first, size_t last) {
    return CharSubstr(line, first - 1, last - first + 1);
}

TEST(ScriptFiles, GoldenNewHeaderWithLinuxDestination) {
    // HOME is set so that the default destination comes out as /home/ana/Backups/Diario.zip;
    // NameRules later reads HOME back through getenv.
    setenv("HOME", "/home/ana", 1);
    const std::string line = FormatScriptHeader(NewScriptHeader("Diario"));
    const std::string dest = "/home/ana/Backups/Diario.zip";
    // The fixed part takes 639 characters, so the destination starts at index 639, which is column
    // 640, and runs to the end of the line.
    EXPECT_EQ(CharCount(line), 639 + dest.size());
    EXPECT_EQ(Cols(line, 1, 5), "12000");
    EXPECT_EQ(Cols(line, 6, 89), std::string(84, ' '));
    EXPECT_EQ(Cols(line, 90, 97), "00:00:00");
    EXPECT_EQ(Cols(line, 98, 117), "       1       1   1");
    EXPECT_EQ(Cols(line, 118, 126), std::string(9, ' '));
    EXPECT_EQ(Cols(line, 127, 128), "10");
    EXPECT_EQ(Cols(line, 129, 134), "000000");
    EXPECT_EQ(Cols(line, 135, 136), "00");
    EXPECT_EQ(Cols(line, 137, 639), std::string(503, ' '));
    EXPECT_EQ(CharSubstr(line, 639), dest);
}

// Every text field here is already at its column width (Archive 65, Date 14, TotalK 8, Disks 4,
// Files 9, Warnings 6), so formatting the parsed header must give back the same line character for
// character.
TEST(ScriptFiles, HeaderRoundTripKeepsStatisticsAsRead) {
    TScriptHeader h = NewScriptHeader("x");
    h.TestAfterBackup = false;
    h.Method = 3;
    h.ClearDisk = true;
    h.LastStatus = 3;
    h.TestStatus = 1;
    h.Archive = FitLeft("/b/x.zip", 65);
    h.Date = "10/12/2026 Qui";
    h.Time = "19:40";
    h.Elapsed = "00:01:02";
    h.TotalK = "00000123";
    h.PackedK = "00000045";
    h.Disks = "2   ";
    h.Files = "17       ";
    h.VolumeMode = 0;
    h.UpdateOnly = true;
    h.Warnings = "3     ";
    h.SelfExtracting = true;
    h.DateInName = true;
    h.Destination = "/mnt/dados/x.zip";
    const std::string line = FormatScriptHeader(h);
    const TScriptHeader r = ParseScriptHeader(line);
    EXPECT_EQ(FormatScriptHeader(r), line);
    EXPECT_EQ(r.Method, 3);
    EXPECT_TRUE(r.ClearDisk && r.UpdateOnly && r.SelfExtracting && r.DateInName && !r.TestAfterBackup);
    EXPECT_EQ(r.VolumeMode, 0);
    // HeaderWarnings reads the left-aligned field "3     " as the number 3.
    EXPECT_EQ(HeaderWarnings(r), 3);
    EXPECT_EQ(r.Destination, "/mnt/dados/x.zip");

    // Changing options leaves columns 4-126 and 129-134 as they were.
    TScriptHeader changed = r;
    changed.Method = 0;
    changed.UpdateOnly = false;
    changed.Destination = "/elsewhere.zip";
    const std::string again = FormatScriptHeader(changed);
    // Columns 4-126 hold the statuses, the archive, the date and time, and the statistics; 129-134
    // hold the warnings. Method, UpdateOnly and Destination all live outside these ranges.
    EXPECT_EQ(Cols(again, 4, 126), Cols(line, 4, 126));
    EXPECT_EQ(Cols(again, 129, 134), Cols(line, 129, 134));
}

// Oversized statistics are fitted rather than widening the line. This keeps every column, and the
// destination at index 639, in place.
TEST(ScriptFiles, FieldsAreFittedSoTheDestinationStaysAtColumn640) {
    TScriptHeader h = NewScriptHeader("x");
    TRunStatistics run;
    run.Status = rsDone;
    run.TestStatus = tsPassed;
    run.Archive = "/" + std::string(200, 'a') + "/tail.zip";
    run.Finished = At(2026, 12, 10, 19, 40);
    // 3*3600 + 62 = 10862 seconds, which formats as 03:01:02.
    run.ElapsedSeconds = 3 * 3600 + 62;
    run.TotalBytes = 300ull * 1024 * 1024 * 1024 * 1024; // beyond eight digits of K
    // 6120 bytes is about 5.98 K and is stored as 00000005, so the K value is truncated, not
    // rounded.
    run.PackedBytes = 5 * 1024 + 1000;
    run.Disks = 123456;
    run.Files = 42;
    run.Warnings = 7;
    StoreRunStatistics(h, run);
    const std::string line = FormatScriptHeader(h);
    EXPECT_EQ(CharSubstr(line, 639), h.Destination);
    // With rsDone and tsPassed, StoreRunStatistics writes "33" into columns 4-5.
    EXPECT_EQ(Cols(line, 4, 5), "33");
    // The 210-character archive path is cut to 65 columns: "..." followed by the tail, so the last
    // 8 characters are "tail.zip".
    EXPECT_EQ(Cols(line, 6, 70).substr(0, 3), "...");
    EXPECT_EQ(Cols(line, 6, 70).substr(57), "tail.zip");
    EXPECT_EQ(Cols(line, 90, 97), "03:01:02");
    // 300 TiB is 322122547200 K, which does not fit in eight digits, so it saturates to all nines;
    // the 123456 disks likewise cap at 9999.
    EXPECT_EQ(Cols(line, 98, 105), "99999999");
    EXPECT_EQ(Cols(line, 106, 113), "00000005");
    EXPECT_EQ(Cols(line, 114, 117), "9999");
    EXPECT_EQ(Cols(line, 118, 126), "42       ");
    EXPECT_EQ(Cols(line, 129, 134), "7     ");
    // StoreRunStatistics leaves the option fields alone, so they still read as TestAfterBackup
    // true and VolumeMode 1.
    const TScriptHeader r = ParseScriptHeader(line);
    EXPECT_TRUE(r.TestAfterBackup);
    EXPECT_EQ(r.VolumeMode, 1);
}

// A date is dd/mm/yyyy, a space and a three-letter weekday. CharCount counts "Sáb" as three
// characters, so the field is 14 characters long in every language.
TEST(ScriptFiles, DateFieldIsFourteenCharactersInEveryLanguage) {
    const int64_t saturday = At(2026, 12, 12, 8, 5);
    const struct {
        int32_t base;
        const char* text;
    } cases[] = {
        {lbPortuguese, "12/12/2026 Sáb"}, {lbEnglish, "12/12/2026 Sat"}, {lbSpanish, "12/12/2026 Sáb"}};
    // The language base is global, so it is saved here and restored after both loops to leave
    // later tests unaffected.
    const int32_t old = LanguageBase();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        SetLanguageBase(c.base);
        EXPECT_EQ(FormatScriptDate(saturday), c.text);
        EXPECT_EQ(CharCount(FormatScriptDate(saturday)), 14u);
    }
    // A date stored by a Portuguese run names its weekday in the language shown.
    const struct {
        int32_t base;
        const char* shown;
    } shown[] = {{lbPortuguese, "11/12/2026 Sex"}, {lbEnglish, "11/12/2026 Fri"}, {lbSpanish, "11/12/2026 Vie"}};
    for (const auto& c : shown) {
        SetLanguageBase(c.base);
        // The stored weekday is Portuguese and is translated into the current language. A value
        // that is not a date is only trimmed of its spaces.
        EXPECT_EQ(ScriptDateForDisplay("11/12/2026 Sex"), c.shown);
        EXPECT_EQ(ScriptDateForDisplay("  never   "), "never");
    }
    SetLanguageBase(old);
    // The time keeps hours and minutes; the seconds are dropped.
    EXPECT_EQ(FormatScriptTime(saturday), "08:05");
}

// Each field falls back to its own default. A line too short for a field, or holding an unusable
// character there, gives the default for that field while the readable fields still parse. For
// example, "1122" keeps Method 1 and LastStatus 2 but gets TestStatus 0.
TEST(ScriptFiles, DamagedHeadersReadDefaults) {
    const struct {
        const char* line;
        int method, status, test;
        bool testAfter;
    } cases[] = {
        {"", 2, 0, 0, false},
        {"1x0ab", 2, 0, 0, true},
        {"091  short", 2, 0, 0, false},
        {"1122", 1, 2, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const TScriptHeader h = ParseScriptHeader(c.line);
        EXPECT_EQ(h.Method, c.method);
        EXPECT_EQ(h.LastStatus, c.status);
        EXPECT_EQ(h.TestStatus, c.test);
        EXPECT_EQ(h.TestAfterBackup, c.testAfter);
        EXPECT_EQ(h.Destination, "");
    }
}

// The destination bytes are Windows-1252, not UTF-8. ReadScriptTextLines converts them (F3 becomes
// ó, 80 becomes €) and strips the CRLF endings.
TEST(ScriptFiles, LegacyEightBitHeaderReads) {
    mvtest::TempDir dir;
    std::string header = FormatScriptHeader(NewScriptHeader("x"));
    header = header.substr(0, 639) + "/dados/relat\xF3rio \x80.zip"; // Windows-1252
    mvtest::WriteFileText(dir / "x.srp", header + "\r\nSSS/dados/*.*\r\n");
    const auto lines = ReadScriptTextLines((dir / "x.srp").string());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(ParseScriptHeader(lines[0]).Destination, "/dados/relatório €.zip");
    EXPECT_EQ(lines[1], "SSS/dados/*.*");
}

// An item line is three flag characters (folder, recurse, include, with S meaning yes and N
// meaning no) followed by a path. ItemScanOf splits the path at its last slash into folder and
// mask, and uses *.* when the mask is blank.
TEST(ScriptFiles, ItemLinesAndHowTheyAreScanned) {
    const struct {
        const char* line;
        bool folder, recurse, include;
        const char* folderPart;
        const char* mask;
    } cases[] = {
        {"SSS/src/*.*", true, true, true, "/src", "*.*"},
        {"SNN/src/tmp/*.tmp", true, false, false, "/src/tmp", "*.tmp"},
        {"NNS/home/ana/a.doc", false, false, true, "/home/ana", "a.doc"},
        {"SSS/src/ ", true, true, true, "/src", "*.*"},
        {"sSS/x/*.*", false, true, true, "/x", "*.*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const TScriptItem item = ParseScriptItem(c.line);
        EXPECT_EQ(item.FolderItem, c.folder);
        EXPECT_EQ(item.Recurse, c.recurse);
        EXPECT_EQ(item.Include, c.include);
        // A lowercase s reads as no, so "sSS" formats back as "NSS". The round-trip check would
        // fail for that case, so it is skipped.
        if (c.line[0] != 's') { // flags compare exactly
            EXPECT_EQ(FormatScriptItem(item), c.line);
        }
        const TItemScan scan = ItemScanOf(item);
        EXPECT_EQ(scan.Folder, c.folderPart);
        EXPECT_EQ(scan.Mask, c.mask);
        EXPECT_EQ(scan.Recurse, c.recurse);
    }
    TArquivosLb lb;
    lb.Lines().push_back("header");
    lb.Lines().push_back("NSN/x");
    lb.AddEntry(true, false, "/d/*.doc", true);
    EXPECT_EQ(lb.Lines()[2], "SNS/d/*.doc");
    EXPECT_FALSE(lb.NotGrayed(1));
    EXPECT_TRUE(lb.Recurse(1));
    EXPECT_FALSE(lb.Include(1));
    EXPECT_EQ(lb.GetFileName(1), "/x");
}

TEST(ScriptFiles, BackupLinesAndTheSameMinuteRule) {
    const int64_t t = At(1999, 11, 5, 14, 2, 30);
    // The line is the date, the time to the minute, and the path with no separator in between; the
    // 30 seconds are dropped.
    const std::string line = FormatBackupFileLine(t, "/Docs/a.doc");
    EXPECT_EQ(line, "05/11/1999 14:02/Docs/a.doc");
    EXPECT_EQ(BackupLineDate(line), "05/11/1999 14:02");
    EXPECT_EQ(BackupLinePath(line), "/Docs/a.doc");
    // The archive name is the path without its leading slash.
    EXPECT_EQ(ArchiveNameOf("/Dados/x.txt"), "Dados/x.txt");

    // A run that started at 14:02:10: files stamped 14:02 or later get the sentinel.
    const std::vector<std::string> lines = {FormatBackupFileLine(At(1999, 11, 5, 14, 1, 59), "/a"),
                                            FormatBackupFileLine(At(1999, 11, 5, 14, 2, 0), "/b"),
                                            FormatBackupFileLine(At(1999, 11, 6, 0, 0, 0), "/c")};
    // The run starts at 14:02:10. The line for /a at 14:01:59 keeps its date. The lines for /b at
    // 14:02:00 and /c on the next day are at or after the run's minute, which a minute-precision
    // stamp cannot tell apart from the run, so they get the sentinel.
    const auto kept = LinesForLastBackup(lines, At(1999, 11, 5, 14, 2, 10));
    EXPECT_EQ(kept[0], lines[0]);
    EXPECT_EQ(kept[1], std::string(SentinelBackupDate) + "/b");
    EXPECT_EQ(kept[2], std::string(SentinelBackupDate) + "/c");
    // A warning line is the path, two spaces, a dash, two spaces and the message.
    EXPECT_EQ(FormatBackupWarningLine("a/b.txt", "Erro"), "a/b.txt  -  Erro");
}

TEST(ScriptFiles, NameRules) {
    mvtest::TempDir dir;
    TScriptStore store((dir / "scripts").string());
    std::vector<std::string> names;
    std::string name = "  Diario  ";
    // Leading and trailing spaces are trimmed, and the trimmed name is written back into the
    // caller's string.
    ASSERT_EQ(store.CreateScript(name, names), TNewScriptResult::nsCreated);
    EXPECT_EQ(name, "Diario");
    // Duplicate names are found case-insensitively ("diario" matches "Diario"), dots are allowed,
    // and a 31-character name is cut to 30 before it is stored.
    const struct {
        std::string name;
        TNewScriptResult result;
        std::string stored;
    } cases[] = {
        {"a:b", TNewScriptResult::nsForbiddenChar, ""},
        {"a/b", TNewScriptResult::nsForbiddenChar, ""},
        {"   ", TNewScriptResult::nsEmpty, ""},
        {"diario", TNewScriptResult::nsDuplicate, ""},
        {"a.b", TNewScriptResult::nsCreated, "a.b"},
        {std::string(31, 'z'), TNewScriptResult::nsCreated, std::string(30, 'z')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string n = c.name;
        EXPECT_EQ(store.CreateScript(n, names), c.result);
        if (c.result == TNewScriptResult::nsCreated) {
            EXPECT_EQ(n, c.stored);
            EXPECT_TRUE(mvtest::fs::exists(dir / "scripts" / (c.stored + ".srp")));
        }
    }
    // Only created names are appended to names, in the order they were created, and the list file
    // on disk matches it.
    EXPECT_EQ(names, (std::vector<std::string>{"Diario", "a.b", std::string(30, 'z')}));
    EXPECT_EQ(store.ReadScriptList(), names);
    EXPECT_EQ(store.ReadHeader("a.b").Destination, std::string(getenv("HOME")) + "/Backups/a.b.zip");
    EXPECT_EQ(std::string(ForbiddenScriptNameChars), "\\/:*?\"<>|");
}

// DeleteScript removes Diario.srp and the exactly-cased Diario.sra. On this case-sensitive disk it
// leaves Diario.SRA alone.
TEST(ScriptFiles, DeleteRemovesExactlyTheCreatedNamesAndTheListIsPruned) {
    mvtest::TempDir dir;
    TScriptStore store(dir.Path().string());
    std::vector<std::string> names;
    std::string a = "Diario", b = "Semanal", c = "Mensal";
    store.CreateScript(a, names);
    store.CreateScript(b, names);
    store.CreateScript(c, names);
    mvtest::WriteFileText(dir / "Diario.sra", "x\r\n");
    mvtest::WriteFileText(dir / "Diario.SRA", "someone else's\r\n");
    store.DeleteScript("Diario", names);
    EXPECT_FALSE(mvtest::fs::exists(dir / "Diario.srp"));
    EXPECT_FALSE(mvtest::fs::exists(dir / "Diario.sra"));
    EXPECT_TRUE(mvtest::fs::exists(dir / "Diario.SRA"));
    EXPECT_EQ(store.ReadScriptList(), (std::vector<std::string>{"Semanal", "Mensal"}));

    // A header deleted by hand: the name is dropped at read and gone at the next rewrite.
    mvtest::fs::remove(dir / "Semanal.srp");
    // ReadScriptList drops names whose .srp file is missing, but the list file still holds them
    // until the next rewrite.
    names = store.ReadScriptList();
    EXPECT_EQ(names, (std::vector<std::string>{"Mensal"}));
    std::string d = "Novo";
    store.CreateScript(d, names);
    EXPECT_EQ(ReadScriptTextLines(store.ListPath()), (std::vector<std::string>{"Mensal", "Novo"}));
    // The list file is written with CRLF line endings, one name per line.
    const auto bytes = mvtest::ReadFileBytes(dir / "Morvelan.SRL");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Mensal\r\nNovo\r\n");
}

TEST(ScriptFiles, HeaderRewriteKeepsItemsAndAFailedWriteKeepsTheOldFile) {
    mvtest::TempDir dir;
    TScriptStore store(dir.Path().string());
    std::vector<std::string> names;
    std::string n = "x";
    store.CreateScript(n, names);
    auto lines = store.ReadScriptLines("x");
    lines.push_back("SSS/src/*.*");
    WriteScriptTextLines(store.HeaderPath("x"), lines);
    TScriptHeader h = store.ReadHeader("x");
    h.Method = 0;
    store.WriteHeader("x", h);
    EXPECT_EQ(store.ReadScriptLines("x")[1], "SSS/src/*.*");
    EXPECT_EQ(store.ReadHeader("x").Method, 0);

    const auto before = mvtest::ReadFileBytes(dir / "x.srp");
    // A full disk on the write: the old file stays byte for byte.
    platform::FakeFileSystem fake;
    // Every platform file call inside the scope goes through the fake, which fails the write
    // partway through.
    fake.FailWritesAfter(10);
    {
        platform::ScopedFileSystem use(fake);
        h.Method = 1;
        EXPECT_THROW(store.WriteHeader("x", h), platform::FileError);
    }
    EXPECT_EQ(mvtest::ReadFileBytes(dir / "x.srp"), before);
    // The directory still holds only x.srp and the list file, so the failed write left no partial
    // or temporary file behind.
    EXPECT_EQ(std::distance(mvtest::fs::directory_iterator(dir.Path()), mvtest::fs::directory_iterator()), 2);
    // A read-only folder on the real disk.
    if (geteuid() != 0) {
        chmod(dir.Path().c_str(), 0555);
        EXPECT_THROW(store.WriteHeader("x", h), platform::FileError);
        chmod(dir.Path().c_str(), 0755);
        EXPECT_EQ(mvtest::ReadFileBytes(dir / "x.srp"), before);
    }
}

} // namespace
} // namespace mv
